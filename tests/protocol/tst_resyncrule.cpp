// The rule for getting back in step after a time-out, on a fake clock: a limiter that answers
// in order on a timeline, and a transaction that asks the rule as the handler does. Seconds of
// a limiter's lateness take no time here.

#include "protocol/appsendreport.h"
#include "protocol/resyncrule.h"
#include "simulator/uniformrandom.h"

#include <QtTest>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>

namespace
{

using Next = CResyncRule::Next;

constexpr int ReportLength = 65;
constexpr int ReplyLimitMs = 1000;
constexpr uint8_t CmdEcho = CResyncRule::CmdEcho;
constexpr uint8_t CmdRead = 0x41;

CAppSendReport Frame(uint8_t Cmd, uint8_t Rc, const QByteArray& Payload)
{
    CAppSendReport Report;
    Report.Resize(ReportLength);
    Report.SetCmd(Cmd);
    Report.SetRc(Rc);
    Report.SetCnt(Report.SetBytes(0, Payload.constData(), uint8_t(Payload.size())));
    return Report;
}

CAppSendReport TokenFrame(uint8_t Cmd, uint8_t Rc, uint32_t Token)
{
    CAppSendReport Report = Frame(Cmd, Rc, QByteArray());
    Report.SetCnt(Report.SetU32(0, Token));
    return Report;
}

// How the limiter answers an echo.
enum class EchoAnswer
{
    Echoes, // rc 1, the bytes as sent
    RefusesWithBytes, // rc 0, the bytes as sent
    RefusesBare, // rc 0, no bytes
    Ignores, // no answer
    WrongLength, // rc 1, cnt 3 of 4
};

// The limiter's side: it takes each request once it has answered the one before, and answers
// it a delay later. A read's reply carries the read's number, so a reply taken for another read shows.
// Faults go by the number of the read or echo they hit, counted from 0.
struct CTimelineLimiter
{
    EchoAnswer echo = EchoAnswer::Echoes;
    int delayMinMs = 5;
    int delayMaxMs = 5;
    uint64_t random = 1;
    int everyReplyLateMs = 0;
    std::map<int, int> lateReads; // read -> ms late
    std::map<int, int> lateEchoes; // echo -> ms late
    std::set<int> lostEchoes; // echo -> no answer (also: unplugged while it waited)

    struct CPending
    {
        int64_t due;
        CAppReplyReport reply;
    };
    std::deque<CPending> queue;
    int64_t lastDue = 0;
    int reads = 0;
    int echoes = 0;
    std::vector<int64_t> lateArrivals; // when the late read replies came

    int Delay() { return NextUniform(random, delayMinMs, delayMaxMs); }

    void Receive(const CAppSendReport& Request, int64_t NowMs)
    {
        // Busy: the limiter takes each request once it has answered the one before.
        int64_t Due = std::max(NowMs, lastDue) + Delay() + everyReplyLateMs;
        CAppSendReport Reply = Request;
        Reply.SetRc(1);
        bool Lost = false;
        bool Late = false;
        if (Request.GetCmd() == CmdEcho)
        {
            const int Echo = echoes++;
            Lost = lostEchoes.count(Echo) > 0 || echo == EchoAnswer::Ignores;
            Due += lateEchoes.count(Echo) ? lateEchoes[Echo] : 0;
            if (echo == EchoAnswer::RefusesWithBytes || echo == EchoAnswer::RefusesBare)
                Reply.SetRc(0);
            if (echo == EchoAnswer::RefusesBare)
                Reply.SetCnt(0);
            if (echo == EchoAnswer::WrongLength)
                Reply.SetCnt(3);
        }
        else
        {
            const int Read = reads++;
            Late = lateReads.count(Read) > 0;
            Due += Late ? lateReads[Read] : 0;
        }
        if (Lost)
            return;
        lastDue = Due;
        if (Late)
            lateArrivals.push_back(Due);
        queue.push_back({Due, Reply});
    }

    // The oldest reply that has come by UntilMs.
    bool Pop(int64_t UntilMs, CAppReplyReport& Reply, int64_t& DueMs)
    {
        if (queue.empty() || queue.front().due > UntilMs)
            return false;
        Reply = queue.front().reply;
        DueMs = queue.front().due;
        queue.pop_front();
        return true;
    }

    // Unplugged and plugged back: what it was about to send is gone.
    void Replug()
    {
        queue.clear();
        lastDue = 0;
    }
};

// The handler's transaction on the fake clock: the same questions to the rule, in the same
// order; writes take no time.
struct CTimeline
{
    CResyncRule rule;
    CTimelineLimiter limiter;
    int64_t now = 0;

    bool Await(CAppReplyReport& Reply)
    {
        const int64_t Deadline = now + ReplyLimitMs;
        int64_t Due = 0;
        while (limiter.Pop(Deadline, Reply, Due))
        {
            now = std::max(now, Due);
            if (rule.Arrived(Reply, now) != Next::Drop)
                return true;
        }
        now = Deadline;
        return rule.WaitEnded() != Next::Fail;
    }

    bool Send(const CAppSendReport& Report)
    {
        limiter.Receive(Report, now);
        return rule.Written(Report.GetCmd(), true, now) == Next::Wait;
    }

    bool Transact(const CAppSendReport& Request, CAppReplyReport& Reply)
    {
        if (rule.Start() == Next::SendEcho)
        {
            CAppReplyReport Stale;
            int64_t Due = 0;
            while (limiter.Pop(now, Stale, Due))
                rule.Arrived(Stale, now);
            if (!Send(TokenFrame(CmdEcho, 0, rule.Token())) || !Await(Stale))
                return false;
        }
        // The ring is cleared.
        CAppReplyReport Cleared;
        int64_t Due = 0;
        while (limiter.Pop(now, Cleared, Due))
        {}
        return Send(Request) && Await(Reply);
    }

    // A read as a command function takes it: the reply echoes the command with rc 1.
    bool Read(int Number, int& Answered)
    {
        CAppReplyReport Reply;
        const bool Done = Transact(TokenFrame(CmdRead, 0, uint32_t(Number)), Reply)
                          && Reply.GetCmd() == CmdRead && Reply.GetRc() == 1;
        Answered = Done ? int(Reply.GetU32(0)) : -1;
        return Done;
    }
};

// One limiter's facts and what its reads must show, set one by one.
struct CRow
{
    std::string name;
    EchoAnswer echo = EchoAnswer::Echoes;
    std::map<int, int> lateReads;
    int maxFailed = -1; // -1: no bound
    int maxFailedAfterLate = -1; // reads that began once the last late reply had come
    int maxRecoverMs = -1; // from the last late reply to the first read that succeeds after it
    int delayMinMs = 5;
    int delayMaxMs = 5;
    std::map<int, int> lateEchoes;
    std::set<int> lostEchoes;
    int everyReplyLateMs = 0;
    int connectAtEcho = -1; // unplugged while this echo waits, then connected again
    int gapMs = 0; // between two reads

    CRow(std::string Name, EchoAnswer Echo, std::map<int, int> Late = {})
        : name(std::move(Name)),
          echo(Echo),
          lateReads(std::move(Late))
    {}
    CRow& Failed(int Count) { return maxFailed = Count, *this; }
    CRow& FailedAfterLate(int Count) { return maxFailedAfterLate = Count, *this; }
    CRow& Recovers(int Ms) { return maxRecoverMs = Ms, *this; }
    CRow& Busy() { return delayMinMs = 350, delayMaxMs = 700, *this; }
    CRow& LoseEcho(int Echo) { return lostEchoes.insert(Echo), *this; }
    CRow& LateEcho(int Echo, int Ms) { return lateEchoes[Echo] = Ms, *this; }
    CRow& EveryReplyLate(int Ms) { return everyReplyLateMs = Ms, *this; }
    CRow& ConnectAtEcho(int Echo) { return connectAtEcho = Echo, LoseEcho(Echo); }
    CRow& Apart(int Ms) { return gapMs = Ms, *this; }
};

// One failed read per second of lateness, plus one.
int TokenBound(int LateMs)
{
    return LateMs / 1000 + 1;
}

// Within the quiet time and a few requests.
constexpr int QuietBoundMs = int(CResyncRule::QuietMs) + 3 * ReplyLimitMs;

const std::vector<CRow>& Rows()
{
    using E = EchoAnswer;
    static const std::vector<CRow> List = [] {
        const std::pair<E, const char*> Deaf[] = {{E::RefusesBare, "refuses bare"},
                                                  {E::Ignores, "ignores the echo"},
                                                  {E::WrongLength, "answers the echo cut short"}};
        std::vector<CRow> R;
        for (int Late : {1150, 1300, 2100, 2500, 3000, 3500})
        {
            R.push_back(CRow("echoes", E::Echoes, {{3, Late}}).Failed(TokenBound(Late)));
            R.push_back(CRow("refuses with the bytes", E::RefusesWithBytes, {{3, Late}})
                            .Failed(TokenBound(Late)));
            for (const auto& D : Deaf)
                R.push_back(CRow(D.second, D.first, {{3, Late}}).Recovers(QuietBoundMs));
        }
        // The echo that would have brought it back loses its answer, or gets it 1.2 s late.
        const std::pair<int, int> Lost[] = {{1300, 0}, {2500, 1}, {3500, 2}};
        for (const auto& L : Lost)
        {
            R.push_back(CRow("echoes, answer lost", E::Echoes, {{3, L.first}})
                            .LoseEcho(L.second)
                            .Failed(TokenBound(L.first)));
            R.push_back(CRow("echoes, answer 1.2 s late", E::Echoes, {{3, L.first}})
                            .LateEcho(L.second, 1200)
                            .Failed(TokenBound(L.first)));
            R.push_back(
                CRow("refuses with the bytes, answer lost", E::RefusesWithBytes, {{3, L.first}})
                    .LoseEcho(L.second)
                    .Failed(TokenBound(L.first)));
            R.push_back(CRow("refuses bare, answer lost", E::RefusesBare, {{3, L.first}})
                            .LoseEcho(L.second)
                            .Recovers(QuietBoundMs));
        }
        // Busy: every request takes 350 to 700 ms, the echo too, and one reply is 2.8 s late.
        // The echo whose answer is lost is the one that would have brought it back.
        for (const std::pair<int, int>& Gap : {std::pair<int, int>{0, 4}, {300, 2}})
        {
            R.push_back(CRow("busy, echoes", E::Echoes, {{3, 2800}})
                            .Busy()
                            .Apart(Gap.first)
                            .FailedAfterLate(TokenBound(2800)));
            R.push_back(CRow("busy, echoes, answer lost", E::Echoes, {{3, 2800}})
                            .Busy()
                            .Apart(Gap.first)
                            .LoseEcho(Gap.second)
                            .FailedAfterLate(TokenBound(2800)));
            for (const auto& D : Deaf)
                R.push_back(CRow(std::string("busy, ") + D.second, D.first, {{3, 2800}})
                                .Busy()
                                .Apart(Gap.first)
                                .Recovers(QuietBoundMs));
        }
        // Has echoed a token, then sits 6.5 s on a reply: it is busy, not deaf to the echo.
        for (E Echo : {E::Echoes, E::RefusesWithBytes})
            R.push_back(CRow(Echo == E::Echoes ? "echoes, then 6.5 s silent"
                                               : "refuses with the bytes, then 6.5 s silent",
                             Echo, {{3, 1300}, {8, 6500}})
                            .Failed(TokenBound(1300) + TokenBound(6500)));
        R.push_back(CRow("busy, echoes, then 6.5 s silent", E::Echoes, {{3, 1300}, {8, 6500}})
                        .Busy()
                        .FailedAfterLate(TokenBound(6500)));
        // Every reply late: nothing is ever in time, and nothing is taken for another read.
        // Also with the reads apart, as a user's clicks, off the replies' beat.
        for (int Gap : {0, 300})
            for (E Echo : {E::Echoes, E::RefusesBare})
                R.push_back(CRow(Echo == E::Echoes ? "echoes, every reply 1.1 s late"
                                                   : "refuses bare, every reply 1.1 s late",
                                 Echo)
                                .EveryReplyLate(1100)
                                .Apart(Gap));
        // Unplugged while the first echo waits, then plugged in and connected again.
        R.push_back(CRow("echoes, unplugged in the echo's wait", E::Echoes, {{3, 1300}})
                        .ConnectAtEcho(0)
                        .Failed(TokenBound(1300) + 1));
        for (const auto& D : Deaf)
            R.push_back(
                CRow(std::string(D.second) + ", unplugged in the echo's wait", D.first, {{3, 1300}})
                    .ConnectAtEcho(0)
                    .Recovers(QuietBoundMs));
        // In step all along: no echo.
        R.push_back(CRow("echoes, all in time", E::Echoes).Failed(0));
        R.push_back(CRow("busy, refuses bare, all in time", E::RefusesBare).Busy().Failed(0));
        return R;
    }();
    return List;
}

} // namespace

class TestResyncRule : public QObject
{
    Q_OBJECT

    // In step, a read written at 0 gets no reply in time: out of step from then on.
    static void ReadTimesOut(CResyncRule& Rule)
    {
        QCOMPARE(Rule.Start(), Next::SendRequest);
        QCOMPARE(Rule.Written(CmdRead, true, 0), Next::Wait);
        QCOMPARE(Rule.WaitEnded(), Next::Fail);
    }

private slots:
    // What ends the echo's wait: its own token, whatever rc; any echo answer once the limiter
    // has been quiet long enough, unless it has echoed a token since the connect.
    void echoWait_data()
    {
        QTest::addColumn<QByteArray>("reply"); // cmd rc cnt payload, hex
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("echoedBefore"); // an earlier token came back since the connect
        QTest::addColumn<int>("next");
        const int Go = int(Next::SendRequest);
        const int Drop = int(Next::Drop);
        // The echo in flight carries token 3; tokens 1 and 2 went before it.
        struct CCase
        {
            const char* name;
            const char* reply;
            bool quiet;
            bool echoedBefore;
            int next;
        };
        const CCase Cases[] = {
            {"own token", "1f 01 04 03 00 00 00", false, false, Go},
            {"own token refused", "1f 00 04 03 00 00 00", false, false, Go},
            {"own token rc 2", "1f 02 04 03 00 00 00", false, true, Go},
            {"older token", "1f 01 04 02 00 00 00", false, false, Drop},
            {"older token, quiet", "1f 01 04 02 00 00 00", true, false, Drop},
            {"token not sent yet", "1f 01 04 04 00 00 00", false, false, Drop},
            {"own token cut short", "1f 01 03 03 00 00", false, false, Drop},
            {"own token and more", "1f 01 05 03 00 00 00 00", false, false, Drop},
            {"bare refusal", "1f 00 00", false, false, Drop},
            {"bare refusal, quiet", "1f 00 00", true, false, Go},
            {"bare refusal, quiet, echoed before", "1f 00 00", true, true, Drop},
            {"cut short, quiet", "1f 01 03 03 00 00", true, false, Go},
            {"another command", "41 01 04 03 00 00 00", false, false, Drop},
            {"another command, quiet", "41 01 04 03 00 00 00", true, false, Drop},
        };
        for (const CCase& Case : Cases)
            QTest::newRow(Case.name)
                << QByteArray(Case.reply) << Case.quiet << Case.echoedBefore << Case.next;
    }
    void echoWait()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, quiet);
        QFETCH(bool, echoedBefore);
        QFETCH(int, next);
        CResyncRule Rule;
        int64_t Now = 0;
        // A read times out; then two echoes go unanswered, the second answered only if asked.
        ReadTimesOut(Rule);
        if (QTest::currentTestFailed())
            return;
        for (uint32_t Token = 1; Token <= 2; ++Token)
        {
            Now += ReplyLimitMs;
            QCOMPARE(Rule.Start(), Next::SendEcho);
            QCOMPARE(Rule.Token(), Token);
            QCOMPARE(Rule.Written(CmdEcho, true, Now), Next::Wait);
            if (echoedBefore && Token == 2)
                QCOMPARE(Rule.Arrived(TokenFrame(CmdEcho, 1, 1), Now), Next::Drop);
            QCOMPARE(Rule.WaitEnded(), Next::Fail);
        }
        QCOMPARE(Rule.Echoed(), echoedBefore);
        Now = quiet ? CResyncRule::QuietMs : 3 * ReplyLimitMs;
        QCOMPARE(Rule.Start(), Next::SendEcho);
        QCOMPARE(Rule.Token(), uint32_t(3));
        QCOMPARE(Rule.Written(CmdEcho, true, Now), Next::Wait);
        const QByteArray Bytes = QByteArray::fromHex(reply);
        CAppSendReport Reply = Frame(uint8_t(Bytes[0]), uint8_t(Bytes[1]), Bytes.mid(3));
        Reply.SetCnt(uint8_t(Bytes[2]));
        QCOMPARE(int(Rule.Arrived(Reply, Now + 10)), next);
        QCOMPARE(Rule.InStep(), next == int(Next::SendRequest));
    }

    // In step, nothing but the request goes out and its first reply is taken; a reply to
    // another command is taken, but puts the link out of step.
    void inStep()
    {
        CResyncRule Rule;
        for (int i = 0; i < 3; ++i)
        {
            QCOMPARE(Rule.Start(), Next::SendRequest);
            QCOMPARE(Rule.Written(CmdRead, true, i), Next::Wait);
            QCOMPARE(Rule.Arrived(Frame(CmdRead, 0, "x"), i), Next::Take);
        }
        QVERIFY(Rule.InStep());
        QCOMPARE(Rule.Start(), Next::SendRequest);
        QCOMPARE(Rule.Written(CmdRead, true, 5), Next::Wait);
        QCOMPARE(Rule.Arrived(Frame(0x40, 1, "x"), 5), Next::Take);
        QVERIFY(!Rule.InStep());
        QCOMPARE(Rule.Start(), Next::SendEcho);
    }

    // A write that failed or timed out may have gone out all the same.
    void writeFailurePutsOutOfStep()
    {
        CResyncRule Rule;
        QCOMPARE(Rule.Start(), Next::SendRequest);
        QCOMPARE(Rule.Written(CmdRead, false, 0), Next::Fail);
        QCOMPARE(Rule.Start(), Next::SendEcho);
        QCOMPARE(Rule.Written(CmdEcho, false, 200), Next::Fail);
        QCOMPARE(Rule.Start(), Next::SendEcho);
        QCOMPARE(Rule.Token(), uint32_t(2));
    }

    // After the quiet rule let the request go, late echo answers are dropped, not taken.
    void quietDropsLateEchoAnswers()
    {
        CResyncRule Rule;
        ReadTimesOut(Rule);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(Rule.Start(), Next::SendEcho);
        QCOMPARE(Rule.Written(CmdEcho, true, CResyncRule::QuietMs), Next::Wait);
        QCOMPARE(Rule.WaitEnded(), Next::SendRequest);
        QCOMPARE(Rule.Written(CmdRead, true, 7000), Next::Wait);
        QCOMPARE(Rule.Arrived(Frame(CmdEcho, 0, ""), 7100), Next::Drop);
        QCOMPARE(Rule.Arrived(Frame(CmdRead, 1, "x"), 7200), Next::Take);
        // The next request is in step as usual.
        QCOMPARE(Rule.Start(), Next::SendRequest);
        QCOMPARE(Rule.Written(CmdRead, true, 7300), Next::Wait);
        QCOMPARE(Rule.Arrived(Frame(CmdEcho, 1, ""), 7400), Next::Take);
        QVERIFY(!Rule.InStep());
    }

    // A connect forgets that the limiter echoed: the next one may not. Out of step it stays.
    void connectForgetsTheEcho()
    {
        CResyncRule Rule;
        ReadTimesOut(Rule);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(Rule.Start(), Next::SendEcho);
        QCOMPARE(Rule.Written(CmdEcho, true, 1000), Next::Wait);
        QCOMPARE(Rule.WaitEnded(), Next::Fail);
        QCOMPARE(Rule.Start(), Next::SendEcho);
        QCOMPARE(Rule.Written(CmdEcho, true, 2000), Next::Wait);
        QCOMPARE(Rule.Arrived(TokenFrame(CmdEcho, 1, 1), 2100), Next::Drop);
        QVERIFY(Rule.Echoed());
        QCOMPARE(Rule.WaitEnded(), Next::Fail);
        Rule.Connected();
        QVERIFY(!Rule.Echoed());
        QVERIFY(!Rule.InStep());
        // An echo from before the connect does not count for the limiter there now.
        QCOMPARE(Rule.Start(), Next::SendEcho);
        QCOMPARE(Rule.Written(CmdEcho, true, 3000), Next::Wait);
        QCOMPARE(Rule.Arrived(TokenFrame(CmdEcho, 1, 2), 3100), Next::Drop);
        QVERIFY(!Rule.Echoed());
        QCOMPARE(Rule.WaitEnded(), Next::Fail);
        // Quiet since the read at 0: the next echo's wait lets the request go.
        QCOMPARE(Rule.Start(), Next::SendEcho);
        QCOMPARE(Rule.Written(CmdEcho, true, 5000), Next::Wait);
        QCOMPARE(Rule.WaitEnded(), Next::SendRequest);
    }

    // Reads in turn against limiters that answer late, busy, or not at all, each a timeline.
    // No read ever takes another read's reply; the failed reads stay within the row's bound;
    // once back in step the link stays so.
    void timeline_data()
    {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < Rows().size(); ++i)
        {
            const CRow& Row = Rows()[i];
            QString Name = QString::fromStdString(Row.name);
            for (const auto& Late : Row.lateReads)
                Name += QString(", read %1 %2 s late").arg(Late.first).arg(Late.second / 1000.0);
            if (Row.gapMs > 0)
                Name += QString(", %1 ms apart").arg(Row.gapMs);
            QTest::newRow(qPrintable(Name)) << int(i);
        }
    }
    void timeline()
    {
        QFETCH(int, row);
        const CRow& Row = Rows()[size_t(row)];
        CTimeline T;
        T.limiter.echo = Row.echo;
        T.limiter.delayMinMs = Row.delayMinMs;
        T.limiter.delayMaxMs = Row.delayMaxMs;
        T.limiter.lateReads = Row.lateReads;
        T.limiter.lateEchoes = Row.lateEchoes;
        T.limiter.lostEchoes = Row.lostEchoes;
        T.limiter.everyReplyLateMs = Row.everyReplyLateMs;
        constexpr int Reads = 40;
        int Failed = 0;
        int FailedAfterLate = 0;
        int LastFailed = -1;
        int64_t RecoveredMs = -1;
        for (int Read = 0; Read < Reads; ++Read)
        {
            if (Row.connectAtEcho >= 0 && T.limiter.echoes == Row.connectAtEcho + 1
                && T.limiter.lostEchoes.erase(Row.connectAtEcho) > 0)
            {
                T.limiter.Replug();
                T.rule.Connected();
            }
            // The last late reply that has come, and whether one is still to come.
            const auto& Arrivals = T.limiter.lateArrivals;
            const bool AllLateCame = Arrivals.size() == Row.lateReads.size() && !Arrivals.empty()
                                     && Arrivals.back() <= T.now;
            const int64_t StartMs = T.now;
            int Answered = -1;
            const bool Done = T.Read(Read, Answered);
            const QString Where = QString("read %1 at %2 ms").arg(Read).arg(StartMs);
            QVERIFY2(!Done || Answered == Read,
                     qPrintable(Where + QString(" took read %1's reply").arg(Answered)));
            if (!Done)
            {
                ++Failed;
                FailedAfterLate += AllLateCame ? 1 : 0;
                LastFailed = Read;
                RecoveredMs = -1;
            }
            else if (RecoveredMs < 0 && AllLateCame)
                RecoveredMs = StartMs - Arrivals.back();
            T.now += Row.gapMs;
        }
        const QString Summary =
            QString("%1 failed, %2 after the late reply, the last read %3, back %4 ms after it")
                .arg(Failed)
                .arg(FailedAfterLate)
                .arg(LastFailed)
                .arg(RecoveredMs);
        if (Row.maxFailed >= 0)
            QVERIFY2(Failed <= Row.maxFailed, qPrintable(Summary));
        if (Row.maxFailedAfterLate >= 0)
            QVERIFY2(FailedAfterLate <= Row.maxFailedAfterLate, qPrintable(Summary));
        if (Row.everyReplyLateMs > 0)
            return;
        // Back in step well before the end.
        QVERIFY2(T.rule.InStep(), qPrintable(Summary));
        QVERIFY2(LastFailed < Reads - 10, qPrintable(Summary));
        if (Row.maxRecoverMs >= 0)
        {
            QVERIFY2(RecoveredMs >= 0, qPrintable(Summary));
            QVERIFY2(RecoveredMs <= Row.maxRecoverMs, qPrintable(Summary));
        }
        if (Row.lateReads.empty())
            QCOMPARE(T.limiter.echoes, 0);
    }
};

QTEST_APPLESS_MAIN(TestResyncRule)
#include "tst_resyncrule.moc"
