#pragma once

#include "usbhid/usbhiddevice.h"
#include "usbhid/usbhidfilter.h"
#include "usbhid/usbhidwin.h"

#include <QList>

#include <cstdint>

// Finds the HID devices that match its filter, owns them in device-tree order, and offers
// device-change notification and claiming devices for one process.
class CUsbHidManager
{
public:
    static constexpr int MaxDevices = 255;

    CUsbHidManager();
    CUsbHidManager(const CUsbHidManager&) = delete;
    CUsbHidManager& operator=(const CUsbHidManager&) = delete;
    virtual ~CUsbHidManager();

    void SetFilter(uint16_t VendorID, uint16_t ProductID, const QString& Product,
                   const QString& SecondName, int8_t Selector);
    // Replaces all devices by the matching ones; 1 when the interfaces cannot be listed.
    int Enumerate();
    void RemoveAllDevices();

    int GetDeviceCount() const;
    CUsbHidDevice* GetDevice(uint8_t Index) const;
    // Appends an empty device; -1 when the manager already holds MaxDevices.
    int AddDevice();
    CUsbHidDevice* FindDevice(const CUsbHid& Interface) const;
    bool RemoveDevice(uint8_t Index);
    bool MoveDevice(uint8_t From, uint8_t To);

    // Recipient: the window that receives WM_DEVICECHANGE.
    int RegisterNotification(HANDLE hRecipient);
    int UnregisterNotification();
    int OnDeviceChange(DWORD Event, const DEV_BROADCAST_HDR* pHeader);

    int IsDeviceClaimedElsewhere(uint8_t Index) const;
    uint8_t RemoveDevicesClaimedElsewhere();
    // Wanted -1: all. Mode 0 keeps devices that fail to claim, 1 removes them, 2 also removes
    // every device behind the last one claimed.
    int ClaimDevices(int Wanted, int Mode);

private:
    HDEVNOTIFY m_hNotification = nullptr;
    CUsbHidFilter m_Filter;
    QList<CUsbHidDevice*> m_Devices;
    // Gives back only a reference it got: a failed load leaves none to give back.
    bool m_HidApiLoaded;
};
