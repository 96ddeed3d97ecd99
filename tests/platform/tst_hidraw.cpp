// The hidraw backend on a prepared sysfs / dev tree, and the report-descriptor parser.

#include "platform/reportdescriptor.h"
#include "platform/testswitches.h"
#include "platform/virtualhid.h"
#include "platform/win32.h"
#include "tests/platform/platformtest.h"
#include "tests/support/hidapi.h"
#include "tests/support/hidrawfixture.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// Loaded once in main before any test and unloaded after all of them; every test reaches the
// backend through it.
CHidApi g_Api;
// Root of the fixture tree; Dev and the fixture helpers build paths on it, and oddSysfsTree swaps
// it for its own tree and puts it back.
std::string g_Root;

using namespace hidrawfixture;

// Report IDs: input 1 (8 bytes) and 2 (16 bytes), output 1 (4 bytes), feature 3 (2 bytes).
const CBytes NumberedDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08,
                                   0x95, 0x08, 0x09, 0x01, 0x81, 0x02, 0x85, 0x02, 0x95, 0x10, 0x09,
                                   0x01, 0x81, 0x02, 0x85, 0x01, 0x95, 0x04, 0x09, 0x01, 0x91, 0x02,
                                   0x85, 0x03, 0x95, 0x02, 0x09, 0x01, 0xB1, 0x02, 0xC0};
// A keyboard-like device: generic desktop page, one 8-byte input report.
const CBytes KeyboardDescriptor = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75,
                                   0x08, 0x95, 0x08, 0x81, 0x02, 0xC0};

// Whole content of the file as bytes; empty when it cannot be opened.
std::string Get(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Three HID nodes: hidraw0 and hidraw1 are two interfaces of the USB device 1-2, hidraw2 the only
// interface of 1-10. fixtureIsListedInOrder and the tests that count listed devices rely on
// exactly this set.
void BuildFixture()
{
    const std::string Bus = "pci0000:00/0000:00:14.0/usb1/";
    AddUsbDevice(g_Root, Bus + "1-2", "1209", "0010");
    AddInterface(g_Root, Bus + "1-2", "1-2:1.0", "0003:1209:0010.0001", "0003:00001209:00000010",
                 PlainDescriptor, "hidraw0");
    AddInterface(g_Root, Bus + "1-2", "1-2:1.1", "0003:1209:0010.0002", "0003:00001209:00000010",
                 NumberedDescriptor, "hidraw1");
    AddUsbDevice(g_Root, Bus + "1-10", "046d", "c52b");
    AddInterface(g_Root, Bus + "1-10", "1-10:1.0", "0003:046D:C52B.0003", "0003:0000046D:0000C52B",
                 KeyboardDescriptor, "hidraw2");
    // Something that is no HID device below the devices folder: ignored.
    symlink("/nonexistent", (g_Root + "/sys/class/hidraw/hidraw9").c_str());
}

// Access 0 opens a node for queries only, without reading or writing; Flags stays 0 for
// synchronous I/O unless FILE_FLAG_OVERLAPPED is passed.
HANDLE Open(const std::string& Path, DWORD Access, DWORD Flags = 0)
{
    return CreateFileA(Path.c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, Flags, nullptr);
}

// All fields stay zero when the preparsed data cannot be had, so a failed lookup shows up in the
// checks as lengths and usages of 0.
HIDP_CAPS Caps(HANDLE Handle)
{
    HIDP_CAPS Result = {};
    PHIDP_PREPARSED_DATA pData = nullptr;
    if (g_Api.GetPreparsedData(Handle, &pData))
    {
        g_Api.GetCaps(pData, &Result);
        g_Api.FreePreparsedData(pData);
    }
    return Result;
}

// Path of a node under the dev folder of the current g_Root.
std::string Dev(const char* pNode)
{
    return g_Root + "/dev/" + pNode;
}

// A tree of its own with Count devices (hidraw0 ...) and the uevent counter at 1, looked at while
// the object lives; then the fixture tree again.
class COwnTree
{
public:
    // When mkdtemp fails the root becomes a path that does not exist, so the steps after it fail.
    // Use comes last, once the devices and the counter are in place.
    explicit COwnTree(int Count)
    {
        char Template[] = "/tmp/tst_hidraw_own.XXXXXX";
        m_Root = mkdtemp(Template) ? Template : "/nonexistent";
        for (int i = 0; i < Count; ++i)
            AddDevice(i);
        SetUeventSeqnum(m_Root, 1);
        Use();
    }
    // Restores the fixture roots, not whatever roots were set before, so after nested trees the
    // fixture is in use again. A failed removal is only reported.
    ~COwnTree()
    {
        platform::SetSysfsRoot(g_Root + "/sys");
        platform::SetDevRoot(g_Root + "/dev");
        const std::string Remove = "rm -rf '" + m_Root + "'";
        if (std::system(Remove.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", m_Root.c_str());
    }
    // A copy would remove the same tree twice and reset the roots from both destructors.
    COwnTree(const COwnTree&) = delete;
    COwnTree& operator=(const COwnTree&) = delete;

    const std::string& Root() const { return m_Root; }
    void Use() const
    {
        platform::SetSysfsRoot(m_Root + "/sys");
        platform::SetDevRoot(m_Root + "/dev");
    }
    void AddDevice(int N) const { AddReceiver(m_Root, N, KeyboardDescriptor); }
    // The counter's path as the kernel names an open file of it.
    std::string Counter() const
    {
        // realpath resolves links in the temporary path, so the result compares equal to what
        // readlink gives for a descriptor under /proc/self/fd; on failure the empty string matches
        // no descriptor.
        char Path[PATH_MAX];
        return realpath((m_Root + "/sys/kernel/uevent_seqnum").c_str(), Path) ? Path : "";
    }

private:
    std::string m_Root;
};

// This process's descriptors that name the file Path.
std::vector<int> DescriptorsOf(const std::string& Path)
{
    std::vector<int> Found;
    DIR* pDir = opendir("/proc/self/fd");
    if (!pDir)
        return Found;
    while (dirent* pEntry = readdir(pDir))
    {
        char Target[PATH_MAX];
        const std::string Link = std::string("/proc/self/fd/") + pEntry->d_name;
        // readlink does not terminate the target, so only its first Size bytes are compared. The
        // "." and ".." entries are not links: readlink fails for them and they are skipped.
        const ssize_t Size = readlink(Link.c_str(), Target, sizeof(Target));
        if (Size > 0 && std::string(Target, static_cast<std::size_t>(Size)) == Path)
            Found.push_back(std::atoi(pEntry->d_name));
    }
    closedir(pDir);
    return Found;
}

} // namespace

PT_TEST(fixtureIsListedInOrder)
{
    // The three nodes must come back sorted by node name.
    const auto Listed = g_Api.List();
    CHECK_EQ(Listed.size(), std::size_t(3));
    CHECK_EQ(Listed[0].Path, Dev("hidraw0"));
    CHECK_EQ(Listed[1].Path, Dev("hidraw1"));
    CHECK_EQ(Listed[2].Path, Dev("hidraw2"));
    // Two interfaces of one USB device share the node two levels up; the other device does not.
    const DEVINST Usb = g_Api.Grandparent(Listed[0].DevInst);
    CHECK(Usb != 0);
    CHECK_EQ(g_Api.Grandparent(Listed[1].DevInst), Usb);
    const DEVINST OtherUsb = g_Api.Grandparent(Listed[2].DevInst);
    CHECK(OtherUsb != Usb);
    // Sibling order is natural: usb1/1-2 before usb1/1-10.
    const auto Walk = g_Api.Walk();
    // Position of Node in the walk; a node absent from it gets Walk.size(), which places it after
    // every node that is present.
    const auto At = [&](DEVINST Node) {
        return std::find(Walk.begin(), Walk.end(), Node) - Walk.begin();
    };
    CHECK(At(Usb) < At(OtherUsb));
    CHECK(At(Listed[0].DevInst) < At(Listed[1].DevInst));
}

PT_TEST(capsFromTheReportDescriptor)
{
    struct CRow
    {
        const char* pNode;
        USHORT Input, Output, Feature, UsagePage, Usage;
    };
    // Report lengths include one byte for the report ID. hidraw1's longest input report is 16
    // bytes, so 17; its output is 4 + 1 = 5 and its feature 2 + 1 = 3. hidraw2 has no output or
    // feature report, so both are 0.
    const CRow Rows[] = {{"hidraw0", 65, 65, 0, 0xFF00, 1},
                         {"hidraw1", 17, 5, 3, 0xFF00, 1},
                         {"hidraw2", 9, 0, 0, 1, 6}};
    for (const CRow& Row : Rows)
    {
        HANDLE Handle = Open(Dev(Row.pNode), 0);
        CHECK(Handle != INVALID_HANDLE_VALUE);
        const HIDP_CAPS C = Caps(Handle);
        CHECK_EQ(C.InputReportByteLength, Row.Input);
        CHECK_EQ(C.OutputReportByteLength, Row.Output);
        CHECK_EQ(C.FeatureReportByteLength, Row.Feature);
        CHECK_EQ(C.UsagePage, Row.UsagePage);
        CHECK_EQ(C.Usage, Row.Usage);
        CloseHandle(Handle);
    }
}

PT_TEST(attributesAndStringsFromSysfs)
{
    HANDLE Handle = Open(Dev("hidraw0"), 0);
    CHECK(Handle != INVALID_HANDLE_VALUE);
    HIDD_ATTRIBUTES Attributes = {};
    CHECK(g_Api.GetAttributes(Handle, &Attributes));
    CHECK_EQ(Attributes.VendorID, USHORT(0x1209));
    CHECK_EQ(Attributes.ProductID, USHORT(0x0010));
    CHECK_EQ(Attributes.VersionNumber, USHORT(0x0213));
    BYTE Buffer[256];
    CHECK(g_Api.GetManufacturerString(Handle, Buffer, sizeof(Buffer)));
    CHECK_EQ(CHidApi::Narrow(Buffer, sizeof(Buffer)), std::string("Maker"));
    CHECK(g_Api.GetProductString(Handle, Buffer, sizeof(Buffer)));
    CHECK_EQ(CHidApi::Narrow(Buffer, sizeof(Buffer)), std::string("Limiter"));
    CHECK(g_Api.GetIndexedString(Handle, 2, Buffer, sizeof(Buffer))); // iProduct
    CHECK_EQ(CHidApi::Narrow(Buffer, sizeof(Buffer)), std::string("Limiter"));
    // The device has no string at index 5, so this call must fail.
    CHECK(!g_Api.GetIndexedString(Handle, 5, Buffer, sizeof(Buffer)));
    CHECK(g_Api.GetSerialNumberString(Handle, Buffer, sizeof(Buffer)));
    CHECK_EQ(CHidApi::Narrow(Buffer, sizeof(Buffer)), std::string("SN42"));
    CloseHandle(Handle);
}

PT_TEST(unnumberedInputGetsReportIdZero)
{
    // 64 payload bytes, 0x80 to 0xBF, are put into the node file. hidraw0 uses no report IDs, so
    // the read gives 65 bytes with a 0 in front.
    CBytes Data(64);
    for (std::size_t i = 0; i < Data.size(); ++i)
        Data[i] = static_cast<BYTE>(0x80 + i);
    PutBytes(Dev("hidraw0"), Data);
    HANDLE Read = Open(Dev("hidraw0"), GENERIC_READ, FILE_FLAG_OVERLAPPED);
    CHECK(Read != INVALID_HANDLE_VALUE);
    HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED Overlapped = {};
    Overlapped.hEvent = Event;
    // Filled with 0xEE so that a byte the read failed to write cannot pass as data.
    CBytes Buffer(65, 0xEE);
    DWORD Done = 0;
    // The read may finish at once or pend; either way the event is signalled when it is done.
    if (!ReadFile(Read, Buffer.data(), 65, &Done, &Overlapped))
        CHECK_EQ(GetLastError(), ERROR_IO_PENDING);
    CHECK_EQ(WaitForSingleObject(Event, 5000), WAIT_OBJECT_0);
    CHECK(GetOverlappedResult(Read, &Overlapped, &Done, FALSE));
    CHECK_EQ(Done, DWORD(65));
    CHECK_EQ(Buffer[0], BYTE(0));
    CHECK_EQ(CBytes(Buffer.begin() + 1, Buffer.end()), Data);
    CloseHandle(Event);
    CloseHandle(Read);
}

PT_TEST(numberedOutputIsWrittenAsItIs)
{
    // The node is emptied first so that Get at the end sees only what this test wrote.
    PutBytes(Dev("hidraw1"), {});
    HANDLE Write = Open(Dev("hidraw1"), GENERIC_WRITE);
    CHECK(Write != INVALID_HANDLE_VALUE);
    // Report ID 1 and its 4 data bytes make up the output length of 5. A 4-byte write is shorter
    // than that and is rejected without writing anything, which the final comparison confirms.
    const CBytes Out = {1, 0x11, 0x22, 0x33, 0x44};
    DWORD Done = 0;
    CHECK(WriteFile(Write, Out.data(), 5, &Done, nullptr));
    CHECK_EQ(Done, DWORD(5));
    CHECK(!WriteFile(Write, Out.data(), 4, &Done, nullptr));
    CHECK_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    CloseHandle(Write);
    CHECK_EQ(Get(Dev("hidraw1")), std::string(Out.begin(), Out.end()));
}

// 0 when a node the caller may not open gives ERROR_ACCESS_DENIED, yet opens with access 0.
int CheckDenied()
{
    // Each step fails with its own code, so the child's exit status tells which step failed.
    if (Open(Dev("hidraw2"), GENERIC_READ | GENERIC_WRITE) != INVALID_HANDLE_VALUE)
        return 1;
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return 2;
    HANDLE Handle = Open(Dev("hidraw2"), 0);
    if (Handle == INVALID_HANDLE_VALUE)
        return 3;
    HIDD_ATTRIBUTES Attributes = {};
    const bool Ok = g_Api.GetAttributes(Handle, &Attributes) && Attributes.VendorID == 0x046D;
    CloseHandle(Handle);
    return Ok ? 0 : 4;
}

PT_TEST(deniedNodeOpensWithAccess0Only)
{
    // Mode 0: only root may open the node for reading or writing.
    chmod(Dev("hidraw2").c_str(), 0);
    int Result;
    if (geteuid() == 0)
    { // root opens everything: check as an unprivileged user
        // mkdtemp creates the root with mode 0700; the unprivileged child must be able to pass
        // through it to reach the node.
        chmod(g_Root.c_str(), 0755);
        const pid_t Child = fork();
        if (Child == 0)
            _exit(setgid(65534) == 0 && setuid(65534) == 0 ? CheckDenied() : 10);
        int Status = 0;
        waitpid(Child, &Status, 0);
        // -1 when the child did not exit normally, for example when a signal killed it.
        Result = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }
    else
    {
        Result = CheckDenied();
    }
    // Restored before the check: a failed CHECK_EQ returns at once and would leave hidraw2
    // unreadable for the tests after this one.
    chmod(Dev("hidraw2").c_str(), 0644);
    CHECK_EQ(Result, 0);
}

PT_TEST(realAndVirtualDevicesTogether)
{
    // The virtual device is listed after the three fixture nodes; with real devices off it is the
    // only one. Real devices are switched back on before any check can return.
    platform::CVirtualHid Virtual{platform::CVirtualHidSetup()};
    const auto Listed = g_Api.List();
    CHECK_EQ(Listed.size(), std::size_t(4));
    CHECK_EQ(Listed[3].Path, Virtual.Path());
    platform::SetRealDevicesEnabled(false);
    const auto Only = g_Api.List();
    platform::SetRealDevicesEnabled(true);
    CHECK_EQ(Only.size(), std::size_t(1));
    CHECK_EQ(Only[0].Path, Virtual.Path());
}

PT_TEST(removedNodeIsGone)
{
    // Opened before the node's class link is removed, to see how a live handle behaves once its
    // device is gone. The link stays removed, so later tests see two fixture nodes.
    HANDLE Handle = Open(Dev("hidraw2"), 0);
    CHECK(Handle != INVALID_HANDLE_VALUE);
    unlink((g_Root + "/sys/class/hidraw/hidraw2").c_str());
    GUID Guid = GUID_DEVINTERFACE_HID;
    HDEVINFO Set =
        g_Api.GetClassDevs(&Guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA Data = {};
    Data.cbSize = sizeof(Data);
    // The removed path can no longer be opened as a device interface.
    CHECK(!g_Api.OpenDeviceInterface(Set, Dev("hidraw2").c_str(), 0, &Data));
    g_Api.DestroyDeviceInfoList(Set);
    CHECK_EQ(g_Api.List().size(), std::size_t(2));
    HIDD_ATTRIBUTES Attributes = {};
    CHECK(!g_Api.GetAttributes(Handle, &Attributes));
    CHECK_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    CloseHandle(Handle);
}

// A tree with odd entries: attributes that are FIFOs (which would block an open or a read), a
// link, missing files, a very long string. Listing never blocks and reads only plain files.
PT_TEST(oddSysfsTree)
{
    // Results are gathered into locals and checked only after the fixture is back in place and the
    // odd tree is removed. A CHECK returns at once and would leave the odd tree in use.
    const std::string Fixture = g_Root;
    char Template[] = "/tmp/tst_hidraw_odd.XXXXXX";
    CHECK(mkdtemp(Template));
    // From here Dev and the fixture helpers build their paths in the odd tree.
    g_Root = Template;
    const std::string Usb = "platform/odd/1-1";
    const std::string UsbDir = g_Root + "/sys/devices/" + Usb;
    AddUsbDevice(g_Root, Usb, "1209", "0010");
    AddInterface(g_Root, Usb, "1-1:1.0", "0003:1209:0010.0001", "0003:00001209:00000010",
                 PlainDescriptor, "hidraw0");
    AddInterface(g_Root, Usb, "1-1:1.1", "0003:1209:0010.0002", "0003:00001209:00000010",
                 PlainDescriptor, "hidraw1");
    AddInterface(g_Root, Usb, "1-1:1.2", "0003:1209:0010.0003", "0003:00001209:00000010",
                 PlainDescriptor, "hidraw2");
    // A plain file outside sysfs that the manufacturer attribute is made to link to.
    Put(g_Root + "/secret", "Secret\n");
    unlink((UsbDir + "/manufacturer").c_str());
    symlink((g_Root + "/secret").c_str(), (UsbDir + "/manufacturer").c_str());
    unlink((UsbDir + "/serial").c_str());
    mkfifo((UsbDir + "/serial").c_str(), 0600);
    // 5000 characters, far more than the 256-byte buffer below can hold.
    Put(UsbDir + "/product", std::string(5000, 'x') + "\n");
    const std::string Hid1 = UsbDir + "/1-1:1.1/0003:1209:0010.0002",
                      Hid2 = UsbDir + "/1-1:1.2/0003:1209:0010.0003";
    // hidraw1 gets a FIFO as its descriptor; hidraw2 gets a FIFO as uevent and no descriptor at
    // all. Neither yields preparsed data, and hidraw2's attributes come back with vendor 0.
    unlink((Hid1 + "/report_descriptor").c_str());
    mkfifo((Hid1 + "/report_descriptor").c_str(), 0600);
    unlink((Hid2 + "/uevent").c_str());
    mkfifo((Hid2 + "/uevent").c_str(), 0600);
    unlink((Hid2 + "/report_descriptor").c_str());

    alarm(60); // a blocking read of the tree ends the test run here
    platform::SetSysfsRoot(g_Root + "/sys");
    platform::SetDevRoot(g_Root + "/dev");
    const auto Listed = g_Api.List();
    bool Ok = Listed.size() == 3;
    // Ok stops the loop at the first node that does not open.
    HANDLE Handles[3] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
    for (int i = 0; Ok && i < 3; ++i)
        Ok = (Handles[i] = Open(Dev(("hidraw" + std::to_string(i)).c_str()), 0))
             != INVALID_HANDLE_VALUE;
    BYTE Buffer[256];
    const bool Manufacturer = Ok && g_Api.GetManufacturerString(Handles[0], Buffer, sizeof(Buffer));
    const bool Serial = Ok && g_Api.GetSerialNumberString(Handles[0], Buffer, sizeof(Buffer));
    const bool Product = Ok && g_Api.GetProductString(Handles[0], Buffer, sizeof(Buffer));
    // Whatever the last call left in Buffer, which here is the product string.
    const std::string ProductText = CHidApi::Narrow(Buffer, sizeof(Buffer));
    const USHORT Input0 = Ok ? Caps(Handles[0]).InputReportByteLength : 0;
    PHIDP_PREPARSED_DATA pData = nullptr;
    const bool Caps1 = Ok && g_Api.GetPreparsedData(Handles[1], &pData);
    const bool Caps2 = Ok && g_Api.GetPreparsedData(Handles[2], &pData);
    HIDD_ATTRIBUTES Attributes = {};
    const bool Attributes2 = Ok && g_Api.GetAttributes(Handles[2], &Attributes);
    for (HANDLE Handle : Handles)
        if (Handle != INVALID_HANDLE_VALUE)
            CloseHandle(Handle);
    alarm(0);
    g_Root = Fixture;
    platform::SetSysfsRoot(g_Root + "/sys");
    platform::SetDevRoot(g_Root + "/dev");
    const std::string Remove = std::string("rm -rf '") + Template + "'";
    CHECK_EQ(std::system(Remove.c_str()), 0);

    CHECK(Ok);
    CHECK(!Manufacturer); // through a link: not read
    CHECK(!Serial); // a FIFO: not read
    CHECK(Product);
    // 256 bytes at two bytes a character hold 128 characters, one of them the terminator, so 127
    // remain.
    CHECK_EQ(ProductText, std::string(127, 'x')); // cut to the buffer, terminated
    CHECK_EQ(Input0, USHORT(65));
    CHECK(!Caps1);
    CHECK(!Caps2);
    CHECK(Attributes2);
    // Without a readable uevent the IDs stay 0, yet the call still succeeds.
    CHECK_EQ(Attributes.VendorID, USHORT(0));
}

PT_TEST(descriptorParser)
{
    struct CRow
    {
        const char* pName;
        CBytes Descriptor;
        bool Valid;
        USHORT Input, Output, Feature;
        bool Ids;
    };
    // For every row validity is checked; for valid rows the three lengths and whether report IDs
    // are used are checked as well.
    const CRow Rows[] = {
        {"plain", PlainDescriptor, true, 65, 65, 0, false},
        {"numbered", NumberedDescriptor, true, 17, 5, 3, true},
        {"empty", {}, true, 0, 0, 0, false},
        {"bits round up", {0x75, 0x01, 0x95, 0x03, 0x81, 0x02}, true, 2, 0, 0, false},
        {"long item skipped",
         {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02},
         true,
         3,
         0,
         0,
         false},
        {"push and pop",
         {0x75, 0x08, 0x95, 0x04, 0xA4, 0x95, 0x01, 0xB4, 0x81, 0x02},
         true,
         5,
         0,
         0,
         false},
        {"four-byte count",
         {0x75, 0x08, 0x97, 0x10, 0x00, 0x00, 0x00, 0x91, 0x02},
         true,
         0,
         17,
         0,
         false},
        {"cut short item", {0x75, 0x08, 0x96, 0x01}, false, 0, 0, 0, false},
        {"cut long item", {0xFE, 0x05, 0x10, 0x01}, false, 0, 0, 0, false},
        {"report id zero", {0x85, 0x00}, false, 0, 0, 0, false},
        {"pop without push", {0xB4}, false, 0, 0, 0, false},
        {"end without collection", {0xC0}, false, 0, 0, 0, false},
        {"open collection", {0xA1, 0x01}, false, 0, 0, 0, false},
        {"report too long",
         {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02},
         false,
         0,
         0,
         0,
         false},
    };
    for (const CRow& Row : Rows)
    {
        platform::CReportDescriptorInfo Info;
        const bool Valid =
            platform::ParseReportDescriptor(Row.Descriptor.data(), Row.Descriptor.size(), Info);
        // Compared as strings that carry the row's name, so a failure message tells which row went
        // wrong.
        CHECK_EQ(std::string(Row.pName) + (Valid ? " valid" : " invalid"),
                 std::string(Row.pName) + (Row.Valid ? " valid" : " invalid"));
        if (!Valid)
            continue;
        CHECK_EQ(Info.InputReportByteLength, Row.Input);
        CHECK_EQ(Info.OutputReportByteLength, Row.Output);
        CHECK_EQ(Info.FeatureReportByteLength, Row.Feature);
        CHECK_EQ(Info.UsesReportIds, Row.Ids);
    }
}

// With the kernel's uevent counter in the tree, the listing is kept while the counter stands
// and redone when it moves: a node added or removed shows once it has moved.
PT_TEST(listingFollowsUeventCounter)
{
    // The roots are set again in case an earlier test left another tree in use. The counter starts
    // at 1, so the first listing is kept against that value.
    platform::SetSysfsRoot(g_Root + "/sys");
    platform::SetDevRoot(g_Root + "/dev");
    SetUeventSeqnum(g_Root, 1);
    const std::size_t Before = g_Api.List().size();
    const std::string Usb = "pci0000:00/0000:00:14.0/usb1/1-7";
    AddUsbDevice(g_Root, Usb, "046d", "c52b");
    AddInterface(g_Root, Usb, "1-7:1.0", "0003:046D:C52B.0007", "0003:0000046D:0000C52B",
                 KeyboardDescriptor, "hidraw7");
    // A node was added but the counter did not move, so the kept listing still shows the old
    // count.
    CHECK_EQ(g_Api.List().size(), Before);
    SetUeventSeqnum(g_Root, 2);
    CHECK_EQ(g_Api.List().size(), Before + 1);
    unlink((g_Root + "/sys/class/hidraw/hidraw7").c_str());
    SetUeventSeqnum(g_Root, 3);
    CHECK_EQ(g_Api.List().size(), Before);
    unlink((g_Root + "/sys/kernel/uevent_seqnum").c_str());
    // Lists afresh, and lets go of the removed file, which an open descriptor would still read.
    platform::SetRealDevicesEnabled(true);
}

// Every look reads the counter through one descriptor, kept open and closed on exec, which sees
// the counter rewritten in place as sysfs rewrites it (and as the fixture does).
PT_TEST(ueventCounterStaysOpen)
{
    // A tree with one device and a counter of 1; Tree's destructor puts the fixture roots back.
    COwnTree Tree(1);
    CHECK_EQ(g_Api.List().size(), std::size_t(1));
    const std::vector<int> Kept = DescriptorsOf(Tree.Counter());
    CHECK_EQ(Kept.size(), std::size_t(1));
    // Close-on-exec keeps the descriptor from passing into child processes.
    CHECK(fcntl(Kept[0], F_GETFD) & FD_CLOEXEC);
    Tree.AddDevice(1);
    CHECK_EQ(g_Api.List().size(), std::size_t(1));
    SetUeventSeqnum(Tree.Root(), 2);
    CHECK_EQ(g_Api.List().size(), std::size_t(2));
    // The same descriptor numbers after the counter moved: the counter was read again, not
    // reopened.
    CHECK(DescriptorsOf(Tree.Counter()) == Kept);
}

// A changed sysfs root: its own counter is read, and the other root's descriptor is closed.
PT_TEST(ueventCounterFollowsRoot)
{
    COwnTree One(1);
    CHECK_EQ(g_Api.List().size(), std::size_t(1));
    // Two's constructor switches the roots to its own tree, so One's counter descriptor must be
    // closed by the next listing.
    COwnTree Two(2);
    CHECK_EQ(g_Api.List().size(), std::size_t(2));
    CHECK_EQ(DescriptorsOf(Two.Counter()).size(), std::size_t(1));
    CHECK(DescriptorsOf(One.Counter()).empty());
    One.Use();
    CHECK_EQ(g_Api.List().size(), std::size_t(1));
    CHECK_EQ(DescriptorsOf(One.Counter()).size(), std::size_t(1));
    CHECK(DescriptorsOf(Two.Counter()).empty());
    // Two's counter moves while One's tree is in use; switching back to Two must still show its
    // new device, making 3 nodes.
    Two.AddDevice(2);
    SetUeventSeqnum(Two.Root(), 2);
    Two.Use();
    CHECK_EQ(g_Api.List().size(), std::size_t(3));
}

// Sysfs never replaces or removes the counter; a scratch tree that does is seen when the listing
// is next redone (at least once a second; here at once, as switching real devices on redoes it).
PT_TEST(replacedUeventCounterIsReopened)
{
    COwnTree Tree(1);
    CHECK_EQ(g_Api.List().size(), std::size_t(1));
    const std::string Counter = Tree.Counter();
    Put(Counter + ".new", "5\n");
    // rename puts a new file in the counter's place. A descriptor kept on the old file would now
    // appear under /proc with " (deleted)" after its path.
    CHECK_EQ(rename((Counter + ".new").c_str(), Counter.c_str()), 0);
    // Switching real devices on redoes the listing, which opens the counter again by its path.
    platform::SetRealDevicesEnabled(true);
    CHECK_EQ(g_Api.List().size(), std::size_t(1));
    CHECK_EQ(DescriptorsOf(Counter).size(), std::size_t(1));
    CHECK(DescriptorsOf(Counter + " (deleted)").empty());
    Tree.AddDevice(1);
    // The reopened counter reads 5, so moving it to 6 must show the added device.
    SetUeventSeqnum(Tree.Root(), 6);
    CHECK_EQ(g_Api.List().size(), std::size_t(2));

    // Removed: listed afresh on every look, as a tree without the counter is.
    unlink(Counter.c_str());
    platform::SetRealDevicesEnabled(true);
    CHECK_EQ(g_Api.List().size(), std::size_t(2));
    CHECK(DescriptorsOf(Counter + " (deleted)").empty());
    // With no counter the listing is redone on every look, so the new device shows without any
    // counter move.
    Tree.AddDevice(2);
    CHECK_EQ(g_Api.List().size(), std::size_t(3));
}

int main(int argc, char** argv)
{
    // Exit codes: 2 when the temporary root cannot be made, 3 when the backend does not load, and
    // 1 when the tree cannot be removed, even if every test passed.
    char Template[] = "/tmp/tst_hidraw.XXXXXX";
    if (!mkdtemp(Template))
        return 2;
    g_Root = Template;
    BuildFixture();
    platform::SetSysfsRoot(g_Root + "/sys");
    platform::SetDevRoot(g_Root + "/dev");
    // Roots and real devices are set before Load and before any test; tests that change them put
    // them back.
    platform::SetRealDevicesEnabled(true);
    if (!g_Api.Load())
        return 3;
    const int Result = platformtest::RunAll(argc, argv);
    g_Api.Unload();
    const std::string Remove = "rm -rf '" + g_Root + "'";
    return std::system(Remove.c_str()) == 0 ? Result : 1;
}
