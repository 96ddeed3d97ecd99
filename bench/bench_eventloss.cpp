// Input reports that never reach the data handler: a virtual device pushes reports at a steady
// rate for 3 s, as the limiter pushes its events, and a pipe's read thread (found through the
// device manager, as the window finds it) hands them to a handler that counts them. Argument:
// reports per second. Counters: reports pushed, delivered, and lost (pushed minus delivered).

#include "platform/testswitches.h"
#include "platform/virtualhid.h"
#include "usbhid/usbhiddevice.h"
#include "usbhid/usbhidmanager.h"
#include "usbhid/usbhidpipe.h"
#include "usbhid/usbhidpipedatahandler.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr auto RunLength = std::chrono::seconds(3);

class CCountingHandler : public CUsbHidPipeDataHandler
{
public:
    bool OnData(CUsbHidReport&) override
    {
        ++Count;
        return true;
    }
    std::atomic<unsigned> Count{0};
};

// The read thread has issued its first read.
bool WaitUntilReading(const platform::CVirtualHid& Device)
{
    const auto End = Clock::now() + std::chrono::seconds(2);
    while (Device.PendingReadCount() == 0)
    {
        if (Clock::now() >= End)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BM_EventLoss(benchmark::State& State)
{
    platform::SetRealDevicesEnabled(false);
    platform::CVirtualHidSetup Setup;
    Setup.Strings = {{1, "Maker"}, {2, "Limiter"}, {3, "SN0001"}};
    platform::CVirtualHid Device(Setup);
    CUsbHidManager Manager;
    Manager.SetFilter(Setup.VendorID, Setup.ProductID, QString(), QString(), -1);
    Manager.Enumerate();
    auto* pPipe = Manager.GetDeviceCount() == 0
                      ? nullptr
                      : dynamic_cast<CUsbHidPipe*>(Manager.GetDevice(0)->GetInterface(0));
    CCountingHandler Handler;
    if (pPipe == nullptr || !pPipe->StartReadThread(&Handler) || !WaitUntilReading(Device))
    {
        State.SkipWithError("no reading pipe on the virtual device");
        return;
    }

    const auto Period = std::chrono::nanoseconds(std::chrono::seconds(1)) / State.range(0);
    std::vector<BYTE> Report(Setup.InputReportByteLength, 0);
    unsigned Pushed = 0;
    for (auto _ : State)
    {
        // Due times on a fixed grid: a late wake-up pushes what is due at once, in a burst.
        const auto Start = Clock::now();
        for (auto Due = Start; Due - Start < RunLength; Due += Period)
        {
            std::this_thread::sleep_until(Due);
            Report[1] = static_cast<BYTE>(Pushed);
            Device.PushInputReport(Report);
            ++Pushed;
        }
    }
    // What is still buffered when the pushing ends is not lost: let the reader drain it until
    // nothing more arrives for 100 ms.
    unsigned Delivered = Handler.Count.load();
    for (;;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const unsigned Now = Handler.Count.load();
        if (Now == Delivered)
            break;
        Delivered = Now;
    }
    pPipe->StopReadThread();

    State.counters["pushed"] = Pushed;
    State.counters["delivered"] = Delivered;
    State.counters["lost"] = Pushed - Delivered;
}

} // namespace

BENCHMARK(BM_EventLoss)
    ->Arg(10000)
    ->Arg(15000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
