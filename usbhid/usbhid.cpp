/*
 * Wraps one HID device node for report transfers. Open opens a plain handle for capabilities,
 * feature reports and blocking writes, then two overlapped handles for reading and writing; the
 * report lengths from the capabilities size every transfer. Read and Write start an overlapped
 * transfer and hand it to WaitForTransfer, which cancels it on timeout. OnDeviceChange closes the
 * device on removal and reopens the saved path on arrival. When the read/write handles are
 * refused, the node's vendor and product IDs are kept for WasAccessDenied. All HID and SetupDi
 * calls go through UsbHidApi, which the constructor loads and the destructor unloads.
 */
#include "usbhid/usbhid.h"

#include "usbhid/usbhidapi.h"

#include <QtGlobal>

#include <cstring>
#include <initializer_list>

namespace
{
// The same path is opened three times by one object, so every open must allow the others to read
// and write alongside it.
constexpr DWORD SharedAccess = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Input reports the driver is asked to buffer, in order of preference.
constexpr ULONG InputBufferCounts[] = {200, 128, 64};

// Without this line a node the user may not open (on Linux: no udev rule) is only a limiter
// that never connects. Once per path: the window enumerates every 2 s.
void CloseValid(HANDLE& hHandle)
{
    // Resetting to INVALID_HANDLE_VALUE makes a second call harmless, so Close can pass handles
    // that were never opened.
    if (hHandle != INVALID_HANDLE_VALUE)
        CloseHandle(hHandle);
    hHandle = INVALID_HANDLE_VALUE;
}
}

CUsbHid::CUsbHid()
    : m_hDevice(INVALID_HANDLE_VALUE),
      m_hRead(INVALID_HANDLE_VALUE),
      m_hWrite(INVALID_HANDLE_VALUE)
{
    std::memset(&m_ReadOverlapped, 0, sizeof(m_ReadOverlapped));
    std::memset(&m_WriteOverlapped, 0, sizeof(m_WriteOverlapped));
    // Zero lengths until the first open: nothing is sized before that.
    std::memset(&m_Caps, 0, sizeof(m_Caps));
    std::memset(&m_DevInfoData, 0, sizeof(m_DevInfoData));
    std::memset(&m_DeniedAttributes, 0, sizeof(m_DeniedAttributes));
    // Manual-reset events, created signalled; Read and Write reset them before each transfer, so
    // the starting state never counts. If creation fails, hEvent stays null and those calls return
    // IoFailed.
    m_ReadOverlapped.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    m_WriteOverlapped.hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    // The flag lets the destructor unload only what was loaded.
    m_HidApiLoaded = LoadHidApi();
}

CUsbHid::~CUsbHid()
{
    // The device handles are closed before the events they may still be using.
    Close();
    if (m_ReadOverlapped.hEvent != nullptr)
        CloseHandle(m_ReadOverlapped.hEvent);
    if (m_WriteOverlapped.hEvent != nullptr)
        CloseHandle(m_WriteOverlapped.hEvent);
    if (m_HidApiLoaded)
        UnloadHidApi();
}

HANDLE CUsbHid::OpenDeviceHandle(const char* pDevicePath)
{
    // If read/write access is refused, the node is opened again with no access. That is still
    // enough for the capabilities and attribute queries, so Open can report who refused.
    HANDLE hDevice = CreateFileA(pDevicePath, GENERIC_READ | GENERIC_WRITE, SharedAccess, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (hDevice == INVALID_HANDLE_VALUE)
        hDevice = CreateFileA(pDevicePath, 0, SharedAccess, nullptr, OPEN_EXISTING, 0, nullptr);
    return hDevice;
}

bool CUsbHid::OpenReadWriteHandles(const char* pDevicePath)
{
    // FILE_FLAG_OVERLAPPED makes ReadFile and WriteFile return at once with ERROR_IO_PENDING, so a
    // transfer can be waited on with a timeout. Each handle has its own OVERLAPPED record.
    m_hRead = CreateFileA(pDevicePath, GENERIC_READ, SharedAccess, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    if (m_hRead == INVALID_HANDLE_VALUE)
        return false;
    m_hWrite = CreateFileA(pDevicePath, GENERIC_WRITE, SharedAccess, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    if (m_hWrite == INVALID_HANDLE_VALUE)
    {
        // A failed write open also closes the read handle, so a failed open leaves both invalid.
        CloseValid(m_hRead);
        return false;
    }
    return true;
}

bool CUsbHid::ReadCaps(HANDLE hDevice)
{
    PHIDP_PREPARSED_DATA pPreparsed = nullptr;
    if (!UsbHidApi::HidD_GetPreparsedData(hDevice, &pPreparsed))
        return false;
    HIDP_CAPS Caps;
    std::memset(&Caps, 0, sizeof(Caps));
    // Report lengths that could not be read would size every transfer wrongly.
    const bool Ok = UsbHidApi::HidP_GetCaps(pPreparsed, &Caps) == HIDP_STATUS_SUCCESS;
    // The preparsed data is freed whether or not the query worked. m_Caps changes only on success,
    // so a failed query keeps the previous lengths.
    UsbHidApi::HidD_FreePreparsedData(pPreparsed);
    if (Ok)
        m_Caps = Caps;
    return Ok;
}

int CUsbHid::Open(const char* pDevicePath, SP_DEVINFO_DATA DevInfoData)
{
    if (pDevicePath == nullptr)
        return UsbHidResult::OpenFailed;
    // Re-opening replaces whatever was open, rather than leaking its handles.
    if (IsOpen())
        Close();
    // Cleared on every attempt, so WasAccessDenied describes only the latest open.
    m_AccessDenied = false;

    HANDLE hDevice = OpenDeviceHandle(pDevicePath);
    if (hDevice == INVALID_HANDLE_VALUE)
        return UsbHidResult::OpenFailed;
    Sleep(0);
    if (!ReadCaps(hDevice))
    {
        CloseHandle(hDevice);
        return UsbHidResult::OpenFailed;
    }
    if (!OpenReadWriteHandles(pDevicePath))
    {
        // Only access denied is kept apart from other failures; any other error leaves the flag
        // false.
        m_AccessDenied = GetLastError() == ERROR_ACCESS_DENIED;
        if (m_AccessDenied)
        {
            // Who refused: the enumeration names the node only when it may be the limiter.
            std::memset(&m_DeniedAttributes, 0, sizeof(m_DeniedAttributes));
            m_DeniedAttributes.Size = 10; // the record without padding, as the library wants it
            UsbHidApi::HidD_GetAttributes(hDevice, &m_DeniedAttributes);
        }
        CloseHandle(hDevice);
        return UsbHidResult::OpenFailed;
    }

    m_CurrentPath = QString::fromLatin1(pDevicePath);
    // m_SavedPath outlives Close, which clears only m_CurrentPath, so OnDeviceChange can reopen
    // the same node when it comes back.
    m_SavedPath = m_CurrentPath;
    m_hDevice = hDevice;
    m_DevInfoData = DevInfoData;

    // Every handle buffers input reports of its own; the read thread drains the read handle's.
    for (HANDLE hHandle : {m_hDevice, m_hRead})
    {
        // Tries 200, then 128, then 64 and stops at the first count the driver accepts. If none is
        // accepted, the driver's default stays and the open still succeeds. The write handle is
        // left out because it never reads.
        for (ULONG Count : InputBufferCounts)
        {
            if (UsbHidApi::HidD_SetNumInputBuffers(hHandle, Count))
                break;
        }
    }
    return UsbHidResult::Ok;
}

int CUsbHid::Close()
{
    // Open sets m_hDevice only once every handle has opened, so this one handle stands for the
    // whole open state.
    if (m_hDevice == INVALID_HANDLE_VALUE)
        return UsbHidResult::NotOpen;
    CloseValid(m_hDevice);
    CloseValid(m_hRead);
    CloseValid(m_hWrite);
    m_CurrentPath.clear();
    return UsbHidResult::Ok;
}

bool CUsbHid::IsOpen() const
{
    return m_hDevice != INVALID_HANDLE_VALUE;
}

// Enumerates the present HID interfaces and opens the named one. The list can be destroyed before
// the flags are tested because InterfaceData is a local copy. A known but inactive interface
// counts as not present.
int CUsbHid::IsInterfacePresent(const char* pDevicePath) const
{
    if (pDevicePath == nullptr)
        return UsbHidResult::NotPresent;
    GUID HidGuid;
    UsbHidApi::HidD_GetHidGuid(&HidGuid);
    HDEVINFO hSet = UsbHidApi::SetupDiGetClassDevsA(&HidGuid, nullptr, nullptr,
                                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (hSet == INVALID_HANDLE_VALUE)
        return UsbHidResult::NotPresent;

    SP_DEVICE_INTERFACE_DATA InterfaceData;
    std::memset(&InterfaceData, 0, sizeof(InterfaceData));
    InterfaceData.cbSize = sizeof(InterfaceData);
    const BOOL Found = UsbHidApi::SetupDiOpenDeviceInterfaceA(hSet, pDevicePath, 0, &InterfaceData);
    UsbHidApi::SetupDiDestroyDeviceInfoList(hSet);
    if (!Found)
        return UsbHidResult::NotPresent;
    return (InterfaceData.Flags & SPINT_ACTIVE) ? UsbHidResult::Ok : UsbHidResult::NotPresent;
}

int CUsbHid::CheckPresent() const
{
    // Uses the path of the open device; after Close that path is empty.
    return IsInterfacePresent(m_CurrentPath.toLatin1().constData());
}

// Sizes the report to the capability length and returns that length; a null report only queries
// it. Before the first successful open the length is 0.
uint16_t CUsbHid::PrepareInputReport(CUsbHidReport* pReport) const
{
    if (pReport != nullptr)
        pReport->Resize(m_Caps.InputReportByteLength);
    return m_Caps.InputReportByteLength;
}

uint16_t CUsbHid::PrepareOutputReport(CUsbHidReport* pReport) const
{
    if (pReport != nullptr)
        pReport->Resize(m_Caps.OutputReportByteLength);
    return m_Caps.OutputReportByteLength;
}

uint16_t CUsbHid::PrepareFeatureReport(CUsbHidReport* pReport) const
{
    if (pReport != nullptr)
        pReport->Resize(m_Caps.FeatureReportByteLength);
    return m_Caps.FeatureReportByteLength;
}

// Sends exactly OutputReportByteLength bytes; a larger buffer sends only its first bytes. A
// shorter one is refused before any I/O.
int CUsbHid::Write(CUsbHidReport& Report, uint32_t TimeoutMs)
{
    if (!IsOpen())
        return UsbHidResult::NotOpen;
    const DWORD Length = m_Caps.OutputReportByteLength;
    // A report that was not prepared would be read past its end.
    if (Report.GetBufferSize() < Length || m_WriteOverlapped.hEvent == nullptr)
        return UsbHidResult::IoFailed;

    ResetEvent(m_WriteOverlapped.hEvent);
    DWORD Written = 0;
    // Completing at once returns Ok without waiting.
    if (WriteFile(m_hWrite, Report.GetBuffer(), Length, &Written, &m_WriteOverlapped))
        return UsbHidResult::Ok;
    if (GetLastError() != ERROR_IO_PENDING)
        return UsbHidResult::IoFailed;

    return WaitForTransfer(m_hWrite, m_WriteOverlapped, TimeoutMs, UsbHidResult::WriteTimeout);
}

// Waits up to TimeoutMs for the transfer's event. Example: with TimeoutMs 100 and a silent device
// the wait ends with WAIT_TIMEOUT, the transfer is cancelled and waited out, and TimeoutResult is
// returned. Any other failed wait gives IoFailed.
int CUsbHid::WaitForTransfer(HANDLE hFile, OVERLAPPED& Overlapped, uint32_t TimeoutMs,
                             int TimeoutResult)
{
    DWORD Count = 0;
    const DWORD Wait = WaitForSingleObject(Overlapped.hEvent, TimeoutMs);
    if (Wait == WAIT_OBJECT_0)
    {
        // Signalled is not the same as done: a transfer that ended in failure moved no report.
        return GetOverlappedResult(hFile, &Overlapped, &Count, FALSE) ? UsbHidResult::Ok
                                                                      : UsbHidResult::IoFailed;
    }
    // The record, the event and the caller's buffer stay in use until the cancelled transfer
    // has ended.
    CancelIo(hFile);
    GetOverlappedResult(hFile, &Overlapped, &Count, TRUE);
    return Wait == WAIT_TIMEOUT ? TimeoutResult : UsbHidResult::IoFailed;
}

// Writes through the non-overlapped device handle, so the call blocks until the driver finishes,
// with no timeout.
int CUsbHid::WriteSync(CUsbHidReport& Report)
{
    if (!IsOpen())
        return UsbHidResult::NotOpen;
    const DWORD Length = m_Caps.OutputReportByteLength;
    if (Report.GetBufferSize() < Length)
        return UsbHidResult::SyncWriteFailed;
    DWORD Written = 0;
    if (!WriteFile(m_hDevice, Report.GetBuffer(), Length, &Written, nullptr))
        return UsbHidResult::SyncWriteFailed;
    return UsbHidResult::Ok;
}

int CUsbHid::Read(CUsbHidReport& Report, uint32_t TimeoutMs)
{
    if (!IsOpen())
        return UsbHidResult::NotOpen;
    // The read fills InputReportByteLength bytes, so the report gets that size.
    PrepareInputReport(&Report);
    if (m_ReadOverlapped.hEvent == nullptr)
        return UsbHidResult::IoFailed;

    ResetEvent(m_ReadOverlapped.hEvent);
    DWORD Count = 0;
    // If ReadFile completes at once, the event is already signalled and WaitForTransfer returns
    // immediately with the result.
    if (!ReadFile(m_hRead, Report.GetBuffer(), m_Caps.InputReportByteLength, &Count,
                  &m_ReadOverlapped))
    {
        const DWORD Error = GetLastError();
        if (Error == ERROR_DEVICE_NOT_CONNECTED)
        {
            // A disconnected device closes all handles, so IsOpen turns false. The saved path
            // stays for a later reopen.
            CancelIo(m_hRead);
            Close();
            return UsbHidResult::NotPresent;
        }
        // Nothing is pending, so there is nothing to wait for.
        if (Error != ERROR_IO_PENDING)
            return UsbHidResult::IoFailed;
    }

    return WaitForTransfer(m_hRead, m_ReadOverlapped, TimeoutMs, UsbHidResult::ReadTimeout);
}

int CUsbHid::SetFeature(CUsbHidReport& Report)
{
    if (!IsOpen())
        return UsbHidResult::NotOpen;
    const ULONG Length = m_Caps.FeatureReportByteLength;
    // Feature reports use the plain device handle and block; a buffer shorter than
    // FeatureReportByteLength is refused before the call.
    if (Report.GetBufferSize() < Length
        || !UsbHidApi::HidD_SetFeature(m_hDevice, Report.GetBuffer(), Length))
        return UsbHidResult::SyncWriteFailed;
    return UsbHidResult::Ok;
}

int CUsbHid::GetFeature(CUsbHidReport& Report)
{
    if (!IsOpen())
        return UsbHidResult::NotOpen;
    const ULONG Length = m_Caps.FeatureReportByteLength;
    if (Report.GetBufferSize() < Length
        || !UsbHidApi::HidD_GetFeature(m_hDevice, Report.GetBuffer(), Length))
        return UsbHidResult::GetFeatureFailed;
    return UsbHidResult::Ok;
}

// Every event other than arrival is treated as a possible removal. Example: a removal while open,
// with the node gone, closes the device and returns NotPresent. An arrival while closed, with the
// saved path present, reopens it and returns Reopened, or Open's error code if that open fails.
int CUsbHid::OnDeviceChange(DWORD Event)
{
    if (Event != DBT_DEVICEARRIVAL)
    {
        if (CheckPresent() != UsbHidResult::NotPresent)
            return UsbHidResult::NoChange;
        if (!IsOpen())
            return UsbHidResult::NotOpen;
        Close();
        return UsbHidResult::NotPresent;
    }

    if (IsOpen())
        return UsbHidResult::NoChange;
    const QByteArray SavedPath = m_SavedPath.toLatin1();
    if (IsInterfacePresent(SavedPath.constData()) != UsbHidResult::Ok)
        return UsbHidResult::StillAbsent;
    const int Result = Open(SavedPath.constData(), m_DevInfoData);
    return Result != UsbHidResult::Ok ? Result : UsbHidResult::Reopened;
}

// The output parameters are written only when true is returned.
bool CUsbHid::WasAccessDenied(uint16_t& VendorID, uint16_t& ProductID) const
{
    if (!m_AccessDenied)
        return false;
    VendorID = m_DeniedAttributes.VendorID;
    ProductID = m_DeniedAttributes.ProductID;
    return true;
}

void CUsbHid::GetDeviceInfo(CUsbHidDeviceInfo& Info) const
{
    Info.Read(m_hDevice);
}

DEVINST CUsbHid::GetParentDevInst() const
{
    // Starts at 0, which is returned if GetGrandparentDevInst leaves it unwritten.
    DEVINST Grandparent = 0;
    GetGrandparentDevInst(&Grandparent, m_DevInfoData.DevInst);
    return Grandparent;
}
