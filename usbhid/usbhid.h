#pragma once

#include "usbhid/usbhiddeviceinfo.h"
#include "usbhid/usbhidreport.h"
#include "usbhid/usbhidresult.h"
#include "usbhid/usbhidwin.h"

#include <QString>

#include <cstdint>

// One HID interface (one device path), opened with three handles: a synchronous one for
// capabilities, strings, feature reports and blocking writes, and one overlapped handle for
// each direction. Result codes: UsbHidResult.
class CUsbHid
{
public:
    CUsbHid();
    CUsbHid(const CUsbHid&) = delete;
    CUsbHid& operator=(const CUsbHid&) = delete;
    virtual ~CUsbHid();

    int Open(const char* pDevicePath, SP_DEVINFO_DATA DevInfoData);
    int Close();
    bool IsOpen() const;

    int IsInterfacePresent(const char* pDevicePath) const;
    int CheckPresent() const;

    // Size the report for a transfer (report ID byte included) and return that length; with
    // no report only the length is returned.
    uint16_t PrepareInputReport(CUsbHidReport* pReport) const;
    uint16_t PrepareOutputReport(CUsbHidReport* pReport) const;
    uint16_t PrepareFeatureReport(CUsbHidReport* pReport) const;

    int Write(CUsbHidReport& Report, uint32_t TimeoutMs);
    int WriteSync(CUsbHidReport& Report);
    int Read(CUsbHidReport& Report, uint32_t TimeoutMs);
    int SetFeature(CUsbHidReport& Report);
    int GetFeature(CUsbHidReport& Report);

    // Event: the WM_DEVICECHANGE code (DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE).
    int OnDeviceChange(DWORD Event);

    void GetDeviceInfo(CUsbHidDeviceInfo& Info) const;
    // After an Open refused for read/write access (on Linux: a hidraw node without the udev
    // rule): true, with the IDs the device gave through its access-0 handle.
    bool WasAccessDenied(uint16_t& VendorID, uint16_t& ProductID) const;
    DEVINST GetParentDevInst() const;

protected:
    HANDLE OpenDeviceHandle(const char* pDevicePath);
    bool OpenReadWriteHandles(const char* pDevicePath);
    bool ReadCaps(HANDLE hDevice);

    QString m_CurrentPath;
    QString m_SavedPath;
    HANDLE m_hDevice;
    HANDLE m_hRead;
    HANDLE m_hWrite;
    OVERLAPPED m_ReadOverlapped;
    OVERLAPPED m_WriteOverlapped;
    HIDP_CAPS m_Caps;
    SP_DEVINFO_DATA m_DevInfoData;
    // Gives back only a reference it got: a failed load leaves none to give back.
    bool m_HidApiLoaded;
    bool m_AccessDenied = false;
    HIDD_ATTRIBUTES m_DeniedAttributes;

private:
    // The end of a pending overlapped transfer: wait up to the limit; on a time-out (then
    // TimeoutResult) or a failed wait, cancel it and wait until it has ended.
    static int WaitForTransfer(HANDLE hFile, OVERLAPPED& Overlapped, uint32_t TimeoutMs,
                               int TimeoutResult);
};
