#pragma once

#include "usbhid/usbhidwin.h"

#include <QString>

// One listed HID interface, kept only during an enumeration.
struct CUsbHidInterfaceEntry
{
    QString DevicePath;
    SP_DEVINFO_DATA DevInfoData;
};
