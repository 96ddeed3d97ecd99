#pragma once

#include "usbhid/usbhidwin.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// Attributes and strings of one HID device. A plain value.
class CUsbHidDeviceInfo
{
public:
    CUsbHidDeviceInfo() = default;
    CUsbHidDeviceInfo(const CUsbHidDeviceInfo&) = default;
    CUsbHidDeviceInfo& operator=(const CUsbHidDeviceInfo&) = default;
    virtual ~CUsbHidDeviceInfo() = default;

    // Reads the attributes, then (unless the vendor is one whose devices are known to answer
    // string requests badly) the strings; a read that takes over 1000 ms is noted in
    // SlowDeviceReports.
    void Read(HANDLE hDevice);

    QString Manufacturer;
    QString Product; // USB string 2
    QString SecondName; // string 5 when the product string is string 2, else the product string
    QString SerialNumber;
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
    uint16_t VersionNumber = 0;
};

// One text per device-information read that took more than 1000 ms; emptied at the start of
// every enumeration.
extern QStringList SlowDeviceReports;
