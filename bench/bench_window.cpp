// The real window against the simulated limiter: how fast it takes limiter events, how close a
// connect comes to the USB wire's own time, and what the connected window costs at rest.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/default/bench/bench_window
// (on a virtual machine, see bench_protocol.cpp on cross-processor wake-ups).

#include "app/applicationlook.h"
#include "platform/testswitches.h"
#include "tests/support/windowfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <ctime>

namespace
{
// Each report takes 1 ms each way: a full-speed interrupt endpoint polled every millisecond.
constexpr int WireMsPerReport = 1;

double ProcessCpuSeconds()
{
    timespec Now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return Now.tv_sec + Now.tv_nsec / 1e9;
}

double PeakResidentMb()
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_maxrss / 1024.0; // kB on Linux
}

// One second of what a limiter in debug mode sends, as a mix: levels, lamps, clock and a set
// of measurements that moves the plot and writes the log.
std::vector<std::pair<uint8_t, int16_t>> EventMix()
{
    std::vector<std::pair<uint8_t, int16_t>> Mix;
    for (int i = 0; i < 100; ++i)
    {
        const auto Wave = int16_t(200 * std::sin(i / 7.0));
        Mix.insert(Mix.end(), {{0x37, int16_t(-150 + Wave)},
                               {0x38, int16_t(-160 + Wave)},
                               {0x39, int16_t(-Wave / 4)},
                               {0x30, int16_t(i & 0x7F)},
                               {0x33, int16_t(i & 1)},
                               {0xE1, -90},
                               {0xE4, int16_t(1111 * (i % 3))},
                               {0xE5, Wave},
                               {0xE9, int16_t(-Wave / 2)},
                               {0xEA, int16_t(-Wave)}});
    }
    return Mix;
}

bool StartConnected(CWindowFixture& F, benchmark::State& State, int LatencyMs)
{
    F.PlugLimiter(3);
    F.Limiter().SetReportLatency(std::chrono::milliseconds(LatencyMs));
    F.StartWindow();
    if (!F.Connect())
    {
        State.SkipWithError("the window did not connect");
        return false;
    }
    return true;
}

// Events handed to the window's slot one after another, as the queued signal delivers them.
void BM_EventDispatch(benchmark::State& State)
{
    CWindowFixture F;
    if (!StartConnected(F, State, 0))
        return;
    const auto Mix = EventMix();
    for (auto _ : State)
    {
        for (const auto& Event : Mix)
            F.Access().Event(Event.first, Event.second);
        // Repaints the window asks for are part of the cost.
        QCoreApplication::processEvents();
    }
    State.SetItemsProcessed(int64_t(State.iterations() * Mix.size()));
}

// One connect tick with all its reads, against its wire floor: two reports a transaction.
void BM_ConnectLimiter(benchmark::State& State)
{
    CWindowFixture F;
    if (!StartConnected(F, State, WireMsPerReport))
        return;
    double Seconds = 0;
    size_t Transactions = 0;
    for (auto _ : State)
    {
        F.Limiter().ClearLog();
        F.Limiter().SetKeepAlivePeriod(0);
        F.Access().Tick(CMainWindowAccess::Timer::Watchdog);
        F.Access().Tick(CMainWindowAccess::Timer::Watchdog); // the link counts as lost
        QElapsedTimer Timer;
        Timer.start();
        if (!F.Connect())
        {
            State.SkipWithError("reconnect failed");
            break;
        }
        Seconds += Timer.nsecsElapsed() / 1e9;
        Transactions = F.Limiter().GetRequestCount();
    }
    const double Floor = Transactions * 2.0 * WireMsPerReport / 1000.0;
    State.counters["transactions"] = double(Transactions);
    State.counters["above_floor_%"] = 100.0 * (Seconds / State.iterations() - Floor) / Floor;
}

// Runs the event loop for Ms milliseconds.
void RunFor(int Ms)
{
    QEventLoop Loop;
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    Loop.exec();
}

// The window as the program runs it, its own timers ticking, connected and at rest for
// Range(1) s with Range(0) events a second besides the keep-alive: CPU in % of one core and
// the process's peak resident memory.
void BM_ConnectedIdle(benchmark::State& State)
{
    CSimulatedLimiter Limiter(3);
    MainWindow Window;
    RunFor(MainWindow::ConnectPeriodMs + 1000); // the first connect tick and its reads
    const int EventsPerSecond = int(State.range(0));
    QTimer Sender;
    int Sent = 0;
    QObject::connect(&Sender, &QTimer::timeout, [&] {
        Limiter.SendEvents({{0x37, int16_t(-100 - Sent++ % 50)}});
    });
    for (auto _ : State)
    {
        if (EventsPerSecond > 0)
            Sender.start(1000 / EventsPerSecond);
        const double CpuBefore = ProcessCpuSeconds();
        QElapsedTimer Wall;
        Wall.start();
        RunFor(int(State.range(1) * 1000));
        const double Cpu = ProcessCpuSeconds() - CpuBefore;
        Sender.stop();
        State.counters["cpu_%_of_a_core"] = 100.0 * Cpu / (Wall.elapsed() / 1000.0);
        State.counters["events"] = Sent;
    }
    State.counters["peak_rss_MB"] = PeakResidentMb();
}

} // namespace

BENCHMARK(BM_EventDispatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConnectLimiter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ConnectedIdle)
    ->Args({0, 5})
    ->Args({50, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(res);
    QApplication App(argc, argv);
    ApplyApplicationLook();
    platform::SetRealDevicesEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
