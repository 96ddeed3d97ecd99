// Getting back in step after a time-out, end to end: the protocol handler against the
// simulated limiter through the whole stack, with late, lost, refused and busy replies. The
// rule itself is tested on a fake clock in tst_resyncrule.

#include "protocol/resyncrule.h"
#include "tests/support/handlerreceiver.h"
#include "tests/support/simulatorlink.h"
#include "tests/support/wirerecordsupport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <numeric>

namespace
{
using Bytes = std::vector<uint8_t>;
using Fault = CSimulatedLimiter::Fault;

// Each failed attempt out of step waits a reply limit for the echo: so many attempts fit the
// quiet time, and a few more bring the link back.
constexpr int QuietAttempts = int(CResyncRule::QuietMs / CAppDataHandler::ReplyTimeoutMs) + 3;
} // namespace

class TestResyncLink : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CSimulatorLink> m_pLink;
    CHandlerReceiver m_Receiver;

    CSimulatedLimiter& Sim() { return m_pLink->Simulator(); }
    CAppDataHandler& Handler() { return m_pLink->Handler(); }
    Bytes Commands() { return m_pLink->Commands(); }

    bool Attach()
    {
        m_Receiver.Attach(Handler());
        return m_pLink->Connect();
    }

    // A day's timeslots as the limiter's reply carried them.
    QByteArray ReadDay(uint8_t Day, bool& Done)
    {
        uint8_t Slots[9] = {};
        Done = Handler().GetTimeslots(Day, Slots);
        return Hex(Bytes(Slots, Slots + 9));
    }

    static QByteArray OwnDay(uint8_t Day)
    {
        const auto Slots = DistinctDaySlots(Day);
        return Hex(Bytes(Slots.begin(), Slots.end()));
    }

    // Reads the days in turn, Monday first: each read fails or shows its own day. Failed lists
    // the reads that failed.
    void ReadDaysInTurn(int Reads, QList<int>& Failed)
    {
        for (int Read = 0; Read < Reads; ++Read)
        {
            const uint8_t Day = uint8_t(Read % 7);
            bool Done = false;
            const QByteArray Slots = ReadDay(Day, Done);
            if (Done)
                QCOMPARE(Slots, OwnDay(Day));
            else
                Failed.append(Read);
        }
    }

private slots:
    void init()
    {
        m_pLink.reset(new CSimulatorLink);
        Sim().SetKeepAlivePeriod(0);
        QVERIFY(Attach());
    }

    void cleanup() { m_pLink.reset(); }

    // After a time-out the next request is preceded by one echo with a token no echo before
    // carried; without a time-out none goes out.
    void echoAfterTimeOut()
    {
        calendar_info_t Info;
        QVERIFY(Handler().GetCalendarInfo(&Info));
        for (int Round = 0; Round < 2; ++Round)
        {
            Sim().InjectFault(Fault::NoReply, 0, 1, 0x40);
            QVERIFY(!Handler().GetCalendarInfo(&Info));
            QVERIFY(Handler().GetCalendarInfo(&Info));
        }
        QVERIFY(Handler().GetCalendarInfo(&Info));
        QCOMPARE(Hex(Commands()), Hex({0x40, 0x40, 0x1F, 0x40, 0x40, 0x1F, 0x40, 0x40}));
        const auto Echoes = Sim().GetRequests();
        QCOMPARE(Echoes[2].cnt, uint8_t(4));
        QCOMPARE(Echoes[5].cnt, uint8_t(4));
        QVERIFY(Echoes[2].payload != Echoes[5].payload);
        QCOMPARE(Info.timeslotDays, uint8_t(7));
    }

    // An echo that gets no answer of its own fails the request as a time-out would, and the
    // next request tries again with a new token.
    void unansweredEchoFailsTheRequest_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("value");
        QTest::newRow("no reply") << int(Fault::NoReply) << 0;
        QTest::newRow("cut short") << int(Fault::WrongCnt) << 3;
        QTest::newRow("other command") << int(Fault::WrongEcho) << 0;
    }
    void unansweredEchoFailsTheRequest()
    {
        QFETCH(int, fault);
        QFETCH(int, value);
        calendar_info_t Info;
        Sim().InjectFault(Fault::NoReply, 0, 1, 0x40);
        QVERIFY(!Handler().GetCalendarInfo(&Info));
        Sim().InjectFault(Fault(fault), value, 1, 0x1F);
        QElapsedTimer Timer;
        Timer.start();
        QVERIFY(!Handler().GetCalendarInfo(&Info));
        QVERIFY(Timer.elapsed() >= 990);
        QCOMPARE(Hex(Commands()), Hex({0x40, 0x1F}));
        QVERIFY(Handler().GetCalendarInfo(&Info));
        QCOMPARE(Hex(Commands()), Hex({0x40, 0x1F, 0x1F, 0x40}));
        const auto Log = Sim().GetRequests();
        QVERIFY(Log[1].payload != Log[2].payload);
    }

    // A day's reply that comes after its request timed out is never taken for another day's,
    // however late it comes: three weeks of reads, each read either fails or shows its own day.
    // A limiter that echoes the token, with rc 1 or refused, is back in step soon after the late
    // reply came: at most one failed read per second of lateness, plus one, also when it is busy
    // and every reply comes 350 to 700 ms after its request. One that refuses the echo bare,
    // ignores it or cuts it short is back within the quiet time and a few reads. Once in step the
    // link stays so, and needs no echo any more.
    void lateDayReplyNeverShiftsADay_data()
    {
        QTest::addColumn<int>("late"); // the read whose reply is late
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<int>("echoFault"); // -1: the limiter echoes
        QTest::addColumn<int>("echoCnt"); // -1: as the limiter builds it
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("maxFailed");
        const int Echoes = -1;
        const int Refused = int(Fault::RcZero);
        const int Ignored = int(Fault::NoReply);
        const int CutShort = int(Fault::WrongCnt);
        const int QuietReads = int(CResyncRule::QuietMs / CAppDataHandler::ReplyTimeoutMs) + 2;
        struct CLate
        {
            int read;
            int ms;
            int maxFailed;
            bool busy;
        };
        for (const CLate& Late : {CLate{2, 1150, 2, false}, CLate{4, 2100, 2, false},
                                  CLate{4, 3500, 4, false}, CLate{3, 2800, 3, true}})
        {
            auto Row = [&Late](const char* Echo) -> QTestData& {
                return QTest::addRow("read %d, %.2f s late, %secho %s", Late.read, Late.ms / 1000.0,
                                     Late.busy ? "busy, " : "", Echo)
                       << Late.read << Late.ms;
            };
            const int Quiet = Late.maxFailed + QuietReads;
            // Busy, the echoes wait behind the backlog as well: the reads that fail once the
            // late reply has come keep to the bound (tst_resyncrule counts them).
            const int Token = Late.busy ? Late.maxFailed + 3 : Late.maxFailed;
            Row("answered") << Echoes << -1 << Late.busy << Token;
            Row("refused") << Refused << -1 << Late.busy << Token;
            Row("refused without bytes") << Refused << 0 << Late.busy << Quiet;
            if (Late.busy || Late.read == 4)
                continue;
            Row("ignored") << Ignored << -1 << Late.busy << Quiet;
            Row("cut short") << CutShort << 3 << Late.busy << Quiet;
        }
    }
    void lateDayReplyNeverShiftsADay()
    {
        QFETCH(int, late);
        QFETCH(int, lateMs);
        QFETCH(int, echoFault);
        QFETCH(int, echoCnt);
        QFETCH(bool, busy);
        QFETCH(int, maxFailed);
        for (uint8_t Day = 0; Day < 7; ++Day)
            Sim().SetTimeslots(Day, DistinctDaySlots(Day));
        Sim().SetReportLatency(std::chrono::milliseconds(5));
        if (busy)
            Sim().SetReplyDelay(350, 700);
        if (echoFault >= 0 && Fault(echoFault) != Fault::WrongCnt)
            Sim().InjectFault(Fault(echoFault), 0, -1, 0x1F);
        if (echoCnt >= 0)
            Sim().InjectFault(Fault::WrongCnt, echoCnt, -1, 0x1F);
        Sim().InjectFaultAfter(late, Fault::LateReply, lateMs, 1, 0x41);
        QList<int> Failed;
        ReadDaysInTurn(3 * 7, Failed);
        if (QTest::currentTestFailed())
            return;
        QStringList Numbers;
        for (int Read : Failed)
            Numbers << QString::number(Read);
        const QString Summary = "reads failed: " + Numbers.join(' ');
        // In step before the late reply; so late that it cannot count as in time under load
        // either; the failed reads are the late one and those right after it.
        if (!Failed.isEmpty())
        {
            QVERIFY2(Failed.first() == late, qPrintable(Summary));
            QVERIFY2(Failed.last() - Failed.size() + 1 == late, qPrintable(Summary));
        }
        if (lateMs >= CAppDataHandler::ReplyTimeoutMs + 300)
            QVERIFY2(Failed.contains(late), qPrintable(Summary));
        QVERIFY2(Failed.size() <= maxFailed, qPrintable(Summary));
        // No echo before the time-out.
        const Bytes Sent = Commands();
        const auto FirstEcho = std::find(Sent.begin(), Sent.end(), 0x1F);
        QCOMPARE(int(std::count(Sent.begin(), FirstEcho, 0x41)), late + 1);
        // The link works afterwards: every day reads as its own, without an echo.
        Sim().ClearLog();
        for (uint8_t Day = 0; Day < 7; ++Day)
        {
            bool Done = false;
            const QByteArray Read = ReadDay(Day, Done);
            QVERIFY(Done);
            QCOMPARE(Read, OwnDay(Day));
        }
        QVERIFY(Handler().ReadSystemInfo());
        QCOMPARE(Hex(Commands()), Hex({0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x00}));
    }

    // Every reply late by 1.1 s, the echo's too: the limiter answers everything, but never
    // within a wait, and each reply waits behind the one before. It refuses every second 0x46,
    // from the first on, so such a 0x46 succeeds only on the reply of an earlier one: none
    // does. Each request takes up to 300 ms more, so that the waits do not keep to the replies'
    // beat; tst_resyncrule has the calls apart as well.
    // Once the replies come in time again, the link is back in step after the backlog.
    void everyReplyLateNeverTakesAnEarlierOne()
    {
        for (uint8_t Day = 0; Day < 7; ++Day)
            Sim().SetTimeslots(Day, DistinctDaySlots(Day));
        Sim().SetReportLatency(std::chrono::milliseconds(5));
        Sim().InjectFault(Fault::LateReply, 1100, -1);
        Sim().SetReplyDelay(0, 300);
        constexpr int Commits = 10;
        for (int i = 0; i < Commits; ++i)
            Sim().InjectFaultAfter(2 * i, Fault::RcZero, 0, 1, 0x46);
        auto CommitsSent = [this] {
            const Bytes Sent = Commands();
            return int(std::count(Sent.begin(), Sent.end(), 0x46));
        };
        for (int i = 0; i < Commits; ++i)
        {
            const int Before = CommitsSent();
            const bool Done = Handler().CommitBypasses();
            const bool Refused = CommitsSent() > Before && Before % 2 == 0;
            QVERIFY2(!(Done && Refused), qPrintable(QString("commit %1").arg(i)));
        }

        // In time again: the reads fail until the backlog has come, then each shows its day.
        Sim().ClearFaults();
        Sim().SetReplyDelay(0, 0);
        Sim().InjectFault(Fault::RcZero, 0, -1, 0x46);
        QList<int> Failed;
        ReadDaysInTurn(2 * 7, Failed);
        // They fail in one run from the first, one per second of lateness, plus one.
        QVERIFY2(Failed.size() <= 2 && (Failed.isEmpty() || Failed.last() == Failed.size() - 1),
                 qPrintable(QString("%1 failed").arg(Failed.size())));
        // In step: a refused 0x46 fails, an accepted one succeeds, and no echo goes out.
        Sim().ClearLog();
        QVERIFY(!Handler().CommitBypasses());
        Sim().ClearFaults();
        QVERIFY(Handler().CommitBypasses());
        QCOMPARE(Hex(Commands()), Hex({0x46, 0x46}));
    }

    // Out of step for good no more: after a time-out, a limiter whose echo answer is lost, who
    // cuts the echo short, or who is unplugged while the echo waits, comes back. One that echoes
    // the token at the first attempt after the connect; one that does not within the quiet time
    // and a few attempts, the connect forgetting that it might.
    void echoTroubleAfterATimeOut_data()
    {
        QTest::addColumn<int>("echoFault"); // -1: the limiter echoes
        QTest::addColumn<int>("echoCnt"); // -1: as the limiter builds it
        QTest::addColumn<int>("trouble"); // what hits the first echo after the time-out
        QTest::addColumn<int>("maxAttempts");
        const int Lost = int(Fault::NoReply);
        const int Unplugged = int(Fault::Unplug);
        const int Refused = int(Fault::RcZero);
        QTest::newRow("refused bare, answer lost") << Refused << 0 << Lost << QuietAttempts;
        QTest::newRow("refused bare, unplugged") << Refused << 0 << Unplugged << QuietAttempts;
        QTest::newRow("cut short") << -1 << 3 << -1 << QuietAttempts;
        QTest::newRow("echoed, answer lost") << -1 << -1 << Lost << 2;
        QTest::newRow("echoed, unplugged") << -1 << -1 << Unplugged << 1;
    }
    void echoTroubleAfterATimeOut()
    {
        QFETCH(int, echoFault);
        QFETCH(int, echoCnt);
        QFETCH(int, trouble);
        QFETCH(int, maxAttempts);
        if (echoFault >= 0)
            Sim().InjectFault(Fault(echoFault), 0, -1, 0x1F);
        if (echoCnt >= 0)
            Sim().InjectFault(Fault::WrongCnt, echoCnt, -1, 0x1F);
        calendar_info_t Info;
        Sim().InjectFault(Fault::NoReply, 0, 1, 0x40);
        QVERIFY(!Handler().GetCalendarInfo(&Info));
        if (trouble >= 0)
        {
            Sim().InjectFault(Fault(trouble), 0, 1, 0x1F);
            QVERIFY(!Handler().GetCalendarInfo(&Info));
        }
        if (Fault(trouble) == Fault::Unplug)
        {
            QVERIFY(Sim().WaitForRequests(2, 10000));
            QTRY_VERIFY(!Sim().IsPlugged());
            Sim().Replug();
            QVERIFY(Attach());
        }
        Info.timeslotDays = 0;
        int Attempts = 0;
        while (Attempts < 2 * maxAttempts && !Handler().GetCalendarInfo(&Info))
            ++Attempts;
        const QString Summary = QString("%1 attempts, the limiter saw %2")
                                    .arg(Attempts + 1)
                                    .arg(QString(Hex(Commands())));
        QVERIFY2(Attempts < maxAttempts, qPrintable(Summary));
        QCOMPARE(Info.timeslotDays, uint8_t(7));
        // In step: nothing but the request goes out.
        Sim().ClearLog();
        QVERIFY(Handler().GetCalendarInfo(&Info));
        QCOMPARE(Hex(Commands()), Hex({0x40}));
    }

    // A limiter that has echoed a token is busy when it is silent, not deaf to the echo: however
    // long it sits on a reply, no quiet time lets a later read take it.
    void echoedThenSilentTakesNoWrongReply()
    {
        for (uint8_t Day = 0; Day < 7; ++Day)
            Sim().SetTimeslots(Day, DistinctDaySlots(Day));
        Sim().InjectFault(Fault::NoReply, 0, 1, 0x40);
        calendar_info_t Info;
        QVERIFY(!Handler().GetCalendarInfo(&Info));
        QVERIFY(Handler().GetCalendarInfo(&Info));
        Sim().InjectFaultAfter(1, Fault::LateReply, 6500, 1, 0x41);
        QList<int> Failed;
        ReadDaysInTurn(2 * 7, Failed);
        // One failed read per second of lateness, plus one.
        QVERIFY2(Failed.size() <= 6500 / 1000 + 1,
                 qPrintable(QString("%1 failed").arg(Failed.size())));
        QVERIFY(Handler().GetCalendarInfo(&Info));
    }
};

QTEST_GUILESS_MAIN(TestResyncLink)
#include "tst_resynclink.moc"
