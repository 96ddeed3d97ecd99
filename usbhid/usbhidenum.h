#pragma once

#include "usbhid/usbhidfilter.h"
#include "usbhid/usbhidinterfaceentry.h"
#include "usbhid/usbhidwin.h"

#include <QList>

class CUsbHid;
class CUsbHidManager;

// One search for matching HID interfaces; created on the stack for each enumeration.
class CUsbHidEnum
{
public:
    CUsbHidEnum() = default;
    virtual ~CUsbHidEnum() = default;

    // Fills the (empty) manager with the matching devices in device-tree order. 1 when the
    // interfaces cannot be listed.
    int Enumerate(CUsbHidManager& Manager, CUsbHidFilter Filter);

    // Appends one heap entry per present HID interface; the caller deletes them.
    bool EnumerateInterfaces(QList<CUsbHidInterfaceEntry*>& Entries);
    bool MatchesFilter(const CUsbHid& Interface, CUsbHidFilter Filter);
    int FindDeviceIndex(const CUsbHidManager& Manager, DEVINST DevInst, int From = 0);
    bool SortDevicesByTreeOrder(CUsbHidManager& Manager);
};
