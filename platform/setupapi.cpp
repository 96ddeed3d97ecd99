// setupapi.dll: sets of device interfaces, their listing and their paths.

#include "platform/internal.h"
#include "platform/modules.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace platform
{
namespace
{

using namespace detail;

// A device information set: a snapshot of devices taken at creation, which
// SetupDiOpenDeviceInterfaceA can add to. A member's index in m_Members is what the interface data
// carries.
struct CDevInfoSet : CObject
{
    CDevInfoSet()
        : CObject(EKind::DevInfo)
    {}
    // Set from DIGCF_PRESENT; it also makes SetupDiOpenDeviceInterfaceA refuse absent devices.
    bool m_PresentOnly = true;
    std::vector<std::shared_ptr<CDevice>> m_Members;
};

// Sets ERROR_INVALID_HANDLE itself, so callers only return FALSE; a handle of another kind is
// refused the same way.
std::shared_ptr<CDevInfoSet> FindSet(HDEVINFO Set)
{
    auto pSet = FindAs<CDevInfoSet>(Set, EKind::DevInfo);
    if (!pSet)
        SetError(ERROR_INVALID_HANDLE);
    return pSet;
}

void FillInterfaceData(const CDevice& Device, std::size_t Member, PSP_DEVICE_INTERFACE_DATA pData)
{
    pData->InterfaceClassGuid = GUID_DEVINTERFACE_HID;
    pData->Flags = Device.m_Present ? SPINT_ACTIVE : SPINT_REMOVED;
    // Stores the index plus one so that 0 marks data never filled;
    // SetupDiGetDeviceInterfaceDetailA subtracts the one again.
    pData->Reserved = Member + 1;
}

HDEVINFO WINAPI SetupDiGetClassDevsA_(const GUID* ClassGuid, PCSTR, HWND, DWORD Flags)
{
    NoteCall(ModuleSetupApi);
    // Only interface listings are supported. A null ClassGuid is accepted only with
    // DIGCF_ALLCLASSES, which also keeps the dereference below from reaching a null pointer.
    if (!(Flags & DIGCF_DEVICEINTERFACE) || (!ClassGuid && !(Flags & DIGCF_ALLCLASSES)))
    {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    ScanRealDevices();
    CLock Lock;
    auto pSet = std::make_shared<CDevInfoSet>();
    pSet->m_PresentOnly = (Flags & DIGCF_PRESENT) != 0;
    // Any class other than the HID interface class yields a valid handle to an empty set.
    if ((Flags & DIGCF_ALLCLASSES) || *ClassGuid == GUID_DEVINTERFACE_HID)
        for (auto& pDevice : AllDevices())
            if (pDevice->m_Present || !pSet->m_PresentOnly)
                pSet->m_Members.push_back(std::move(pDevice));
    HANDLE Handle = AddHandle(pSet);
    SetError(ERROR_SUCCESS);
    return Handle;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces_(HDEVINFO Set, PSP_DEVINFO_DATA,
                                         const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                         PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData)
{
    NoteCall(ModuleSetupApi);
    CLock Lock;
    auto pSet = FindSet(Set);
    if (!pSet)
        return FALSE;
    if (!InterfaceClassGuid || !DeviceInterfaceData)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
    {
        SetError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // A foreign class and an index past the end both end the enumeration: with two members, index
    // 2 gives ERROR_NO_MORE_ITEMS, which is where a caller counting up from 0 stops.
    if (*InterfaceClassGuid != GUID_DEVINTERFACE_HID || MemberIndex >= pSet->m_Members.size())
    {
        SetError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    FillInterfaceData(*pSet->m_Members[MemberIndex], MemberIndex, DeviceInterfaceData);
    SetError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA_(HDEVINFO Set,
                                              PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                              PSP_DEVICE_INTERFACE_DETAIL_DATA_A DetailData,
                                              DWORD DetailDataSize, PDWORD RequiredSize,
                                              PSP_DEVINFO_DATA DeviceInfoData)
{
    NoteCall(ModuleSetupApi);
    CLock Lock;
    auto pSet = FindSet(Set);
    if (!pSet)
        return FALSE;
    if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)
        || (DeviceInfoData && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
        || (DetailData && DetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
        || (!DetailData && DetailDataSize != 0))
    {
        SetError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // Reserved holds the member index plus one; 0 means the data came from neither enumeration nor
    // open.
    const ULONG_PTR Member = DeviceInterfaceData->Reserved;
    if (Member == 0 || Member > pSet->m_Members.size())
    {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const CDevice& Device = *pSet->m_Members[Member - 1];
    // The structure up to the path, plus the path and its terminator: with DevicePath at offset 4
    // and a 60-character path, Needed is 65.
    const DWORD Needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath)
                                            + Device.m_Path.size() + 1);
    // RequiredSize and DeviceInfoData are filled before the buffer check, so a first call without
    // a buffer still learns the size before failing with ERROR_INSUFFICIENT_BUFFER.
    if (RequiredSize)
        *RequiredSize = Needed;
    if (DeviceInfoData)
    {
        DeviceInfoData->ClassGuid = GUID_DEVCLASS_HIDCLASS;
        DeviceInfoData->DevInst = ChainNode(Device);
        DeviceInfoData->Reserved = 0;
    }
    if (!DetailData || DetailDataSize < Needed)
    {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(DetailData->DevicePath, Device.m_Path.c_str(), Device.m_Path.size() + 1);
    SetError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetupDiOpenDeviceInterfaceA_(HDEVINFO Set, LPCSTR DevicePath, DWORD,
                                         PSP_DEVICE_INTERFACE_DATA Data)
{
    NoteCall(ModuleSetupApi);
    // Paths starting with \\?\, as virtual device paths do, skip the rescan of real devices; the
    // rescan runs before the lock is taken.
    if (DevicePath && std::strncmp(DevicePath, "\\\\?\\", 4) != 0)
        ScanRealDevices();
    CLock Lock;
    auto pSet = FindSet(Set);
    if (!pSet)
        return FALSE;
    if (!DevicePath)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (Data && Data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
    {
        SetError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    auto pDevice = FindDevicePath(DevicePath);
    if (!pDevice || (pSet->m_PresentOnly && !pDevice->m_Present))
    {
        SetError(ERROR_NO_SUCH_DEVICE_INTERFACE);
        return FALSE;
    }
    // A device already in the set keeps its index; any other is appended, so later enumeration of
    // this set also lists it.
    auto It = std::find(pSet->m_Members.begin(), pSet->m_Members.end(), pDevice);
    if (It == pSet->m_Members.end())
        It = pSet->m_Members.insert(pSet->m_Members.end(), pDevice);
    if (Data)
        FillInterfaceData(*pDevice, static_cast<std::size_t>(It - pSet->m_Members.begin()), Data);
    SetError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList_(HDEVINFO Set)
{
    NoteCall(ModuleSetupApi);
    // Declared before the lock, so it is destroyed after the lock is released and the set's
    // destruction runs unlocked.
    std::shared_ptr<CObject> pObject;
    CLock Lock;
    if (!FindSet(Set))
        return FALSE;
    pObject = TakeHandle(Set);
    SetError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace

namespace detail
{

std::vector<CEntryPoint> SetupApiEntryPoints()
{
    // Each name as GetProcAddress looks it up, paired with its implementation.
    return {{"SetupDiOpenDeviceInterfaceA", Proc(&SetupDiOpenDeviceInterfaceA_)},
            {"SetupDiGetDeviceInterfaceDetailA", Proc(&SetupDiGetDeviceInterfaceDetailA_)},
            {"SetupDiGetClassDevsA", Proc(&SetupDiGetClassDevsA_)},
            {"SetupDiEnumDeviceInterfaces", Proc(&SetupDiEnumDeviceInterfaces_)},
            {"SetupDiDestroyDeviceInfoList", Proc(&SetupDiDestroyDeviceInfoList_)}};
}

} // namespace detail
} // namespace platform
