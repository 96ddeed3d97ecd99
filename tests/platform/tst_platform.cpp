// The platform layer through the Win32 calls, as the device layer uses them, over virtual devices.

#include "platform/testswitches.h"
#include "platform/virtualhid.h"
#include "platform/win32.h"
#include "tests/support/hidapi.h"

#include "tests/platform/platformtest.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::CVirtualHid;
using platform::CVirtualHidSetup;

namespace
{

// Builds the setup most tests share: string descriptors 1, 2 and 3 hold the text that the
// manufacturer, indexed and serial-number queries return. Every other field keeps its
// CVirtualHidSetup default. attributesStringsAndCaps shows those defaults give 65-byte input and
// output reports.
CVirtualHidSetup Limiter()
{
    CVirtualHidSetup Setup;
    Setup.Strings = {{1, "Maker"}, {2, "Limiter"}, {3, "SN0001"}};
    return Setup;
}

// Opens an existing path with read and write sharing, so a read handle and a write handle can be
// open on one device at once. With Flags left at 0 the handle does synchronous I/O, and
// FILE_FLAG_OVERLAPPED makes it overlapped. On failure it returns INVALID_HANDLE_VALUE and the
// tests read the reason from GetLastError.
HANDLE Open(const std::string& Path, DWORD Access, DWORD Flags = 0)
{
    return CreateFileA(Path.c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, Flags, nullptr);
}

// Byte 0, the report ID, stays 0, and byte i holds Seed + i cut to a byte. For example, Report(65,
// 7) is 0, 8, 9, … with byte 64 equal to 71. Different seeds give different contents, so
// whole-report comparisons tell which report arrived.
std::vector<BYTE> Report(std::size_t Length, BYTE Seed)
{
    std::vector<BYTE> Bytes(Length);
    for (std::size_t i = 1; i < Length; ++i)
        Bytes[i] = static_cast<BYTE>(Seed + i);
    return Bytes;
}

// Completion routine of the ReadFileEx tests: records what it got and on which thread.
struct CCompletion
{
    // Counts runs of OnRead; tests reset it to 0 before issuing a read. Error, Bytes and Thread
    // keep the previous test's values until the routine runs again.
    std::atomic<int> Calls{0};
    // Starts at a value other than ERROR_SUCCESS, so a success check cannot pass before the
    // routine has run.
    DWORD Error = 0xFFFF;
    DWORD Bytes = 0;
    std::thread::id Thread;
};
// Global because a completion routine gets no context besides the OVERLAPPED pointer, which OnRead
// ignores.
CCompletion g_Completion;

// The plain fields are written before the atomic increment. Any thread that loads the new Calls
// value therefore also sees these writes.
void WINAPI OnRead(DWORD Error, DWORD Bytes, LPOVERLAPPED)
{
    g_Completion.Error = Error;
    g_Completion.Bytes = Bytes;
    g_Completion.Thread = std::this_thread::get_id();
    ++g_Completion.Calls;
}

// Runs the mutex helper in a second process; it reports whether the mutex existed, then holds
// it until its stdin closes.
struct CHelper
{
    // Pid and both descriptors stay -1 until Start has forked and wired the pipes.
    pid_t Pid = -1;
    int ToChild = -1;
    int FromChild = -1;

    // Creates two pipes and forks; the child runs MUTEX_HELPER with the mutex name as its only
    // argument. Returns false if a pipe cannot be made or fork returns -1.
    bool Start(const char* pName)
    {
        int In[2], Out[2];
        if (pipe(In) != 0 || pipe(Out) != 0)
            return false;
        Pid = fork();
        if (Pid == 0)
        {
            // In the child, stdin becomes the read end of In and stdout becomes the write end of
            // Out.
            dup2(In[0], 0);
            dup2(Out[1], 1);
            // The child closes its copy of In's write end. Otherwise its stdin would never reach
            // end of file when the parent closes ToChild.
            close(In[1]);
            close(Out[0]);
            execl(MUTEX_HELPER, MUTEX_HELPER, pName, static_cast<char*>(nullptr));
            // _exit rather than exit, so the forked copy of this process runs none of the parent's
            // static destructors or atexit handlers. Stop then reports the 127.
            _exit(127);
        }
        // The parent closes the child's ends, so Line sees end of file if the helper dies instead
        // of blocking forever.
        close(In[0]);
        close(Out[1]);
        ToChild = In[1];
        FromChild = Out[0];
        return Pid > 0;
    }
    // Reads one byte at a time up to the newline, which it drops. It reads nothing past that line,
    // and stops at end of file or on an error. A helper that exits early therefore yields an empty
    // or partial string, and the check comparing it fails instead of hanging.
    std::string Line()
    {
        std::string Text;
        char C;
        while (read(FromChild, &C, 1) == 1 && C != '\n')
            Text += C;
        return Text;
    }
    // Closing ToChild gives the helper end of file on stdin, which ends its hold of the mutex.
    // waitpid then reaps it. The result is the exit code, or -1 if a signal ended it; a failed
    // exec gives 127.
    int Stop()
    {
        close(ToChild);
        int Status = 0;
        waitpid(Pid, &Status, 0);
        close(FromChild);
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }
};

// Loaded once in main before any test runs and unloaded after all of them; tests call through it
// and compare against its Hid module handle.
CHidApi g_Api;
// The temporary directory main creates and exports as XDG_RUNTIME_DIR; the mutex tests look for
// their files under it.
std::string g_Runtime;

} // namespace

// Loading "HID.DLL" and "hid" must resolve to the module g_Api already holds, regardless of case
// and extension. Each LoadLibraryA adds one reference and each FreeLibrary removes one, so the
// count returns to Before.
PT_TEST(modulesAreCounted)
{
    const unsigned Before = platform::ModuleReferenceCount("hid.dll");
    HMODULE A = LoadLibraryA("HID.DLL");
    HMODULE B = LoadLibraryA("hid");
    CHECK(A && A == B && A == g_Api.Hid);
    CHECK_EQ(platform::ModuleReferenceCount("hid.dll"), Before + 2);
    CHECK(FreeLibrary(A));
    CHECK(FreeLibrary(B));
    CHECK_EQ(platform::ModuleReferenceCount("hid.dll"), Before);
    CHECK_EQ(platform::CallsIntoUnloadedModules(), 0u);
}

// Each row makes CHidApi::Load fail in one way: either a whole module refuses to load or a single
// entry point is hidden. After each failure, Unload must leave the module's reference count where
// it was, and a fresh Load must succeed once the hooks are reset.
PT_TEST(moduleFailures)
{
    struct CRow
    {
        const char* pModule;
        const char* pEntryPoint; // null: the module fails to load
    };
    const CRow Rows[] = {{"setupapi.dll", nullptr},
                         {"cfgmgr32.dll", nullptr},
                         {"hid.dll", "HidD_SetNumInputBuffers"},
                         {"setupapi.dll", "SetupDiDestroyDeviceInfoList"}};
    for (const CRow& Row : Rows)
    {
        const std::string Name = Row.pModule;
        if (!Row.pEntryPoint)
            platform::SetModuleLoadFails(Name, true);
        else
            platform::SetEntryPointHidden(Name, Row.pEntryPoint, true);
        // Read after the hook is set and before Load, so any reference Load takes and does not
        // give back shows as a difference after Unload.
        const unsigned Before = platform::ModuleReferenceCount(Name);
        CHidApi Api;
        CHECK(!Api.Load());
        if (!Row.pEntryPoint)
        {
            // A module made to fail also fails a direct LoadLibraryA, with ERROR_MOD_NOT_FOUND.
            CHECK(!LoadLibraryA(Name.c_str()));
            CHECK_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
        }
        Api.Unload();
        CHECK_EQ(platform::ModuleReferenceCount(Name), Before);
        // Clears every hook before the next row; without it the rows would pile up and Again.Load
        // would fail too.
        platform::ResetModuleHooks();
        CHidApi Again;
        CHECK(Again.Load());
        Again.Unload();
    }
}

// Modules the layer does not provide fail to load with ERROR_MOD_NOT_FOUND. The address of g_Api
// is no module handle, so GetProcAddress and FreeLibrary both reject it.
PT_TEST(unknownModulesAndNames)
{
    CHECK(!LoadLibraryA("user32.dll"));
    CHECK_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    CHECK(!GetProcAddress(g_Api.Hid, "hidd_getattributes")); // names are case-sensitive
    CHECK_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    CHECK(!GetProcAddress(reinterpret_cast<HMODULE>(&g_Api), "HidD_GetAttributes"));
    CHECK(!FreeLibrary(reinterpret_cast<HMODULE>(&g_Api)));
}

// A and B are interfaces 0 and 1 of the shared physical device "box", and C has its own device.
// ListingOrder alone sets the order of List. TreeOrder 1 puts C's device before box, whose order
// is 5, in the tree walk.
PT_TEST(enumerationGroupsAndOrders)
{
    // Listed a, b, c; in the tree c's device comes first, and a and b share one device.
    CVirtualHidSetup A = Limiter(), B = Limiter(), C = Limiter();
    A.PhysicalDevice = B.PhysicalDevice = "box";
    A.InterfaceNumber = 0;
    B.InterfaceNumber = 1;
    A.TreeOrder = B.TreeOrder = 5;
    C.TreeOrder = 1;
    A.ListingOrder = 0;
    B.ListingOrder = 1;
    C.ListingOrder = 2;
    // Constructed in the order B, C, A, so a listing in the order A, B, C cannot come from
    // creation order.
    CVirtualHid DevB(B), DevC(C), DevA(A);

    const auto Listed = g_Api.List();
    CHECK_EQ(Listed.size(), std::size_t(3));
    CHECK_EQ(Listed[0].Path, DevA.Path());
    CHECK_EQ(Listed[1].Path, DevB.Path());
    CHECK_EQ(Listed[2].Path, DevC.Path());
    CHECK_EQ(Listed[0].DevInst, DevA.DevInst());
    // An interface node's grandparent is its physical device node. A and B share one such node,
    // and C's is different.
    CHECK_EQ(g_Api.Grandparent(DevA.DevInst()), DevA.PhysicalDevInst());
    CHECK_EQ(g_Api.Grandparent(DevB.DevInst()), DevA.PhysicalDevInst());
    CHECK(g_Api.Grandparent(DevC.DevInst()) != DevA.PhysicalDevInst());

    // Position is the node's index in the walk. An absent node gets Walk.size(), so it would
    // compare after every present node.
    const auto Walk = g_Api.Walk();
    auto Position = [&](DEVINST Node) {
        return std::find(Walk.begin(), Walk.end(), Node) - Walk.begin();
    };
    CHECK(Position(DevC.PhysicalDevInst()) < Position(DevA.PhysicalDevInst()));
    CHECK(Position(DevA.DevInst()) < Position(DevB.DevInst()));
    // B comes last: box has the higher tree order, and within box interface 1 follows interface 0.
    CHECK_EQ(std::size_t(Position(DevB.DevInst())), Walk.size() - 1);

    // Unplugged: gone from the listing and the tree, back with the same nodes.
    DevC.Unplug();
    CHECK_EQ(g_Api.List().size(), std::size_t(2));
    DEVINST Parent = 0;
    // While unplugged, the interface node no longer exists, so GetParent reports
    // CR_NO_SUCH_DEVNODE.
    CHECK_EQ(g_Api.GetParent(&Parent, DevC.DevInst(), 0), CR_NO_SUCH_DEVNODE);
    DevC.Replug();
    CHECK_EQ(g_Api.List().size(), std::size_t(3));
    // Replug brings back the same node numbers, so DevInst values taken before the unplug stay
    // usable.
    CHECK_EQ(g_Api.Grandparent(DevC.DevInst()), DevC.PhysicalDevInst());
}

// Exercises the size fields of the SetupAPI records and the two-call detail pattern on a set
// holding a single interface.
PT_TEST(recordSizesAreChecked)
{
    CVirtualHid Dev(Limiter());
    GUID Guid;
    g_Api.GetHidGuid(&Guid);
    CHECK(Guid == GUID_DEVINTERFACE_HID);
    HDEVINFO Set =
        g_Api.GetClassDevs(&Guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    CHECK(Set != INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA Interface = {};
    Interface.cbSize = 28; // the 32-bit size is wrong in this 64-bit build
    CHECK(!g_Api.EnumDeviceInterfaces(Set, nullptr, &Guid, 0, &Interface));
    CHECK_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    Interface.cbSize = sizeof(Interface);
    CHECK(g_Api.EnumDeviceInterfaces(Set, nullptr, &Guid, 0, &Interface));
    // Index 1 is past the only interface, and ERROR_NO_MORE_ITEMS is what ends a caller's
    // enumeration loop.
    CHECK(!g_Api.EnumDeviceInterfaces(Set, nullptr, &Guid, 1, &Interface));
    CHECK_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    g_Api.EnumDeviceInterfaces(Set, nullptr, &Guid, 0, &Interface);
    SP_DEVINFO_DATA Info = {};
    Info.cbSize = sizeof(Info);
    DWORD Required = 0;
    // The size query passes no buffer and size 0. It fails with ERROR_INSUFFICIENT_BUFFER but
    // fills Required.
    CHECK(!g_Api.GetDeviceInterfaceDetail(Set, &Interface, nullptr, 0, &Required, &Info));
    CHECK_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Required covers the DWORD cbSize plus the path and its terminating zero. For example, a
    // 40-character path needs 45 bytes.
    CHECK_EQ(Required, DWORD(sizeof(DWORD) + Dev.Path().size() + 1));
    std::vector<char> Buffer(Required);
    auto* pDetail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(Buffer.data());
    // As with the interface record, a cbSize other than this build's structure size is refused,
    // however large the buffer.
    pDetail->cbSize = 5;
    CHECK(!g_Api.GetDeviceInterfaceDetail(Set, &Interface, pDetail, Required, nullptr, &Info));
    CHECK_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    // cbSize holds the fixed structure size, not the buffer length; the buffer length goes in the
    // separate Required argument.
    pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    CHECK(g_Api.GetDeviceInterfaceDetail(Set, &Interface, pDetail, Required, nullptr, &Info));
    CHECK_EQ(std::string(pDetail->DevicePath), Dev.Path());
    CHECK_EQ(Info.DevInst, Dev.DevInst());
    CHECK(g_Api.DestroyDeviceInfoList(Set));
    // A set is destroyed once; a second destroy reports ERROR_INVALID_HANDLE.
    CHECK(!g_Api.DestroyDeviceInfoList(Set));
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

PT_TEST(presenceOfAnInterface)
{
    CVirtualHid Dev(Limiter());
    GUID Guid = GUID_DEVINTERFACE_HID;
    // Builds a fresh present-only set on each call, so it sees the device's current state. It
    // destroys the set even when the open fails, and counts the interface only when it is found
    // and flagged SPINT_ACTIVE.
    auto Present = [&] {
        HDEVINFO Set =
            g_Api.GetClassDevs(&Guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        SP_DEVICE_INTERFACE_DATA Data = {};
        Data.cbSize = sizeof(Data);
        const bool Found = g_Api.OpenDeviceInterface(Set, Dev.Path().c_str(), 0, &Data);
        g_Api.DestroyDeviceInfoList(Set);
        return Found && (Data.Flags & SPINT_ACTIVE);
    };
    CHECK(Present());
    Dev.Unplug();
    CHECK(!Present());
    // After Replug the same path is found and active again.
    Dev.Replug();
    CHECK(Present());
}

PT_TEST(attributesStringsAndCaps)
{
    CVirtualHidSetup Setup = Limiter();
    // Setup strings are UTF-8. Narrow's result below holds é as the single byte 0xE9, its UTF-16
    // unit value.
    Setup.Strings[2] = "Lim\xC3\xA9ter"; // U+00E9
    Setup.Strings[5] = "Second \xC4\x80 cut"; // U+0100
    Setup.FeatureReportByteLength = 9;
    CVirtualHid Dev(Setup);
    HANDLE Handle = Open(Dev.Path(), GENERIC_READ | GENERIC_WRITE);
    CHECK(Handle != INVALID_HANDLE_VALUE);

    HIDD_ATTRIBUTES Attributes = {};
    Attributes.Size = 10;
    CHECK(g_Api.GetAttributes(Handle, &Attributes));
    CHECK_EQ(Attributes.VendorID, USHORT(0x1209));
    CHECK_EQ(Attributes.ProductID, USHORT(0x0010));
    CHECK_EQ(Attributes.VersionNumber, USHORT(0x0100));

    BYTE Buffer[256];
    CHECK(g_Api.GetManufacturerString(Handle, Buffer, sizeof(Buffer)));
    CHECK_EQ(CHidApi::Narrow(Buffer, sizeof(Buffer)), std::string("Maker"));
    CHECK(g_Api.GetIndexedString(Handle, 2, Buffer, sizeof(Buffer)));
    CHECK_EQ(CHidApi::Narrow(Buffer, sizeof(Buffer)), std::string("Lim\xE9ter"));
    CHECK(g_Api.GetIndexedString(Handle, 5, Buffer, sizeof(Buffer)));
    // "Second " is 7 UTF-16 units, so U+0100 is unit 7 and sits at bytes 14 and 15, low byte
    // first.
    CHECK_EQ(Buffer[14], BYTE(0x00)); // U+0100: low byte 0, high byte 1
    CHECK_EQ(Buffer[15], BYTE(0x01));
    // Index 4 has no string, so the query fails.
    CHECK(!g_Api.GetIndexedString(Handle, 4, Buffer, sizeof(Buffer)));
    CHECK(g_Api.GetSerialNumberString(Handle, Buffer, 8)); // cut to 3 units and the end mark
    CHECK_EQ(CHidApi::Narrow(Buffer, 8), std::string("SN0"));
    // Five string requests: manufacturer, index 2, index 5, the failed index 4, and the serial
    // number. The failed lookup counts too.
    CHECK_EQ(Dev.Counters().StringRequests, 5u);

    PHIDP_PREPARSED_DATA pData = nullptr;
    CHECK(g_Api.GetPreparsedData(Handle, &pData));
    HIDP_CAPS Caps = {};
    CHECK_EQ(g_Api.GetCaps(pData, &Caps), HIDP_STATUS_SUCCESS);
    CHECK_EQ(Caps.InputReportByteLength, USHORT(65));
    CHECK_EQ(Caps.OutputReportByteLength, USHORT(65));
    // Input and output lengths come from the defaults, and the feature length comes from Setup.
    CHECK_EQ(Caps.FeatureReportByteLength, USHORT(9));
    CHECK(g_Api.FreePreparsedData(pData));
    // pData was freed above. GetCaps recognises the freed block and returns
    // HIDP_STATUS_INVALID_PREPARSED_DATA.
    CHECK_EQ(g_Api.GetCaps(pData, &Caps), HIDP_STATUS_INVALID_PREPARSED_DATA);

    CHECK(g_Api.SetNumInputBuffers(Handle, 200));
    // 1000 is refused, and the refusal leaves the earlier 200 in place, as GetNumInputBuffers
    // shows.
    CHECK(!g_Api.SetNumInputBuffers(Handle, 1000));
    ULONG Count = 0;
    CHECK(g_Api.GetNumInputBuffers(Handle, &Count));
    CHECK_EQ(Count, ULONG(200));

    // Feature reports: the device sees the set, answers the get for that report ID.
    std::vector<BYTE> Feature = Report(9, 0x40);
    // Byte 0 is the report ID, 3; GetFeature later asks for the report by the ID it puts in byte
    // 0.
    Feature[0] = 3;
    CHECK(g_Api.SetFeature(Handle, Feature.data(), 9));
    // The device logs the whole report as sent, ID byte included.
    CHECK_EQ(Dev.FeatureLog().back(), Feature);
    Dev.SetFeatureReport(Feature);
    std::vector<BYTE> Got(9, 0);
    Got[0] = 3;
    CHECK(g_Api.GetFeature(Handle, Got.data(), 9));
    CHECK_EQ(Got, Feature);
    Got[0] = 4;
    // No report is set for ID 4, so that GetFeature fails.
    CHECK(!g_Api.GetFeature(Handle, Got.data(), 9));
    CHECK(CloseHandle(Handle));
}

// A device set to open only with access 0 refuses read, write and read-only overlapped opens with
// ERROR_ACCESS_DENIED. Under an access-0 handle, attribute and preparsed-data queries work but
// ReadFile and WriteFile fail.
PT_TEST(access0Open)
{
    CVirtualHidSetup Setup = Limiter();
    Setup.OpensOnlyWithAccess0 = true;
    CVirtualHid Dev(Setup);
    CHECK_EQ(Open(Dev.Path(), GENERIC_READ | GENERIC_WRITE), INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CHECK_EQ(Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED), INVALID_HANDLE_VALUE);
    HANDLE Handle = Open(Dev.Path(), 0);
    CHECK(Handle != INVALID_HANDLE_VALUE);
    HIDD_ATTRIBUTES Attributes = {};
    CHECK(g_Api.GetAttributes(Handle, &Attributes));
    CHECK_EQ(Attributes.VendorID, USHORT(0x1209));
    PHIDP_PREPARSED_DATA pData = nullptr;
    CHECK(g_Api.GetPreparsedData(Handle, &pData));
    g_Api.FreePreparsedData(pData);
    std::vector<BYTE> Buffer(65);
    DWORD Done = 0;
    CHECK(!ReadFile(Handle, Buffer.data(), 65, &Done, nullptr));
    CHECK_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CHECK(!WriteFile(Handle, Buffer.data(), 65, &Done, nullptr));
    CHECK_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Refused opens leave no handle behind: only the access-0 handle is counted, and closing it
    // brings the count to 0.
    CHECK_EQ(Dev.OpenHandleCount(), 1u);
    CHECK(CloseHandle(Handle));
    CHECK_EQ(Dev.OpenHandleCount(), 0u);
}

PT_TEST(overlappedWriteCompletes)
{
    CVirtualHid Dev(Limiter());
    std::atomic<bool> OnOwnThread{false};
    const auto Test = std::this_thread::get_id();
    // Records whether the device ran the handler on a thread other than the test's.
    Dev.SetOutputHandler(
        [&](const std::vector<BYTE>&) { OnOwnThread = std::this_thread::get_id() != Test; });
    HANDLE Write = Open(Dev.Path(), GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
    HANDLE Event = CreateEventA(nullptr, TRUE, TRUE, "");
    OVERLAPPED Overlapped = {};
    Overlapped.hEvent = Event;
    const std::vector<BYTE> Out = Report(65, 7);
    DWORD Done = 0;
    // The write may finish at once or report ERROR_IO_PENDING; both are accepted, and the event
    // wait covers either.
    if (!WriteFile(Write, Out.data(), 65, &Done, &Overlapped))
        CHECK_EQ(GetLastError(), ERROR_IO_PENDING);
    CHECK_EQ(WaitForSingleObject(Event, 5000), WAIT_OBJECT_0);
    CHECK(GetOverlappedResult(Write, &Overlapped, &Done, FALSE));
    CHECK_EQ(Done, DWORD(65));
    CHECK_EQ(Dev.OutputLog().size(), std::size_t(1));
    CHECK_EQ(Dev.OutputLog().front(), Out);
    CHECK(OnOwnThread);
    // A write must be exactly one output report.
    CHECK(!WriteFile(Write, Out.data(), 64, &Done, &Overlapped));
    CHECK_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    CloseHandle(Event);
    CloseHandle(Write);
}

PT_TEST(pendingWriteEndsWithCancelIo)
{
    CVirtualHid Dev(Limiter());
    // Holds every write pending until turned off, so the test can cancel one that has not reached
    // the device.
    Dev.SetWritesStayPending(true);
    HANDLE Write = Open(Dev.Path(), GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
    HANDLE Event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    OVERLAPPED Overlapped = {};
    Overlapped.hEvent = Event;
    const std::vector<BYTE> Out = Report(65, 1);
    // With an OVERLAPPED, the byte-count pointer may be null.
    CHECK(!WriteFile(Write, Out.data(), 65, nullptr, &Overlapped));
    CHECK_EQ(GetLastError(), ERROR_IO_PENDING);
    // The event was created signalled, and it times out here, so starting the write reset it.
    CHECK_EQ(WaitForSingleObject(Event, 50), WAIT_TIMEOUT);
    DWORD Done = 0;
    CHECK(!GetOverlappedResult(Write, &Overlapped, &Done, FALSE));
    CHECK_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    CHECK(CancelIo(Write));
    // CancelIo completes the write at once: the event is signalled before any wait.
    CHECK_EQ(WaitForSingleObject(Event, 0), WAIT_OBJECT_0);
    CHECK(!GetOverlappedResult(Write, &Overlapped, &Done, TRUE));
    CHECK_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    // Turning pending off afterwards does not deliver the cancelled write; OutputReports stays 0
    // even after the handle is closed.
    Dev.SetWritesStayPending(false);
    CHECK_EQ(Dev.PendingWriteCount(), 0u);
    CHECK_EQ(Dev.Counters().CancelledWrites, 1u);
    CloseHandle(Event);
    CloseHandle(Write);
    CHECK_EQ(Dev.Counters().OutputReports, 0u);
}

PT_TEST(cancelIoTouchesOnlyTheCallersIo)
{
    CVirtualHid Dev(Limiter());
    Dev.SetWritesStayPending(true);
    HANDLE Write = Open(Dev.Path(), GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
    HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED Overlapped = {};
    Overlapped.hEvent = Event;
    const std::vector<BYTE> Out = Report(65, 2);
    CHECK(!WriteFile(Write, Out.data(), 65, nullptr, &Overlapped));
    // CancelIo from a thread that did not issue the write leaves it pending, as the timeout on the
    // unsignalled event shows.
    std::thread Other([&] { CancelIo(Write); });
    Other.join();
    CHECK_EQ(WaitForSingleObject(Event, 20), WAIT_TIMEOUT);
    Dev.SetWritesStayPending(false); // delivered now
    DWORD Done = 0;
    CHECK(GetOverlappedResult(Write, &Overlapped, &Done, TRUE));
    CHECK_EQ(Done, DWORD(65));
    CloseHandle(Event);
    CloseHandle(Write);
}

PT_TEST(readFileExCompletesInAlertableWait)
{
    CVirtualHid Dev(Limiter());
    HANDLE Read = Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED);
    HANDLE Stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Filled with 0xEE, so a later match with In proves the report was copied into this buffer.
    std::vector<BYTE> Buffer(65, 0xEE);
    OVERLAPPED Overlapped = {};
    g_Completion.Calls = 0;
    CHECK(ReadFileEx(Read, Buffer.data(), 65, &Overlapped, &OnRead));
    // No input was buffered, so the read stays pending at the device.
    CHECK_EQ(Dev.PendingReadCount(), 1u);
    // A plain wait does not run the routine.
    CHECK_EQ(WaitForSingleObject(Stop, 10), WAIT_TIMEOUT);
    const std::vector<BYTE> In = Report(65, 9);
    // The report arrives from another thread, yet the routine must still wait for the issuing
    // thread.
    std::thread Pusher([&] { Dev.PushInputReport(In); });
    Pusher.join();
    CHECK_EQ(g_Completion.Calls.load(), 0);
    // Stop is never set, so this wait returns only because it ran the routine, on this thread.
    CHECK_EQ(WaitForSingleObjectEx(Stop, INFINITE, TRUE), WAIT_IO_COMPLETION);
    CHECK_EQ(g_Completion.Calls.load(), 1);
    CHECK_EQ(g_Completion.Error, ERROR_SUCCESS);
    CHECK_EQ(g_Completion.Bytes, DWORD(65));
    CHECK(g_Completion.Thread == std::this_thread::get_id());
    DWORD Done = 0;
    CHECK(GetOverlappedResult(Read, &Overlapped, &Done, TRUE));
    CHECK_EQ(Done, DWORD(65));
    CHECK_EQ(Buffer, In);
    CloseHandle(Stop);
    CloseHandle(Read);
}

// The read thread's loop: a stop event ends the alertable wait, the cancelled read completes.
PT_TEST(stopEventEndsTheWait)
{
    // Mirrors a read thread's shutdown: the stop event ends the alertable wait with WAIT_OBJECT_0
    // and no routine run. The thread's own CancelIo then aborts the read, and SleepEx runs its
    // routine exactly once.
    CVirtualHid Dev(Limiter());
    HANDLE Read = Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED);
    HANDLE Stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> WaitResult{0}, CancelResult{0};
    std::atomic<int> Calls{0};
    std::thread Reader([&] {
        std::vector<BYTE> Buffer(65);
        OVERLAPPED Overlapped = {};
        g_Completion.Calls = 0;
        ReadFileEx(Read, Buffer.data(), 65, &Overlapped, &OnRead);
        WaitResult = WaitForSingleObjectEx(Stop, INFINITE, TRUE);
        CancelIo(Read);
        DWORD Done = 0;
        GetOverlappedResult(Read, &Overlapped, &Done, TRUE);
        CancelResult = GetLastError();
        SleepEx(0, TRUE); // delivers the cancelled read's routine before the buffer goes
        Calls = g_Completion.Calls.load();
    });
    // Waits until the read is pending, so SetEvent cannot come before the read exists.
    while (Dev.PendingReadCount() == 0)
        std::this_thread::yield();
    CHECK(SetEvent(Stop));
    Reader.join();
    CHECK_EQ(WaitResult.load(), WAIT_OBJECT_0);
    CHECK_EQ(CancelResult.load(), ERROR_OPERATION_ABORTED);
    CHECK_EQ(Calls.load(), 1);
    CHECK_EQ(g_Completion.Error, ERROR_OPERATION_ABORTED);
    CHECK_EQ(Dev.PendingReadCount(), 0u);
    CloseHandle(Stop);
    CloseHandle(Read);
}

// A routine belongs to the thread that issued the read: it runs in that thread's next alertable
// wait only, also when the read was satisfied at once from buffered input.
PT_TEST(routineRunsOnlyInTheIssuersAlertableWait)
{
    // The report is pushed before the read, so ReadFileEx completes at once while its routine
    // stays queued for this thread.
    CVirtualHid Dev(Limiter());
    HANDLE Read = Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED);
    CHECK(Dev.PushInputReport(Report(65, 4)));
    std::vector<BYTE> Buffer(65);
    OVERLAPPED Overlapped = {};
    g_Completion.Calls = 0;
    CHECK(ReadFileEx(Read, Buffer.data(), 65, &Overlapped, &OnRead));
    CHECK(HasOverlappedIoCompleted(&Overlapped));
    CHECK_EQ(g_Completion.Calls.load(), 0);
    std::atomic<DWORD> OtherResult{1};
    // Another thread's alertable sleep times out with 0 and runs nothing.
    std::thread([&] { OtherResult = SleepEx(10, TRUE); }).join();
    CHECK_EQ(OtherResult.load(), DWORD(0));
    CHECK_EQ(g_Completion.Calls.load(), 0);
    CHECK_EQ(SleepEx(0, TRUE), DWORD(WAIT_IO_COMPLETION));
    CHECK_EQ(g_Completion.Calls.load(), 1);
    CHECK_EQ(g_Completion.Error, ERROR_SUCCESS);
    CHECK_EQ(Buffer, Report(65, 4));
    CHECK_EQ(SleepEx(0, TRUE), DWORD(0)); // delivered once
    CloseHandle(Read);
}

// Closing the handle under a thread that waits alertably for its read: the read ends as
// aborted, the wait returns, and the closed handle fails cleanly afterwards.
PT_TEST(closeUnderAnAlertableWait)
{
    // Closing the handle from the main thread aborts the reader's read and queues its routine. The
    // reader's alertable wait returns WAIT_IO_COMPLETION after the routine has run.
    CVirtualHid Dev(Limiter());
    HANDLE Read = Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED);
    HANDLE Stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> WaitResult{0}, ResultError{0}, ReissueError{0};
    std::atomic<int> Calls{0};
    std::thread Reader([&] {
        std::vector<BYTE> Buffer(65);
        OVERLAPPED Overlapped = {};
        g_Completion.Calls = 0;
        ReadFileEx(Read, Buffer.data(), 65, &Overlapped, &OnRead);
        WaitResult = WaitForSingleObjectEx(Stop, INFINITE, TRUE);
        Calls = g_Completion.Calls.load();
        DWORD Done = 7;
        // Called with the closed handle, it still reports the aborted read's error, as checked
        // below.
        GetOverlappedResult(Read, &Overlapped, &Done, TRUE);
        ResultError = GetLastError();
        // A new read on the closed handle fails with ERROR_INVALID_HANDLE.
        if (!ReadFileEx(Read, Buffer.data(), 65, &Overlapped, &OnRead))
            ReissueError = GetLastError();
    });
    while (Dev.PendingReadCount() == 0)
        std::this_thread::yield();
    CHECK(CloseHandle(Read));
    Reader.join();
    CHECK_EQ(WaitResult.load(), DWORD(WAIT_IO_COMPLETION));
    CHECK_EQ(Calls.load(), 1);
    CHECK_EQ(g_Completion.Error, ERROR_OPERATION_ABORTED);
    CHECK_EQ(ResultError.load(), ERROR_OPERATION_ABORTED);
    CHECK_EQ(ReissueError.load(), ERROR_INVALID_HANDLE);
    CHECK_EQ(Dev.OpenHandleCount(), 0u);
    CloseHandle(Stop);
}

// Unplug while a read thread loops, a device thread answers writes, another thread pushes input
// and a third calls CancelIo on the read handle: every read that was issued ends exactly once.
PT_TEST(unplugUnderLoad)
{
    struct CRead
    {
        // The OVERLAPPED is the first member of this standard-layout struct, so Done can cast the
        // pointer it receives back to CRead. That gives per-read state without a global.
        OVERLAPPED Overlapped; // first: the routine gets its address
        int Completions;
        DWORD LastError;
    };
    struct CRoutine
    {
        // Runs only inside the reader's alertable waits, so the plain fields of State are touched
        // by that one thread.
        static void WINAPI Done(DWORD Error, DWORD, LPOVERLAPPED pOverlapped)
        {
            CRead* pRead = reinterpret_cast<CRead*>(pOverlapped);
            ++pRead->Completions;
            pRead->LastError = Error;
        }
    };
    CVirtualHid Dev(Limiter());
    // Echoes every output report as input, so the writes below keep the reader supplied.
    Dev.SetOutputHandler([&](const std::vector<BYTE>& Out) { Dev.PushInputReport(Out); });
    HANDLE Read = Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED);
    HANDLE Write = Open(Dev.Path(), GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
    HANDLE Stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> Issued{0}, Completed{0}, Received{0};
    std::atomic<DWORD> EndError{0};
    // Issues a read, then waits alertably until that read's routine has changed Completions. It
    // repeats until ReadFileEx fails, which the unplug causes. Stop is set only after this thread
    // is joined, so the early return never happens and Completed is written.
    std::thread Reader([&] {
        std::vector<BYTE> Buffer(65);
        CRead State = {};
        for (;;)
        {
            if (!ReadFileEx(Read, Buffer.data(), 65, &State.Overlapped, &CRoutine::Done))
            {
                EndError = GetLastError();
                break;
            }
            ++Issued;
            const int Before = State.Completions;
            while (State.Completions == Before)
                if (WaitForSingleObjectEx(Stop, INFINITE, TRUE) != WAIT_IO_COMPLETION)
                    return;
            if (State.LastError == ERROR_SUCCESS)
                ++Received;
        }
        Completed = State.Completions;
    });
    // Pushes until PushInputReport returns false, which it does once the device is unplugged.
    std::thread Pusher([&] {
        while (Dev.PushInputReport(Report(65, 1)))
            std::this_thread::yield();
    });
    std::thread Canceller([&] {
        while (WaitForSingleObject(Stop, 0) == WAIT_TIMEOUT)
        {
            CancelIo(Read); // not this thread's I/O: changes nothing
            std::this_thread::yield();
        }
    });
    HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<BYTE> Out = Report(65, 2);
    // The event is manual-reset and reused. Each WriteFile resets it when it starts, as
    // pendingWriteEndsWithCancelIo shows, so each wait covers its own write.
    for (int i = 0; i < 50; ++i)
    {
        OVERLAPPED Overlapped = {};
        Overlapped.hEvent = Event;
        WriteFile(Write, Out.data(), 65, nullptr, &Overlapped);
        WaitForSingleObject(Event, 5000);
    }
    // At least 20 reads must succeed first, so the unplug lands while reads are in flight.
    while (Received < 20)
        std::this_thread::yield();
    // The unplug ends Pusher, and it ends Reader through ERROR_DEVICE_NOT_CONNECTED on its next
    // ReadFileEx.
    Dev.Unplug();
    Pusher.join();
    Reader.join();
    // Setting Stop only stops Canceller here; Reader has already ended.
    SetEvent(Stop);
    Canceller.join();
    CHECK_EQ(EndError.load(), ERROR_DEVICE_NOT_CONNECTED);
    // Every issued read completed exactly once, whether it succeeded, was aborted or was ended by
    // the unplug.
    CHECK_EQ(Completed.load(), Issued.load());
    CHECK_EQ(Dev.PendingReadCount(), 0u);
    for (HANDLE Handle : {Read, Write, Stop, Event})
        CHECK(CloseHandle(Handle));
}

PT_TEST(exitingThreadCancelsItsIo)
{
    CVirtualHid Dev(Limiter());
    HANDLE Read = Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED);
    std::vector<BYTE> Buffer(65, 0xAB);
    OVERLAPPED Overlapped = {};
    // The thread issues a read and exits without an alertable wait, and its exit cancels the read.
    std::thread([&] { ReadFileEx(Read, Buffer.data(), 65, &Overlapped, &OnRead); }).join();
    CHECK_EQ(Dev.PendingReadCount(), 0u);
    DWORD Done = 1;
    CHECK(!GetOverlappedResult(Read, &Overlapped, &Done, FALSE));
    CHECK_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    // The push is accepted, but with the read cancelled the buffer keeps its 0xAB fill.
    CHECK(Dev.PushInputReport(Report(65, 1))); // nothing is written into the gone thread's buffer
    CHECK_EQ(Buffer, std::vector<BYTE>(65, 0xAB));
    CloseHandle(Read);
}

// exit() while a read thread takes replies from an open device: the static destructors run
// while the thread is still in its calls. Many runs, a few at a time, as the fault is a race.
PT_TEST(exitWithReadThreadRunningEndsCleanly)
{
    constexpr int Runs = 200;
    constexpr int AtOnce = 8;
    // ThreadSanitizer gives threads still running at exit a second to show their races; a
    // shorter wait still shows them and keeps the runs quick.
    const char* pTsan = std::getenv("TSAN_OPTIONS");
    // Appends the option to whatever TSAN_OPTIONS held; the helpers started by execl inherit this
    // environment.
    setenv("TSAN_OPTIONS", (std::string(pTsan ? pTsan : "") + ":atexit_sleep_ms=50").c_str(), 1);
    int Started = 0, Unclean = 0, LastStatus = 0;
    std::vector<pid_t> Running;
    // Forks while runs remain and fewer than AtOnce are running, and otherwise reaps one child.
    // The continue refills free slots before any wait, so the first 8 passes fork and the 9th
    // waits.
    while (Started < Runs || !Running.empty())
    {
        if (Started < Runs && static_cast<int>(Running.size()) < AtOnce)
        {
            const pid_t Pid = fork();
            if (Pid == 0)
            {
                execl(EXIT_HELPER, EXIT_HELPER, static_cast<char*>(nullptr));
                _exit(127);
            }
            CHECK(Pid > 0);
            Running.push_back(Pid);
            ++Started;
            continue;
        }
        int Status = 0;
        const pid_t Pid = wait(&Status);
        CHECK(Pid > 0);
        Running.erase(std::find(Running.begin(), Running.end(), Pid));
        // A run is unclean unless it exited normally with status 0; the raw status of the last
        // such run is kept for the message.
        if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        {
            ++Unclean;
            LastStatus = Status;
        }
    }
    if (Unclean != 0)
        std::fprintf(stderr, "%d of %d runs ended uncleanly, the last with wait status %d\n",
                     Unclean, Runs, LastStatus);
    CHECK_EQ(Unclean, 0);
}

PT_TEST(unplugDuringPendingRead)
{
    CVirtualHid Dev(Limiter());
    HANDLE Read = Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED);
    HANDLE Event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    std::vector<BYTE> Buffer(65);
    OVERLAPPED Overlapped = {};
    Overlapped.hEvent = Event;
    // The buffer queue is empty, so the overlapped read stays pending.
    CHECK(!ReadFile(Read, Buffer.data(), 65, nullptr, &Overlapped));
    CHECK_EQ(GetLastError(), ERROR_IO_PENDING);
    // The unplug comes from another thread and must complete the pending read, which signals the
    // event.
    std::thread Unplugger([&] { Dev.Unplug(); });
    CHECK_EQ(WaitForSingleObject(Event, 5000), WAIT_OBJECT_0);
    Unplugger.join();
    // Starts at 7, so the check of 0 proves the failed result wrote the count.
    DWORD Done = 7;
    CHECK(!GetOverlappedResult(Read, &Overlapped, &Done, TRUE));
    CHECK_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    CHECK_EQ(Done, DWORD(0));
    CHECK(!ReadFile(Read, Buffer.data(), 65, nullptr, &Overlapped));
    CHECK_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    // While unplugged, the path does not exist at all.
    CHECK_EQ(Open(Dev.Path(), GENERIC_READ), INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    CHECK(!Dev.PushInputReport(Report(65, 0)));

    // After Replug, a new handle works but the old one stays dead.
    Dev.Replug();
    HANDLE Fresh = Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED);
    CHECK(Fresh != INVALID_HANDLE_VALUE);
    CHECK(Dev.PushInputReport(Report(65, 3)));
    CHECK(ReadFile(Fresh, Buffer.data(), 65, &Done, &Overlapped)); // buffered: at once
    CHECK_EQ(Buffer, Report(65, 3));
    CHECK(!ReadFile(Read, Buffer.data(), 65, nullptr, &Overlapped)); // the old handle stays dead
    CHECK_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    CloseHandle(Fresh);
    CloseHandle(Event);
    CloseHandle(Read);
}

// A device that answers every output report with an input report, from its own thread.
PT_TEST(echoDeviceAndBlockingCalls)
{
    // The handler flips byte 1 of each output report and pushes the result back as input. With
    // Round 3, for example, Out[1] is 4 and the reply's byte 1 is 0xFB, while byte 2 is unchanged.
    CVirtualHid Dev(Limiter());
    Dev.SetOutputHandler([&](const std::vector<BYTE>& Out) {
        std::vector<BYTE> Reply(Out);
        Reply[1] ^= 0xFF;
        Dev.PushInputReport(Reply);
    });
    Dev.SetOutputLatency(std::chrono::milliseconds(2));
    Dev.SetInputLatency(std::chrono::milliseconds(2));
    // A synchronous handle: WriteFile returns after the write and ReadFile blocks until the reply
    // arrives, despite the 2 ms latencies.
    HANDLE Handle = Open(Dev.Path(), GENERIC_READ | GENERIC_WRITE);
    for (BYTE Round = 0; Round < 20; ++Round)
    {
        const std::vector<BYTE> Out = Report(65, Round);
        DWORD Done = 0;
        CHECK(WriteFile(Handle, Out.data(), 65, &Done, nullptr));
        std::vector<BYTE> In(65);
        CHECK(ReadFile(Handle, In.data(), 65, &Done, nullptr));
        CHECK_EQ(Done, DWORD(65));
        CHECK_EQ(In[1], BYTE(Out[1] ^ 0xFF));
        CHECK_EQ(In[2], Out[2]);
    }
    CloseHandle(Handle);
}

// The pipe's pattern under load: the owner writes while a read thread loops on ReadFileEx.
PT_TEST(readThreadAndWriterTogether)
{
    // Each of the 200 writes carries its index in byte 1, and the echo returns it. The reader
    // expects 0, 1, 2 … in order; the BYTE counter would wrap only past 255.
    CVirtualHid Dev(Limiter());
    Dev.SetOutputHandler([&](const std::vector<BYTE>& Out) { Dev.PushInputReport(Out); });
    HANDLE Read = Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED);
    HANDLE Write = Open(Dev.Path(), GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
    CHECK(g_Api.SetNumInputBuffers(Read, 512)); // the reader may lag behind: keep everything
    HANDLE Stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> Received{0};
    std::atomic<bool> InOrder{true};
    std::thread Reader([&] {
        std::vector<BYTE> Buffer(65);
        OVERLAPPED Overlapped = {};
        for (BYTE Expected = 0;; ++Expected)
        {
            if (!ReadFileEx(Read, Buffer.data(), 65, &Overlapped, &OnRead))
                break;
            // WAIT_IO_COMPLETION means this read's routine ran. Any other result, from Stop, ends
            // the loop.
            if (WaitForSingleObjectEx(Stop, INFINITE, TRUE) != WAIT_IO_COMPLETION)
                break;
            DWORD Done = 0;
            GetOverlappedResult(Read, &Overlapped, &Done, TRUE);
            if (Done != 65 || Buffer[1] != Expected)
                InOrder = false;
            ++Received;
        }
        // Cancels the read left outstanding when Stop ended the loop. SleepEx runs its routine
        // before Buffer and Overlapped go out of scope.
        CancelIo(Read);
        SleepEx(0, TRUE);
    });
    HANDLE Event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    for (int i = 0; i < 200; ++i)
    {
        std::vector<BYTE> Out(65, 0);
        Out[1] = static_cast<BYTE>(i);
        OVERLAPPED Overlapped = {};
        Overlapped.hEvent = Event;
        if (!WriteFile(Write, Out.data(), 65, nullptr, &Overlapped))
            CHECK_EQ(GetLastError(), ERROR_IO_PENDING);
        CHECK_EQ(WaitForSingleObject(Event, 5000), WAIT_OBJECT_0);
    }
    // Also stops waiting once a report has been dropped, so a drop fails the count check instead
    // of hanging the test.
    while (Received < 200 && Dev.Counters().InputReportsDropped == 0)
        std::this_thread::yield();
    SetEvent(Stop);
    Reader.join();
    CHECK_EQ(Received.load(), 200);
    CHECK(InOrder);
    for (HANDLE Handle : {Read, Write, Stop, Event})
        CloseHandle(Handle);
}

PT_TEST(inputBufferKeepsTheNewest)
{
    CVirtualHid Dev(Limiter());
    HANDLE Read = Open(Dev.Path(), GENERIC_READ);
    // With two buffers, pushing reports 1, 2 and 3 drops the oldest, 1, so the reads return 2 then
    // 3.
    CHECK(g_Api.SetNumInputBuffers(Read, 2));
    for (BYTE i = 1; i <= 3; ++i)
        Dev.PushInputReport(Report(65, i));
    CHECK_EQ(Dev.Counters().InputReportsDropped, 1u);
    std::vector<BYTE> In(65);
    DWORD Done = 0;
    CHECK(ReadFile(Read, In.data(), 65, &Done, nullptr));
    CHECK_EQ(In, Report(65, 2));
    CHECK(ReadFile(Read, In.data(), 65, &Done, nullptr));
    CHECK_EQ(In, Report(65, 3));
    // Sharing: a handle that shares nothing keeps others out, as on Windows.
    HANDLE Exclusive =
        CreateFileA(Dev.Path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    CHECK_EQ(Exclusive, INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(Read);
}

// A synchronous ReadFile blocks on an empty queue. Closing its handle from another thread ends it
// with ERROR_OPERATION_ABORTED.
PT_TEST(closeWhileBlockedInRead)
{
    CVirtualHid Dev(Limiter());
    HANDLE Handle = Open(Dev.Path(), GENERIC_READ);
    std::atomic<DWORD> Error{0};
    std::thread Reader([&] {
        std::vector<BYTE> In(65);
        DWORD Done = 0;
        if (!ReadFile(Handle, In.data(), 65, &Done, nullptr))
            Error = GetLastError();
    });
    // Waits until the read is pending, so the close cannot come before the read starts.
    while (Dev.PendingReadCount() == 0)
        std::this_thread::yield();
    CHECK(CloseHandle(Handle));
    Reader.join();
    CHECK_EQ(Error.load(), ERROR_OPERATION_ABORTED);
}

PT_TEST(eventsAutoAndManual)
{
    HANDLE Auto = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE Manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The auto-reset event starts signalled; the first zero-timeout wait consumes it, and the
    // second times out.
    CHECK_EQ(WaitForSingleObject(Auto, 0), WAIT_OBJECT_0);
    CHECK_EQ(WaitForSingleObject(Auto, 0), WAIT_TIMEOUT);
    CHECK_EQ(WaitForSingleObject(Manual, 0), WAIT_TIMEOUT);
    std::thread Setter([&] { SetEvent(Manual); });
    CHECK_EQ(WaitForSingleObject(Manual, INFINITE), WAIT_OBJECT_0);
    Setter.join();
    // A manual-reset event stays signalled after waking a waiter until ResetEvent clears it.
    CHECK_EQ(WaitForSingleObject(Manual, 0), WAIT_OBJECT_0);
    CHECK(ResetEvent(Manual));
    CHECK_EQ(WaitForSingleObject(Manual, 0), WAIT_TIMEOUT);
    CHECK(CloseHandle(Auto));
    CHECK(CloseHandle(Manual));
}

// After a close, the old handle value fails with ERROR_INVALID_HANDLE for closing, waiting and
// reading. Invalid and null handles fail in the same calls.
PT_TEST(badHandlesFailCleanly)
{
    HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CHECK(CloseHandle(Event));
    CHECK(!CloseHandle(Event));
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CHECK_EQ(WaitForSingleObject(Event, 0), WAIT_FAILED);
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CHECK(!SetEvent(INVALID_HANDLE_VALUE));
    CHECK(!SetEvent(nullptr));
    DWORD Done = 0;
    BYTE Buffer[65];
    CHECK(!ReadFile(Event, Buffer, 65, &Done, nullptr));
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CHECK(!CancelIo(Event));
    HIDD_ATTRIBUTES Attributes = {};
    CHECK(!g_Api.GetAttributes(INVALID_HANDLE_VALUE, &Attributes));
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    GUID Guid = GUID_DEVINTERFACE_HID;
    HDEVINFO Set =
        g_Api.GetClassDevs(&Guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // CloseHandle refuses the set without disturbing it, so DestroyDeviceInfoList still succeeds.
    CHECK(!CloseHandle(Set)); // a device-information set is no kernel handle
    CHECK(g_Api.DestroyDeviceInfoList(Set));
    // The last error belongs to each thread.
    SetLastError(1234);
    // SetLastError in another thread leaves this thread's value unchanged.
    std::thread([] { SetLastError(42); }).join();
    CHECK_EQ(GetLastError(), DWORD(1234));
}

PT_TEST(deviceNotificationBookkeeping)
{
    DEV_BROADCAST_DEVICEINTERFACE_A Filter = {};
    Filter.dbcc_size = sizeof(Filter);
    Filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    Filter.dbcc_classguid = GUID_DEVINTERFACE_HID;
    // Any non-null value is accepted as the recipient; only registration bookkeeping is checked.
    HANDLE Window = reinterpret_cast<HANDLE>(0x1234);
    CHECK(!RegisterDeviceNotificationA(nullptr, &Filter, DEVICE_NOTIFY_WINDOW_HANDLE));
    HDEVNOTIFY Notify = RegisterDeviceNotificationA(Window, &Filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    CHECK(Notify);
    CHECK(UnregisterDeviceNotification(Notify));
    // A notification handle can be unregistered once; the second attempt fails with
    // ERROR_INVALID_HANDLE.
    CHECK(!UnregisterDeviceNotification(Notify));
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Named mutexes are shared across processes and backed by a file in the runtime folder. The
// helper's "created" or "existed" line shows whether the name already existed when it opened it.
PT_TEST(namedMutexAcrossProcesses)
{
    const char* pName = "claimdevice_1a2b";
    CHelper Helper;
    CHECK(Helper.Start(pName));
    CHECK_EQ(Helper.Line(), std::string("created"));
    HANDLE Mine = CreateMutexA(nullptr, FALSE, pName);
    CHECK(Mine);
    // The helper still holds the mutex, so this process opens the same object, and CreateMutexA
    // reports ERROR_ALREADY_EXISTS.
    CHECK_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(Mine);
    CHECK_EQ(Helper.Stop(), 0);

    // Gone with the other process: this one creates it; a second process now sees it.
    Mine = CreateMutexA(nullptr, FALSE, pName);
    CHECK(Mine);
    // The helper has exited, so the name is new again, and a successful create sets the last error
    // to ERROR_SUCCESS.
    CHECK_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE Again = CreateMutexA(nullptr, FALSE, pName); // same process: same object
    CHECK_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(Again);
    CHelper Second;
    CHECK(Second.Start(pName));
    CHECK_EQ(Second.Line(), std::string("existed"));
    CHECK_EQ(Second.Stop(), 0);
    CloseHandle(Mine);

    struct stat Folder, File;
    const std::string Dir = g_Runtime + "/limiter";
    CHECK_EQ(stat(Dir.c_str(), &Folder), 0);
    // Masks off the file-type bits and compares only the permissions: 0700 for the folder and 0600
    // for each mutex file.
    CHECK_EQ(Folder.st_mode & 0777, 0700u);
    CHECK_EQ(stat((Dir + "/mutex-" + pName).c_str(), &File), 0);
    CHECK_EQ(File.st_mode & 0777, 0600u);
}

PT_TEST(namedMutexFollowsNoLink)
{
    const std::string Dir = g_Runtime + "/limiter";
    // Creating and closing a mutex makes sure the folder exists before the link is placed in it.
    CloseHandle(CreateMutexA(nullptr, FALSE, "probe")); // makes the folder
    const std::string Target = g_Runtime + "/elsewhere";
    CHECK_EQ(symlink(Target.c_str(), (Dir + "/mutex-planted").c_str()), 0);
    // A link at the mutex file's path is refused with ERROR_ACCESS_DENIED instead of being
    // followed.
    CHECK(!CreateMutexA(nullptr, FALSE, "planted"));
    CHECK_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    struct stat St;
    CHECK(stat(Target.c_str(), &St) != 0); // nothing was created through the link
    HANDLE Escape = CreateMutexA(nullptr, FALSE, "../escape"); // escaped into a plain file name
    CHECK(Escape);
    CloseHandle(Escape);
    // The slash in the name is written as %2f, so the file stays inside the folder.
    CHECK(stat((Dir + "/mutex-..%2fescape").c_str(), &St) == 0);
}

PT_TEST(mutexOwnership)
{
    // Created owned by this thread, so another thread's 10 ms wait times out.
    HANDLE Mutex = CreateMutexA(nullptr, TRUE, nullptr);
    CHECK(Mutex);
    std::atomic<DWORD> Other{0};
    std::thread([&] { Other = WaitForSingleObject(Mutex, 10); }).join();
    CHECK_EQ(Other.load(), WAIT_TIMEOUT);
    CHECK(ReleaseMutex(Mutex));
    // Ownership was released once; a second release fails with ERROR_NOT_OWNER.
    CHECK(!ReleaseMutex(Mutex));
    CHECK_EQ(GetLastError(), ERROR_NOT_OWNER);
    std::thread([&] {
        // The released mutex can be taken by another thread, which releases it again before it
        // exits.
        Other = WaitForSingleObject(Mutex, 1000);
        ReleaseMutex(Mutex);
    }).join();
    CHECK_EQ(Other.load(), WAIT_OBJECT_0);
    CloseHandle(Mutex);
}

int main(int argc, char** argv)
{
    // Only virtual devices take part, so the results do not depend on hardware plugged into the
    // machine.
    platform::SetRealDevicesEnabled(false);
    char Template[] = "/tmp/tst_platform.XXXXXX";
    // mkdtemp fills in the XXXXXX part of Template in place and creates the directory. Exit code 2
    // means it failed, and 3 means g_Api failed to load.
    if (!mkdtemp(Template))
        return 2;
    g_Runtime = Template;
    // Set before any test runs, so named-mutex files go into this private directory.
    setenv("XDG_RUNTIME_DIR", Template, 1);
    if (!g_Api.Load())
        return 3;
    const int Result = platformtest::RunAll(argc, argv);
    g_Api.Unload();
    // The directory is removed after all tests and after g_Api is unloaded.
    const std::string Remove = "rm -rf '" + g_Runtime + "'";
    return std::system(Remove.c_str()) == 0 ? Result : Result;
}
