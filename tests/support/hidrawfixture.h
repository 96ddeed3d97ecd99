#pragma once

// A prepared sysfs and dev tree below a root folder, laid out as the kernel lays out USB HID
// devices and their hidraw nodes, for tests of the hidraw backend and of the layers above it.
// The nodes are plain files. Free of Qt, as the platform tests are.

#include "platform/win32.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hidrawfixture
{

using CBytes = std::vector<BYTE>;

// Vendor page, 64-byte input and output reports, no report IDs.
const CBytes PlainDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                                0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
                                0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};

inline void Put(const std::string& Path, const std::string& Content)
{
    std::ofstream(Path, std::ios::binary) << Content;
}

inline void PutBytes(const std::string& Path, const CBytes& Bytes)
{
    Put(Path, std::string(Bytes.begin(), Bytes.end()));
}

inline void MakeDirs(const std::string& Path)
{
    for (std::size_t i = 1; i <= Path.size(); ++i)
        if (i == Path.size() || Path[i] == '/')
            mkdir(Path.substr(0, i).c_str(), 0755);
}

// One HID interface below a USB device folder, with its hidraw node.
inline void AddInterface(const std::string& Root, const std::string& UsbDevice,
                         const std::string& Interface, const std::string& HidName,
                         const std::string& HidId, const CBytes& Descriptor,
                         const std::string& Node)
{
    const std::string Devices = Root + "/sys/devices/";
    const std::string HidDir = Devices + UsbDevice + "/" + Interface + "/" + HidName;
    MakeDirs(HidDir + "/hidraw/" + Node);
    Put(Devices + UsbDevice + "/" + Interface + "/bInterfaceNumber",
        Interface.substr(Interface.size() - 1) + "\n");
    Put(HidDir + "/uevent", "DRIVER=hid-generic\nHID_ID=" + HidId + "\nHID_NAME=Some device\n");
    PutBytes(HidDir + "/report_descriptor", Descriptor);
    MakeDirs(Root + "/sys/class/hidraw");
    const std::string Link =
        "../../devices/" + UsbDevice + "/" + Interface + "/" + HidName + "/hidraw/" + Node;
    symlink(Link.c_str(), (Root + "/sys/class/hidraw/" + Node).c_str());
    MakeDirs(Root + "/dev");
    Put(Root + "/dev/" + Node, "");
}

// A USB device folder: the given vendor and product, version 2.13, strings Maker, Limiter, SN42.
inline void AddUsbDevice(const std::string& Root, const std::string& UsbDevice, const char* pVendor,
                         const char* pProduct)
{
    const std::string Dir = Root + "/sys/devices/" + UsbDevice;
    MakeDirs(Dir);
    Put(Dir + "/idVendor", std::string(pVendor) + "\n");
    Put(Dir + "/idProduct", std::string(pProduct) + "\n");
    Put(Dir + "/bcdDevice", "0213\n");
    Put(Dir + "/manufacturer", "Maker\n");
    Put(Dir + "/product", "Limiter\n");
    Put(Dir + "/serial", "SN42\n");
    CBytes DeviceDescriptor(18, 0);
    DeviceDescriptor[0] = 18;
    DeviceDescriptor[1] = 1;
    DeviceDescriptor[14] = 1; // iManufacturer
    DeviceDescriptor[15] = 2; // iProduct
    DeviceDescriptor[16] = 3; // iSerialNumber
    PutBytes(Dir + "/descriptors", DeviceDescriptor);
}

// A receiver-like device (vendor 046d, product c52b) on USB port 1-N, its one interface hidrawN.
inline void AddReceiver(const std::string& Root, int N, const CBytes& Descriptor = PlainDescriptor)
{
    const std::string Number = std::to_string(N);
    const std::string Usb = "pci0000:00/0000:00:14.0/usb1/1-" + Number;
    char HidName[32];
    std::snprintf(HidName, sizeof(HidName), "0003:046D:C52B.%04X", N);
    AddUsbDevice(Root, Usb, "046d", "c52b");
    AddInterface(Root, Usb, "1-" + Number + ":1.0", HidName, "0003:0000046D:0000C52B", Descriptor,
                 "hidraw" + Number);
}

// The kernel's uevent counter (<sysfs>/kernel/uevent_seqnum), which moves with every device
// added or removed. Trees without it are listed afresh on every look. Rewritten in place, as the
// kernel's is: the backend keeps the file open, and sees a file replaced or removed only when it
// next lists the tree anyway.
inline void SetUeventSeqnum(const std::string& Root, unsigned long long Value)
{
    MakeDirs(Root + "/sys/kernel");
    Put(Root + "/sys/kernel/uevent_seqnum", std::to_string(Value) + "\n");
}

} // namespace hidrawfixture
