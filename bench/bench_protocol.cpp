// Transactions against the simulated limiter through the virtual device, the device manager,
// the read thread and the protocol handler. Argument: transfer time of one report each way
// in ms (0: none; 1: a full-speed USB interrupt endpoint polled every millisecond).
// On a virtual machine a thread woken on another, idle virtual processor can wait tens of
// microseconds for the hypervisor to run it; `taskset -c 0` shows what the stack itself costs.

#include "platform/testswitches.h"
#include "tests/support/hidrawfixture.h"
#include "tests/support/simulatorlink.h"
#include "usbhid/usbhid.h"
#include "usbhid/usbhidapi.h"

#include "protocol/saferingbuffer.h"

#include <QCoreApplication>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{

// HID interfaces listed as present: shows that a fixture is seen.
int ListedInterfaces()
{
    GUID HidGuid;
    UsbHidApi::HidD_GetHidGuid(&HidGuid);
    HDEVINFO hSet = UsbHidApi::SetupDiGetClassDevsA(&HidGuid, nullptr, nullptr,
                                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (hSet == INVALID_HANDLE_VALUE)
        return 0;
    SP_DEVICE_INTERFACE_DATA Data;
    Data.cbSize = sizeof(Data);
    int Count = 0;
    while (UsbHidApi::SetupDiEnumDeviceInterfaces(hSet, nullptr, &HidGuid, Count, &Data))
        ++Count;
    UsbHidApi::SetupDiDestroyDeviceInfoList(hSet);
    return Count;
}

bool Attach(CSimulatorLink& Link, benchmark::State& State, int LatencyMs)
{
    Link.Simulator().SetKeepAlivePeriod(0);
    Link.Simulator().SetReportLatency(std::chrono::milliseconds(LatencyMs));
    if (!Link.Connect())
    {
        State.SkipWithError("no simulated limiter found");
        return false;
    }
    return true;
}

// What a connect reads: system information, every descriptor, the calendar and a week of
// timeslots, the calendar again and ten bypasses (the window reads the layout before each),
// and the user data.
bool ReadAll(CAppDataHandler& Handler, CLimiterSettingList& Settings)
{
    calendar_info_t Calendar;
    uint8_t Buffer[10];
    QDateTime Stamp;
    QString Name;
    bool Ok = Handler.ReadSystemInfo() && Handler.ReadSettings(Settings)
              && Handler.GetCalendarInfo(&Calendar);
    for (uint8_t Day = 0; Ok && Day < 7; ++Day)
        Ok = Handler.GetTimeslots(Day, Buffer);
    Ok = Ok && Handler.GetCalendarInfo(&Calendar);
    for (uint8_t Index = 0; Ok && Index < 10; ++Index)
        Ok = Handler.GetBypass(Index, Buffer);
    return Ok && Handler.GetUserData(Stamp, Name);
}

void BM_Transaction(benchmark::State& State)
{
    CSimulatorLink Link;
    if (!Attach(Link, State, static_cast<int>(State.range(0))))
        return;
    for (auto _ : State)
    {
        if (!Link.Handler().ReadSystemInfo())
        {
            State.SkipWithError("transaction failed");
            break;
        }
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_ConnectRead(benchmark::State& State)
{
    CSimulatorLink Link;
    if (!Attach(Link, State, static_cast<int>(State.range(0))))
        return;
    CLimiterSettingList Settings;
    for (auto _ : State)
    {
        if (!ReadAll(Link.Handler(), Settings))
        {
            State.SkipWithError("read failed");
            break;
        }
    }
    State.counters["transactions"] =
        double(Link.Simulator().GetRequestCount()) / double(State.iterations());
}

// A sysfs and dev tree in a scratch folder, where the hidraw backend looks while it lives.
class CScratchSysfs
{
public:
    CScratchSysfs()
    {
        char Template[] = "/tmp/bench_sysfs_XXXXXX";
        m_Root = mkdtemp(Template) ? Template : "";
        hidrawfixture::MakeDirs(m_Root + "/sys/class/hidraw");
        hidrawfixture::MakeDirs(m_Root + "/dev");
        platform::SetSysfsRoot(m_Root + "/sys");
        platform::SetDevRoot(m_Root + "/dev");
    }
    ~CScratchSysfs()
    {
        platform::SetSysfsRoot("/sys");
        platform::SetDevRoot("/dev");
        std::system(("rm -rf " + m_Root).c_str());
    }
    CScratchSysfs(const CScratchSysfs&) = delete;
    CScratchSysfs& operator=(const CScratchSysfs&) = delete;
    const std::string& Root() const { return m_Root; }

private:
    std::string m_Root;
};

// One transaction with real devices listed from a sysfs tree that holds Argument HID devices,
// the simulated limiter being one of them; nothing comes or goes meanwhile.
void BM_TransactionSysfs(benchmark::State& State)
{
    CScratchSysfs Tree;
    hidrawfixture::SetUeventSeqnum(Tree.Root(), 1000);
    for (int i = 1; i < State.range(0); ++i)
        hidrawfixture::AddReceiver(Tree.Root(), i);
    CSimulatorLink Link;
    platform::SetRealDevicesEnabled(true); // the link lists virtual devices only
    if (Attach(Link, State, 0))
        for (auto _ : State)
            if (!Link.Handler().ReadSystemInfo())
            {
                State.SkipWithError("transaction failed");
                break;
            }
    State.counters["listed"] = ListedInterfaces();
}

// The presence check that the protocol makes before every request, for a real device. While
// nothing comes or goes it costs two looks at the kernel's uevent counter (the listing and the
// look-up of the path). Argument 0: the counter is a plain file of the scratch tree; 1: it is
// the kernel's own (the tree's kernel folder is /sys/kernel).
void BM_PresenceCheckSysfs(benchmark::State& State)
{
    CScratchSysfs Tree;
    hidrawfixture::AddReceiver(Tree.Root(), 0);
    if (State.range(0) == 0)
        hidrawfixture::SetUeventSeqnum(Tree.Root(), 1000);
    else if (access("/sys/kernel/uevent_seqnum", R_OK) != 0
             || symlink("/sys/kernel", (Tree.Root() + "/sys/kernel").c_str()) != 0)
    {
        State.SkipWithError("no kernel uevent counter to read");
        return;
    }
    const bool RealDevices = platform::RealDevicesEnabled();
    platform::SetRealDevicesEnabled(true);
    {
        CUsbHid Interface;
        const std::string Path = Tree.Root() + "/dev/hidraw0";
        if (Interface.IsInterfacePresent(Path.c_str()) != UsbHidResult::Ok)
            State.SkipWithError("the tree's device is not listed");
        else
            for (auto _ : State)
                benchmark::DoNotOptimize(Interface.IsInterfacePresent(Path.c_str()));
    }
    platform::SetRealDevicesEnabled(RealDevices);
}

// The reply ring alone: one reply pushed by another thread Argument us after the consumer
// started waiting, timed from the push until Pop returns. The ring's mutex and wait condition
// are Qt's; with the read thread's own wake-up this is the floor of a transaction's overhead.
void BM_ReplyRingHandOver(benchmark::State& State)
{
    CSafeRingbuffer<CAppReplyReport, 100> Ring;
    std::atomic<bool> Waiting{false}, Stop{false};
    std::atomic<std::int64_t> PushedAt{0};
    const auto Gap = std::chrono::microseconds(State.range(0));
    auto Now = [] { return std::chrono::steady_clock::now().time_since_epoch().count(); };
    std::thread Producer([&] {
        CAppReplyReport Reply;
        while (!Stop)
        {
            if (!Waiting.exchange(false))
            {
                std::this_thread::yield();
                continue;
            }
            std::this_thread::sleep_for(Gap);
            PushedAt = Now();
            Ring.Push(Reply);
        }
    });
    CAppReplyReport Out;
    for (auto _ : State)
    {
        Waiting = true;
        if (!Ring.Pop(Out, 1000))
        {
            State.SkipWithError("no reply");
            break;
        }
        State.SetIterationTime(double(Now() - PushedAt) / 1e9);
    }
    Stop = true;
    Producer.join();
}

} // namespace

// Fixed iterations: timed by hand, each would otherwise be counted as its hand-over only.
BENCHMARK(BM_ReplyRingHandOver)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(2000);
BENCHMARK(BM_TransactionSysfs)
    ->Arg(1)
    ->Arg(30)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_PresenceCheckSysfs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Transaction)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ConnectRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
