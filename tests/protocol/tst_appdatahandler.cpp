// The protocol handler against the simulated limiter, through the virtual device, the device
// manager and the pipe's read thread: no part of the stack is replaced.

#include "tests/support/handlerreceiver.h"
#include "tests/support/localzone.h"
#include "tests/support/simulatorlink.h"
#include "tests/support/wirerecordsupport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <functional>

namespace
{

using Bytes = std::vector<uint8_t>;
using Fault = CSimulatedLimiter::Fault;

// How long a test waits for what must come: long enough for a busy machine, and the wait ends
// as soon as it has come.
constexpr int ArrivalMs = 10000;

// One command function with what it must put on the wire.
struct CWireCase
{
    // Used both as the QTest row tag and as the failure message in the loops that run every case.
    const char* name;
    // Runs one command on the handler and returns its success; the list is only used by the
    // setting commands, which first fill it with ReadSettings, so their call sends earlier
    // requests before the one under check.
    std::function<bool(CAppDataHandler&, CLimiterSettingList&)> call;
    // Expected command byte, which ExpectedReport puts at report byte 1.
    uint8_t cmd;
    // Expected byte 2: the index for timeslots, bypasses and settings, and otherwise 0 unless a
    // builder is given one.
    uint8_t rc;
    // Expected bytes from byte 4 on, with their count at byte 3. Words go low byte first: -90 is
    // 0xFFA6, giving {0xA6, 0xFF}, and 950 is 0x03B6, giving {0xB6, 0x03}.
    Bytes payload;
};

// A function-local static built once, so every data function and test function sees the same order
// and a row's index stays valid between them. Worked rows: release 500 is 0x01F4, and the true
// flag raises the high byte to 0x81; SetSetting(2, 300) sends only 0x2C, which is 300 & 0xFF; the
// clock payload starts with the minute and carries no seconds (23:59:30 gives 59, 23); the 1999
// date ends in two zero bytes; "read descriptors" expects rc 10 because the last of ReadSettings'
// requests carries the list's end index.
const std::vector<CWireCase>& WireCases()
{
    using H = CAppDataHandler;
    using L = CLimiterSettingList;
    // One row a command: kept one line a case so the table reads as a table.
    // clang-format off
    static const std::vector<CWireCase> Cases = {
        {"system info", [](H& h, L&) { return h.ReadSystemInfo(); }, 0x00, 0, {}},
        {"get clock", [](H& h, L&) { QDateTime t; return h.GetClock(t); }, 0x01, 0, {}},
        {"set clock Sunday", [](H& h, L&) { return h.SetClock(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 30))); },
         0x02, 0, {59, 23, 31, 12, 23, 6}},
        {"set clock 1999", [](H& h, L&) { return h.SetClock(QDateTime(QDate(1999, 3, 1), QTime(8, 5))); },
         0x02, 0, {5, 8, 1, 3, 0, 0}},
        {"echo", [](H& h, L&) { CAppReplyReport r; const uint8_t d[3] = {7, 8, 9}; return h.SendEchoCommand(d, 3, r); },
         0x1F, 0, {7, 8, 9}},
        {"get user data", [](H& h, L&) { QDateTime t; QString n; return h.GetUserData(t, n); }, 0x20, 0, {}},
        {"set user data", [](H& h, L&) { return h.SetUserData("Ann"); }, 0x21, 0, {'A', 'n', 'n', 0}},
        {"set user data empty", [](H& h, L&) { return h.SetUserData(QString()); }, 0x21, 0, {0}},
        {"byte 30", [](H& h, L&) { return h.SetByte30(0x5A); }, 0x30, 0, {0x5A}},
        {"calendar", [](H& h, L&) { calendar_info_t c; return h.GetCalendarInfo(&c); }, 0x40, 0, {}},
        {"get timeslots", [](H& h, L&) { uint8_t b[9]; return h.GetTimeslots(4, b); }, 0x41, 4, {}},
        {"set timeslots",
         [](H& h, L&) { return h.SetTimeslots(6, {0, 0, 1}, {30, 8, 2}, {0, 24, 31}); },
         0x42, 6, {0, 0, 1, 30, 8, 2, 0, 24, 31}},
        {"commit timeslots", [](H& h, L&) { return h.CommitTimeslots(); }, 0x43, 0, {}},
        {"get bypass", [](H& h, L&) { uint8_t b[10]; return h.GetBypass(9, b); }, 0x44, 9, {}},
        {"set bypass", [](H& h, L&) { return h.SetBypass(3, {15, 20, 24, 12, 100}, {0, 2, 25, 12, 100}); },
         0x45, 3, {15, 20, 24, 12, 100, 0, 2, 25, 12, 100}},
        {"commit bypasses", [](H& h, L&) { return h.CommitBypasses(); }, 0x46, 0, {}},
        {"threshold", [](H& h, L&) { return h.SetLimiterThreshold(-90); }, 0x50, 0, {0xA6, 0xFF}},
        {"output", [](H& h, L&) { return h.SetLimiterOutput(950); }, 0x51, 0, {0xB6, 0x03}},
        {"control flags", [](H& h, L&) { return h.SetLimiterControlFlags(0x0005); }, 0x52, 0, {0x05, 0x00}},
        {"peak offset", [](H& h, L&) { return h.SetPeakLimiterThresholdOffset(3); }, 0x60, 0, {3}},
        {"peak trigger", [](H& h, L&) { return h.SetPeakLimiterTriggerLevel(200); }, 0x61, 0, {200}},
        {"peak reduction", [](H& h, L&) { return h.SetPeakLimiterReductionLevel(6); }, 0x62, 0, {6}},
        {"peak attack", [](H& h, L&) { return h.SetPeakLimiterAttackTime(-2); }, 0x63, 0, {0xFE, 0xFF}},
        {"peak release on", [](H& h, L&) { return h.SetPeakLimiterReleaseTime(500, true); }, 0x64, 0, {0xF4, 0x81}},
        {"peak release off", [](H& h, L&) { return h.SetPeakLimiterReleaseTime(500, false); }, 0x64, 0, {0xF4, 0x01}},
        {"LED test B0", [](H& h, L&) { return h.SetByteB0(0xE0); }, 0xB0, 0, {0xE0}},
        {"B1", [](H& h, L&) { return h.SetByteB1(1); }, 0xB1, 0, {1}},
        {"B2", [](H& h, L&) { return h.SetByteB2(0xFF); }, 0xB2, 0, {0xFF}},
        {"B3", [](H& h, L&) { return h.SetByteB3(3); }, 0xB3, 0, {3}},
        {"B4", [](H& h, L&) { return h.SetWordByteB4(0x1234, 0x56); }, 0xB4, 0, {0x34, 0x12, 0x56}},
        {"B5", [](H& h, L&) { return h.SetWordB5(-1); }, 0xB5, 0, {0xFF, 0xFF}},
        {"B6 guarded", [](H& h, L&) { return h.SendGuardedB6(0x77); }, 0xB6, 0,
         {uint8_t(H::GuardWordB6), uint8_t(H::GuardWordB6 >> 8), uint8_t(H::GuardWordB6 >> 16),
          uint8_t(H::GuardWordB6 >> 24), 0x77}},
        {"B7", [](H& h, L&) { return h.SetWordB7(0x0102); }, 0xB7, 0, {0x02, 0x01}},
        {"B8", [](H& h, L&) { return h.SetByteB8(0); }, 0xB8, 0, {0}},
        {"volume", [](H& h, L&) { return h.SetVolume(-200); }, 0xB9, 0, {0x38, 0xFF}},
        {"byte builder rc", [](H& h, L&) { return h.SendByteCommand(0x30, 9, 2); }, 0x30, 2, {9}},
        {"word builder rc", [](H& h, L&) { return h.SendWordCommand(0x50, 0x0102, 3); }, 0x50, 3, {0x02, 0x01}},
        {"read descriptors", [](H& h, L& l) { return h.ReadSettings(l); }, 0x04, 10, {}},
        {"get value", [](H& h, L& l) { int16_t v; return h.ReadSettings(l) && h.GetSettingValue(l, 8, &v); },
         0x05, 8, {}},
        {"set word unmasked", [](H& h, L& l) { return h.ReadSettings(l) && h.SetSettingUnmasked(l, 5, 0x06E8); },
         0x06, 5, {0xE8, 0x06}},
        {"set byte masked", [](H& h, L& l) { return h.ReadSettings(l) && h.SetSetting(l, 2, 300); },
         0x06, 2, {0x2C}},
    };
    // clang-format on
    return Cases;
}

// A case's whole output report of Length bytes: bytes the request does not set are 0.
Bytes ExpectedReport(const CWireCase& Case, size_t Length)
{
    // Zero-filled, so byte 0, the report ID, stays 0, and every byte after the payload must also
    // be 0 on the wire.
    Bytes Expected(Length, 0);
    Expected[1] = Case.cmd;
    Expected[2] = Case.rc;
    Expected[3] = uint8_t(Case.payload.size());
    // Assumes Length is at least 4 plus the payload size; callers pass 65, or a short length only
    // for cases that fit. For example, "byte 30" at 65 gives {0, 0x30, 0, 1, 0x5A, 0, ...}.
    std::copy(Case.payload.begin(), Case.payload.end(), Expected.begin() + 4);
    return Expected;
}

} // namespace

// Each test function gets a fresh simulator, handler and receiver from init, and cleanup tears
// them down, so faults, settings and counts never carry over between tests.
class TestAppDataHandler : public QObject
{
    Q_OBJECT

private:
    // Owns the simulator, the handler and the device manager; the receiver is reset after it in
    // cleanup.
    std::unique_ptr<CSimulatorLink> m_pLink;
    // Records what the handler signals: data deliveries with their accept flag, events and debug
    // reports.
    std::unique_ptr<CHandlerReceiver> m_pReceiver;

    CSimulatedLimiter& Sim() { return m_pLink->Simulator(); }
    CAppDataHandler& Handler() { return m_pLink->Handler(); }

    // The receiver is connected before Connect starts the handler, so nothing that arrives right
    // after the start is lost. Tests call this again after changing the report length so a new
    // enumeration sees it; initReplacesConnections checks that repeated calls do not double the
    // deliveries.
    void Attach(bool DropNewWhenFull = true)
    {
        // DropNewWhenFull selects what the ring does when it is full; ringFull checks both
        // choices.
        m_pReceiver->Attach(Handler(), DropNewWhenFull);
        QVERIFY(m_pLink->Connect());
    }

    // The tests compare this with sequences of command codes, such as {0x1F, 0x00} when an echo
    // went first.
    Bytes Commands() { return m_pLink->Commands(); }

    // The last request the limiter received.
    CSimulatedLimiter::Request LastRequest()
    {
        // Works on a copy. An empty log yields a default Request instead of calling back() on an
        // empty vector.
        const auto Log = Sim().GetRequests();
        return Log.empty() ? CSimulatedLimiter::Request() : Log.back();
    }

private slots:
    // Runs before every test function.
    void init()
    {
        m_pLink.reset(new CSimulatorLink);
        m_pReceiver.reset(new CHandlerReceiver);
        // Turns off the simulator's periodic keep-alive events, so event and data counts hold only
        // what a test sends. keepAliveEvents turns them on itself.
        Sim().SetKeepAlivePeriod(0);
        Attach();
    }

    // Runs after every test function.
    void cleanup()
    {
        // The link goes first: its destructor removes the manager and its read thread before the
        // handler, so no delivery reaches a receiver that is already gone.
        m_pLink.reset();
        m_pReceiver.reset();
    }

    void castsByClassName()
    {
        // qt_metacast by class name must return the address of the CUsbHidPipeDataHandler base
        // subobject, which is the same pointer a static_cast gives, not the address of the whole
        // object.
        QVERIFY(Handler().qt_metacast("CUsbHidPipeDataHandler")
                == static_cast<void*>(static_cast<CUsbHidPipeDataHandler*>(&Handler())));
        QVERIFY(Handler().inherits("QObject"));
        QCOMPARE(QString(Handler().metaObject()->className()), QString("CAppDataHandler"));
    }

    void systemInfoRead()
    {
        // Byte 1, 0x2C, is the firmware version 44 that is checked below.
        Sim().SetSystemInfo({0x00, 0x2C, 0x0A, 0x06, 0x2A, 0x00, 0x03, 0x0F, 0x03});
        QVERIFY(Handler().ReadSystemInfo());
        const CSystemInfo& Info = Handler().GetSystemInfo();
        QCOMPARE(Info.GetFirmwareVersion(), uint8_t(44));
        QCOMPARE(Info.GetSerialNumberString(), QString("2019-03-00042"));
        QCOMPARE(Info.modelCode, uint8_t(3));
        // ReadSystemInfo's request is command 0, rc 0 and no payload, so the whole 65-byte report,
        // report ID included, is zeros.
        QCOMPARE(LastRequest().report.size(), size_t(65));
        QCOMPARE(Hex(LastRequest().report), Hex(Bytes(65, 0)));
    }

    // Every command's request, byte for byte, and its acceptance by the limiter.
    void requestOnTheWire_data()
    {
        // One row per wire case, carrying only its index into WireCases.
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < WireCases().size(); ++i)
            QTest::newRow(WireCases()[i].name) << int(i);
    }
    void requestOnTheWire()
    {
        // Each command is checked twice: once as the fields the simulator decoded, and once as the
        // full 65-byte report, so stray bytes after the payload would also show.
        QFETCH(int, index);
        const CWireCase& Case = WireCases()[size_t(index)];
        CLimiterSettingList List;
        QVERIFY(Case.call(Handler(), List));
        // For setting cases this is the request after the ReadSettings ones that the call sent
        // first.
        const CSimulatedLimiter::Request Request = LastRequest();
        QCOMPARE(Request.cmd, Case.cmd);
        QCOMPARE(Request.rc, Case.rc);
        QCOMPARE(Hex(Request.payload), Hex(Case.payload));
        QCOMPARE(Hex(Request.report), Hex(ExpectedReport(Case, 65)));
    }

    // A command whose frame or payload does not fit a short output report fails and sends
    // nothing; one that fits goes out whole.
    void shortOutputReport_data()
    {
        // Length 8 leaves 4 payload bytes. Length 3 is shorter than the ID and header, so 3 - 4 =
        // -1 and not even an empty payload fits.
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("index");
        // Every case runs at both lengths: at 8, two-byte words fit while the 5-byte B6 and the
        // 6-byte clock do not; at 3, every row must fail.
        for (int Length : {8, 3})
            for (size_t i = 0; i < WireCases().size(); ++i)
                QTest::addRow("%d bytes: %s", Length, WireCases()[i].name) << Length << int(i);
    }
    void shortOutputReport()
    {
        QFETCH(int, length);
        QFETCH(int, index);
        const CWireCase& Case = WireCases()[size_t(index)];
        // The new length only takes effect through a fresh enumeration, hence the second Attach.
        Sim().SetOutputReportLength(uint16_t(length));
        Attach();
        // The payload capacity is the length less the report ID and the 3 header bytes.
        const bool Fits = int(Case.payload.size()) <= length - 4;
        CLimiterSettingList List;
        // Fits decides both outcomes: success with an exact short report, or failure.
        QCOMPARE(Case.call(Handler(), List), Fits);
        if (Fits)
            QCOMPARE(Hex(LastRequest().report), Hex(ExpectedReport(Case, size_t(length))));
        else
            QCOMPARE(Sim().GetRequestCount(), size_t(0));
    }

    // 0x06 writes both value bytes whatever the width: without room for two it is not sent.
    void settingValueNeedsTwoBytes()
    {
        // The descriptors are read at the full length first; the report is shortened only
        // afterwards, to 5 bytes, which leaves one payload byte.
        CLimiterSettingList List;
        QVERIFY(Handler().ReadSettings(List));
        Sim().SetOutputReportLength(5);
        Attach();
        // Clears the ReadSettings requests so the count below covers only the two writes.
        Sim().ClearLog();
        QVERIFY(!Handler().SetSetting(List, 2, 300));
        QVERIFY(!Handler().SetSettingUnmasked(List, 8, -123));
        QCOMPARE(Sim().GetRequestCount(), size_t(0));
        // The entries keep their old values because nothing was sent. Compare settingsWritten,
        // where a write that is sent but refused still changes the entry.
        QCOMPARE(List.At(2).value, int16_t(10));
        QCOMPARE(List.At(8).value, int16_t(-90));
        // A one-byte payload still fits.
        QVERIFY(Handler().SetByte30(0x5A));
        // The report is 5 bytes long: ID 0, command 0x30, rc 0, cnt 1, then 0x5A.
        QCOMPARE(Hex(LastRequest().report), Hex({0, 0x30, 0, 1, 0x5A}));
    }

    // A reply to another command is a late one: the link is out of step, and the next request
    // goes after an echo. A refusal is the request's own answer.
    void acceptRule_data()
    {
        // outOfStep says whether the handler must send an echo (0x1F) before its next request.
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("outOfStep");
        QTest::newRow("wrong echo") << int(Fault::WrongEcho) << true;
        QTest::newRow("rc 0") << int(Fault::RcZero) << false;
        QTest::newRow("stale reply taken first") << int(Fault::StaleReplyFirst) << true;
    }
    void acceptRule()
    {
        QFETCH(int, fault);
        QFETCH(bool, outOfStep);
        // The second argument, 0x41, is passed to the simulator as is.
        Sim().InjectFault(Fault(fault), 0x41);
        QVERIFY(!Handler().ReadSystemInfo());
        // sw stays 0 because a failed read stores nothing.
        QCOMPARE(Handler().GetSystemInfo().sw, uint8_t(0));
        // One transaction, no retry; the next request is answered normally.
        QCOMPARE(Sim().GetRequestCount(), size_t(1));
        QVERIFY(Handler().ReadSystemInfo());
        // 50 is the sw that the simulator's normal system-info reply gives.
        QCOMPARE(Handler().GetSystemInfo().sw, uint8_t(50));
        // Out of step: 0x00, then the echo 0x1F, then 0x00. After a refusal the handler goes
        // straight to the second 0x00.
        QCOMPARE(Hex(Commands()), outOfStep ? Hex({0x00, 0x1F, 0x00}) : Hex({0x00, 0x00}));
    }

    // A refused or misdirected reply fails every command; it is still a reply (it reached the
    // ring), whatever the command's code.
    void replyFaultFailsEveryCommand_data()
    {
        // Two rows per case: a refusal and a misdirected reply.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("fault");
        for (size_t i = 0; i < WireCases().size(); ++i)
        {
            QTest::addRow("rc 0: %s", WireCases()[i].name) << int(i) << int(Fault::RcZero);
            QTest::addRow("wrong echo: %s", WireCases()[i].name) << int(i) << int(Fault::WrongEcho);
        }
    }
    void replyFaultFailsEveryCommand()
    {
        QFETCH(int, index);
        QFETCH(int, fault);
        const CWireCase& Case = WireCases()[size_t(index)];
        // Aims the fault at the case's own command code.
        Sim().InjectFault(Fault(fault), 0, 1, Case.cmd);
        CLimiterSettingList List;
        QVERIFY(!Case.call(Handler(), List));
        // Waits until there has been one data delivery per request the limiter saw, so the check
        // below covers every reply, the faulty one included.
        QTRY_COMPARE_WITH_TIMEOUT(m_pReceiver->data.size(), int(Sim().GetRequestCount()),
                                  ArrivalMs);
        // Each delivery came with true: the reply was taken into the ring even though the command
        // failed.
        QVERIFY(!m_pReceiver->data.contains(false));
    }

    // A write that does not complete within 200 ms ends the transaction: no reply wait follows.
    void writeTimeoutEndsTransaction()
    {
        // 500 ms of latency is beyond the 200 ms write limit.
        Sim().SetReportLatency(std::chrono::milliseconds(500));
        QElapsedTimer Timer;
        Timer.start();
        QVERIFY(!Handler().ReadSystemInfo());
        const qint64 Elapsed = Timer.elapsed();
        // At least about 200 ms for the write, and under 900 ms, which rules out the roughly
        // one-second reply wait seen in noReplyTimesOut.
        QVERIFY2(Elapsed >= 190 && Elapsed < 900, QByteArray::number(Elapsed));
        Sim().SetReportLatency(std::chrono::milliseconds(0));
        QVERIFY(Handler().ReadSystemInfo());
        // The timed-out write was cancelled; it may have gone out, so an echo goes first.
        QCOMPARE(Hex(Commands()), Hex({0x1F, 0x00}));
    }

    void noPipeFailsEveryCommand()
    {
        // This handler never gets a pipe.
        CAppDataHandler Bare;
        for (const CWireCase& Case : WireCases())
        {
            CLimiterSettingList List;
            // Each case gets a list with one entry.
            List.Append(CLimiterSetting());
            QVERIFY2(!Case.call(Bare, List), Case.name);
        }
        const uint8_t Raw[1] = {0};
        QVERIFY(!Bare.WriteRaw(Raw, 1, 200));
        // The simulator saw nothing: neither the cases nor WriteRaw reached it.
        QCOMPARE(Sim().GetRequestCount(), size_t(0));
    }

    void noReplyTimesOut()
    {
        // The limiter drops every request, so each transaction ends by its reply timeout.
        Sim().InjectFault(Fault::NoReply);
        calendar_info_t Info;
        // 99 is a marker: the handler must not write to the caller's struct on failure.
        Info.timeslotDays = 99;
        QElapsedTimer Timer;
        Timer.start();
        QVERIFY(!Handler().GetCalendarInfo(&Info));
        // The reply wait lasts about one second; 990 allows for timer granularity.
        QVERIFY(Timer.elapsed() >= 990);
        QCOMPARE(Info.timeslotDays, uint8_t(99));
    }

    // A late reply stays in the ring until the next transaction clears it.
    void lateReplyCleared()
    {
        // The reply to this transaction is delayed by 100, past the 20 ms timeout used below.
        Sim().InjectFault(Fault::LateReply, 100);
        CAppSendReport Request;
        Request.Resize(65);
        Request.SetCmd(0x40);
        CAppReplyReport Reply;
        QVERIFY(!Handler().Transact(Request, Reply, 20));
        // The late 0x40 reply has now reached the ring.
        QTRY_COMPARE_WITH_TIMEOUT(m_pReceiver->data.size(), 1, ArrivalMs);
        uint8_t Slots[9] = {};
        // This succeeds with the simulator's timeslot data (byte 4 is 22), so the late 0x40 reply
        // was discarded at the start of this transaction and not taken as its answer.
        QVERIFY(Handler().GetTimeslots(0, Slots));
        QCOMPARE(Slots[4], uint8_t(22));
    }

    void staleReplyInRingCleared()
    {
        // Both stale replies have valid lengths (16 bytes for 0x00, 7 for 0x40, the counts cntTest
        // accepts). Only their 0xEE content shows whether one was taken.
        Sim().SendReply(0x00, 1, Bytes(16, 0xEE));
        Sim().SendReply(0x40, 1, Bytes(7, 0xEE));
        // Both stale replies sit in the ring before the next transaction starts.
        QTRY_COMPARE_WITH_TIMEOUT(m_pReceiver->data.size(), 2, ArrivalMs);
        calendar_info_t Info;
        QVERIFY(Handler().GetCalendarInfo(&Info));
        // 7 and 10 come from the simulator's real answer, not from the 0xEE bytes.
        QCOMPARE(Info.timeslotDays, uint8_t(7));
        QCOMPARE(Info.activeBypass, uint8_t(10));
        QVERIFY(Handler().ReadSystemInfo());
        QCOMPARE(Handler().GetSystemInfo().sw, uint8_t(50));
    }

    // Each reply length test, and the caller's output untouched when it fails.
    void cntTest_data()
    {
        // For each fixed-size reply, one row one byte short and one row one byte over. 0x20
        // accepts any cnt from 7 to 56. 0x144 is not a command: it selects the date-only bypass
        // read, which expects 6 bytes, so 10 fails.
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("cnt");
        QTest::addColumn<bool>("ok");
        QTest::newRow("0x00 cnt 15") << 0x00 << 15 << false;
        QTest::newRow("0x00 cnt 17") << 0x00 << 17 << false;
        QTest::newRow("0x01 cnt 5") << 0x01 << 5 << false;
        QTest::newRow("0x01 cnt 7") << 0x01 << 7 << false;
        QTest::newRow("0x40 cnt 6") << 0x40 << 6 << false;
        QTest::newRow("0x40 cnt 8") << 0x40 << 8 << false;
        QTest::newRow("0x41 cnt 8") << 0x41 << 8 << false;
        QTest::newRow("0x41 cnt 10") << 0x41 << 10 << false;
        QTest::newRow("0x44 cnt 9") << 0x44 << 9 << false;
        QTest::newRow("0x44 cnt 11") << 0x44 << 11 << false;
        QTest::newRow("0x44 date-only cnt 10") << 0x144 << 10 << false;
        QTest::newRow("0x20 cnt 6") << 0x20 << 6 << false;
        QTest::newRow("0x20 cnt 57") << 0x20 << 57 << false;
        QTest::newRow("0x20 cnt 7") << 0x20 << 7 << true;
        QTest::newRow("0x20 cnt 56") << 0x20 << 56 << true;
        // Three echoed bytes need cnt 3; 4 is one too many.
        QTest::newRow("0x1F cnt len+1") << 0x1F << 4 << false;
    }
    void cntTest()
    {
        QFETCH(int, cmd);
        QFETCH(int, cnt);
        QFETCH(bool, ok);
        // Gives 0x20 a name to return, so the accepted rows have a real reply to parse.
        Sim().SetUserData({1, 2, 3, 4, 5, 6}, "Installer");
        Sim().InjectFault(Fault::WrongCnt, cnt);
        // Sentinels for each kind of output; on failure each must come back unchanged.
        const Bytes Sentinel(16, 0xA5);
        Bytes Out = Sentinel;
        const QDateTime Untouched(QDate(2001, 1, 1), QTime(1, 1));
        QDateTime Time = Untouched;
        QString Name = "untouched";
        bool Done = false;
        switch (cmd)
        {
            case 0x00:
                // A firmware version that a successful read would store; sw still 0 shows the
                // failed read stored nothing.
                Sim().SetFirmwareVersion(77);
                Done = Handler().ReadSystemInfo();
                QCOMPARE(Handler().GetSystemInfo().sw, uint8_t(0));
                break;
            case 0x01: Done = Handler().GetClock(Time); break;
            case 0x40:
                Done = Handler().GetCalendarInfo(reinterpret_cast<calendar_info_t*>(Out.data()));
                break;
            case 0x41: Done = Handler().GetTimeslots(0, Out.data()); break;
            case 0x44: Done = Handler().GetBypass(0, Out.data()); break;
            case 0x144: Done = Handler().GetBypassDateOnly(0, Out.data()); break;
            case 0x20: Done = Handler().GetUserData(Time, Name); break;
            case 0x1F:
            {
                const uint8_t Data[3] = {1, 2, 3};
                CAppReplyReport Reply;
                Done = Handler().SendEchoCommand(Data, 3, Reply);
                // Even when the echo fails, the caller's reply holds the wrong cnt as it came.
                QCOMPARE(Reply.GetCnt(), uint8_t(cnt));
                break;
            }
        }
        QCOMPARE(Done, ok);
        if (!ok)
        {
            QCOMPARE(Hex(Out), Hex(Sentinel));
            QCOMPARE(Time, Untouched);
            QCOMPARE(Name, QString("untouched"));
        }
    }

    void userDataName_data()
    {
        // A name with all 50 bytes used and no NUL is taken whole. UTF-8 is decoded. The name ends
        // at the first NUL even though 'z' padding follows up to 50 bytes.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("50 bytes, no NUL") << QByteArray(50, 'x') << QString(50, 'x');
        QTest::newRow("UTF-8") << QByteArray("J\xC3\xBCrgen") << QString::fromUtf8("J\xC3\xBCrgen");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("NUL after five")
            << QByteArray("Hello\0World", 11).leftJustified(50, 'z') << QString("Hello");
    }
    void userDataName()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        // The stamp fields run minute, hour, day, month, year: {59, 23, 31, 12, 23} reads back as
        // 2023-12-31 23:59 UTC.
        Sim().SetUserData({59, 23, 31, 12, 23, 6}, stored.toStdString());
        QDateTime Time;
        QString Name;
        QVERIFY(Handler().GetUserData(Time, Name));
        QCOMPARE(Name, expected);
        QCOMPARE(Time, QDateTime(QDate(2023, 12, 31), QTime(23, 59), Qt::UTC));
        // The 0x20 request carries no payload.
        QCOMPARE(LastRequest().cnt, uint8_t(0));
    }

    void userDataCutAtCharacterBoundary()
    {
        // 49 ASCII bytes and a two-byte character: the character does not fit the 50 bytes.
        const QString Long = QString(49, 'a') + QString::fromUtf8("\xC3\xA9") + "tail";
        // 49 'a' bytes plus the 2-byte character would be 51 name bytes, over the 50 allowed, so
        // the cut falls before the character: 49 bytes plus the NUL make 50.
        QVERIFY(Handler().SetUserData(Long));
        const Bytes Payload = LastRequest().payload;
        QCOMPARE(Payload.size(), size_t(50));
        QCOMPARE(Payload.back(), uint8_t(0));
        // No half character was stored: the simulator holds exactly the 49 'a's.
        QCOMPARE(QString::fromStdString(Sim().GetUserName()), QString(49, 'a'));
        const QString Fits = QString(48, 'b') + QString::fromUtf8("\xC3\xA9");
        // 48 'b' bytes plus the 2-byte character fill exactly 50 bytes, and the NUL makes cnt 51.
        QVERIFY(Handler().SetUserData(Fits));
        QCOMPARE(LastRequest().cnt, uint8_t(51));
        QDateTime Time;
        QString Name;
        QVERIFY(Handler().GetUserData(Time, Name));
        QCOMPARE(Name, Fits);
        QCOMPARE(Time, QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC));
    }

    void lengthsBeyondCapacityRefused()
    {
        // The 65-byte report minus the ID and the 3 header bytes leaves 61 payload bytes, so 62 is
        // one too many.
        const Bytes Big(62, 1);
        CAppReplyReport Reply;
        QVERIFY(!Handler().SendEchoCommand(Big.data(), 62, Reply));
        QVERIFY(!Handler().WriteRaw(Big.data(), 62, 200));
        // A negative length is refused as well.
        QVERIFY(!Handler().WriteRaw(Big.data(), -1, 200));
        QVERIFY(Handler().SendEchoCommand(Big.data(), 61, Reply));
        // Only the 61-byte echo reached the limiter.
        QCOMPARE(Sim().GetRequestCount(), size_t(1));
    }

    void writeRawSendsBareBytes()
    {
        // 0x41 here is just data: WriteRaw puts the bytes at offset 4 and leaves bytes 1 to 3
        // zero.
        const uint8_t Data[4] = {0x41, 2, 0, 9};
        QVERIFY(Handler().WriteRaw(Data, 4, ArrivalMs));
        // The test waits on the simulator's log because WriteRaw does not wait for a reply.
        QVERIFY(Sim().WaitForRequests(1, ArrivalMs));
        Bytes Expected(65, 0);
        std::copy(Data, Data + 4, Expected.begin() + 4);
        QCOMPARE(Hex(LastRequest().report), Hex(Expected));
    }

    void scheduleRoundTrip()
    {
        // Each timeslot is three bytes.
        QVERIFY(Handler().SetTimeslots(2, {0, 0, 0}, {15, 9, 4}, {45, 21, 31}));
        uint8_t Slots[9] = {};
        QVERIFY(Handler().GetTimeslots(2, Slots));
        // Written timeslots take effect only after CommitTimeslots.
        QCOMPARE(Slots[3], uint8_t(0)); // not in force before the commit
        QVERIFY(Handler().CommitTimeslots());
        QVERIFY(Handler().GetTimeslots(2, Slots));
        QCOMPARE(Hex(Bytes(Slots, Slots + 9)), Hex({0, 0, 0, 15, 9, 4, 45, 21, 31}));

        // A bypass point is 5 bytes: the checks show hour 18 in the second byte and day 26 in the
        // third byte of the second point, which ends in year 100.
        QVERIFY(Handler().SetBypass(9, {30, 18, 24, 12, 100}, {0, 6, 26, 12, 100}));
        QVERIFY(Handler().CommitBypasses());
        bypass_point_t Points[2];
        QVERIFY(Handler().GetBypass(9, Points));
        QCOMPARE(Points[0].hour, uint8_t(18));
        QCOMPARE(Points[1].day, uint8_t(26));
        QCOMPARE(Points[1].year, uint8_t(100));

        // Switches the simulator to date-only bypasses: 3 bytes per point, 6 per reply.
        Sim().SetBypassHasTime(false);
        QVERIFY(Handler().SetBypassDateOnly(1, {1, 5, 25}, {3, 5, 25}));
        QVERIFY(Handler().CommitBypasses());
        bypass_date_t Dates[2];
        QVERIFY(Handler().GetBypassDateOnly(1, Dates));
        QCOMPARE(Dates[1].day, uint8_t(3));
        // GetBypass needs cnt 10, so a 6-byte date-only reply fails it.
        QVERIFY(!Handler().GetBypass(1, Points)); // cnt 6, not 10
    }

    void clockRoundTrip()
    {
        // The seconds (59) are not sent, so the read-back is 07:45 UTC.
        QVERIFY(Handler().SetClock(QDateTime(QDate(2025, 2, 28), QTime(7, 45, 59))));
        QDateTime Time;
        QVERIFY(Handler().GetClock(Time));
        QCOMPARE(Time, QDateTime(QDate(2025, 2, 28), QTime(7, 45), Qt::UTC));
    }

    // The limiter's fields stand as they are, also in an hour the local zone skips or repeats.
    void timeStampsInAnyLocalZone_data() { zonetest::AddZoneRows(); }
    void timeStampsInAnyLocalZone()
    {
        // Each row is a date and time that the local zone skips or repeats; ZoneChanges fails the
        // row when the system lacks zone data.
        const zonetest::CZoneRow Row;
        QVERIFY2(Row.ZoneChanges(), "no daylight saving change: zone data missing?");
        // The same raw fields go into both the clock and the user-data stamp.
        Sim().SetClock(Row.Fields());
        Sim().SetUserData(Row.Fields(), "Installer");
        QDateTime Clock, Stamp;
        QString Name;
        QVERIFY(Handler().GetClock(Clock));
        QVERIFY(Handler().GetUserData(Stamp, Name));
        for (const QDateTime& Read : {Clock, Stamp})
        {
            // The date and time must match the fields exactly, with no shift to a valid local
            // time.
            QVERIFY(Read.isValid());
            QCOMPARE(Read.date(), Row.Date);
            QCOMPARE(Read.time(), Row.Time);
        }
    }

    void settingsRead()
    {
        CLimiterSettingList List;
        QVERIFY(Handler().ReadSettings(List));
        QCOMPARE(List.Count(), 10);
        // Ten descriptors take 11 requests: rc 0 to 9 return entries, and rc 10 ends the list.
        QCOMPARE(Sim().GetRequestCount(), size_t(11));
        QCOMPARE(List.At(5).value, int16_t(0x06E8));
        QCOMPARE(List.At(8).minimum, int16_t(-240));
        QCOMPARE(List.At(9).name, QString("Limiter output"));
        // The descriptors are requested in order, each rc one more than the last.
        for (uint8_t i = 0; i <= 10; ++i)
            QCOMPARE(Sim().GetRequests()[i].rc, i);
    }

    void settingsReadLockModel()
    {
        // The lock model's descriptors hold other values: index 6 has 0xC4 in its low byte and
        // index 9 holds -300.
        Sim().SetModel(CSimulatedLimiter::ZprLock);
        CLimiterSettingList List;
        QVERIFY(Handler().ReadSettings(List));
        QCOMPARE(List.Count(), 10);
        QCOMPARE(List.At(6).value & 0xFF, 0xC4);
        QCOMPARE(List.At(9).value, int16_t(-300));
    }

    void settingsReadEdges_data()
    {
        // The list passed in starts with one entry. An empty device list ends at once and leaves 0
        // entries. A descriptor with the wrong length (9) makes the read fail but stays in the
        // list, marked invalid. A list that never ends is cut at 256 entries and the read fails.
        QTest::addColumn<int>("descriptors");
        QTest::addColumn<int>("badCnt");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("count");
        QTest::newRow("empty list") << 0 << -1 << true << 0;
        QTest::newRow("invalid descriptor kept") << 3 << 9 << false << 3;
        QTest::newRow("never ends") << 300 << -1 << false << 256;
    }
    void settingsReadEdges()
    {
        QFETCH(int, descriptors);
        QFETCH(int, badCnt);
        QFETCH(bool, ok);
        QFETCH(int, count);
        // Default descriptors; only the count matters here.
        const std::vector<CSimulatedLimiter::Descriptor> List(static_cast<size_t>(descriptors));
        Sim().SetDescriptors(List);
        if (badCnt >= 0)
            Sim().InjectFault(Fault::WrongCnt, badCnt, 1, 0x04);
        CLimiterSettingList Read;
        // ReadSettings must first drop this entry: "empty list" expects a count of 0.
        Read.Append(CLimiterSetting());
        QCOMPARE(Handler().ReadSettings(Read), ok);
        QCOMPARE(Read.Count(), count);
        if (badCnt >= 0)
        {
            QVERIFY(!Read.At(0).valid);
            // The bad entry keeps type 8 even though it is marked invalid.
            QCOMPARE(Read.At(0).type, uint8_t(8));
        }
    }

    void settingsReadStopsOnFailure()
    {
        // A refusal of the first descriptor request ends the read: no further request is sent.
        Sim().InjectFault(Fault::RcZero, 0, 1, 0x04);
        CLimiterSettingList List;
        QVERIFY(!Handler().ReadSettings(List));
        QCOMPARE(Sim().GetRequestCount(), size_t(1));
    }

    void settingsWritten()
    {
        CLimiterSettingList List;
        QVERIFY(Handler().ReadSettings(List));
        // 300 is masked to 8 bits, 300 - 256 = 44, both in the list and in the simulator.
        QVERIFY(Handler().SetSetting(List, 2, 300));
        QCOMPARE(List.At(2).value, int16_t(44));
        QCOMPARE(Sim().GetDescriptors()[2].value, int16_t(44));
        // A 16-bit setting keeps a negative value whole.
        QVERIFY(Handler().SetSettingUnmasked(List, 8, -123));
        QCOMPARE(Sim().GetDescriptors()[8].value, int16_t(-123));

        const size_t Before = Sim().GetRequestCount();
        // Index 10 is beyond the 10-entry list, so both calls fail without sending.
        QVERIFY(!Handler().SetSetting(List, 10, 1));
        QVERIFY(!Handler().SetSettingUnmasked(List, 10, 1));
        QCOMPARE(Sim().GetRequestCount(), Before);

        // The entry keeps the new value although the limiter refused it.
        Sim().InjectFault(Fault::RcZero);
        // The refusal makes SetSetting fail, yet the entry already holds 9.
        QVERIFY(!Handler().SetSetting(List, 3, 9));
        QCOMPARE(List.At(3).value, int16_t(9));
    }

    void settingValueRead()
    {
        CLimiterSettingList List;
        QVERIFY(Handler().ReadSettings(List));
        int16_t Value = 0;
        QVERIFY(Handler().GetSettingValue(List, 8, &Value));
        QCOMPARE(Value, int16_t(-90));
        // An 8-bit setting comes back with cnt 1 and is read as two bytes.
        QVERIFY(Handler().GetSettingValue(List, 2, &Value));
        // The rc of the last request is the setting's index, 2.
        QCOMPARE(Value, int16_t(10));
        QCOMPARE(Sim().GetRequests().back().rc, uint8_t(2));
        // The reply's cnt is not checked for 0x05: cnt 0 and cnt 62 still yield the two value
        // bytes, -90.
        Sim().InjectFault(Fault::WrongCnt, 0);
        QVERIFY(Handler().GetSettingValue(List, 8, &Value));
        QCOMPARE(Value, int16_t(-90));
        Sim().InjectFault(Fault::WrongCnt, 62); // above the capacity: also read as two bytes
        QVERIFY(Handler().GetSettingValue(List, 8, &Value));
        QCOMPARE(Value, int16_t(-90));
        // An echoed reply fails only for an index beyond the tool's list.
        CLimiterSettingList Empty;
        // The index is beyond the empty list, but the request still goes out before the call
        // fails.
        QVERIFY(!Handler().GetSettingValue(Empty, 0, &Value));
        QCOMPARE(Sim().GetRequests().back().cmd, uint8_t(0x05));
        QCOMPARE(Value, int16_t(2));
    }

    // Gone interface: every command fails at once, nothing reaches the device.
    void absentInterfaceAnsweredAtOnce()
    {
        // A reply waiting in the ring must survive: a command that cannot be sent clears nothing.
        Sim().SendReply(0x33, 1, {0x44});
        QTRY_COMPARE_WITH_TIMEOUT(m_pReceiver->data.size(), 1, ArrivalMs);
        Sim().Unplug();
        QElapsedTimer Timer;
        Timer.start();
        // No case may wait for a timeout: the whole loop must finish under 500 ms.
        for (const CWireCase& Case : WireCases())
        {
            CLimiterSettingList List;
            List.Append(CLimiterSetting());
            QVERIFY2(!Case.call(Handler(), List), Case.name);
        }
        CLimiterSettingList List;
        List.Append(CLimiterSetting());
        QVERIFY(!Handler().ReadSettings(List));
        // The list is still emptied although the read fails.
        QCOMPARE(List.Count(), 0);
        QVERIFY(Timer.elapsed() < 500);
        QCOMPARE(Sim().GetRequestCount(), size_t(0));
        const uint8_t Raw[1] = {0};
        QVERIFY(!Handler().WriteRaw(Raw, 1, 200));
        CAppReplyReport Waiting;
        // With a timeout of 0 the waiting reply is returned at once: it survived every failed
        // command.
        QVERIFY(Handler().ReadReply(Waiting, 0));
        QCOMPARE(Waiting.GetCmd(), uint8_t(0x33));
    }

    void replugNeedsNewConnect()
    {
        // The interface goes away under the open pipe.
        Sim().Unplug();
        QVERIFY(!Handler().ReadSystemInfo());
        Sim().Replug();
        QVERIFY(!Handler().ReadSystemInfo()); // the old handles stay dead
        // A fresh enumeration and a new pipe are needed before commands succeed again.
        Attach();
        QVERIFY(Handler().ReadSystemInfo());
    }

    void ringFull_data()
    {
        QTest::addColumn<bool>("dropNew");
        QTest::addColumn<int>("first");
        QTest::newRow("drop new") << true << 0;
        QTest::newRow("overwrite oldest") << false << 1;
    }
    void ringFull()
    {
        QFETCH(bool, dropNew);
        QFETCH(int, first);
        // Attaches again with the ring mode for this row.
        Attach(dropNew);
        // In bursts the interface's input buffer holds, as a device's interrupt endpoint paces them.
        for (int i = 0; i < 101; ++i)
        {
            // 101 replies into a ring that holds 100.
            Sim().SendReply(0x10, 1, {uint8_t(i)});
            // Waits after every 10 replies and after the last, so at most 10 are in flight at
            // once.
            if (i % 10 == 9 || i == 100)
                QTRY_COMPARE_WITH_TIMEOUT(m_pReceiver->data.size(), i + 1, ArrivalMs);
        }
        // 100 deliveries were accepted; the 101st was reported with false.
        QCOMPARE(m_pReceiver->data.count(true), 100);
        QCOMPARE(m_pReceiver->data.last(), false);
        CAppReplyReport Reply;
        QVERIFY(Handler().ReadReply(Reply, 0));
        // When dropping new replies the ring still holds 0 to 99; when overwriting, 1 to 100, with
        // 0 lost.
        QCOMPARE(int(Reply.GetU8(0)), first);
        int Left = 1;
        int Last = first;
        while (Handler().ReadReply(Reply, 0))
        {
            Last = Reply.GetU8(0);
            ++Left;
        }
        QCOMPARE(Left, 100);
        // Exactly 100 replies come out in order, the last being first + 99.
        QCOMPARE(Last, first + 99);
    }

    void eventsSplit_data()
    {
        // Only whole 3-byte events within cnt are read: 7 gives 2, 2 gives 0, 61 gives 20. A cnt
        // beyond the report is held to what it carries, so 255 also gives 20.
        QTest::addColumn<int>("cnt");
        QTest::addColumn<int>("expected");
        QTest::newRow("cnt 0") << 0 << 0;
        QTest::newRow("cnt 2") << 2 << 0;
        QTest::newRow("cnt 3") << 3 << 1;
        QTest::newRow("cnt 7") << 7 << 2;
        QTest::newRow("cnt 61") << 61 << 20;
        QTest::newRow("cnt beyond the report") << 255 << 20;
    }
    void eventsSplit()
    {
        QFETCH(int, cnt);
        QFETCH(int, expected);
        Bytes Payload;
        for (int i = 0; i < 20; ++i)
            Payload.insert(Payload.end(), {uint8_t(0x37 + i), uint8_t(i), 0});
        // The 61st byte is left over and never becomes an event.
        Payload.push_back(0x99);
        Sim().SendEventReport(uint8_t(cnt), Payload);
        // A separate event as an end marker: once it arrives, everything from the first report has
        // been handled.
        Sim().SendEvents({{0x01, 0x7FFF}}); // marks the end
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_pReceiver->events.isEmpty() && m_pReceiver->events.last().data == 0x7FFF, ArrivalMs);
        QCOMPARE(m_pReceiver->events.size(), expected + 1);
        for (int i = 0; i < expected; ++i)
        {
            QCOMPARE(m_pReceiver->events[i].id, uint8_t(0x37 + i));
            QCOMPARE(int16_t(m_pReceiver->events[i].data), int16_t(i));
        }
        // Event reports never show up as data replies.
        QVERIFY(m_pReceiver->data.isEmpty());
        // The signals reached the receiver on the GUI thread, not on the read thread.
        QVERIFY(!m_pReceiver->offThread);
    }

    void eventsSignExtended()
    {
        // Data bytes 0x05, 0x80 form 0x8005, which read as signed is -32763.
        Sim().SendEventReport(3, {0x30, 0x05, 0x80});
        std::vector<CSimulatedLimiter::Event> Many;
        // 45 events, more than the 20 that fit in one report.
        for (int i = 0; i < 45; ++i)
            Many.push_back({uint8_t(0x50 + i % 3), int16_t(-1000 + i)});
        Sim().SendEvents(Many);
        QTRY_COMPARE_WITH_TIMEOUT(m_pReceiver->events.size(), 46, ArrivalMs);
        QCOMPARE(m_pReceiver->events[0].id, uint8_t(0x30));
        QCOMPARE(int16_t(m_pReceiver->events[0].data), int16_t(-32763));
        for (int i = 0; i < 45; ++i)
            QCOMPARE(int16_t(m_pReceiver->events[i + 1].data), int16_t(-1000 + i));
    }

    void keepAliveEvents()
    {
        // Keep-alives every 10 ms; they come as events with id 0x01.
        Sim().SetKeepAlivePeriod(10);
        QTRY_VERIFY_WITH_TIMEOUT(m_pReceiver->events.size() >= 3, ArrivalMs);
        QCOMPARE(m_pReceiver->events.first().id, uint8_t(0x01));
        Sim().SetKeepAlivePeriod(0);
        // Reports come in the order sent: an event sent now comes after every keep-alive.
        Sim().SendEvents({{0x10, 0x7FFF}});
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_pReceiver->events.isEmpty() && m_pReceiver->events.last().data == 0x7FFF, ArrivalMs);
        const int Seen = m_pReceiver->events.size();
        // Once keep-alives are off, no event follows the marker within 50 ms.
        QTest::qWait(50);
        QCOMPARE(m_pReceiver->events.size(), Seen);
    }

    // Debug reports reach the GUI thread as queued signals, in order, as whole reports, and
    // neither they nor events disturb a transaction that runs meanwhile.
    void debugReportsQueuedInOrder()
    {
        // The transaction's reply is delayed by 30, while debug reports and events arrive during
        // the wait.
        Sim().InjectFault(Fault::LateReply, 30);
        for (int i = 0; i < 5; ++i)
        {
            Sim().SendDebugReport(uint8_t(i), {uint8_t(0xD0 + i), 0x11});
            Sim().SendEvents({{0x37, int16_t(i)}});
        }
        // The interleaved reports do not upset the transaction: it still gets its own reply.
        QVERIFY(Handler().ReadSystemInfo());
        // Nothing ran during the transaction: the GUI thread's event loop did not.
        QVERIFY(m_pReceiver->debug.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_pReceiver->debug.size(), 5, ArrivalMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_pReceiver->events.size(), 5, ArrivalMs);
        for (int i = 0; i < 5; ++i)
        {
            const CAppReplyReport& Report = m_pReceiver->debug[i];
            // Each debug report arrives whole: all 65 bytes, command 0xEF, rc i, cnt 2.
            QCOMPARE(Report.GetBufferSize(), uint16_t(65));
            QCOMPARE(Report.GetCmd(), uint8_t(0xEF));
            QCOMPARE(Report.GetRc(), uint8_t(i));
            QCOMPARE(Report.GetCnt(), uint8_t(2));
            QCOMPARE(Report.GetU8(0), uint8_t(0xD0 + i));
            QCOMPARE(int16_t(m_pReceiver->events[i].data), int16_t(i));
        }
        // The transaction's reply was also announced as one data delivery.
        QTRY_COMPARE_WITH_TIMEOUT(m_pReceiver->data.size(), 1, ArrivalMs);
        QVERIFY(!m_pReceiver->offThread);
    }

    void initReplacesConnections()
    {
        // With init's call this makes three attachments; the one event below must still arrive
        // only once.
        Attach();
        Attach();
        Sim().SendEvents({{0x10, 3}});
        QTRY_COMPARE_WITH_TIMEOUT(m_pReceiver->events.size(), 1, ArrivalMs);
        // Gives any doubled delivery time to show before the count is checked.
        QTest::qWait(20);
        QCOMPARE(m_pReceiver->events.size(), 1);
    }
};

// Runs the test functions with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestAppDataHandler)
#include "tst_appdatahandler.moc"
