#pragma once

// In-process virtual HID devices for tests, the simulated limiter and benchmarks. A virtual
// device is seen through the Win32 / hid.dll / setupapi.dll / cfgmgr32.dll calls of
// platform/win32.h exactly like a real one.
//
// Threads: every CVirtualHid member is thread-safe. Each device has ONE device thread of its
// own; the output handler and the feature handler always run on it, one call at a time, in the
// order the reports were sent. A handler may call PushInputReport, SetFeatureReport and the
// other controls of any device, but must not destroy its own device nor call blocking Win32 I/O
// on it (HidD_SetFeature, a blocking WriteFile), which would wait for the thread it runs on.

#include "platform/win32.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform
{

// The facts of one virtual HID interface (one HID collection, one device path).
struct CVirtualHidSetup
{
    USHORT VendorID = 0x1209;
    USHORT ProductID = 0x0010;
    USHORT VersionNumber = 0x0100;

    // USB string descriptors by index (UTF-8 text; the layer hands them out as UTF-16).
    // HidD_GetIndexedString(i) returns Strings[i]; the three named strings are the entries at
    // the indexes below (index 0 or a missing entry: the call fails as for a device without
    // that string).
    std::map<ULONG, std::string> Strings;
    ULONG ManufacturerIndex = 1;
    ULONG ProductIndex = 2;
    ULONG SerialNumberIndex = 3;

    // HIDP_CAPS lengths, report ID byte included (0 = the device has no such report).
    USHORT InputReportByteLength = 65;
    USHORT OutputReportByteLength = 65;
    USHORT FeatureReportByteLength = 0;
    USAGE UsagePage = 0xFF00;
    USAGE Usage = 0x0001;

    // Place in the device tree: root -> virtual bus -> physical device -> USB interface ->
    // this HID interface. Interfaces with the same PhysicalDevice key share one physical device
    // node (the node two levels above the interface's node), under it ordered by
    // InterfaceNumber. Physical devices are ordered under the bus by TreeOrder (the value of the
    // first interface created for that key; ties: creation order). An empty key gives the
    // interface a physical device of its own.
    std::string PhysicalDevice;
    int InterfaceNumber = 0;
    int TreeOrder = 0;
    // Position in the SetupDiEnumDeviceInterfaces listing among virtual devices (ties: creation
    // order). Real devices, if enabled, are listed first.
    int ListingOrder = 0;

    // Fault controls fixed at creation: CreateFileA with any access other than 0 fails with
    // ERROR_ACCESS_DENIED (as Windows does for keyboards and mice).
    bool OpensOnlyWithAccess0 = false;
};

// Counters of what reached the device since creation (or the last ResetCounters).
struct CVirtualHidCounters
{
    unsigned StringRequests = 0; // HidD_Get*String calls that reached the device
    unsigned AttributeRequests = 0; // HidD_GetAttributes
    unsigned FeatureGetRequests = 0; // HidD_GetFeature
    unsigned FeatureSetRequests = 0; // HidD_SetFeature (delivered to the feature handler)
    unsigned OutputReports = 0; // output reports delivered to the output handler
    unsigned InputReportsPushed = 0; // PushInputReport calls while plugged
    unsigned InputReportsDropped = 0; // reports that fell out of a full per-handle input buffer
    unsigned Opens = 0; // successful CreateFileA on the path
    unsigned CancelledWrites = 0; // writes ended by CancelIo or CloseHandle before delivery
};

class CVirtualHid
{
public:
    using ReportHandler = std::function<void(const std::vector<BYTE>& Report)>;

    // Creates the device plugged in: it is listed, opens and answers at once.
    explicit CVirtualHid(const CVirtualHidSetup& Setup);
    // Removes the device as an unplug does (pending I/O ends with ERROR_DEVICE_NOT_CONNECTED;
    // handles stay valid but dead), stops the device thread. Not from one of its handlers.
    ~CVirtualHid();
    CVirtualHid(const CVirtualHid&) = delete;
    CVirtualHid& operator=(const CVirtualHid&) = delete;

    // Device path as CreateFileA and SetupDiGetDeviceInterfaceDetailA give it: Latin-1 text,
    // "\\?\hid#vid_XXXX&pid_XXXX&mi_NN#virtual_N#{4d1e55b2-f16f-11cf-88cb-001111000030}".
    std::string Path() const;
    // The interface's node (SP_DEVINFO_DATA.DevInst) and its physical device's node (two levels
    // up). Stable for the life of the object, also across unplug and replug.
    DEVINST DevInst() const;
    DEVINST PhysicalDevInst() const;
    const CVirtualHidSetup& Setup() const;

    // Device side. Each output report (WriteFile, exactly OutputReportByteLength bytes, byte 0
    // the report ID) and each HidD_SetFeature report goes to its handler on the device thread.
    // An overlapped write completes when the output latency has passed and the handler has
    // returned; HidD_SetFeature returns when its handler has returned.
    void SetOutputHandler(ReportHandler Handler);
    void SetFeatureHandler(ReportHandler Handler);
    // From any thread (also from a handler): one input report, byte 0 the report ID; shorter
    // reports are padded with zeros, longer ones cut to InputReportByteLength. Every open handle
    // with read access gets a copy (its buffer holds HidD_SetNumInputBuffers reports, default
    // 32; the oldest falls out). False while unplugged.
    bool PushInputReport(const std::vector<BYTE>& Report);
    // The report HidD_GetFeature returns for the report ID in byte 0 (cut or padded to
    // FeatureReportByteLength). Without one, HidD_GetFeature fails with ERROR_GEN_FAILURE.
    void SetFeatureReport(const std::vector<BYTE>& Report);

    // Unplug: gone from the device sets (SetupDiOpenDeviceInterfaceA: no SPINT_ACTIVE / fails),
    // pending reads and writes end with ERROR_DEVICE_NOT_CONNECTED, every later call on an
    // existing handle fails with ERROR_DEVICE_NOT_CONNECTED and CreateFileA with
    // ERROR_FILE_NOT_FOUND. Replug: listed and openable again under the same path and nodes;
    // handles from before the unplug stay dead, as on Windows.
    void Unplug();
    void Replug();
    bool IsPlugged() const;

    // While on, new writes stay pending (not delivered) until CancelIo / CloseHandle / unplug;
    // switching it off delivers the held writes in order.
    void SetWritesStayPending(bool On);
    // Every string request takes this long (on the caller's thread) before it answers.
    void SetStringDelay(std::chrono::milliseconds Delay);
    // Time between WriteFile and delivery to the output handler, and between PushInputReport
    // and the report reaching the handles. Order is kept in each direction.
    void SetOutputLatency(std::chrono::milliseconds Latency);
    void SetInputLatency(std::chrono::milliseconds Latency);

    CVirtualHidCounters Counters() const;
    void ResetCounters();
    // The last output reports delivered (at most 1000, oldest first) and feature reports set.
    std::vector<std::vector<BYTE>> OutputLog() const;
    std::vector<std::vector<BYTE>> FeatureLog() const;
    // Handles currently open on the device (CreateFileA minus CloseHandle).
    unsigned OpenHandleCount() const;
    // Writes currently pending on the device (issued, not yet completed).
    unsigned PendingWriteCount() const;
    // Reads currently pending on the device.
    unsigned PendingReadCount() const;

    struct CState;

private:
    std::shared_ptr<CState> m_pState;
};

} // namespace platform
