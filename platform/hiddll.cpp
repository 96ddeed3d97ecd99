// hid.dll: attributes, capabilities, input buffers, strings and feature reports.

#include "platform/internal.h"
#include "platform/modules.h"

#include <cstdint>
#include <set>

// Holds a copy of the device's caps taken when HidD_GetPreparsedData ran, so later changes to the
// device are not seen through it.
struct _HIDP_PREPARSED_DATA
{
    HIDP_CAPS Caps;
};

namespace platform
{
namespace
{

using namespace detail;

// Every pointer handed out and not yet freed. HidP_GetCaps and HidD_FreePreparsedData accept only
// these, so an unknown or freed pointer gets an error instead of being read.
CLasting<std::set<PHIDP_PREPARSED_DATA>> g_PreparsedStore;
std::set<PHIDP_PREPARSED_DATA>& g_Preparsed = g_PreparsedStore.Value;

// Looks up a file handle and its device; fails as Windows does for a bad or dead handle.
std::shared_ptr<CFile> HidFile(HANDLE Handle)
{
    // A handle of another kind, or one with no device, is ERROR_INVALID_HANDLE; a closed-down file
    // or an absent device is ERROR_DEVICE_NOT_CONNECTED.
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

// Copies the device's attributes and then sets Size, so the caller always gets the full structure
// size.
BOOLEAN WINAPI HidD_GetAttributes_(HANDLE Device, PHIDD_ATTRIBUTES Attributes)
{
    NoteCall(ModuleHid);
    CLock Lock;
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

// Each call allocates a new record, which stays in g_Preparsed until HidD_FreePreparsedData.
BOOLEAN WINAPI HidD_GetPreparsedData_(HANDLE Device, PHIDP_PREPARSED_DATA* PreparsedData)
{
    NoteCall(ModuleHid);
    CLock Lock;
    auto pFile = HidFile(Device);
    if (!pFile)
        return FALSE;
    if (!PreparsedData)
    {
        SetError(ERROR_NOACCESS);
        return FALSE;
    }
    // The hidraw scan leaves m_CapsValid false when the report descriptor could not be read or
    // parsed.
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
    CLock Lock;
    // A pointer that was not handed out and a null Capabilities both give
    // HIDP_STATUS_INVALID_PREPARSED_DATA.
    if (!g_Preparsed.count(PreparsedData) || !Capabilities)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    *Capabilities = PreparsedData->Caps;
    return HIDP_STATUS_SUCCESS;
}

BOOLEAN WINAPI HidD_FreePreparsedData_(PHIDP_PREPARSED_DATA PreparsedData)
{
    NoteCall(ModuleHid);
    CLock Lock;
    // erase returns 0 for a pointer that is unknown or already freed, so a second free is refused
    // before delete.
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
    CLock Lock;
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
    CLock Lock;
    auto pFile = HidFile(Device);
    if (!pFile)
        return FALSE;
    // Accepts 2 to 512 buffers. Lowering the count drops the oldest queued reports: with 10
    // queued, setting 4 pops 6 from the front.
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
        // The lead byte decides how many continuation bytes follow: 0xF0 and up three, 0xE0 and up
        // two, 0xC0 and up one, and the mask keeps its payload bits.
        unsigned Extra = C >= 0xF0 ? 3 : C >= 0xE0 ? 2 : C >= 0xC0 ? 1 : 0;
        std::uint32_t Code = Extra == 3   ? (C & 0x07u)
                             : Extra == 2 ? (C & 0x0Fu)
                             : Extra == 1 ? (C & 0x1Fu)
                                          : C;
        // Leads from 0x80 to 0xC1 and above 0xF4 are refused. A sequence cut off by the end of the
        // text is refused too, and each refused byte gives one U+FFFD and moves on by one byte.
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
        // Code points from 0x10000 up become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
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
    // The number of units that fit before the two-byte terminator: Length 10 gives 4 units and
    // uses all 10 bytes, and Length 11 gives the same, leaving the last byte untouched. The
    // earlier Length check guarantees at least 2 bytes.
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

// Kind 0 to 3 asks for the manufacturer, product, serial or indexed string. The lock is held only
// for the handle lookup, so a bad handle is reported before a bad buffer; GetString then runs
// unlocked, and the hidraw version takes the lock itself before reading sysfs.
BOOLEAN GetStringCommon(HANDLE Device, int Kind, ULONG Index, PVOID Buffer, ULONG Length)
{
    std::shared_ptr<CDevice> pDevice;
    {
        CLock Lock;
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

// Checks run under the lock in this order: handle, feature reports present, buffer pointer, buffer
// length. A longer buffer is then cut to the feature report length, so a 100-byte buffer for a
// 9-byte report moves 9 bytes. The device call runs unlocked while pFile keeps the file alive.
BOOLEAN FeatureCommon(HANDLE Device, PVOID Buffer, ULONG Length, bool Set)
{
    std::shared_ptr<CFile> pFile;
    {
        CLock Lock;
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

} // namespace

namespace detail
{

// Each exported name maps to the function with the same name and a trailing underscore, and each
// of those functions first reports the call through NoteCall.
std::vector<CEntryPoint> HidEntryPoints()
{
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
}

} // namespace detail
} // namespace platform
