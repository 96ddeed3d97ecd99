// The device registry, the device tree and the hid.dll / cfgmgr32.dll / setupapi.dll entry points.

#include "platform/internal.h"
#include "platform/modules.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <strings.h>
#include <tuple>
#include <unordered_map>

namespace platform
{
namespace detail
{

namespace
{

std::vector<std::shared_ptr<CDevice>> g_Devices;
long long g_Sequence = 0;

// Node numbers stay the same for the life of the process: a key always gets its number back.
struct CNode
{
    std::string Key;
    DEVINST Parent;
};
std::vector<CNode> g_Nodes = {{"", 0}}; // DEVINST n is g_Nodes[n - 1]; 1 is the root
std::unordered_map<std::string, DEVINST> g_NodeByKey = {{"", 1}};

// The current tree, rebuilt from the present devices when something changed.
bool g_TreeDirty = true;
std::map<DEVINST, std::vector<DEVINST>> g_Children;
std::map<DEVINST, DEVINST> g_ParentInTree;

constexpr DEVINST Root = 1;

DEVINST NodeFor(const std::string& Key, DEVINST Parent)
{
    auto It = g_NodeByKey.find(Key);
    if (It != g_NodeByKey.end())
        return It->second;
    g_Nodes.push_back({Key, Parent});
    const DEVINST Node = static_cast<DEVINST>(g_Nodes.size());
    g_NodeByKey.emplace(Key, Node);
    return Node;
}

DEVINST ChainNode(const CDevice& Device)
{
    DEVINST Parent = Root;
    for (const auto& Step : Device.m_Chain)
        Parent = NodeFor(Step.Key, Parent);
    return Parent;
}

// "usb10" after "usb9": digit runs compare by value.
std::string NaturalKey(const std::string& Name)
{
    std::string Key;
    for (std::size_t i = 0; i < Name.size();)
    {
        if (std::isdigit(static_cast<unsigned char>(Name[i])))
        {
            std::size_t j = i;
            while (j < Name.size() && std::isdigit(static_cast<unsigned char>(Name[j])))
                ++j;
            std::string Digits = Name.substr(i, j - i);
            Key += std::string(Digits.size() < 20 ? 20 - Digits.size() : 0, '0') + Digits;
            i = j;
        }
        else
        {
            Key += Name[i++];
        }
    }
    return Key;
}

void RebuildTree()
{
    if (!g_TreeDirty)
        return;
    using COrder = std::tuple<int, long long, long long, std::string, DEVINST>;
    std::map<DEVINST, std::set<COrder>> Sorted;
    g_ParentInTree.clear();
    for (const auto& pDevice : AllDevices())
    {
        if (!pDevice->m_Present)
            continue;
        DEVINST Parent = Root;
        for (const auto& Step : pDevice->m_Chain)
        {
            const DEVINST Node = NodeFor(Step.Key, Parent);
            if (!g_ParentInTree.count(Node))
            {
                g_ParentInTree[Node] = Parent;
                Sorted[Parent].insert(
                    COrder(Step.Group, Step.A, Step.B, NaturalKey(Step.Name), Node));
            }
            Parent = Node;
        }
    }
    g_Children.clear();
    for (const auto& Entry : Sorted)
        for (const auto& Order : Entry.second)
            g_Children[Entry.first].push_back(std::get<4>(Order));
    g_TreeDirty = false;
}

bool InTree(DEVINST Node)
{
    return Node == Root || g_ParentInTree.count(Node) != 0;
}

bool Known(DEVINST Node)
{
    return Node >= 1 && Node <= g_Nodes.size();
}

} // namespace

long long NextSequence()
{
    return ++g_Sequence;
}

void RegisterDevice(const std::shared_ptr<CDevice>& pDevice)
{
    g_Devices.push_back(pDevice);
    ChainNode(*pDevice);
    g_TreeDirty = true;
}

void UnregisterDevice(const std::shared_ptr<CDevice>& pDevice)
{
    DeviceGone(*pDevice);
    g_Devices.erase(std::remove(g_Devices.begin(), g_Devices.end(), pDevice), g_Devices.end());
    g_TreeDirty = true;
}

void TreeChanged()
{
    g_TreeDirty = true;
}

DEVINST NodeOf(const std::string& Key)
{
    auto It = g_NodeByKey.find(Key);
    return It == g_NodeByKey.end() ? 0 : It->second;
}

std::vector<std::shared_ptr<CDevice>> AllDevices()
{
    std::vector<std::shared_ptr<CDevice>> List;
    const bool Real = RealDevicesEnabled();
    for (const auto& pDevice : g_Devices)
        if (Real || !pDevice->m_Real)
            List.push_back(pDevice);
    std::stable_sort(List.begin(), List.end(), [](const auto& pA, const auto& pB) {
        return std::tie(pA->m_ListingGroup, pA->m_ListingOrder, pA->m_Sequence)
               < std::tie(pB->m_ListingGroup, pB->m_ListingOrder, pB->m_Sequence);
    });
    return List;
}

std::shared_ptr<CDevice> FindDevicePath(const std::string& Path)
{
    const bool Real = RealDevicesEnabled();
    for (const auto& pDevice : g_Devices)
        if ((Real || !pDevice->m_Real) && strcasecmp(pDevice->m_Path.c_str(), Path.c_str()) == 0)
            return pDevice;
    return nullptr;
}

void DeviceGone(CDevice& Device)
{
    if (Device.m_Present)
        g_TreeDirty = true;
    Device.m_Present = false;
    for (CFile* pFile : Device.m_Files)
    {
        pFile->m_Dead = true;
        pFile->m_Input.clear();
        FailPending(*pFile, ERROR_DEVICE_NOT_CONNECTED);
    }
}

void CancelThreadIo(const CThreadState* pThread)
{
    std::lock_guard<std::mutex> Lock(g_Lock);
    for (const auto& pDevice : g_Devices)
        for (CFile* pFile : pDevice->m_Files)
            FailPending(*pFile, ERROR_OPERATION_ABORTED, pThread);
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Entry points

} // namespace platform

struct _HIDP_PREPARSED_DATA
{
    HIDP_CAPS Caps;
};

namespace platform
{
namespace
{

using namespace detail;

std::set<PHIDP_PREPARSED_DATA> g_Preparsed;

struct CDevInfoSet : CObject
{
    CDevInfoSet()
        : CObject(EKind::DevInfo)
    {}
    bool m_PresentOnly = true;
    std::vector<std::shared_ptr<CDevice>> m_Members;
};

// Looks up a file handle and its device; fails as Windows does for a bad or dead handle.
std::shared_ptr<CFile> HidFile(HANDLE Handle)
{
    auto pFile = FindAs<CFile>(Handle, EKind::File);
    if (!pFile || !pFile->m_pDevice)
    {
        SetError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (pFile->m_Dead || !pFile->m_pDevice->m_Present)
    {
        SetError(ERROR_DEVICE_NOT_CONNECTED);
        return nullptr;
    }
    return pFile;
}

BOOLEAN WINAPI HidD_GetAttributes_(HANDLE Device, PHIDD_ATTRIBUTES Attributes)
{
    NoteCall(ModuleHid);
    std::lock_guard<std::mutex> Lock(g_Lock);
    auto pFile = HidFile(Device);
    if (!pFile)
        return FALSE;
    if (!Attributes)
    {
        SetError(ERROR_NOACCESS);
        return FALSE;
    }
    pFile->m_pDevice->CountAttributeRequest();
    *Attributes = pFile->m_pDevice->m_Attributes;
    Attributes->Size = sizeof(HIDD_ATTRIBUTES);
    return TRUE;
}

void WINAPI HidD_GetHidGuid_(LPGUID HidGuid)
{
    NoteCall(ModuleHid);
    if (HidGuid)
        *HidGuid = GUID_DEVINTERFACE_HID;
}

BOOLEAN WINAPI HidD_GetPreparsedData_(HANDLE Device, PHIDP_PREPARSED_DATA* PreparsedData)
{
    NoteCall(ModuleHid);
    std::lock_guard<std::mutex> Lock(g_Lock);
    auto pFile = HidFile(Device);
    if (!pFile)
        return FALSE;
    if (!PreparsedData)
    {
        SetError(ERROR_NOACCESS);
        return FALSE;
    }
    if (!pFile->m_pDevice->m_CapsValid)
    {
        SetError(ERROR_INVALID_DATA);
        return FALSE;
    }
    auto* pData = new _HIDP_PREPARSED_DATA{pFile->m_pDevice->m_Caps};
    g_Preparsed.insert(pData);
    *PreparsedData = pData;
    return TRUE;
}

NTSTATUS WINAPI HidP_GetCaps_(PHIDP_PREPARSED_DATA PreparsedData, PHIDP_CAPS Capabilities)
{
    NoteCall(ModuleHid);
    std::lock_guard<std::mutex> Lock(g_Lock);
    if (!g_Preparsed.count(PreparsedData) || !Capabilities)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    *Capabilities = PreparsedData->Caps;
    return HIDP_STATUS_SUCCESS;
}

BOOLEAN WINAPI HidD_FreePreparsedData_(PHIDP_PREPARSED_DATA PreparsedData)
{
    NoteCall(ModuleHid);
    std::lock_guard<std::mutex> Lock(g_Lock);
    if (!g_Preparsed.erase(PreparsedData))
    {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    delete PreparsedData;
    return TRUE;
}

BOOLEAN WINAPI HidD_GetNumInputBuffers_(HANDLE Device, PULONG NumberBuffers)
{
    NoteCall(ModuleHid);
    std::lock_guard<std::mutex> Lock(g_Lock);
    auto pFile = HidFile(Device);
    if (!pFile)
        return FALSE;
    if (!NumberBuffers)
    {
        SetError(ERROR_NOACCESS);
        return FALSE;
    }
    *NumberBuffers = pFile->m_NumInputBuffers;
    return TRUE;
}

BOOLEAN WINAPI HidD_SetNumInputBuffers_(HANDLE Device, ULONG NumberBuffers)
{
    NoteCall(ModuleHid);
    std::lock_guard<std::mutex> Lock(g_Lock);
    auto pFile = HidFile(Device);
    if (!pFile)
        return FALSE;
    if (NumberBuffers < 2 || NumberBuffers > 512)
    {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pFile->m_NumInputBuffers = NumberBuffers;
    while (pFile->m_Input.size() > NumberBuffers)
        pFile->m_Input.pop_front();
    return TRUE;
}

// UTF-8 to zero-terminated UTF-16LE, cut to the buffer (invalid bytes become U+FFFD).
void PutUtf16(const std::string& Text, BYTE* pBuffer, ULONG Length)
{
    std::u16string Units;
    for (std::size_t i = 0; i < Text.size();)
    {
        const unsigned char C = static_cast<unsigned char>(Text[i]);
        unsigned Extra = C >= 0xF0 ? 3 : C >= 0xE0 ? 2 : C >= 0xC0 ? 1 : 0;
        std::uint32_t Code = Extra == 3   ? (C & 0x07u)
                             : Extra == 2 ? (C & 0x0Fu)
                             : Extra == 1 ? (C & 0x1Fu)
                                          : C;
        bool Ok = C < 0x80 || (C >= 0xC2 && C <= 0xF4);
        if (Ok && i + Extra >= Text.size())
            Ok = false;
        for (unsigned k = 1; Ok && k <= Extra; ++k)
        {
            const unsigned char N = static_cast<unsigned char>(Text[i + k]);
            if ((N & 0xC0) != 0x80)
                Ok = false;
            else
                Code = (Code << 6) | (N & 0x3Fu);
        }
        if (!Ok)
        {
            Units.push_back(u'\xFFFD');
            ++i;
            continue;
        }
        i += 1 + Extra;
        if (Code >= 0x10000)
        {
            Code -= 0x10000;
            Units.push_back(static_cast<char16_t>(0xD800 + (Code >> 10)));
            Units.push_back(static_cast<char16_t>(0xDC00 + (Code & 0x3FF)));
        }
        else
        {
            Units.push_back(static_cast<char16_t>(Code));
        }
    }
    const std::size_t Room = Length / 2 - 1;
    if (Units.size() > Room)
        Units.resize(Room);
    std::size_t Pos = 0;
    for (char16_t Unit : Units)
    {
        pBuffer[Pos++] = static_cast<BYTE>(Unit & 0xFF);
        pBuffer[Pos++] = static_cast<BYTE>(Unit >> 8);
    }
    pBuffer[Pos++] = 0;
    pBuffer[Pos] = 0;
}

BOOLEAN GetStringCommon(HANDLE Device, int Kind, ULONG Index, PVOID Buffer, ULONG Length)
{
    std::shared_ptr<CDevice> pDevice;
    {
        std::lock_guard<std::mutex> Lock(g_Lock);
        auto pFile = HidFile(Device);
        if (!pFile)
            return FALSE;
        pDevice = pFile->m_pDevice;
    }
    if (!Buffer || Length < 2)
    {
        SetError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    std::string Text;
    DWORD Error = ERROR_SUCCESS;
    if (!pDevice->GetString(Kind, Index, Text, Error))
    {
        SetError(Error);
        return FALSE;
    }
    PutUtf16(Text, static_cast<BYTE*>(Buffer), Length);
    return TRUE;
}

BOOLEAN WINAPI HidD_GetManufacturerString_(HANDLE Device, PVOID Buffer, ULONG Length)
{
    NoteCall(ModuleHid);
    return GetStringCommon(Device, 0, 0, Buffer, Length);
}

BOOLEAN WINAPI HidD_GetProductString_(HANDLE Device, PVOID Buffer, ULONG Length)
{
    NoteCall(ModuleHid);
    return GetStringCommon(Device, 1, 0, Buffer, Length);
}

BOOLEAN WINAPI HidD_GetSerialNumberString_(HANDLE Device, PVOID Buffer, ULONG Length)
{
    NoteCall(ModuleHid);
    return GetStringCommon(Device, 2, 0, Buffer, Length);
}

BOOLEAN WINAPI HidD_GetIndexedString_(HANDLE Device, ULONG Index, PVOID Buffer, ULONG Length)
{
    NoteCall(ModuleHid);
    return GetStringCommon(Device, 3, Index, Buffer, Length);
}

BOOLEAN FeatureCommon(HANDLE Device, PVOID Buffer, ULONG Length, bool Set)
{
    std::shared_ptr<CFile> pFile;
    {
        std::lock_guard<std::mutex> Lock(g_Lock);
        pFile = HidFile(Device);
        if (!pFile)
            return FALSE;
        const USHORT FeatureLength = pFile->m_pDevice->m_Caps.FeatureReportByteLength;
        if (FeatureLength == 0)
        {
            SetError(ERROR_INVALID_FUNCTION);
            return FALSE;
        }
        if (!Buffer)
        {
            SetError(ERROR_NOACCESS);
            return FALSE;
        }
        if (Length < FeatureLength)
        {
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        Length = FeatureLength;
    }
    DWORD Error = ERROR_SUCCESS;
    const bool Ok =
        Set ? pFile->m_pDevice->SetFeature(*pFile, static_cast<const BYTE*>(Buffer), Length, Error)
            : pFile->m_pDevice->GetFeature(*pFile, static_cast<BYTE*>(Buffer), Length, Error);
    if (!Ok)
    {
        SetError(Error);
        return FALSE;
    }
    return TRUE;
}

BOOLEAN WINAPI HidD_GetFeature_(HANDLE Device, PVOID Buffer, ULONG Length)
{
    NoteCall(ModuleHid);
    return FeatureCommon(Device, Buffer, Length, false);
}

BOOLEAN WINAPI HidD_SetFeature_(HANDLE Device, PVOID Buffer, ULONG Length)
{
    NoteCall(ModuleHid);
    return FeatureCommon(Device, Buffer, Length, true);
}

// cfgmgr32 ------------------------------------------------------------------------------------

CONFIGRET WINAPI CM_Locate_DevNodeA_(PDEVINST pdnDevInst, LPCSTR pDeviceID, ULONG ulFlags)
{
    NoteCall(ModuleCfgMgr);
    if (!pdnDevInst)
        return CR_INVALID_POINTER;
    *pdnDevInst = 0;
    if (ulFlags & ~0x7u)
        return CR_INVALID_FLAG;
    ScanRealDevices();
    std::lock_guard<std::mutex> Lock(g_Lock);
    RebuildTree();
    if (!pDeviceID || !*pDeviceID)
    {
        *pdnDevInst = Root;
        return CR_SUCCESS;
    }
    if (std::strlen(pDeviceID) > MAX_DEVICE_ID_LEN)
        return CR_INVALID_DEVICE_ID;
    const DEVINST Node = NodeOf(pDeviceID);
    if (!Node || !InTree(Node))
        return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = Node;
    return CR_SUCCESS;
}

enum class ERelative
{
    Child,
    Sibling,
    Parent
};

CONFIGRET Relative(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags, ERelative Which)
{
    if (!pdnDevInst)
        return CR_INVALID_POINTER;
    *pdnDevInst = 0;
    if (ulFlags != 0)
        return CR_INVALID_FLAG;
    std::lock_guard<std::mutex> Lock(g_Lock);
    RebuildTree();
    if (!Known(dnDevInst))
        return CR_INVALID_DEVNODE;
    if (!InTree(dnDevInst))
        return CR_NO_SUCH_DEVNODE;
    if (Which == ERelative::Parent)
    {
        if (dnDevInst == Root)
            return CR_NO_SUCH_DEVNODE;
        *pdnDevInst = g_ParentInTree[dnDevInst];
        return CR_SUCCESS;
    }
    if (Which == ERelative::Child)
    {
        auto It = g_Children.find(dnDevInst);
        if (It == g_Children.end() || It->second.empty())
            return CR_NO_SUCH_DEVNODE;
        *pdnDevInst = It->second.front();
        return CR_SUCCESS;
    }
    if (dnDevInst == Root)
        return CR_NO_SUCH_DEVNODE;
    const auto& Siblings = g_Children[g_ParentInTree[dnDevInst]];
    auto It = std::find(Siblings.begin(), Siblings.end(), dnDevInst);
    if (It == Siblings.end() || ++It == Siblings.end())
        return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = *It;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Child_(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
{
    NoteCall(ModuleCfgMgr);
    return Relative(pdnDevInst, dnDevInst, ulFlags, ERelative::Child);
}

CONFIGRET WINAPI CM_Get_Sibling_(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
{
    NoteCall(ModuleCfgMgr);
    return Relative(pdnDevInst, dnDevInst, ulFlags, ERelative::Sibling);
}

CONFIGRET WINAPI CM_Get_Parent_(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
{
    NoteCall(ModuleCfgMgr);
    return Relative(pdnDevInst, dnDevInst, ulFlags, ERelative::Parent);
}

// setupapi ------------------------------------------------------------------------------------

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
    pData->Reserved = Member + 1;
}

HDEVINFO WINAPI SetupDiGetClassDevsA_(const GUID* ClassGuid, PCSTR, HWND, DWORD Flags)
{
    NoteCall(ModuleSetupApi);
    if (!(Flags & DIGCF_DEVICEINTERFACE) || (!ClassGuid && !(Flags & DIGCF_ALLCLASSES)))
    {
        SetError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    ScanRealDevices();
    std::lock_guard<std::mutex> Lock(g_Lock);
    auto pSet = std::make_shared<CDevInfoSet>();
    pSet->m_PresentOnly = (Flags & DIGCF_PRESENT) != 0;
    if ((Flags & DIGCF_ALLCLASSES) || *ClassGuid == GUID_DEVINTERFACE_HID)
        for (const auto& pDevice : AllDevices())
            if (pDevice->m_Present || !pSet->m_PresentOnly)
                pSet->m_Members.push_back(pDevice);
    HANDLE Handle = AddHandle(pSet);
    SetError(ERROR_SUCCESS);
    return Handle;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces_(HDEVINFO Set, PSP_DEVINFO_DATA,
                                         const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                         PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData)
{
    NoteCall(ModuleSetupApi);
    std::lock_guard<std::mutex> Lock(g_Lock);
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
    std::lock_guard<std::mutex> Lock(g_Lock);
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
    const ULONG_PTR Member = DeviceInterfaceData->Reserved;
    if (Member == 0 || Member > pSet->m_Members.size())
    {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const CDevice& Device = *pSet->m_Members[Member - 1];
    const DWORD Needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath)
                                            + Device.m_Path.size() + 1);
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
    if (DevicePath && std::strncmp(DevicePath, "\\\\?\\", 4) != 0)
        ScanRealDevices();
    std::lock_guard<std::mutex> Lock(g_Lock);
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
    std::shared_ptr<CObject> pObject;
    std::lock_guard<std::mutex> Lock(g_Lock);
    if (!FindSet(Set))
        return FALSE;
    pObject = TakeHandle(Set);
    SetError(ERROR_SUCCESS);
    return TRUE;
}

template <class F>
FARPROC Proc(F Function)
{
    return reinterpret_cast<FARPROC>(Function);
}

} // namespace

namespace detail
{

std::vector<CEntryPoint> ModuleEntryPoints(int Module)
{
    switch (Module)
    {
        case ModuleHid:
            return {{"HidD_GetAttributes", Proc(&HidD_GetAttributes_)},
                    {"HidD_GetHidGuid", Proc(&HidD_GetHidGuid_)},
                    {"HidD_GetPreparsedData", Proc(&HidD_GetPreparsedData_)},
                    {"HidP_GetCaps", Proc(&HidP_GetCaps_)},
                    {"HidD_FreePreparsedData", Proc(&HidD_FreePreparsedData_)},
                    {"HidD_GetNumInputBuffers", Proc(&HidD_GetNumInputBuffers_)},
                    {"HidD_SetNumInputBuffers", Proc(&HidD_SetNumInputBuffers_)},
                    {"HidD_GetManufacturerString", Proc(&HidD_GetManufacturerString_)},
                    {"HidD_GetSerialNumberString", Proc(&HidD_GetSerialNumberString_)},
                    {"HidD_GetIndexedString", Proc(&HidD_GetIndexedString_)},
                    {"HidD_GetProductString", Proc(&HidD_GetProductString_)},
                    {"HidD_GetFeature", Proc(&HidD_GetFeature_)},
                    {"HidD_SetFeature", Proc(&HidD_SetFeature_)}};
        case ModuleCfgMgr:
            return {{"CM_Locate_DevNodeA", Proc(&CM_Locate_DevNodeA_)},
                    {"CM_Get_Child", Proc(&CM_Get_Child_)},
                    {"CM_Get_Sibling", Proc(&CM_Get_Sibling_)},
                    {"CM_Get_Parent", Proc(&CM_Get_Parent_)}};
        case ModuleSetupApi:
            return {{"SetupDiOpenDeviceInterfaceA", Proc(&SetupDiOpenDeviceInterfaceA_)},
                    {"SetupDiGetDeviceInterfaceDetailA", Proc(&SetupDiGetDeviceInterfaceDetailA_)},
                    {"SetupDiGetClassDevsA", Proc(&SetupDiGetClassDevsA_)},
                    {"SetupDiEnumDeviceInterfaces", Proc(&SetupDiEnumDeviceInterfaces_)},
                    {"SetupDiDestroyDeviceInfoList", Proc(&SetupDiDestroyDeviceInfoList_)}};
        default: return {};
    }
}

} // namespace detail
} // namespace platform
