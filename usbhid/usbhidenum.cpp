/*
 * Builds the manager's device list. EnumerateInterfaces copies the path and setup data of every
 * present HID interface; Enumerate opens each as a CUsbHidPipe, drops those failing the filter and
 * attaches the rest to an existing or new CUsbHidDevice. SortDevicesByTreeOrder then reorders the
 * devices to follow a pre-order walk of the device tree. Enumerate owns the entries and deletes
 * them on both return paths, and a pipe stays with its unique_ptr until a device accepts it.
 */
#include "usbhid/usbhidenum.h"

#include "usbhid/usbhidapi.h"
#include "usbhid/usbhiddeviceinfo.h"
#include "usbhid/usbhidmanager.h"
#include "usbhid/usbhidpipe.h"

#include <QByteArray>
#include <QMutex>
#include <QSet>

#include <cstddef>
#include <cstring>
#include <memory>

namespace
{
// The one failure a Linux user meets: the limiter's hidraw node without the udev rule. Named
// once a node, not on every connect tick.
void WarnAccessDenied(const QByteArray& Path)
{
    // Function-local statics shared by every caller and thread; the mutex guards the set, which
    // keeps each path for the life of the process.
    static QMutex Mutex;
    static QSet<QByteArray> Named;
    QMutexLocker Lock(&Mutex);
    if (Named.contains(Path))
        return;
    Named.insert(Path);
    qWarning("No read/write access to HID device %s (if it is the limiter, install the udev "
             "rule: README.md, \"Device access\")",
             Path.constData());
}
} // namespace

int CUsbHidEnum::Enumerate(CUsbHidManager& Manager, CUsbHidFilter Filter)
{
    // Cleared before any device information is read, so afterwards the list describes only this
    // enumeration.
    SlowDeviceReports.clear();

    QList<CUsbHidInterfaceEntry*> Entries;
    // Returns 1 only when the interface set cannot be obtained; the manager is then left
    // untouched.
    if (!EnumerateInterfaces(Entries))
    {
        qDeleteAll(Entries);
        return 1;
    }

    for (const CUsbHidInterfaceEntry* pEntry : qAsConst(Entries))
    {
        auto pPipe = std::make_unique<CUsbHidPipe>();
        const QByteArray Path = pEntry->DevicePath.toLatin1();
        if (pPipe->Open(Path.constData(), pEntry->DevInfoData) != UsbHidResult::Ok)
        {
            uint16_t VendorID = 0, ProductID = 0;
            // Only a refusal whose IDs pass the filter's ID fields is reported, 0 meaning any, so
            // unrelated devices refused access stay silent.
            if (pPipe->WasAccessDenied(VendorID, ProductID)
                && (Filter.VendorID == 0 || Filter.VendorID == VendorID)
                && (Filter.ProductID == 0 || Filter.ProductID == ProductID))
                WarnAccessDenied(Path);
            continue;
        }
        if (!MatchesFilter(*pPipe, Filter))
            continue; // the pipe closes whatever it opened

        // A null answer makes a new device here, whose information is copied from this first
        // interface.
        CUsbHidDevice* pDevice = Manager.FindDevice(*pPipe);
        if (pDevice == nullptr)
        {
            const int Index = Manager.AddDevice();
            if (Index < 0)
                continue; // the 8-bit device index is exhausted
            pDevice = Manager.GetDevice(static_cast<uint8_t>(Index));
            pPipe->GetDeviceInfo(pDevice->GetDeviceInfo());
        }
        // When the device refuses the interface, pPipe still owns it and deletes it at the end of
        // the iteration.
        if (pDevice->AddInterface(pPipe.get()) >= 0)
            pPipe.release(); // the device owns it now
    }
    qDeleteAll(Entries);

    // The result is ignored; when the tree cannot be walked the devices keep the order in which
    // they were added.
    SortDevicesByTreeOrder(Manager);
    return 0;
}

bool CUsbHidEnum::EnumerateInterfaces(QList<CUsbHidInterfaceEntry*>& Entries)
{
    GUID HidGuid;
    UsbHidApi::HidD_GetHidGuid(&HidGuid);
    HDEVINFO hSet = UsbHidApi::SetupDiGetClassDevsA(&HidGuid, nullptr, nullptr,
                                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (hSet == INVALID_HANDLE_VALUE)
        return false;

    SP_DEVICE_INTERFACE_DATA InterfaceData;
    std::memset(&InterfaceData, 0, sizeof(InterfaceData));
    InterfaceData.cbSize = sizeof(InterfaceData);
    SP_DEVINFO_DATA DevInfoData;
    std::memset(&DevInfoData, 0, sizeof(DevInfoData));
    DevInfoData.cbSize = sizeof(DevInfoData);

    // Stops at the first index the enumeration rejects, which is also what happens when the setup
    // library is not loaded.
    for (DWORD Index = 0;
         UsbHidApi::SetupDiEnumDeviceInterfaces(hSet, nullptr, &HidGuid, Index, &InterfaceData);
         ++Index)
    {
        DWORD Required = 0;
        // A size query only: with no buffer given only Required is used, and the return value is
        // ignored.
        UsbHidApi::SetupDiGetDeviceInterfaceDetailA(hSet, &InterfaceData, nullptr, 0, &Required,
                                                    &DevInfoData);
        // Never smaller than the record itself, whatever the size query answered.
        const DWORD Size = std::max<DWORD>(Required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));
        // Value-initialised by the (), so bytes the next call does not write read as zero.
        std::unique_ptr<unsigned char[]> Buffer(new unsigned char[Size]());
        auto pDetail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(Buffer.get());
        // cbSize must be the record's fixed size, not the allocated Size; the room for the path is
        // given by the Size argument.
        pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!UsbHidApi::SetupDiGetDeviceInterfaceDetailA(hSet, &InterfaceData, pDetail, Size,
                                                         nullptr, &DevInfoData))
            continue;

        // The path ends at its NUL or at the end of the buffer, whichever comes first.
        const size_t PathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
        const char* pPath = pDetail->DevicePath;
        // Example: with Size 100 and the path at offset 4, at most 96 characters are taken even if
        // no NUL appears.
        const size_t PathLength = qstrnlen(pPath, Size - PathOffset);

        auto pEntry = new CUsbHidInterfaceEntry;
        pEntry->DevicePath = QString::fromLatin1(pPath, static_cast<int>(PathLength));
        pEntry->DevInfoData = DevInfoData;
        Entries.append(pEntry);
    }

    // The paths and setup data were copied into the entries, so the set can be released before
    // they are used.
    UsbHidApi::SetupDiDestroyDeviceInfoList(hSet);
    return true;
}

// Empty strings and zero IDs in the filter match anything.
bool CUsbHidEnum::MatchesFilter(const CUsbHid& Interface, CUsbHidFilter Filter)
{
    CUsbHidDeviceInfo Info;
    Interface.GetDeviceInfo(Info);
    if (!Filter.Product.isEmpty() && Filter.Product != Info.Product)
        return false;
    if (!Filter.SecondName.isEmpty() && Filter.SecondName != Info.SecondName)
        return false;
    if (Filter.Selector >= 0)
        return false;
    if (Filter.VendorID != 0 && Filter.VendorID != Info.VendorID)
        return false;
    if (Filter.ProductID != 0 && Filter.ProductID != Info.ProductID)
        return false;
    return true;
}

// Linear search from From; -1 when no device at or after From has that node.
int CUsbHidEnum::FindDeviceIndex(const CUsbHidManager& Manager, DEVINST DevInst, int From)
{
    for (int i = From; i < Manager.GetDeviceCount(); ++i)
    {
        if (Manager.GetDevice(static_cast<uint8_t>(i))->GetDevInst() == DevInst)
            return i;
    }
    return -1;
}

bool CUsbHidEnum::SortDevicesByTreeOrder(CUsbHidManager& Manager)
{
    DEVINST Node = 0;
    // A null device ID gives the root of the tree; failing here leaves the order unchanged.
    if (UsbHidApi::CM_Locate_DevNodeA(&Node, nullptr, 0) != CR_SUCCESS)
        return false;

    // Pre-order walk; each device is moved to the next free front position when its node is
    // visited. Devices already placed are not searched again.
    int Position = 0;
    for (;;)
    {
        // Searching from Position skips the devices already placed in front.
        const int Index = FindDeviceIndex(Manager, Node, Position);
        if (Index >= 0)
        {
            // Example: with devices [A, B] and the walk reaching B's node first, B goes to
            // position 0 and A, found later at or after 1, goes to position 1.
            Manager.MoveDevice(static_cast<uint8_t>(Index), static_cast<uint8_t>(Position));
            ++Position;
        }

        DEVINST Next = 0;
        // Descend first; a node without a child passes to its next sibling, climbing as many
        // parents as needed to find one.
        if (UsbHidApi::CM_Get_Child(&Next, Node, 0) == CR_SUCCESS)
        {
            Node = Next;
            continue;
        }
        for (;;)
        {
            if (UsbHidApi::CM_Get_Sibling(&Next, Node, 0) == CR_SUCCESS)
            {
                Node = Next;
                break;
            }
            if (UsbHidApi::CM_Get_Parent(&Next, Node, 0) != CR_SUCCESS)
                return true; // back at the root
            Node = Next;
        }
    }
}
