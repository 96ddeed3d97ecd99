// Faults of the simulated limiter at every step of the window's transactions: the reads after
// connecting, each step of the store action and a live control. One row per step and fault:
// what the window shows, its connection and lock, that nothing went out after the failing
// request, and that the window works again once the fault is gone. The environment variable
// LIMITER_TEST_REPORT_LATENCY_MS makes every report take at least that long each way.

#include <QtTest>

#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStatusBar>

#include "platform/testswitches.h"
#include "protocol/resyncrule.h"
#include "tests/support/widgettestsupport.h"
#include "tests/support/windowfixture.h"
#include "tests/support/wirerecordsupport.h"
#include "ui_mainwindow.h"

#include <set>

namespace
{
using Fault = CSimulatedLimiter::Fault;
using Timer = CMainWindowAccess::Timer;
using ReplyLimit = CWindowFixture::ReplyLimit;

enum class Phase
{
    Read, // while connecting
    Store, // the store action after an unlock
    Live // the threshold spin box after an unlock
};

// Ten descriptors and the empty reply that ends their list.
constexpr long DescriptorRequests = 11;
const QString Unlocked = "Limiter is now unlocked. Changes can be stored.";
const QString Stored = "All limiter settings programmed succesfully.";
// Out of step, a failed connect tick waits a reply limit for the echo: so many ticks fit the
// quiet time of a limiter that does not echo the token, and a few more bring it back.
constexpr int QuietAttempts = int(CResyncRule::QuietMs / CAppDataHandler::ReplyTimeoutMs) + 3;

std::vector<uint8_t> Commands(CWindowFixture& F)
{
    std::vector<uint8_t> List;
    for (const auto& Request : F.Limiter().GetRequests())
        List.push_back(Request.cmd);
    return List;
}

QByteArray Hex(const std::array<uint8_t, 9>& Day)
{
    return QByteArray(reinterpret_cast<const char*>(Day.data()), int(Day.size())).toHex(' ');
}

// The commands reading may send: the reads, and the threshold and output the settings page
// sends back when it is filled.
bool IsReadOrLiveLevel(uint8_t Cmd)
{
    static const std::set<uint8_t> Allowed = {0x00, 0x04, 0x20, 0x40, 0x41, 0x44, 0x50, 0x51};
    return Allowed.count(Cmd) == 1;
}
} // namespace

class TestMainWindowFaults : public QObject
{
    Q_OBJECT

private:
    // A limiter whose reports take LatencyMs each way, or the run's own latency if longer.
    void PlugLimiter(int LatencyMs = 0)
    {
        F.PlugLimiter(CSimulatedLimiter::Zpr3Ts);
        F.Limiter().SetReportLatency(std::chrono::milliseconds(std::max(LatencyMs, runLatencyMs)));
    }

    bool ConnectAndUnlock(int LatencyMs = 0, ReplyLimit Limit = ReplyLimit::Long)
    {
        PlugLimiter(LatencyMs);
        F.StartWindow(Limit);
        if (!F.Connect())
            return false;
        F.Ui().pushButtonUnlock->click();
        F.Limiter().ClearLog();
        return !F.Access().Locked();
    }

    // A limiter whose days differ, answering the echo with the faults given (-1: none).
    void PlugLimiterWithOwnDays(int EchoFault, int EchoCnt)
    {
        PlugLimiter(5);
        for (uint8_t Day = 0; Day < 7; ++Day)
            F.Limiter().SetTimeslots(Day, DistinctDaySlots(Day));
        if (EchoFault >= 0)
            F.Limiter().InjectFault(Fault(EchoFault), 0, -1, 0x1F);
        if (EchoCnt >= 0)
            F.Limiter().InjectFault(Fault::WrongCnt, EchoCnt, -1, 0x1F);
    }

    // The editor shows each day as the limiter holds it, and a store writes each back unchanged.
    void CheckOwnDaysShownAndStored()
    {
        for (int Day = 0; Day < 7; ++Day)
            QCOMPARE(Hex(EditorDay(Day)), Hex(DistinctDaySlots(Day)));
        QVERIFY(StoreSucceeds());
        for (uint8_t Day = 0; Day < 7; ++Day)
            QCOMPARE(Hex(F.Limiter().GetTimeslots(Day)), Hex(DistinctDaySlots(Day)));
    }

    // Connect ticks until one connects, at most Attempts; each failed one fails at the first
    // read, as the link is still out of step.
    bool ConnectsWithin(int Attempts)
    {
        for (int Tick = 0; Tick < Attempts; ++Tick)
        {
            if (F.Connect())
                return true;
            if (F.Status() != QString("Failed to retrieve system information."))
                return false;
        }
        return false;
    }

    // A store from the unlock on, with a fresh log.
    bool StoreSucceeds()
    {
        if (F.Access().Locked())
            F.Ui().pushButtonUnlock->click();
        F.Limiter().ClearLog();
        F.Ui().pushButtonStoreLimiterSettings->click();
        return F.Status() == Stored && !F.StatusIsFailure() && F.CountCommand(0x43) == 1;
    }

    // The editor's day as its three timeslots go on the wire.
    std::array<uint8_t, 9> EditorDay(int Day)
    {
        std::array<uint8_t, 9> Slots{};
        for (int Slot = 0; Slot < 3; ++Slot)
        {
            int Minutes = 0;
            uint8_t Level = 0;
            F.Ui().widgetTimeslotsWidget->GetTimeslot(Day, Slot, Minutes, Level);
            Slots[3 * Slot] = uint8_t(Minutes % 60);
            Slots[3 * Slot + 1] = uint8_t(Minutes / 60);
            Slots[3 * Slot + 2] = Level;
        }
        return Slots;
    }

    // The threshold spin box moved to another value: one live command.
    void MoveThreshold()
    {
        QDoubleSpinBox* pBox = F.Ui().doubleSpinBoxLimiterThreshold;
        pBox->setValue(pBox->value() == pBox->minimum() ? pBox->maximum() : pBox->minimum());
    }

    // The keep-alive lost as the watchdog sees it: two ticks without one between them. The
    // ticks run no event loop, so a keep-alive still on its way cannot come between them.
    void LoseKeepAlive()
    {
        F.Limiter().SetKeepAlivePeriod(0);
        F.Access().Tick(Timer::Watchdog);
        F.Access().Tick(Timer::Watchdog);
    }

    CWindowFixture F;
    int runLatencyMs = 0;

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(res);
        platform::SetRealDevicesEnabled(false);
        qputenv("LIMITER_INSTALLER_NAME", "Installer Jo");
        runLatencyMs = qEnvironmentVariableIntValue("LIMITER_TEST_REPORT_LATENCY_MS");
    }
    void cleanup() { F.Reset(); }

    void stepFaults_data();
    void stepFaults();
    void lateDayReplyNeverShiftsADay_data();
    void lateDayReplyNeverShiftsADay();
    void unpluggedInTheEchoWait_data();
    void unpluggedInTheEchoWait();
    void keepAliveStoppedThenResumed();
    void unplugAndReplugDuringStore();
    void modelChangesBetweenConnects();
};

void TestMainWindowFaults::stepFaults_data()
{
    QTest::addColumn<int>("latency"); // ms each way
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("skip"); // the fault hits this one of its kind, from 0
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("message"); // empty: the step succeeds
    QTest::addColumn<bool>("red");

    const int Read = int(Phase::Read);
    const int Store = int(Phase::Store);
    const int Live = int(Phase::Live);
    const int NoReply = int(Fault::NoReply);
    const int Late = int(Fault::LateReply);
    const int Echo = int(Fault::WrongEcho);
    const int Rc0 = int(Fault::RcZero);
    const int Cnt = int(Fault::WrongCnt);
    const int Unplug = int(Fault::Unplug);
    // Beyond the reply limit it counts as no reply; within it the step succeeds.
    const int TooLate = 1300;
    const int InTime = 500;

    const QString Info = "Failed to retrieve system information.";
    const QString Settings = "Failed to retrieve current settings.";
    const QString Slots = "Failed to retrieve timeslot settings.";
    const QString Bypasses = "Failed to retrieve bypass settings.";
    const QString User = "Failed to retrieve userdata.";
    auto Row = [](const char* Name, int Latency = 0) -> QTestData& {
        return QTest::newRow(Name) << Latency;
    };

    Row("read 0x00 no reply") << Read << 0x00 << 0 << NoReply << 0 << Info << true;
    Row("read 0x00 too late") << Read << 0x00 << 0 << Late << TooLate << Info << true;
    Row("read 0x00 too late, 1 ms reports", 1)
        << Read << 0x00 << 0 << Late << TooLate << Info << true;
    Row("read 0x00 too late, 5 ms reports", 5)
        << Read << 0x00 << 0 << Late << TooLate << Info << true;
    Row("read 0x00 wrong echo") << Read << 0x00 << 0 << Echo << 0 << Info << true;
    Row("read 0x00 rc 0") << Read << 0x00 << 0 << Rc0 << 0 << Info << true;
    Row("read 0x00 cnt 15") << Read << 0x00 << 0 << Cnt << 15 << Info << true;
    Row("read 0x00 unplug") << Read << 0x00 << 0 << Unplug << 0 << Info << true;
    Row("read 0x04 entry 0 no reply") << Read << 0x04 << 0 << NoReply << 0 << Settings << true;
    Row("read 0x04 entry 5 rc 0") << Read << 0x04 << 5 << Rc0 << 0 << Settings << true;
    Row("read 0x04 entry 5 cnt 3") << Read << 0x04 << 5 << Cnt << 3 << Settings << true;
    Row("read 0x04 entry 9 wrong echo") << Read << 0x04 << 9 << Echo << 0 << Settings << true;
    Row("read 0x04 end of list rc 0") << Read << 0x04 << 10 << Rc0 << 0 << Settings << true;
    Row("read 0x04 entry 4 unplug") << Read << 0x04 << 4 << Unplug << 0 << Settings << true;
    Row("read first 0x40 wrong echo") << Read << 0x40 << 0 << Echo << 0 << Slots << true;
    Row("read first 0x40 cnt 6") << Read << 0x40 << 0 << Cnt << 6 << Slots << true;
    Row("read first 0x40 unplug") << Read << 0x40 << 0 << Unplug << 0 << Slots << true;
    Row("read 0x41 day 0 rc 0") << Read << 0x41 << 0 << Rc0 << 0 << Slots << true;
    Row("read 0x41 day 3 cnt 8") << Read << 0x41 << 3 << Cnt << 8 << Slots << true;
    Row("read 0x41 day 6 wrong echo") << Read << 0x41 << 6 << Echo << 0 << Slots << true;
    Row("read 0x41 day 2 late in time") << Read << 0x41 << 2 << Late << InTime << "" << false;
    Row("read second 0x40 rc 0") << Read << 0x40 << 1 << Rc0 << 0 << Bypasses << true;
    Row("read second 0x40 cnt 8") << Read << 0x40 << 1 << Cnt << 8 << Bypasses << true;
    Row("read 0x44 entry 0 cnt 6") << Read << 0x44 << 0 << Cnt << 6 << Bypasses << true;
    Row("read 0x44 entry 5 wrong echo") << Read << 0x44 << 5 << Echo << 0 << Bypasses << true;
    Row("read 0x44 entry 9 rc 0") << Read << 0x44 << 9 << Rc0 << 0 << Bypasses << true;
    Row("read 0x44 entry 5 unplug") << Read << 0x44 << 5 << Unplug << 0 << Bypasses << true;
    Row("read 0x20 rc 0") << Read << 0x20 << 0 << Rc0 << 0 << User << true;
    Row("read 0x20 wrong echo") << Read << 0x20 << 0 << Echo << 0 << User << true;
    Row("read 0x20 cnt 0") << Read << 0x20 << 0 << Cnt << 0 << User << true;
    Row("read 0x20 cnt 60") << Read << 0x20 << 0 << Cnt << 60 << User << true;
    Row("read 0x20 unplug") << Read << 0x20 << 0 << Unplug << 0 << User << true;

    const QString UserData = "Failed to store user data. Limiter is now locked again.";
    const QString Calendar = "Failed to set bypass calender.";
    const QString Transfer = "Failed to transfer bypass data.";
    const QString Commit = "Failed to store bypass data.";
    const QString Setting = "Failed to set limiter settings.";
    const QString SlotCalendar = "Failed to set timeslots.";
    const QString Day = "Failed to transfer timeslot data.";
    const QString SlotCommit = "Failed to store timeslot data.";

    Row("store 0x21 no reply") << Store << 0x21 << 0 << NoReply << 0 << UserData << true;
    Row("store 0x21 wrong echo") << Store << 0x21 << 0 << Echo << 0 << UserData << true;
    Row("store 0x21 unplug") << Store << 0x21 << 0 << Unplug << 0 << UserData << true;
    Row("store first 0x40 wrong echo") << Store << 0x40 << 0 << Echo << 0 << Calendar << true;
    Row("store first 0x40 cnt 6") << Store << 0x40 << 0 << Cnt << 6 << Calendar << true;
    Row("store 0x45 entry 0 wrong echo") << Store << 0x45 << 0 << Echo << 0 << Transfer << true;
    Row("store 0x45 entry 3 late in time") << Store << 0x45 << 3 << Late << InTime << "" << false;
    Row("store 0x45 entry 9 unplug") << Store << 0x45 << 9 << Unplug << 0 << Transfer << true;
    Row("store 0x46 too late") << Store << 0x46 << 0 << Late << TooLate << Commit << true;
    Row("store 0x46 too late, 1 ms reports", 1)
        << Store << 0x46 << 0 << Late << TooLate << Commit << true;
    Row("store 0x46 too late, 5 ms reports", 5)
        << Store << 0x46 << 0 << Late << TooLate << Commit << true;
    Row("store 0x46 wrong echo") << Store << 0x46 << 0 << Echo << 0 << Commit << true;
    Row("store 0x06 index 1 no reply") << Store << 0x06 << 0 << NoReply << 0 << Setting << false;
    Row("store 0x06 index 5 wrong echo") << Store << 0x06 << 4 << Echo << 0 << Setting << false;
    Row("store 0x06 index 9 rc 0") << Store << 0x06 << 8 << Rc0 << 0 << Setting << false;
    Row("store 0x06 index 5 unplug") << Store << 0x06 << 4 << Unplug << 0 << Setting << false;
    Row("store second 0x40 rc 0") << Store << 0x40 << 1 << Rc0 << 0 << SlotCalendar << true;
    Row("store second 0x40 cnt 8") << Store << 0x40 << 1 << Cnt << 8 << SlotCalendar << true;
    Row("store 0x42 day 0 rc 0") << Store << 0x42 << 0 << Rc0 << 0 << Day << true;
    Row("store 0x42 day 6 wrong echo") << Store << 0x42 << 6 << Echo << 0 << Day << true;
    Row("store 0x42 day 3 unplug") << Store << 0x42 << 3 << Unplug << 0 << Day << true;
    Row("store 0x43 no reply") << Store << 0x43 << 0 << NoReply << 0 << SlotCommit << true;
    Row("store 0x43 unplug") << Store << 0x43 << 0 << Unplug << 0 << SlotCommit << true;

    // A live command's failure is dropped: the status stays as the unlock left it.
    Row("live 0x50 no reply") << Live << 0x50 << 0 << NoReply << 0 << Unlocked << false;
    Row("live 0x50 wrong echo") << Live << 0x50 << 0 << Echo << 0 << Unlocked << false;
    Row("live 0x50 rc 0") << Live << 0x50 << 0 << Rc0 << 0 << Unlocked << false;
    Row("live 0x50 unplug") << Live << 0x50 << 0 << Unplug << 0 << Unlocked << false;
}

void TestMainWindowFaults::stepFaults()
{
    QFETCH(int, latency);
    QFETCH(int, phase);
    QFETCH(int, cmd);
    QFETCH(int, skip);
    QFETCH(int, fault);
    QFETCH(int, value);
    QFETCH(QString, message);
    QFETCH(bool, red);
    const Phase Step = Phase(phase);
    const bool Fails = !message.isEmpty() && Step != Phase::Live;
    const bool Unplugs = Fault(fault) == Fault::Unplug;
    // A reply that never comes, or comes late, meets the program's own limit.
    const ReplyLimit Limit =
        Unplugs || Fault(fault) == Fault::NoReply || Fault(fault) == Fault::LateReply
            ? ReplyLimit::Program
            : ReplyLimit::Long;
    QElapsedTimer Clock;

    if (Step == Phase::Read)
    {
        PlugLimiter(latency);
        F.Limiter().InjectFaultAfter(skip, Fault(fault), value, 1, cmd);
        F.StartWindow(Limit);
        Clock.start();
        QVERIFY2(F.Connect() == !Fails, F.Why());
        // Locked either way; only a connected window offers the unlock.
        QVERIFY(F.Access().Locked());
        QCOMPARE(F.Ui().pushButtonUnlock->isEnabled(), !Fails);
        if (Fails)
        {
            QCOMPARE(F.Status(), message);
            QCOMPARE(F.StatusIsFailure(), red);
            QVERIFY(!F.Access().Handler().connected);
        }
    }
    else
    {
        QVERIFY2(ConnectAndUnlock(latency, Limit), F.Why());
        F.Limiter().InjectFaultAfter(skip, Fault(fault), value, 1, cmd);
        Clock.start();
        if (Step == Phase::Store)
            F.Ui().pushButtonStoreLimiterSettings->click();
        else
            MoveThreshold();
        QCOMPARE(F.Status(), Fails ? message : Step == Phase::Live ? Unlocked : Stored);
        QCOMPARE(F.StatusIsFailure(), red);
        QVERIFY(F.Access().Handler().connected);
        QVERIFY(!F.Access().LinkLost());
        // Only a failed user data locks again.
        QCOMPARE(F.Access().Locked(), Fails && cmd == 0x21);
        QCOMPARE(F.Ui().pushButtonUnlock->isEnabled(), Fails && cmd == 0x21);
    }
    // A transaction ends within its write and reply limits; the requests before it take their
    // reports' time each way.
    const qint64 Elapsed = Clock.elapsed();
    const auto Sent = Commands(F);
    const qint64 Transfers = qint64(Sent.size()) * 2 * std::max(latency, runLatencyMs);
    QVERIFY2(Elapsed < (Fails || Step == Phase::Live ? 1200 + 400 + Transfers : 9000),
             qPrintable(QString::number(Elapsed)));
    if (!Fails && Fault(fault) == Fault::LateReply)
        QVERIFY(Elapsed >= value); // the step waited for its reply

    if (Step == Phase::Read)
        for (uint8_t Cmd : Sent)
            QVERIFY2(IsReadOrLiveLevel(Cmd), qPrintable(QString::number(Cmd, 16)));
    if (Fails || Step == Phase::Live)
    {
        // The request the fault hit is the last one sent. A broken descriptor is kept and the
        // list read to its end, which then fails.
        const bool WholeList = cmd == 0x04 && Fault(fault) == Fault::WrongCnt;
        QCOMPARE(std::count(Sent.begin(), Sent.end(), uint8_t(cmd)),
                 WholeList ? DescriptorRequests : long(skip + 1));
        QCOMPARE(int(Sent.back()), cmd);
    }

    // The fault gone, the window works again. A reply too late for its request has reached
    // the window's handler before the next request goes out (it waits in the reply ring).
    F.Limiter().ClearFaults();
    if (Fails && Fault(fault) == Fault::LateReply)
        QTRY_COMPARE_WITH_TIMEOUT(F.Access().Handler().GetQueuedReplyCount(), 1, 5000);
    if (Unplugs)
    {
        QVERIFY(!F.Limiter().IsPlugged());
        if (Step == Phase::Read)
        {
            QVERIFY(!F.Connect());
            QCOMPARE(F.Status(), QString("Could not connect to Limiter."));
            QVERIFY(F.StatusIsFailure());
        }
        F.Limiter().Replug();
        if (Step != Phase::Read)
        {
            // Still connected to the device that went: only the watchdog notices.
            F.Access().Tick(Timer::Connect);
            QVERIFY(!F.Access().LinkLost());
            LoseKeepAlive();
            QVERIFY(F.Access().LinkLost());
            F.Limiter().SetKeepAlivePeriod(CSimulatedLimiter::DefaultKeepAlivePeriodMs);
        }
        QVERIFY2(F.Connect(), F.Why());
    }
    else if (Fails && Step == Phase::Read)
        QVERIFY2(F.Connect(), F.Why());
    QVERIFY(StoreSucceeds());
}

// A day's reply that comes after its request timed out, and after the next connect tick has
// begun: that connect shows every day as its own, and a store writes each back unchanged. A
// limiter that echoes the token, with rc 1 or refused, connects at that tick too; one that
// refuses the echo bare or ignores it within the quiet time and a few ticks. Either way it
// keeps connecting afterwards.
void TestMainWindowFaults::lateDayReplyNeverShiftsADay_data()
{
    QTest::addColumn<int>("echoFault"); // -1: the limiter echoes
    QTest::addColumn<int>("echoCnt"); // -1: as the limiter builds it
    QTest::addColumn<int>("maxAttempts"); // connect ticks after the failed one
    QTest::newRow("echo answered") << -1 << -1 << 1;
    QTest::newRow("echo refused") << int(Fault::RcZero) << -1 << 1;
    QTest::newRow("echo refused without bytes") << int(Fault::RcZero) << 0 << QuietAttempts;
    QTest::newRow("echo ignored") << int(Fault::NoReply) << -1 << QuietAttempts;
}

void TestMainWindowFaults::lateDayReplyNeverShiftsADay()
{
    QFETCH(int, echoFault);
    QFETCH(int, echoCnt);
    QFETCH(int, maxAttempts);
    PlugLimiterWithOwnDays(echoFault, echoCnt);
    F.Limiter().InjectFaultAfter(2, Fault::LateReply, 1300, 1, 0x41);
    F.StartWindow(ReplyLimit::Program);
    QVERIFY(!F.Connect());
    QCOMPARE(F.Status(), QString("Failed to retrieve timeslot settings."));
    QVERIFY2(ConnectsWithin(maxAttempts), F.Why());
    CheckOwnDaysShownAndStored();
    if (QTest::currentTestFailed())
        return;

    // In step: a lost link connects again at the next tick, and no echo goes out.
    LoseKeepAlive();
    QVERIFY(F.Access().LinkLost());
    F.Limiter().SetKeepAlivePeriod(CSimulatedLimiter::DefaultKeepAlivePeriodMs);
    F.Limiter().ClearLog();
    QVERIFY2(F.Connect(), F.Why());
    QCOMPARE(F.CountCommand(0x1F), size_t(0));
    for (int Day = 0; Day < 7; ++Day)
        QCOMPARE(Hex(EditorDay(Day)), Hex(DistinctDaySlots(Day)));
    QVERIFY(StoreSucceeds());
    QCOMPARE(F.CountCommand(0x1F), size_t(0));
}

// Out of step after a time-out, the limiter is unplugged while the next tick's echo waits, and
// plugged in again: one that echoes the token connects at the next tick, one that refuses the
// echo bare within the quiet time and a few ticks, and shows its own days.
void TestMainWindowFaults::unpluggedInTheEchoWait_data()
{
    QTest::addColumn<int>("echoCnt"); // -1: as the limiter builds it
    QTest::addColumn<int>("maxAttempts"); // connect ticks after the replug
    QTest::newRow("echo answered") << -1 << 1;
    QTest::newRow("echo refused without bytes") << 0 << QuietAttempts;
}

void TestMainWindowFaults::unpluggedInTheEchoWait()
{
    QFETCH(int, echoCnt);
    QFETCH(int, maxAttempts);
    PlugLimiterWithOwnDays(echoCnt >= 0 ? int(Fault::RcZero) : -1, echoCnt);
    F.Limiter().InjectFault(Fault::NoReply, 0, 1, 0x41);
    F.StartWindow(ReplyLimit::Program);
    QVERIFY(!F.Connect());
    QCOMPARE(F.Status(), QString("Failed to retrieve timeslot settings."));
    F.Limiter().InjectFault(Fault::Unplug, 0, 1, 0x1F);
    QVERIFY(!F.Connect());
    QVERIFY(!F.Limiter().IsPlugged());
    F.Limiter().Replug();
    QVERIFY2(ConnectsWithin(maxAttempts), F.Why());
    CheckOwnDaysShownAndStored();
}

void TestMainWindowFaults::keepAliveStoppedThenResumed()
{
    QVERIFY2(ConnectAndUnlock(), F.Why());
    F.Limiter().SetKeepAlivePeriod(20);
    QTRY_VERIFY(F.Access().KeepAliveSeen());
    F.Access().Tick(Timer::Watchdog);
    QVERIFY(!F.Access().LinkLost());

    // One tick without a keep-alive since the last is enough only after a tick that saw one.
    F.Limiter().SetKeepAlivePeriod(0);
    F.Access().Tick(Timer::Watchdog);
    if (!F.Access().LinkLost())
        F.Access().Tick(Timer::Watchdog);
    QVERIFY(F.Access().LinkLost());
    // Lost, yet still counted as connected: the editor stays unlocked and a store goes out.
    QVERIFY(F.Access().Handler().connected);
    QVERIFY(!F.Access().Locked());
    F.Limiter().ClearLog();
    F.Ui().pushButtonStoreLimiterSettings->click();
    QCOMPARE(F.Status(), Stored);

    // Resumed: the next connect tick connects anew and locks the editor.
    F.Limiter().SetKeepAlivePeriod(20);
    QVERIFY2(F.Connect(), F.Why());
    QVERIFY(!F.Access().LinkLost());
    QVERIFY(F.Access().Locked());
    QVERIFY(F.Ui().pushButtonUnlock->isEnabled());
    QTRY_VERIFY(F.Access().KeepAliveSeen());
    F.Access().Tick(Timer::Watchdog);
    QTRY_VERIFY(F.Access().KeepAliveSeen());
    F.Access().Tick(Timer::Watchdog);
    QVERIFY(!F.Access().LinkLost());
    // Connected: the tick does nothing.
    F.Limiter().ClearLog();
    F.Access().Tick(Timer::Connect);
    QCOMPARE(F.Limiter().GetRequestCount(), size_t(0));
    QVERIFY(StoreSucceeds());
}

void TestMainWindowFaults::unplugAndReplugDuringStore()
{
    QVERIFY2(ConnectAndUnlock(0, ReplyLimit::Program), F.Why());
    // Unplugged between two bypass entries, plugged back before the next step.
    F.Limiter().InjectFaultAfter(4, Fault::Unplug, 0, 1, 0x45);
    F.Ui().pushButtonStoreBypasses->click();
    QCOMPARE(F.Status(), QString("Failed to transfer bypass data."));
    QVERIFY(F.StatusIsFailure());
    QCOMPARE(F.CountCommand(0x45), size_t(5));
    QCOMPARE(F.CountCommand(0x46), size_t(0));
    // What was sent stays pending: the committed copy is the one read.
    QCOMPARE(F.Limiter().GetBypass(3), F.Limiter().GetBypass(3, false));

    F.Limiter().Replug();
    LoseKeepAlive();
    QVERIFY(F.Access().LinkLost());
    F.Limiter().SetKeepAlivePeriod(CSimulatedLimiter::DefaultKeepAlivePeriodMs);
    QVERIFY2(F.Connect(), F.Why());
    QVERIFY(F.Access().Locked());
    QVERIFY(StoreSucceeds());
    QCOMPARE(F.CountCommand(0x21), size_t(1)); // a new unlock sends the name again
}

void TestMainWindowFaults::modelChangesBetweenConnects()
{
    QVERIFY2(ConnectAndUnlock(), F.Why());
    QCOMPARE(F.Access().ModelCode(), uint8_t(CSimulatedLimiter::Zpr3Ts));

    // Now a model without a calendar: nothing of it read, nothing to unlock or store.
    F.Limiter().SetModel(CSimulatedLimiter::Zpr3);
    LoseKeepAlive();
    F.Limiter().ClearLog();
    QVERIFY2(F.Connect(), F.Why());
    QCOMPARE(F.Access().ModelCode(), uint8_t(CSimulatedLimiter::Zpr3));
    for (uint8_t Cmd : {0x20, 0x40, 0x41, 0x44})
        QCOMPARE(F.CountCommand(Cmd), size_t(0));
    QVERIFY(F.Access().Locked());
    QVERIFY(!F.Ui().pushButtonUnlock->isEnabled());
    QCOMPARE(F.Ui().labelCurrentTimeslot->text(),
             QString("Timeslots are not support by this Limiter model."));
    F.Limiter().ClearLog();
    F.Ui().pushButtonStoreLimiterSettings->setEnabled(true);
    F.Ui().pushButtonStoreLimiterSettings->click();
    QCOMPARE(F.Limiter().GetRequestCount(), size_t(0));

    // And back: the calendar is read again and the store works after an unlock.
    F.Limiter().SetModel(CSimulatedLimiter::Zpr3Ts);
    LoseKeepAlive();
    F.Limiter().ClearLog();
    QVERIFY2(F.Connect(), F.Why());
    QCOMPARE(F.CountCommand(0x41), size_t(7));
    QCOMPARE(F.Ui().labelCurrentTimeslot->styleSheet(), QString());
    QVERIFY(F.Ui().pushButtonUnlock->isEnabled());
    QVERIFY(StoreSucceeds());
}

LIMITER_WIDGET_TEST_MAIN(TestMainWindowFaults)
#include "tst_mainwindowfaults.moc"
