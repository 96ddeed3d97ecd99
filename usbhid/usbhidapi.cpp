/*
 * Loads the three system libraries on demand, resolves every entry point named in EntryPointNames
 * into g_EntryPoints, and exposes each through a forwarder in UsbHidApi that calls the resolved
 * address or returns a fixed failure value when it is null. The enum, the name table and the
 * module ranges share one index space, so an entry point's enum value picks its name at load time
 * and its address at call time. LoadHidApi and UnloadHidApi share g_RefCount and the module table.
 * The forwarders only read g_EntryPoints, so calling one before any load or after the last unload
 * just fails.
 */
#include "usbhid/usbhidapi.h"

#include <cstdint>

#include <cstring>

namespace
{
// Entry-point types, as the libraries export them.
using HidD_GetAttributes_t = BOOLEAN(WINAPI*)(HANDLE, PHIDD_ATTRIBUTES);
using HidD_GetHidGuid_t = void(WINAPI*)(LPGUID);
using HidD_GetPreparsedData_t = BOOLEAN(WINAPI*)(HANDLE, PHIDP_PREPARSED_DATA*);
using HidP_GetCaps_t = NTSTATUS(WINAPI*)(PHIDP_PREPARSED_DATA, PHIDP_CAPS);
using HidD_FreePreparsedData_t = BOOLEAN(WINAPI*)(PHIDP_PREPARSED_DATA);
using HidD_GetNumInputBuffers_t = BOOLEAN(WINAPI*)(HANDLE, PULONG);
using HidD_SetNumInputBuffers_t = BOOLEAN(WINAPI*)(HANDLE, ULONG);
using HidD_GetString_t = BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG);
using HidD_GetIndexedString_t = BOOLEAN(WINAPI*)(HANDLE, ULONG, PVOID, ULONG);
using HidD_Feature_t = BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG);
using CM_Locate_DevNodeA_t = CONFIGRET(WINAPI*)(PDEVINST, DEVINSTID_A, ULONG);
using CM_Relative_t = CONFIGRET(WINAPI*)(PDEVINST, DEVINST, ULONG);
using SetupDiOpenDeviceInterfaceA_t = BOOL(WINAPI*)(HDEVINFO, PCSTR, DWORD,
                                                    PSP_DEVICE_INTERFACE_DATA);
using SetupDiGetDeviceInterfaceDetailA_t = BOOL(WINAPI*)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                                                         PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD,
                                                         PDWORD, PSP_DEVINFO_DATA);
using SetupDiGetClassDevsA_t = HDEVINFO(WINAPI*)(const GUID*, PCSTR, HWND, DWORD);
using SetupDiEnumDeviceInterfaces_t = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD,
                                                    PSP_DEVICE_INTERFACE_DATA);
using SetupDiDestroyDeviceInfoList_t = BOOL(WINAPI*)(HDEVINFO);

// The entry points in load order: rows 0-12 in "hid.dll", 13-16 in "cfgmgr32.dll", 17-21 in
// "setupapi.dll".
enum EntryPoint
{
    EpHidD_GetAttributes,
    EpHidD_GetHidGuid,
    EpHidD_GetPreparsedData,
    EpHidP_GetCaps,
    EpHidD_FreePreparsedData,
    EpHidD_GetNumInputBuffers,
    EpHidD_SetNumInputBuffers,
    EpHidD_GetManufacturerString,
    EpHidD_GetSerialNumberString,
    EpHidD_GetIndexedString,
    EpHidD_GetProductString,
    EpHidD_GetFeature,
    EpHidD_SetFeature,
    EpCM_Locate_DevNodeA,
    EpCM_Get_Child,
    EpCM_Get_Sibling,
    EpCM_Get_Parent,
    EpSetupDiOpenDeviceInterfaceA,
    EpSetupDiGetDeviceInterfaceDetailA,
    EpSetupDiGetClassDevsA,
    EpSetupDiEnumDeviceInterfaces,
    EpSetupDiDestroyDeviceInfoList,
    // Not an entry point but the number of rows; it sizes EntryPointNames and g_EntryPoints and
    // ends the last module's range.
    EntryPointCount
};

// One library and the half-open range [FirstEntryPoint, EndEntryPoint) of entry-point rows
// resolved from it; hModule is null while the library is not loaded.
struct CModule
{
    const char* pName;
    int FirstEntryPoint;
    int EndEntryPoint;
    HMODULE hModule;
};

// Indexed by EntryPoint, so the order must match the enum row for row; a name out of place would
// store another function's address under a row whose forwarder casts it to a different signature.
const char* const EntryPointNames[EntryPointCount] = {
    "HidD_GetAttributes",
    "HidD_GetHidGuid",
    "HidD_GetPreparsedData",
    "HidP_GetCaps",
    "HidD_FreePreparsedData",
    "HidD_GetNumInputBuffers",
    "HidD_SetNumInputBuffers",
    "HidD_GetManufacturerString",
    "HidD_GetSerialNumberString",
    "HidD_GetIndexedString",
    "HidD_GetProductString",
    "HidD_GetFeature",
    "HidD_SetFeature",
    "CM_Locate_DevNodeA",
    "CM_Get_Child",
    "CM_Get_Sibling",
    "CM_Get_Parent",
    "SetupDiOpenDeviceInterfaceA",
    "SetupDiGetDeviceInterfaceDetailA",
    "SetupDiGetClassDevsA",
    "SetupDiEnumDeviceInterfaces",
    "SetupDiDestroyDeviceInfoList",
};

// Process-wide loader state.
uint32_t g_RefCount = 0;
// The ranges follow one another with no gap: hid.dll ends where cfgmgr32.dll starts and
// setupapi.dll runs to EntryPointCount, so the three cover every row exactly once.
CModule g_Modules[] = {
    {"hid.dll", EpHidD_GetAttributes, EpCM_Locate_DevNodeA, nullptr},
    {"cfgmgr32.dll", EpCM_Locate_DevNodeA, EpSetupDiOpenDeviceInterfaceA, nullptr},
    {"setupapi.dll", EpSetupDiOpenDeviceInterfaceA, EntryPointCount, nullptr},
};
// Zero-initialised, so every forwarder returns its failure value until a load succeeds.
FARPROC g_EntryPoints[EntryPointCount] = {};

// The resolved address as its real type; null when not loaded.
template <typename T>
T Entry(EntryPoint Index)
{
    // Through the generic function-pointer type, which converts to any other without warning.
    using Generic = void (*)();
    // Index is not range-checked; it must be a real row below EntryPointCount.
    return reinterpret_cast<T>(reinterpret_cast<Generic>(g_EntryPoints[Index]));
}

// Turns the UTF-16 string the HID library left in the buffer into one byte per character,
// in place: the low byte of each unit, up to the first unit whose low byte is 0.
void NarrowInPlace(char* pBuffer, ULONG BufferLength)
{
    // Example: the bytes 'O',0,'K',0,0,0 with BufferLength 6 give Units 3; 'O' goes to index 0,
    // 'K' to index 1, unit 2 has a zero low byte, and the terminator lands at index 2, leaving
    // "OK".
    const ULONG Units = BufferLength / 2;
    ULONG i = 0;
    // Writing pBuffer[i] while later reads come from pBuffer[2*j] with j > i never overwrites a
    // byte still to be read, so the narrowing needs no second buffer.
    while (i < Units && pBuffer[2 * i] != 0)
    {
        pBuffer[i] = pBuffer[2 * i];
        ++i;
    }
    // When no unit is zero, i ends at Units, which is still inside the buffer for any BufferLength
    // of at least 1; an odd final byte is never read.
    pBuffer[i] = 0;
}

// The value all four configuration-manager forwarders return when their entry point is not loaded.
constexpr CONFIGRET CmFailure = CR_FAILURE;
}

bool LoadHidApi()
{
    // The count rises before the load is tried, so a failed load is undone through the same
    // UnloadHidApi path a normal last release takes.
    ++g_RefCount;
    // Only the first holder loads. After a failed first load the count is back at 0, so the next
    // call tries again.
    if (g_RefCount > 1)
        return true;

    bool Loaded = true;
    // Every library is attempted even after one fails; the handles that did load are freed by the
    // UnloadHidApi call below.
    for (CModule& Module : g_Modules)
    {
        Module.hModule = LoadLibraryA(Module.pName);
        Loaded &= Module.hModule != nullptr;
    }
    // Resolved in table order; the first miss fails the load.
    for (CModule& Module : g_Modules)
    {
        // Once Loaded is false this condition stops all further lookups, including those of later
        // modules, so GetProcAddress is never called with a null module handle.
        for (int i = Module.FirstEntryPoint; Loaded && i < Module.EndEntryPoint; ++i)
        {
            g_EntryPoints[i] = GetProcAddress(Module.hModule, EntryPointNames[i]);
            Loaded &= g_EntryPoints[i] != nullptr;
        }
    }
    if (!Loaded)
    {
        // Brings the count taken above back to 0, which frees whatever loaded and clears every
        // resolved address, so no half-loaded table outlives a failure.
        UnloadHidApi();
        return false;
    }
    return true;
}

void UnloadHidApi()
{
    // A release without a matching load is ignored instead of wrapping the unsigned count.
    if (g_RefCount == 0)
        return;
    --g_RefCount;
    if (g_RefCount > 0)
        return;

    // Reached only on the last release; each module's rows are cleared with its handle so
    // forwarders fail again instead of calling into a freed library.
    for (CModule& Module : g_Modules)
    {
        if (Module.hModule != nullptr)
            FreeLibrary(Module.hModule);
        Module.hModule = nullptr;
        for (int i = Module.FirstEntryPoint; i < Module.EndEntryPoint; ++i)
            g_EntryPoints[i] = nullptr;
    }
}

// A successful load sets all three handles and a failed one leaves none, so outside a load in
// progress this tells whether a load is held.
bool IsHidApiLoaded()
{
    for (const CModule& Module : g_Modules)
    {
        if (Module.hModule != nullptr)
            return true;
    }
    return false;
}

// A null output pointer is ignored. The intermediate parent is never written out: the output gets
// either the final node or 0.
void GetGrandparentDevInst(DEVINST* pGrandparent, DEVINST DevInst)
{
    if (pGrandparent == nullptr)
        return;
    DEVINST Parent = 0;
    DEVINST Grandparent = 0;
    if (UsbHidApi::CM_Get_Parent(&Parent, DevInst, 0) != CR_SUCCESS
        || UsbHidApi::CM_Get_Parent(&Grandparent, Parent, 0) != CR_SUCCESS)
    {
        *pGrandparent = 0;
        return;
    }
    *pGrandparent = Grandparent;
}

namespace
{
// Calls the entry point with the arguments, or gives the failure value when it is not loaded.
template <typename T, typename R, typename... Args>
R Forward(EntryPoint Index, R Failure, Args... Arguments)
{
    // Entry gives null for any row not resolved, which is how an unloaded library becomes Failure
    // without any call.
    const T pEntry = Entry<T>(Index);
    return pEntry != nullptr ? pEntry(Arguments...) : Failure;
}

// The caller's arguments (the handle, and for the indexed form the string index) go first and the
// buffer and its length are appended, matching the order of both HidD string signatures.
template <typename T, typename... Args>
BOOLEAN ForwardString(EntryPoint Index, char* pBuffer, ULONG BufferLength, Args... Arguments)
{
    if (pBuffer == nullptr || BufferLength == 0)
        return FALSE;
    // Cleared before the call so that any failure, an unloaded entry point included, leaves the
    // empty string.
    pBuffer[0] = 0;
    if (!Forward<T>(Index, BOOLEAN(FALSE), Arguments..., static_cast<PVOID>(pBuffer), BufferLength))
        return FALSE;
    // Given the whole buffer length, NarrowInPlace stops at the first zero unit, so even a buffer
    // filled to its end comes out terminated.
    NarrowInPlace(pBuffer, BufferLength);
    return TRUE;
}
}

namespace UsbHidApi
{
BOOLEAN HidD_GetAttributes(HANDLE HidDeviceObject, PHIDD_ATTRIBUTES Attributes)
{
    return Forward<HidD_GetAttributes_t>(EpHidD_GetAttributes, BOOLEAN(FALSE), HidDeviceObject,
                                         Attributes);
}

// This entry point has no return value, so an unloaded library is signalled by a zeroed GUID; a
// null pointer is then left alone.
void HidD_GetHidGuid(LPGUID HidGuid)
{
    const auto pEntry = Entry<HidD_GetHidGuid_t>(EpHidD_GetHidGuid);
    if (pEntry != nullptr)
        pEntry(HidGuid);
    else if (HidGuid != nullptr)
        std::memset(HidGuid, 0, sizeof(*HidGuid));
}

BOOLEAN HidD_GetPreparsedData(HANDLE HidDeviceObject, PHIDP_PREPARSED_DATA* PreparsedData)
{
    return Forward<HidD_GetPreparsedData_t>(EpHidD_GetPreparsedData, BOOLEAN(FALSE),
                                            HidDeviceObject, PreparsedData);
}

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA PreparsedData, PHIDP_CAPS Capabilities)
{
    // When not loaded, answers with the invalid-preparsed-data status, which callers comparing
    // with HIDP_STATUS_SUCCESS treat as a failure.
    return Forward<HidP_GetCaps_t>(EpHidP_GetCaps, NTSTATUS(HIDP_STATUS_INVALID_PREPARSED_DATA),
                                   PreparsedData, Capabilities);
}

BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA PreparsedData)
{
    return Forward<HidD_FreePreparsedData_t>(EpHidD_FreePreparsedData, BOOLEAN(FALSE),
                                             PreparsedData);
}

BOOLEAN HidD_GetNumInputBuffers(HANDLE HidDeviceObject, PULONG NumberBuffers)
{
    return Forward<HidD_GetNumInputBuffers_t>(EpHidD_GetNumInputBuffers, BOOLEAN(FALSE),
                                              HidDeviceObject, NumberBuffers);
}

BOOLEAN HidD_SetNumInputBuffers(HANDLE HidDeviceObject, ULONG NumberBuffers)
{
    return Forward<HidD_SetNumInputBuffers_t>(EpHidD_SetNumInputBuffers, BOOLEAN(FALSE),
                                              HidDeviceObject, NumberBuffers);
}

BOOLEAN HidD_GetManufacturerString(HANDLE HidDeviceObject, char* pBuffer, ULONG BufferLength)
{
    return ForwardString<HidD_GetString_t>(EpHidD_GetManufacturerString, pBuffer, BufferLength,
                                           HidDeviceObject);
}

BOOLEAN HidD_GetSerialNumberString(HANDLE HidDeviceObject, char* pBuffer, ULONG BufferLength)
{
    return ForwardString<HidD_GetString_t>(EpHidD_GetSerialNumberString, pBuffer, BufferLength,
                                           HidDeviceObject);
}

BOOLEAN HidD_GetIndexedString(HANDLE HidDeviceObject, ULONG StringIndex, char* pBuffer,
                              ULONG BufferLength)
{
    return ForwardString<HidD_GetIndexedString_t>(EpHidD_GetIndexedString, pBuffer, BufferLength,
                                                  HidDeviceObject, StringIndex);
}

BOOLEAN HidD_GetProductString(HANDLE HidDeviceObject, char* pBuffer, ULONG BufferLength)
{
    return ForwardString<HidD_GetString_t>(EpHidD_GetProductString, pBuffer, BufferLength,
                                           HidDeviceObject);
}

BOOLEAN HidD_GetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer, ULONG ReportBufferLength)
{
    // Feature reports pass straight through: unlike the string forwarders the buffer is not
    // touched in either direction.
    return Forward<HidD_Feature_t>(EpHidD_GetFeature, BOOLEAN(FALSE), HidDeviceObject, ReportBuffer,
                                   ReportBufferLength);
}

BOOLEAN HidD_SetFeature(HANDLE HidDeviceObject, PVOID ReportBuffer, ULONG ReportBufferLength)
{
    return Forward<HidD_Feature_t>(EpHidD_SetFeature, BOOLEAN(FALSE), HidDeviceObject, ReportBuffer,
                                   ReportBufferLength);
}

CONFIGRET CM_Locate_DevNodeA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags)
{
    return Forward<CM_Locate_DevNodeA_t>(EpCM_Locate_DevNodeA, CmFailure, pdnDevInst, pDeviceID,
                                         ulFlags);
}

CONFIGRET CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
{
    // Child, sibling and parent lookups share one signature, so one pointer type serves all three.
    return Forward<CM_Relative_t>(EpCM_Get_Child, CmFailure, pdnDevInst, dnDevInst, ulFlags);
}

CONFIGRET CM_Get_Sibling(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
{
    return Forward<CM_Relative_t>(EpCM_Get_Sibling, CmFailure, pdnDevInst, dnDevInst, ulFlags);
}

CONFIGRET CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags)
{
    return Forward<CM_Relative_t>(EpCM_Get_Parent, CmFailure, pdnDevInst, dnDevInst, ulFlags);
}

BOOL SetupDiOpenDeviceInterfaceA(HDEVINFO DeviceInfoSet, PCSTR DevicePath, DWORD OpenFlags,
                                 PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData)
{
    return Forward<SetupDiOpenDeviceInterfaceA_t>(EpSetupDiOpenDeviceInterfaceA, BOOL(FALSE),
                                                  DeviceInfoSet, DevicePath, OpenFlags,
                                                  DeviceInterfaceData);
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet,
                                      PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                      PSP_DEVINFO_DATA DeviceInfoData)
{
    return Forward<SetupDiGetDeviceInterfaceDetailA_t>(
        EpSetupDiGetDeviceInterfaceDetailA, BOOL(FALSE), DeviceInfoSet, DeviceInterfaceData,
        DeviceInterfaceDetailData, DeviceInterfaceDetailDataSize, RequiredSize, DeviceInfoData);
}

HDEVINFO SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent, DWORD Flags)
{
    // INVALID_HANDLE_VALUE is also what the real function returns on failure, so callers need a
    // single check for both cases.
    return Forward<SetupDiGetClassDevsA_t>(EpSetupDiGetClassDevsA, HDEVINFO(INVALID_HANDLE_VALUE),
                                           ClassGuid, Enumerator, hwndParent, Flags);
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                 const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                 PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData)
{
    return Forward<SetupDiEnumDeviceInterfaces_t>(EpSetupDiEnumDeviceInterfaces, BOOL(FALSE),
                                                  DeviceInfoSet, DeviceInfoData, InterfaceClassGuid,
                                                  MemberIndex, DeviceInterfaceData);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet)
{
    return Forward<SetupDiDestroyDeviceInfoList_t>(EpSetupDiDestroyDeviceInfoList, BOOL(FALSE),
                                                   DeviceInfoSet);
}
}
