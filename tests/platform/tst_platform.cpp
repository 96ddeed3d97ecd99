// The platform layer through the Win32 calls, as the device layer uses them, over virtual devices.

#include "hidapi.h"
#include "platform/virtualhid.h"
#include "platform/win32.h"

#include <QtTest>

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

namespace {

CVirtualHidSetup Limiter()
{
    CVirtualHidSetup Setup;
    Setup.Strings = {{1, "Maker"}, {2, "Limiter"}, {3, "SN0001"}};
    return Setup;
}

HANDLE Open(const std::string &Path, DWORD Access, DWORD Flags = 0)
{
    return CreateFileA(Path.c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, Flags,
                       nullptr);
}

std::vector<BYTE> Report(std::size_t Length, BYTE Seed)
{
    std::vector<BYTE> Bytes(Length);
    for (std::size_t i = 1; i < Length; ++i)
        Bytes[i] = static_cast<BYTE>(Seed + i);
    return Bytes;
}

// Completion routine of the ReadFileEx tests: records what it got and on which thread.
struct CCompletion {
    std::atomic<int> Calls{0};
    DWORD Error = 0xFFFF;
    DWORD Bytes = 0;
    std::thread::id Thread;
};
CCompletion g_Completion;

void WINAPI OnRead(DWORD Error, DWORD Bytes, LPOVERLAPPED)
{
    g_Completion.Error = Error;
    g_Completion.Bytes = Bytes;
    g_Completion.Thread = std::this_thread::get_id();
    ++g_Completion.Calls;
}

// Runs the mutex helper in a second process; it reports whether the mutex existed, then holds
// it until its stdin closes.
struct CHelper {
    pid_t Pid = -1;
    int ToChild = -1;
    int FromChild = -1;

    bool Start(const char *pName)
    {
        int In[2], Out[2];
        if (pipe(In) != 0 || pipe(Out) != 0)
            return false;
        Pid = fork();
        if (Pid == 0) {
            dup2(In[0], 0);
            dup2(Out[1], 1);
            close(In[1]);
            close(Out[0]);
            execl(MUTEX_HELPER, MUTEX_HELPER, pName, static_cast<char *>(nullptr));
            _exit(127);
        }
        close(In[0]);
        close(Out[1]);
        ToChild = In[1];
        FromChild = Out[0];
        return Pid > 0;
    }
    std::string Line()
    {
        std::string Text;
        char C;
        while (read(FromChild, &C, 1) == 1 && C != '\n')
            Text += C;
        return Text;
    }
    int Stop()
    {
        close(ToChild);
        int Status = 0;
        waitpid(Pid, &Status, 0);
        close(FromChild);
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    }
};

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT

    CHidApi m_Api;
    QTemporaryDir m_Runtime;

private slots:
    void initTestCase()
    {
        platform::SetRealDevicesEnabled(false);
        QVERIFY(m_Runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", m_Runtime.path().toLocal8Bit());
        QVERIFY(m_Api.Load());
    }
    void cleanupTestCase() { m_Api.Unload(); }

    void modulesAreCounted()
    {
        const unsigned Before = platform::ModuleReferenceCount("hid.dll");
        HMODULE A = LoadLibraryA("HID.DLL");
        HMODULE B = LoadLibraryA("hid");
        QVERIFY(A && A == B && A == m_Api.Hid);
        QCOMPARE(platform::ModuleReferenceCount("hid.dll"), Before + 2);
        QVERIFY(FreeLibrary(A));
        QVERIFY(FreeLibrary(B));
        QCOMPARE(platform::ModuleReferenceCount("hid.dll"), Before);
        QCOMPARE(platform::CallsIntoUnloadedModules(), 0u);
    }

    void moduleFailures_data()
    {
        QTest::addColumn<QString>("Module");
        QTest::addColumn<QString>("EntryPoint");
        QTest::addColumn<bool>("FailLoad");
        QTest::newRow("setupapi fails to load") << "setupapi.dll" << "" << true;
        QTest::newRow("cfgmgr32 fails to load") << "cfgmgr32.dll" << "" << true;
        QTest::newRow("hid entry point hidden") << "hid.dll" << "HidD_SetNumInputBuffers" << false;
        QTest::newRow("setupapi entry point hidden") << "setupapi.dll" << "SetupDiDestroyDeviceInfoList" << false;
    }
    void moduleFailures()
    {
        QFETCH(QString, Module);
        QFETCH(QString, EntryPoint);
        QFETCH(bool, FailLoad);
        const std::string Name = Module.toStdString();
        if (FailLoad)
            platform::SetModuleLoadFails(Name, true);
        else
            platform::SetEntryPointHidden(Name, EntryPoint.toStdString(), true);
        const unsigned Before = platform::ModuleReferenceCount(Name);
        CHidApi Api;
        QVERIFY(!Api.Load());
        if (FailLoad) {
            QVERIFY(!LoadLibraryA(Name.c_str()));
            QCOMPARE(GetLastError(), ERROR_MOD_NOT_FOUND);
        }
        Api.Unload();
        QCOMPARE(platform::ModuleReferenceCount(Name), Before);
        platform::ResetModuleHooks();
        CHidApi Again;
        QVERIFY(Again.Load());
        Again.Unload();
    }

    void unknownModulesAndNames()
    {
        QVERIFY(!LoadLibraryA("user32.dll"));
        QCOMPARE(GetLastError(), ERROR_MOD_NOT_FOUND);
        QVERIFY(!GetProcAddress(m_Api.Hid, "hidd_getattributes")); // names are case-sensitive
        QCOMPARE(GetLastError(), ERROR_PROC_NOT_FOUND);
        QVERIFY(!GetProcAddress(reinterpret_cast<HMODULE>(&m_Api), "HidD_GetAttributes"));
        QVERIFY(!FreeLibrary(reinterpret_cast<HMODULE>(&m_Api)));
    }

    void enumerationGroupsAndOrders()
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
        CVirtualHid DevB(B), DevC(C), DevA(A);

        const auto Listed = m_Api.List();
        QCOMPARE(Listed.size(), std::size_t(3));
        QCOMPARE(Listed[0].Path, DevA.Path());
        QCOMPARE(Listed[1].Path, DevB.Path());
        QCOMPARE(Listed[2].Path, DevC.Path());
        QCOMPARE(Listed[0].DevInst, DevA.DevInst());
        QCOMPARE(m_Api.Grandparent(DevA.DevInst()), DevA.PhysicalDevInst());
        QCOMPARE(m_Api.Grandparent(DevB.DevInst()), DevA.PhysicalDevInst());
        QVERIFY(m_Api.Grandparent(DevC.DevInst()) != DevA.PhysicalDevInst());

        const auto Walk = m_Api.Walk();
        auto Position = [&](DEVINST Node) { return std::find(Walk.begin(), Walk.end(), Node) - Walk.begin(); };
        QVERIFY(Position(DevC.PhysicalDevInst()) < Position(DevA.PhysicalDevInst()));
        QVERIFY(Position(DevA.DevInst()) < Position(DevB.DevInst()));
        QCOMPARE(std::size_t(Position(DevB.DevInst())), Walk.size() - 1);

        // Unplugged: gone from the listing and the tree, back with the same nodes.
        DevC.Unplug();
        QCOMPARE(m_Api.List().size(), std::size_t(2));
        DEVINST Parent = 0;
        QCOMPARE(m_Api.GetParent(&Parent, DevC.DevInst(), 0), CR_NO_SUCH_DEVNODE);
        DevC.Replug();
        QCOMPARE(m_Api.List().size(), std::size_t(3));
        QCOMPARE(m_Api.Grandparent(DevC.DevInst()), DevC.PhysicalDevInst());
    }

    void recordSizesAreChecked()
    {
        CVirtualHid Dev(Limiter());
        GUID Guid;
        m_Api.GetHidGuid(&Guid);
        QVERIFY(Guid == GUID_DEVINTERFACE_HID);
        HDEVINFO Set = m_Api.GetClassDevs(&Guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        QVERIFY(Set != INVALID_HANDLE_VALUE);
        SP_DEVICE_INTERFACE_DATA Interface = {};
        Interface.cbSize = 28; // the 32-bit size is wrong in this 64-bit build
        QVERIFY(!m_Api.EnumDeviceInterfaces(Set, nullptr, &Guid, 0, &Interface));
        QCOMPARE(GetLastError(), ERROR_INVALID_USER_BUFFER);
        Interface.cbSize = sizeof(Interface);
        QVERIFY(m_Api.EnumDeviceInterfaces(Set, nullptr, &Guid, 0, &Interface));
        QVERIFY(!m_Api.EnumDeviceInterfaces(Set, nullptr, &Guid, 1, &Interface));
        QCOMPARE(GetLastError(), ERROR_NO_MORE_ITEMS);
        m_Api.EnumDeviceInterfaces(Set, nullptr, &Guid, 0, &Interface);
        SP_DEVINFO_DATA Info = {};
        Info.cbSize = sizeof(Info);
        DWORD Required = 0;
        QVERIFY(!m_Api.GetDeviceInterfaceDetail(Set, &Interface, nullptr, 0, &Required, &Info));
        QCOMPARE(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        QCOMPARE(Required, DWORD(sizeof(DWORD) + Dev.Path().size() + 1));
        std::vector<char> Buffer(Required);
        auto *pDetail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(Buffer.data());
        pDetail->cbSize = 5;
        QVERIFY(!m_Api.GetDeviceInterfaceDetail(Set, &Interface, pDetail, Required, nullptr, &Info));
        QCOMPARE(GetLastError(), ERROR_INVALID_USER_BUFFER);
        pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        QVERIFY(m_Api.GetDeviceInterfaceDetail(Set, &Interface, pDetail, Required, nullptr, &Info));
        QCOMPARE(std::string(pDetail->DevicePath), Dev.Path());
        QCOMPARE(Info.DevInst, Dev.DevInst());
        QVERIFY(m_Api.DestroyDeviceInfoList(Set));
        QVERIFY(!m_Api.DestroyDeviceInfoList(Set));
        QCOMPARE(GetLastError(), ERROR_INVALID_HANDLE);
    }

    void presenceOfAnInterface()
    {
        CVirtualHid Dev(Limiter());
        GUID Guid = GUID_DEVINTERFACE_HID;
        auto Present = [&] {
            HDEVINFO Set = m_Api.GetClassDevs(&Guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
            SP_DEVICE_INTERFACE_DATA Data = {};
            Data.cbSize = sizeof(Data);
            const bool Found = m_Api.OpenDeviceInterface(Set, Dev.Path().c_str(), 0, &Data);
            m_Api.DestroyDeviceInfoList(Set);
            return Found && (Data.Flags & SPINT_ACTIVE);
        };
        QVERIFY(Present());
        Dev.Unplug();
        QVERIFY(!Present());
        Dev.Replug();
        QVERIFY(Present());
    }

    void attributesStringsAndCaps()
    {
        CVirtualHidSetup Setup = Limiter();
        Setup.Strings[2] = "Lim\xC3\xA9ter";       // U+00E9
        Setup.Strings[5] = "Second \xC4\x80 cut"; // U+0100
        Setup.FeatureReportByteLength = 9;
        CVirtualHid Dev(Setup);
        HANDLE Handle = Open(Dev.Path(), GENERIC_READ | GENERIC_WRITE);
        QVERIFY(Handle != INVALID_HANDLE_VALUE);

        HIDD_ATTRIBUTES Attributes = {};
        Attributes.Size = 10;
        QVERIFY(m_Api.GetAttributes(Handle, &Attributes));
        QCOMPARE(Attributes.VendorID, USHORT(0x1209));
        QCOMPARE(Attributes.ProductID, USHORT(0x0010));
        QCOMPARE(Attributes.VersionNumber, USHORT(0x0100));

        BYTE Buffer[256];
        QVERIFY(m_Api.GetManufacturerString(Handle, Buffer, sizeof(Buffer)));
        QCOMPARE(CHidApi::Narrow(Buffer, sizeof(Buffer)), std::string("Maker"));
        QVERIFY(m_Api.GetIndexedString(Handle, 2, Buffer, sizeof(Buffer)));
        QCOMPARE(CHidApi::Narrow(Buffer, sizeof(Buffer)), std::string("Lim\xE9ter"));
        QVERIFY(m_Api.GetIndexedString(Handle, 5, Buffer, sizeof(Buffer)));
        QCOMPARE(Buffer[14], BYTE(0x00)); // U+0100: low byte 0, high byte 1
        QCOMPARE(Buffer[15], BYTE(0x01));
        QVERIFY(!m_Api.GetIndexedString(Handle, 4, Buffer, sizeof(Buffer)));
        QVERIFY(m_Api.GetSerialNumberString(Handle, Buffer, 8)); // cut to 3 units and the end mark
        QCOMPARE(CHidApi::Narrow(Buffer, 8), std::string("SN0"));
        QCOMPARE(Dev.Counters().StringRequests, 5u);

        PHIDP_PREPARSED_DATA pData = nullptr;
        QVERIFY(m_Api.GetPreparsedData(Handle, &pData));
        HIDP_CAPS Caps = {};
        QCOMPARE(m_Api.GetCaps(pData, &Caps), HIDP_STATUS_SUCCESS);
        QCOMPARE(Caps.InputReportByteLength, USHORT(65));
        QCOMPARE(Caps.OutputReportByteLength, USHORT(65));
        QCOMPARE(Caps.FeatureReportByteLength, USHORT(9));
        QVERIFY(m_Api.FreePreparsedData(pData));
        QCOMPARE(m_Api.GetCaps(pData, &Caps), HIDP_STATUS_INVALID_PREPARSED_DATA);

        QVERIFY(m_Api.SetNumInputBuffers(Handle, 200));
        QVERIFY(!m_Api.SetNumInputBuffers(Handle, 1000));
        ULONG Count = 0;
        QVERIFY(m_Api.GetNumInputBuffers(Handle, &Count));
        QCOMPARE(Count, ULONG(200));

        // Feature reports: the device sees the set, answers the get for that report ID.
        std::vector<BYTE> Feature = Report(9, 0x40);
        Feature[0] = 3;
        QVERIFY(m_Api.SetFeature(Handle, Feature.data(), 9));
        QCOMPARE(Dev.FeatureLog().back(), Feature);
        Dev.SetFeatureReport(Feature);
        std::vector<BYTE> Got(9, 0);
        Got[0] = 3;
        QVERIFY(m_Api.GetFeature(Handle, Got.data(), 9));
        QCOMPARE(Got, Feature);
        Got[0] = 4;
        QVERIFY(!m_Api.GetFeature(Handle, Got.data(), 9));
        QVERIFY(CloseHandle(Handle));
    }

    void access0Open()
    {
        CVirtualHidSetup Setup = Limiter();
        Setup.OpensOnlyWithAccess0 = true;
        CVirtualHid Dev(Setup);
        QCOMPARE(Open(Dev.Path(), GENERIC_READ | GENERIC_WRITE), INVALID_HANDLE_VALUE);
        QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
        QCOMPARE(Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED), INVALID_HANDLE_VALUE);
        HANDLE Handle = Open(Dev.Path(), 0);
        QVERIFY(Handle != INVALID_HANDLE_VALUE);
        HIDD_ATTRIBUTES Attributes = {};
        QVERIFY(m_Api.GetAttributes(Handle, &Attributes));
        QCOMPARE(Attributes.VendorID, USHORT(0x1209));
        PHIDP_PREPARSED_DATA pData = nullptr;
        QVERIFY(m_Api.GetPreparsedData(Handle, &pData));
        m_Api.FreePreparsedData(pData);
        std::vector<BYTE> Buffer(65);
        DWORD Done = 0;
        QVERIFY(!ReadFile(Handle, Buffer.data(), 65, &Done, nullptr));
        QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
        QVERIFY(!WriteFile(Handle, Buffer.data(), 65, &Done, nullptr));
        QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
        QCOMPARE(Dev.OpenHandleCount(), 1u);
        QVERIFY(CloseHandle(Handle));
        QCOMPARE(Dev.OpenHandleCount(), 0u);
    }

    void overlappedWriteCompletes()
    {
        CVirtualHid Dev(Limiter());
        std::atomic<bool> OnOwnThread{false};
        const auto Test = std::this_thread::get_id();
        Dev.SetOutputHandler([&](const std::vector<BYTE> &) { OnOwnThread = std::this_thread::get_id() != Test; });
        HANDLE Write = Open(Dev.Path(), GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
        HANDLE Event = CreateEventA(nullptr, TRUE, TRUE, "");
        OVERLAPPED Overlapped = {};
        Overlapped.hEvent = Event;
        const std::vector<BYTE> Out = Report(65, 7);
        DWORD Done = 0;
        if (!WriteFile(Write, Out.data(), 65, &Done, &Overlapped))
            QCOMPARE(GetLastError(), ERROR_IO_PENDING);
        QCOMPARE(WaitForSingleObject(Event, 5000), WAIT_OBJECT_0);
        QVERIFY(GetOverlappedResult(Write, &Overlapped, &Done, FALSE));
        QCOMPARE(Done, DWORD(65));
        QCOMPARE(Dev.OutputLog().size(), std::size_t(1));
        QCOMPARE(Dev.OutputLog().front(), Out);
        QVERIFY(OnOwnThread);
        // A write must be exactly one output report.
        QVERIFY(!WriteFile(Write, Out.data(), 64, &Done, &Overlapped));
        QCOMPARE(GetLastError(), ERROR_INVALID_USER_BUFFER);
        CloseHandle(Event);
        CloseHandle(Write);
    }

    void pendingWriteEndsWithCancelIo()
    {
        CVirtualHid Dev(Limiter());
        Dev.SetWritesStayPending(true);
        HANDLE Write = Open(Dev.Path(), GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
        HANDLE Event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        OVERLAPPED Overlapped = {};
        Overlapped.hEvent = Event;
        const std::vector<BYTE> Out = Report(65, 1);
        QVERIFY(!WriteFile(Write, Out.data(), 65, nullptr, &Overlapped));
        QCOMPARE(GetLastError(), ERROR_IO_PENDING);
        QCOMPARE(WaitForSingleObject(Event, 50), WAIT_TIMEOUT);
        DWORD Done = 0;
        QVERIFY(!GetOverlappedResult(Write, &Overlapped, &Done, FALSE));
        QCOMPARE(GetLastError(), ERROR_IO_INCOMPLETE);
        QVERIFY(CancelIo(Write));
        QCOMPARE(WaitForSingleObject(Event, 0), WAIT_OBJECT_0);
        QVERIFY(!GetOverlappedResult(Write, &Overlapped, &Done, TRUE));
        QCOMPARE(GetLastError(), ERROR_OPERATION_ABORTED);
        Dev.SetWritesStayPending(false);
        QCOMPARE(Dev.PendingWriteCount(), 0u);
        QCOMPARE(Dev.Counters().CancelledWrites, 1u);
        CloseHandle(Event);
        CloseHandle(Write);
        QCOMPARE(Dev.Counters().OutputReports, 0u);
    }

    void cancelIoTouchesOnlyTheCallersIo()
    {
        CVirtualHid Dev(Limiter());
        Dev.SetWritesStayPending(true);
        HANDLE Write = Open(Dev.Path(), GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
        HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        OVERLAPPED Overlapped = {};
        Overlapped.hEvent = Event;
        const std::vector<BYTE> Out = Report(65, 2);
        QVERIFY(!WriteFile(Write, Out.data(), 65, nullptr, &Overlapped));
        std::thread Other([&] { CancelIo(Write); });
        Other.join();
        QCOMPARE(WaitForSingleObject(Event, 20), WAIT_TIMEOUT);
        Dev.SetWritesStayPending(false); // delivered now
        DWORD Done = 0;
        QVERIFY(GetOverlappedResult(Write, &Overlapped, &Done, TRUE));
        QCOMPARE(Done, DWORD(65));
        CloseHandle(Event);
        CloseHandle(Write);
    }

    void readFileExCompletesInAlertableWait()
    {
        CVirtualHid Dev(Limiter());
        HANDLE Read = Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED);
        HANDLE Stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        std::vector<BYTE> Buffer(65, 0xEE);
        OVERLAPPED Overlapped = {};
        g_Completion.Calls = 0;
        QVERIFY(ReadFileEx(Read, Buffer.data(), 65, &Overlapped, &OnRead));
        QCOMPARE(Dev.PendingReadCount(), 1u);
        // A plain wait does not run the routine.
        QCOMPARE(WaitForSingleObject(Stop, 10), WAIT_TIMEOUT);
        const std::vector<BYTE> In = Report(65, 9);
        std::thread Pusher([&] { Dev.PushInputReport(In); });
        Pusher.join();
        QCOMPARE(g_Completion.Calls.load(), 0);
        QCOMPARE(WaitForSingleObjectEx(Stop, INFINITE, TRUE), WAIT_IO_COMPLETION);
        QCOMPARE(g_Completion.Calls.load(), 1);
        QCOMPARE(g_Completion.Error, ERROR_SUCCESS);
        QCOMPARE(g_Completion.Bytes, DWORD(65));
        QVERIFY(g_Completion.Thread == std::this_thread::get_id());
        DWORD Done = 0;
        QVERIFY(GetOverlappedResult(Read, &Overlapped, &Done, TRUE));
        QCOMPARE(Done, DWORD(65));
        QCOMPARE(Buffer, In);
        CloseHandle(Stop);
        CloseHandle(Read);
    }

    // The read thread's loop: a stop event ends the alertable wait, the cancelled read completes.
    void stopEventEndsTheWait()
    {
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
        while (Dev.PendingReadCount() == 0)
            std::this_thread::yield();
        QVERIFY(SetEvent(Stop));
        Reader.join();
        QCOMPARE(WaitResult.load(), WAIT_OBJECT_0);
        QCOMPARE(CancelResult.load(), ERROR_OPERATION_ABORTED);
        QCOMPARE(Calls.load(), 1);
        QCOMPARE(g_Completion.Error, ERROR_OPERATION_ABORTED);
        QCOMPARE(Dev.PendingReadCount(), 0u);
        CloseHandle(Stop);
        CloseHandle(Read);
    }

    void unplugDuringPendingRead()
    {
        CVirtualHid Dev(Limiter());
        HANDLE Read = Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED);
        HANDLE Event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        std::vector<BYTE> Buffer(65);
        OVERLAPPED Overlapped = {};
        Overlapped.hEvent = Event;
        QVERIFY(!ReadFile(Read, Buffer.data(), 65, nullptr, &Overlapped));
        QCOMPARE(GetLastError(), ERROR_IO_PENDING);
        std::thread Unplugger([&] { Dev.Unplug(); });
        QCOMPARE(WaitForSingleObject(Event, 5000), WAIT_OBJECT_0);
        Unplugger.join();
        DWORD Done = 7;
        QVERIFY(!GetOverlappedResult(Read, &Overlapped, &Done, TRUE));
        QCOMPARE(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
        QCOMPARE(Done, DWORD(0));
        QVERIFY(!ReadFile(Read, Buffer.data(), 65, nullptr, &Overlapped));
        QCOMPARE(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
        QCOMPARE(Open(Dev.Path(), GENERIC_READ), INVALID_HANDLE_VALUE);
        QCOMPARE(GetLastError(), ERROR_FILE_NOT_FOUND);
        QVERIFY(!Dev.PushInputReport(Report(65, 0)));

        Dev.Replug();
        HANDLE Fresh = Open(Dev.Path(), GENERIC_READ, FILE_FLAG_OVERLAPPED);
        QVERIFY(Fresh != INVALID_HANDLE_VALUE);
        QVERIFY(Dev.PushInputReport(Report(65, 3)));
        QVERIFY(ReadFile(Fresh, Buffer.data(), 65, &Done, &Overlapped)); // buffered: at once
        QCOMPARE(Buffer, Report(65, 3));
        QVERIFY(!ReadFile(Read, Buffer.data(), 65, nullptr, &Overlapped)); // the old handle stays dead
        QCOMPARE(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
        CloseHandle(Fresh);
        CloseHandle(Event);
        CloseHandle(Read);
    }

    // A device that answers every output report with an input report, from its own thread.
    void echoDeviceAndBlockingCalls()
    {
        CVirtualHid Dev(Limiter());
        Dev.SetOutputHandler([&](const std::vector<BYTE> &Out) {
            std::vector<BYTE> Reply(Out);
            Reply[1] ^= 0xFF;
            Dev.PushInputReport(Reply);
        });
        Dev.SetOutputLatency(std::chrono::milliseconds(2));
        Dev.SetInputLatency(std::chrono::milliseconds(2));
        HANDLE Handle = Open(Dev.Path(), GENERIC_READ | GENERIC_WRITE);
        for (BYTE Round = 0; Round < 20; ++Round) {
            const std::vector<BYTE> Out = Report(65, Round);
            DWORD Done = 0;
            QVERIFY(WriteFile(Handle, Out.data(), 65, &Done, nullptr));
            std::vector<BYTE> In(65);
            QVERIFY(ReadFile(Handle, In.data(), 65, &Done, nullptr));
            QCOMPARE(Done, DWORD(65));
            QCOMPARE(In[1], BYTE(Out[1] ^ 0xFF));
            QCOMPARE(In[2], Out[2]);
        }
        CloseHandle(Handle);
    }

    void closeWhileBlockedInRead()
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
        while (Dev.PendingReadCount() == 0)
            std::this_thread::yield();
        QVERIFY(CloseHandle(Handle));
        Reader.join();
        QCOMPARE(Error.load(), ERROR_OPERATION_ABORTED);
    }

    void eventsAutoAndManual()
    {
        HANDLE Auto = CreateEventA(nullptr, FALSE, TRUE, nullptr);
        HANDLE Manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        QCOMPARE(WaitForSingleObject(Auto, 0), WAIT_OBJECT_0);
        QCOMPARE(WaitForSingleObject(Auto, 0), WAIT_TIMEOUT);
        QCOMPARE(WaitForSingleObject(Manual, 0), WAIT_TIMEOUT);
        std::thread Setter([&] { SetEvent(Manual); });
        QCOMPARE(WaitForSingleObject(Manual, INFINITE), WAIT_OBJECT_0);
        Setter.join();
        QCOMPARE(WaitForSingleObject(Manual, 0), WAIT_OBJECT_0);
        QVERIFY(ResetEvent(Manual));
        QCOMPARE(WaitForSingleObject(Manual, 0), WAIT_TIMEOUT);
        QVERIFY(CloseHandle(Auto));
        QVERIFY(CloseHandle(Manual));
    }

    void badHandlesFailCleanly()
    {
        HANDLE Event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        QVERIFY(CloseHandle(Event));
        QVERIFY(!CloseHandle(Event));
        QCOMPARE(GetLastError(), ERROR_INVALID_HANDLE);
        QCOMPARE(WaitForSingleObject(Event, 0), WAIT_FAILED);
        QCOMPARE(GetLastError(), ERROR_INVALID_HANDLE);
        QVERIFY(!SetEvent(INVALID_HANDLE_VALUE));
        QVERIFY(!SetEvent(nullptr));
        DWORD Done = 0;
        BYTE Buffer[65];
        QVERIFY(!ReadFile(Event, Buffer, 65, &Done, nullptr));
        QCOMPARE(GetLastError(), ERROR_INVALID_HANDLE);
        QVERIFY(!CancelIo(Event));
        HIDD_ATTRIBUTES Attributes = {};
        QVERIFY(!m_Api.GetAttributes(INVALID_HANDLE_VALUE, &Attributes));
        QCOMPARE(GetLastError(), ERROR_INVALID_HANDLE);
        GUID Guid = GUID_DEVINTERFACE_HID;
        HDEVINFO Set = m_Api.GetClassDevs(&Guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        QVERIFY(!CloseHandle(Set)); // a device-information set is no kernel handle
        QVERIFY(m_Api.DestroyDeviceInfoList(Set));
        // The last error belongs to each thread.
        SetLastError(1234);
        std::thread([] { SetLastError(42); }).join();
        QCOMPARE(GetLastError(), DWORD(1234));
    }

    void deviceNotificationBookkeeping()
    {
        DEV_BROADCAST_DEVICEINTERFACE_A Filter = {};
        Filter.dbcc_size = sizeof(Filter);
        Filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        Filter.dbcc_classguid = GUID_DEVINTERFACE_HID;
        HANDLE Window = reinterpret_cast<HANDLE>(0x1234);
        QVERIFY(!RegisterDeviceNotificationA(nullptr, &Filter, DEVICE_NOTIFY_WINDOW_HANDLE));
        HDEVNOTIFY Notify = RegisterDeviceNotificationA(Window, &Filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        QVERIFY(Notify);
        QVERIFY(UnregisterDeviceNotification(Notify));
        QVERIFY(!UnregisterDeviceNotification(Notify));
        QCOMPARE(GetLastError(), ERROR_INVALID_HANDLE);
    }

    void namedMutexAcrossProcesses()
    {
        const char *pName = "claimdevice_1a2b";
        CHelper Helper;
        QVERIFY(Helper.Start(pName));
        QCOMPARE(Helper.Line(), std::string("created"));
        HANDLE Mine = CreateMutexA(nullptr, FALSE, pName);
        QVERIFY(Mine);
        QCOMPARE(GetLastError(), ERROR_ALREADY_EXISTS);
        CloseHandle(Mine);
        QCOMPARE(Helper.Stop(), 0);

        // Gone with the other process: this one creates it; a second process now sees it.
        Mine = CreateMutexA(nullptr, FALSE, pName);
        QVERIFY(Mine);
        QCOMPARE(GetLastError(), ERROR_SUCCESS);
        HANDLE Again = CreateMutexA(nullptr, FALSE, pName); // same process: same object
        QCOMPARE(GetLastError(), ERROR_ALREADY_EXISTS);
        CloseHandle(Again);
        CHelper Second;
        QVERIFY(Second.Start(pName));
        QCOMPARE(Second.Line(), std::string("existed"));
        QCOMPARE(Second.Stop(), 0);
        CloseHandle(Mine);

        struct stat Folder, File;
        const std::string Dir = m_Runtime.path().toStdString() + "/limiter";
        QCOMPARE(stat(Dir.c_str(), &Folder), 0);
        QCOMPARE(Folder.st_mode & 0777, 0700u);
        QCOMPARE(stat((Dir + "/mutex-" + pName).c_str(), &File), 0);
        QCOMPARE(File.st_mode & 0777, 0600u);
    }

    void namedMutexFollowsNoLink()
    {
        const std::string Dir = m_Runtime.path().toStdString() + "/limiter";
        CloseHandle(CreateMutexA(nullptr, FALSE, "probe")); // makes the folder
        const std::string Target = m_Runtime.path().toStdString() + "/elsewhere";
        QCOMPARE(symlink(Target.c_str(), (Dir + "/mutex-planted").c_str()), 0);
        QVERIFY(!CreateMutexA(nullptr, FALSE, "planted"));
        QCOMPARE(GetLastError(), ERROR_ACCESS_DENIED);
        struct stat St;
        QVERIFY(stat(Target.c_str(), &St) != 0); // nothing was created through the link
        HANDLE Escape = CreateMutexA(nullptr, FALSE, "../escape"); // escaped into a plain file name
        QVERIFY(Escape);
        CloseHandle(Escape);
        QVERIFY(stat((Dir + "/mutex-..%2fescape").c_str(), &St) == 0);
    }

    void mutexOwnership()
    {
        HANDLE Mutex = CreateMutexA(nullptr, TRUE, nullptr);
        QVERIFY(Mutex);
        std::atomic<DWORD> Other{0};
        std::thread([&] { Other = WaitForSingleObject(Mutex, 10); }).join();
        QCOMPARE(Other.load(), WAIT_TIMEOUT);
        QVERIFY(ReleaseMutex(Mutex));
        QVERIFY(!ReleaseMutex(Mutex));
        QCOMPARE(GetLastError(), ERROR_NOT_OWNER);
        std::thread([&] {
            Other = WaitForSingleObject(Mutex, 1000);
            ReleaseMutex(Mutex);
        }).join();
        QCOMPARE(Other.load(), WAIT_OBJECT_0);
        CloseHandle(Mutex);
    }
};

QTEST_APPLESS_MAIN(TestPlatform)
#include "tst_platform.moc"
