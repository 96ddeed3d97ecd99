// Transactions against the simulated limiter through the virtual device, the device manager,
// the read thread and the protocol handler. Argument: transfer time of one report each way
// in ms (0: none; 1: a full-speed USB interrupt endpoint polled every millisecond).

#include "tests/support/simulatorlink.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace
{

bool Attach(CSimulatorLink& Link, benchmark::State& State)
{
    Link.Simulator().SetKeepAlivePeriod(0);
    Link.Simulator().SetReportLatency(std::chrono::milliseconds(State.range(0)));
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
    if (!Attach(Link, State))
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
    if (!Attach(Link, State))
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

} // namespace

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
