// The simulated limiter's own framing, read raw off the device layer (no protocol handler),
// so that the peer of the protocol tests is checked on its own.

#include "platform/testswitches.h"
#include "simulator/simulatedlimiter.h"
#include "usbhid/usbhiddevice.h"
#include "usbhid/usbhidmanager.h"

#include <QtTest>

#include <memory>

namespace
{
using Bytes = std::vector<uint8_t>;
using Events = std::vector<CSimulatedLimiter::Event>;

// How long a test waits for what must come: long enough for a busy machine, and the wait ends
// as soon as it has come.
constexpr int ArrivalMs = 10000;

QByteArray Hex(const uint8_t* p, int n)
{
    return QByteArray(reinterpret_cast<const char*>(p), n).toHex(' ');
}

QByteArray Hex(const Bytes& Data)
{
    return Hex(Data.data(), int(Data.size()));
}

Bytes FromHex(const QByteArray& Text)
{
    const QByteArray Data = QByteArray::fromHex(Text);
    return Bytes(Data.begin(), Data.end());
}

// The event records of one event report's frame; none for any other frame.
Events Parse(const Bytes& Frame)
{
    Events Out;
    if (Frame.empty() || Frame[0] != 0xE0)
        return Out;
    for (size_t i = 3; i + 3 <= Frame.size(); i += 3)
        Out.push_back({Frame[i], int16_t(Frame[i + 1] | Frame[i + 2] << 8)});
    return Out;
}

// The data words of every event, by id.
QMap<int, QList<int>> ById(const Events& List)
{
    QMap<int, QList<int>> Out;
    for (const CSimulatedLimiter::Event& E : List)
        Out[E.id].append(E.data);
    return Out;
}
} // namespace

class TestSimulatedLimiter : public QObject
{
    Q_OBJECT

    std::unique_ptr<CSimulatedLimiter> m_pSim;
    std::unique_ptr<CUsbHidManager> m_pManager;
    CUsbHid* m_pHid = nullptr;

    // One request frame; the reply's frame bytes (cmd, rc, cnt, payload...).
    QByteArray Ask(uint8_t Cmd, uint8_t Rc, const Bytes& Payload = {}, int TimeoutMs = ArrivalMs)
    {
        if (!Send(Cmd, Rc, Payload))
            return "write failed";
        return Next(TimeoutMs);
    }

    bool Send(uint8_t Cmd, uint8_t Rc, const Bytes& Payload)
    {
        CUsbHidReport Request;
        m_pHid->PrepareOutputReport(&Request);
        uint8_t* p = Request.GetReportData();
        p[0] = Cmd;
        p[1] = Rc;
        p[2] = uint8_t(Payload.size());
        std::copy(Payload.begin(), Payload.end(), p + 3);
        return m_pHid->Write(Request, ArrivalMs) == 0;
    }

    QByteArray Next(int TimeoutMs = ArrivalMs)
    {
        const Bytes Frame = NextFrame(TimeoutMs);
        return Frame.empty() ? QByteArray("no report") : Hex(Frame);
    }

    // The next report's frame (cmd, rc, cnt, payload); empty when none comes in time.
    Bytes NextFrame(int TimeoutMs = ArrivalMs)
    {
        CUsbHidReport Reply;
        m_pHid->PrepareInputReport(&Reply);
        if (m_pHid->Read(Reply, TimeoutMs) != 0)
            return {};
        const uint8_t* p = Reply.GetReportData();
        return Bytes(p, p + 3 + std::min<int>(p[2], 61));
    }

    // The events of the reports that arrive within Ms, until none came for QuietMs.
    Events Collect(int Ms, int QuietMs = 1000)
    {
        Events Out;
        QElapsedTimer Timer;
        Timer.start();
        for (qint64 Left = Ms; Left > 0; Left = Ms - Timer.elapsed())
        {
            const Bytes Frame = NextFrame(int(std::min<qint64>(Left, QuietMs)));
            if (Frame.empty())
                break;
            const Events Some = Parse(Frame);
            Out.insert(Out.end(), Some.begin(), Some.end());
        }
        return Out;
    }

    // Whether a successful reply to Cmd comes before long, past any event reports.
    bool Reply(uint8_t Cmd)
    {
        Bytes Frame;
        do
            Frame = NextFrame();
        while (!Frame.empty() && Frame[0] == 0xE0);
        return Frame.size() >= 3 && Frame[0] == Cmd && Frame[1] == 1;
    }

    // Switches the stream off and takes what it sent before that.
    Events StopStream()
    {
        m_pSim->SetEventStream(false);
        if (!m_pSim->WaitUntilSent(ArrivalMs))
            return {};
        return Collect(5000, 100);
    }

    // The events of the stream switched on until one of each id has come.
    QMap<int, QList<int>> StreamUntil(const QList<int>& Ids)
    {
        m_pSim->SetEventStream(true);
        QMap<int, QList<int>> Seen;
        auto Complete = [&] {
            return std::all_of(Ids.begin(), Ids.end(), [&](int Id) { return Seen.contains(Id); });
        };
        for (int i = 0; i < 200 && !Complete(); ++i)
        {
            const Bytes Frame = NextFrame();
            if (Frame.empty())
                break;
            for (const CSimulatedLimiter::Event& E : Parse(Frame))
                Seen[E.id].append(E.data);
        }
        StopStream();
        return Seen;
    }

    // The one simulated device's interface, enumerated afresh.
    bool Attach()
    {
        m_pManager->Enumerate();
        m_pHid =
            m_pManager->GetDeviceCount() == 1 ? m_pManager->GetDevice(0)->GetInterface(0) : nullptr;
        return m_pHid != nullptr;
    }

private slots:
    void init()
    {
        platform::SetRealDevicesEnabled(false);
        m_pSim.reset(new CSimulatedLimiter);
        m_pSim->SetKeepAlivePeriod(0);
        m_pManager.reset(new CUsbHidManager);
        m_pManager->SetFilter(CSimulatedLimiter::DefaultVendorId(),
                              CSimulatedLimiter::DefaultProductId, QString(), QString(), -1);
        QVERIFY(Attach());
        QCOMPARE(m_pHid->PrepareOutputReport(nullptr), uint16_t(65));
    }

    void cleanup()
    {
        m_pManager.reset();
        m_pSim.reset();
    }

    void answersFromItsState()
    {
        QCOMPARE(Ask(0x00, 0),
                 QByteArray("00 01 10 00 32 0a 06 eb 03 05 14 03 00 00 00 00 00 00 00"));
        QCOMPARE(Ask(0x04, 1), QByteArray("04 01 1b 01 00 01 00 00 01 00 02 00 00") + " "
                                   + QByteArray("Weighting filter").toHex(' ') + " 00");
        QCOMPARE(Ask(0x04, 10), QByteArray("04 01 00"));
        QCOMPARE(Ask(0x05, 2), QByteArray("05 01 01 0a"));
        QCOMPARE(Ask(0x05, 8), QByteArray("05 01 02 a6 ff"));
        QCOMPARE(Ask(0x40, 0), QByteArray("40 01 07 07 03 01 0a 00 00 0a"));
        QCOMPARE(Ask(0x41, 7), QByteArray("41 00 00"));
        QCOMPARE(Ask(0x77, 0), QByteArray("77 00 00"));
        QCOMPARE(m_pSim->GetRequestCount(), size_t(8));
        QCOMPARE(m_pSim->GetRequests()[1].rc, uint8_t(1));
    }

    void modelsWithoutCalendarRefuseIt()
    {
        m_pSim->SetModel(CSimulatedLimiter::Zpr3);
        QCOMPARE(Ask(0x40, 0), QByteArray("40 00 00"));
        QCOMPARE(Ask(0x21, 0, {'x', 0}), QByteArray("21 00 00"));
    }

    void pendingCopiesCommit()
    {
        QCOMPARE(Ask(0x45, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), QByteArray("45 01 00"));
        QCOMPARE(Ask(0x44, 2), QByteArray("44 01 0a 00 00 00 00 00 00 00 00 00 00"));
        QCOMPARE(Ask(0x46, 0), QByteArray("46 01 00"));
        QCOMPARE(Ask(0x44, 2), QByteArray("44 01 0a 01 02 03 04 05 06 07 08 09 0a"));
        m_pSim->SetBypassHasTime(false);
        QCOMPARE(Ask(0x44, 2), QByteArray("44 01 06 03 04 05 08 09 0a"));
        QCOMPARE(Ask(0x45, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), QByteArray("45 00 00"));
    }

    void eventsPacked()
    {
        std::vector<CSimulatedLimiter::Event> Events;
        for (int i = 0; i < 45; ++i)
            Events.push_back({0x37, int16_t(-i)});
        m_pSim->SendEvents(Events);
        QVERIFY(Next().startsWith("e0 00 3c 37 00 00 37 ff ff"));
        QVERIFY(Next().startsWith("e0 00 3c 37 ec ff"));
        QCOMPARE(Next(), QByteArray("e0 00 0f 37 d8 ff 37 d7 ff 37 d6 ff 37 d5 ff 37 d4 ff"));
        m_pSim->SetKeepAlivePeriod(5);
        QCOMPARE(Next(), QByteArray("e0 00 03 01 00 00"));
    }

    void faults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("wrong echo") << int(CSimulatedLimiter::Fault::WrongEcho) << 0
                                    << QByteArray("c3 01 00") << QByteArray("no report");
        QTest::newRow("rc 0") << int(CSimulatedLimiter::Fault::RcZero) << 0
                              << QByteArray("43 00 00") << QByteArray("no report");
        QTest::newRow("cnt") << int(CSimulatedLimiter::Fault::WrongCnt) << 2
                             << QByteArray("43 01 02 00 00") << QByteArray("no report");
        QTest::newRow("stale first") << int(CSimulatedLimiter::Fault::StaleReplyFirst) << 0x20
                                     << QByteArray("20 01 00") << QByteArray("43 01 00");
        QTest::newRow("no reply") << int(CSimulatedLimiter::Fault::NoReply) << 0
                                  << QByteArray("no report") << QByteArray("no report");
    }
    void faults()
    {
        QFETCH(int, fault);
        QFETCH(int, value);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        m_pSim->InjectFault(CSimulatedLimiter::Fault(fault), value, 1, 0x43);
        QCOMPARE(Ask(0x46, 0), QByteArray("46 01 00")); // other commands are not affected
        // A report that must come is waited for; "no report" gets a moment to show none comes.
        auto Wait = [](const QByteArray& Expected, int QuietMs) {
            return Expected == "no report" ? QuietMs : ArrivalMs;
        };
        QCOMPARE(Ask(0x43, 0, {}, Wait(first, 200)), first);
        QCOMPARE(Next(Wait(second, 50)), second);
        QCOMPARE(Ask(0x43, 0), QByteArray("43 01 00")); // one reply only
    }

    // The limiter answers in order: the reply to a request after a late one waits behind it.
    void lateReplyHoldsBackTheNext()
    {
        m_pSim->InjectFault(CSimulatedLimiter::Fault::LateReply, 300, 1, 0x43);
        QVERIFY(Send(0x43, 0, {}));
        QVERIFY(Send(0x46, 0, {}));
        QCOMPARE(Next(), QByteArray("43 01 00"));
        QCOMPARE(Next(), QByteArray("46 01 00"));
        QCOMPARE(Ask(0x46, 0), QByteArray("46 01 00"));
    }

    // A fault after skipped replies hits the k-th request of its kind only.
    void faultAfterSkippedReplies()
    {
        m_pSim->InjectFaultAfter(2, CSimulatedLimiter::Fault::RcZero, 0, 1, 0x43);
        QCOMPARE(Ask(0x43, 0), QByteArray("43 01 00"));
        QCOMPARE(Ask(0x46, 0), QByteArray("46 01 00")); // other commands do not count
        QCOMPARE(Ask(0x43, 0), QByteArray("43 01 00"));
        QCOMPARE(Ask(0x43, 0), QByteArray("43 00 00"));
        QCOMPARE(Ask(0x43, 0), QByteArray("43 01 00"));
    }

    // The k-th request of a kind unplugs the limiter: logged, not answered, and gone until
    // plugged back in and opened again.
    void unplugOnRequest()
    {
        m_pSim->InjectFaultAfter(1, CSimulatedLimiter::Fault::Unplug, 0, 1, 0x43);
        QCOMPARE(Ask(0x43, 0), QByteArray("43 01 00"));
        QCOMPARE(Ask(0x46, 0), QByteArray("46 01 00"));
        // The device may be gone before the write returns; no reply comes either way.
        const QByteArray Unplugged = Ask(0x43, 0, {}, 200);
        QVERIFY2(Unplugged == "no report" || Unplugged == "write failed", Unplugged.constData());
        QTRY_COMPARE(m_pHid->CheckPresent(), 12);
        QVERIFY(!m_pSim->IsPlugged());
        QCOMPARE(m_pSim->GetRequestCount(), size_t(3));
        m_pSim->Replug();
        m_pManager->RemoveAllDevices(); // the handle that failed stays failed: open anew
        QVERIFY(Attach());
        QCOMPARE(Ask(0x43, 0), QByteArray("43 01 00")); // once only
        QCOMPARE(m_pSim->GetRequests().back().cmd, uint8_t(0x43));
    }

    // A short output report is read as far as it goes and the rest as 0, the header too;
    // the log keeps what arrived.
    void shortOutputReports_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("written"); // report data, after the report ID
        QTest::addColumn<QByteArray>("logged"); // cmd, rc, cnt and the logged payload
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("8 bytes, payload cut")
            << 8 << QByteArray("b6 00 05 5a 4d 42 36") << QByteArray("b6 00 05 5a 4d 42 36")
            << QByteArray("b6 01 00") << QByteArray("5a 4d 42 36 00");
        QTest::newRow("3 bytes, no cnt") << 3 << QByteArray("b0 00") << QByteArray("b0 00 00")
                                         << QByteArray("b0 01 00") << QByteArray();
        QTest::newRow("3 bytes, zeros") << 3 << QByteArray("00 00") << QByteArray("00 00 00")
                                        << QByteArray("00 01 10 00 32 0a 06 eb 03 05 14 03 00 "
                                                      "00 00 00 00 00 00")
                                        << QByteArray();
    }
    void shortOutputReports()
    {
        QFETCH(int, length);
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, logged);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, kept);
        m_pSim->SetOutputReportLength(uint16_t(length));
        QVERIFY(Attach());
        CUsbHidReport Request;
        QCOMPARE(int(m_pHid->PrepareOutputReport(&Request)), length);
        const QByteArray Data = QByteArray::fromHex(written);
        std::copy(Data.begin(), Data.end(), Request.GetReportData());
        QCOMPARE(m_pHid->Write(Request, 200), 0);
        QCOMPARE(Next(), reply);

        QCOMPARE(m_pSim->GetRequestCount(), size_t(1));
        const CSimulatedLimiter::Request Entry = m_pSim->GetRequests().back();
        Bytes Frame{Entry.cmd, Entry.rc, Entry.cnt};
        Frame.insert(Frame.end(), Entry.payload.begin(), Entry.payload.end());
        QCOMPARE(Hex(Frame.data(), int(Frame.size())), logged);
        QCOMPARE(int(Entry.report.size()), length);
        const Bytes Kept = m_pSim->GetLastValue(Entry.cmd);
        QCOMPARE(Hex(Kept.data(), int(Kept.size())), kept);
    }

    // While on, the stream tells the whole state at once, the clock first, then levels every
    // 50 ms, status lamps four times a second, colon and timeslot lamps every second, current
    // threshold and output every two seconds, timeslot and bypass every five; in debug mode a
    // set of measurements with each level step, the total reduction last.
    void eventStream_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QByteArray>("opening"); // the ids before the first level
        QTest::addColumn<QByteArray>("ids"); // every id sent, in order of value
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("slotLamps");
        const QByteArray Measurements = " e0 e1 e2 e3 e4 e5 e6 e7 e8 e9 ea eb";
        const QByteArray Limiter = "10 11 30 31 32 33 37 38 39 3c 3d";
        const QByteArray Lock = "10 11 30 31 32 33 3c 3d 50 51 52";
        QTest::newRow("ZPR3TS") << int(CSimulatedLimiter::Zpr3Ts) << false
                                << QByteArray("32 33 31 11 10 3c 3d") << Limiter << -100 << 0x40;
        QTest::newRow("ZPR3TS, debug")
            << int(CSimulatedLimiter::Zpr3Ts) << true << QByteArray("32 33 31 11 10 3c 3d")
            << Limiter + Measurements << -100 << 0x40;
        QTest::newRow("ZPR2, no calendar")
            << int(CSimulatedLimiter::Zpr2) << false << QByteArray("32 33 31 3c 3d")
            << QByteArray("30 31 32 33 37 38 39 3c 3d") << -100 << 0;
        QTest::newRow("ZPR LOCK") << int(CSimulatedLimiter::ZprLock) << false
                                  << QByteArray("32 33 31 11 10 3c 3d 52") << Lock << -300 << 0x40;
        QTest::newRow("ZPR LOCK, debug")
            << int(CSimulatedLimiter::ZprLock) << true << QByteArray("32 33 31 11 10 3c 3d 52")
            << Lock + Measurements << -300 << 0x40;
    }
    void eventStream()
    {
        QFETCH(int, model);
        QFETCH(bool, debug);
        QFETCH(QByteArray, opening);
        QFETCH(QByteArray, ids);
        QFETCH(int, output);
        QFETCH(int, slotLamps);
        const bool Lock = model == CSimulatedLimiter::ZprLock;
        const bool Calendar = model != CSimulatedLimiter::Zpr2;
        m_pSim->SetModel(uint8_t(model));
        m_pSim->SetActive(1, 2, 3);
        QElapsedTimer Timer;
        Timer.start();
        m_pSim->SetEventStream(true, debug);
        Events All = Collect(1100);
        const qint64 Ms = Timer.elapsed();
        const Events Rest = StopStream();
        All.insert(All.end(), Rest.begin(), Rest.end());
        QVERIFY(!All.empty());

        const int LevelId = Lock ? 0x50 : 0x37;
        Bytes Opening;
        for (size_t i = 0; i < All.size() && All[i].id != LevelId; ++i)
            Opening.push_back(All[i].id);
        QCOMPARE(Hex(Opening), opening);
        QCOMPARE(int(All[0].data), 1200); // the clock: 12:00

        const QMap<int, QList<int>> Values = ById(All);
        Bytes Seen(Values.keyBegin(), Values.keyEnd());
        QCOMPARE(Hex(Seen), ids);

        // 20 level steps a second: never more, and not far fewer on a busy machine.
        const int Steps = Values[LevelId].size();
        QVERIFY2(Steps <= Ms / 50 + 2, qPrintable(QString("%1 in %2 ms").arg(Steps).arg(Ms)));
        QVERIFY2(Steps >= Ms / 150, qPrintable(QString("%1 in %2 ms").arg(Steps).arg(Ms)));
        QCOMPARE(Values[Lock ? 0x51 : 0x38].size(), Steps);
        QVERIFY(QSet<int>(Values[LevelId].begin(), Values[LevelId].end()).size() >= 3);
        for (int Id : {0x37, 0x38})
            for (int V : Values[Id])
                QVERIFY2(V >= -400 && V <= 100, qPrintable(QString::number(V)));
        for (int V : Values[0x39])
            QVERIFY(V <= 0);
        for (int Id : {0x50, 0x51})
            for (int V : Values[Id])
                QVERIFY2(V >= 600 && V <= 1200, qPrintable(QString::number(V)));
        for (int V : Values[0x52])
            QCOMPARE(V, output + 1200);

        for (int V : Values[0x3C])
            QCOMPARE(V, -90);
        for (int V : Values[0x3D])
            QCOMPARE(V, output);
        for (int V : Values[0x31])
            QCOMPARE(V, slotLamps);
        for (int V : Values[0x11])
            QCOMPARE(V, 0x0201);
        for (int V : Values[0x10])
            QCOMPARE(V, 3);
        QVERIFY(Values[0x30].size() >= Steps / 5);
        for (int V : Values[0x30])
        {
            QCOMPARE(V & ~0xF5, 0);
            QCOMPARE((V & 0x04) != 0, Calendar); // bypass 3 is on where there is a calendar
        }
        const QList<int> Colon = Values[0x33];
        for (int i = 0; i < Colon.size(); ++i)
            QCOMPARE(Colon[i], i % 2 == 0 ? 1 : 0);

        QByteArray Measured;
        for (const CSimulatedLimiter::Event& E : All)
            if (E.id >= 0xE0)
                Measured.append(char(E.id));
        QCOMPARE(Measured.toHex(' '),
                 debug ? QByteArray::fromHex("e0e1e2e3e4e5e6e7e8e9ebea").repeated(Steps).toHex(' ')
                       : QByteArray());
    }

    // The same state and seed give the same stream, another seed another one.
    void eventStreamRepeatable()
    {
        auto Levels = [this](uint32_t Seed) {
            m_pSim->SetEventStream(true, false, Seed);
            QList<int> Out;
            while (Out.size() < 24)
            {
                const Bytes Frame = NextFrame();
                if (Frame.empty())
                    break;
                for (const CSimulatedLimiter::Event& E : Parse(Frame))
                    if (E.id == 0x37 || E.id == 0x38)
                        Out.append(E.data);
            }
            StopStream();
            return Out.mid(0, 24);
        };
        const QList<int> First = Levels(7);
        QCOMPARE(First.size(), 24);
        QCOMPARE(Levels(7), First);
        QVERIFY(Levels(8) != First);
    }

    void eventStreamStops_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("switched off") << "off";
        QTest::newRow("unplugged") << "unplug";
        QTest::newRow("destroyed") << "destroy";
    }
    void eventStreamStops()
    {
        QFETCH(QString, how);
        m_pSim->SetEventStream(true, true);
        QVERIFY(!Parse(NextFrame()).empty());
        if (how == "off")
        {
            StopStream();
            QCOMPARE(Next(300), QByteArray("no report"));
        }
        else if (how == "unplug")
        {
            m_pSim->Unplug();
            QVERIFY(m_pSim->WaitUntilSent(ArrivalMs));
            QTest::qWait(200);
            QVERIFY(m_pSim->WaitUntilSent(0)); // nothing is made while unplugged
            m_pSim->Replug();
            QVERIFY(Attach());
            // Back in, it goes on and tells the tool that identifies it the whole state again,
            // the clock first.
            QVERIFY(Send(0x00, 0, {}));
            QVERIFY(Reply(0x00));
            const Events Back = Parse(NextFrame());
            QVERIFY(!Back.empty());
            QCOMPARE(int(Back[0].id), 0x32);
            QVERIFY(!Parse(NextFrame()).empty());
        }
        else
        {
            m_pManager.reset();
            QElapsedTimer Timer;
            Timer.start();
            m_pSim.reset();
            QVERIFY(Timer.elapsed() < 500);
        }
    }

    // A clock the tool sets shows at once; the limiter's clock then runs on by the minute.
    void eventStreamClock()
    {
        m_pSim->SetEventStream(true);
        QVERIFY(Send(0x02, 0, {59, 23, 31, 12, 24, 1}));
        QVERIFY(Reply(0x02));
        int Clock = -1;
        for (int i = 0; i < 20 && Clock < 0; ++i)
            for (const CSimulatedLimiter::Event& E : Parse(NextFrame()))
                if (E.id == 0x32)
                    Clock = E.data;
        QCOMPARE(Clock, 2359);
        StopStream();
    }

    void nextMinute_data()
    {
        QTest::addColumn<QByteArray>("time"); // minute, hour, day, month, year, weekday
        QTest::addColumn<QByteArray>("next");
        QTest::newRow("minute") << QByteArray("00 0c 01 06 18 05")
                                << QByteArray("01 0c 01 06 18 05");
        QTest::newRow("hour") << QByteArray("3b 0c 01 06 18 05") << QByteArray("00 0d 01 06 18 05");
        QTest::newRow("day") << QByteArray("3b 17 1e 04 18 02") << QByteArray("00 00 01 05 18 03");
        QTest::newRow("leap day") << QByteArray("3b 17 1c 02 18 02")
                                  << QByteArray("00 00 1d 02 18 03");
        QTest::newRow("no leap day")
            << QByteArray("3b 17 1c 02 19 04") << QByteArray("00 00 01 03 19 05");
        QTest::newRow("2000 leap")
            << QByteArray("3b 17 1c 02 00 00") << QByteArray("00 00 1d 02 00 01");
        QTest::newRow("2100 not") << QByteArray("3b 17 1c 02 64 06")
                                  << QByteArray("00 00 01 03 64 00");
        QTest::newRow("new year, Sunday to Monday")
            << QByteArray("3b 17 1f 0c 18 06") << QByteArray("00 00 01 01 19 00");
    }
    void nextMinute()
    {
        QFETCH(QByteArray, time);
        QFETCH(QByteArray, next);
        CSimulatedLimiter::Clock Time{};
        const Bytes Given = FromHex(time);
        std::copy(Given.begin(), Given.end(), Time.begin());
        const CSimulatedLimiter::Clock Next = CSimulatedLimiter::NextMinute(Time);
        QCOMPARE(Hex(Next.data(), int(Next.size())), next);
    }

    // The current threshold and output follow a live command until the setting is written.
    void eventStreamCurrentValues()
    {
        const QList<int> Current = {0x3C, 0x3D};
        auto Shown = [&] {
            const QMap<int, QList<int>> Seen = StreamUntil(Current);
            return QList<int>{Seen.value(0x3C).value(0, 9999), Seen.value(0x3D).value(0, 9999)};
        };
        QCOMPARE(Shown(), (QList<int>{-90, -100}));
        QCOMPARE(Ask(0x50, 0, {0x88, 0xFF}), QByteArray("50 01 00"));
        QCOMPARE(Ask(0x51, 0, {0x6A, 0xFF}), QByteArray("51 01 00"));
        QCOMPARE(Shown(), (QList<int>{-120, -150}));
        QCOMPARE(Ask(0x06, 8, {0xC4, 0xFF}), QByteArray("06 01 00"));
        QCOMPARE(Shown(), (QList<int>{-60, -150}));
        m_pSim->SetModel(CSimulatedLimiter::ZprLock);
        QCOMPARE(Shown(), (QList<int>{-90, -300}));
    }

    // The live commands the window sends are answered and their payloads kept, the last one
    // of each code.
    void liveCommandsKept_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("later");
        QTest::newRow("limiter threshold") << 0x50 << QByteArray("a6ff") << QByteArray("88ff");
        QTest::newRow("limiter output") << 0x51 << QByteArray("8403") << QByteArray("d4fe");
        QTest::newRow("control flags") << 0x52 << QByteArray("0300") << QByteArray("0200");
        QTest::newRow("peak threshold offset") << 0x60 << QByteArray("3c") << QByteArray("00");
        QTest::newRow("peak trigger level") << 0x61 << QByteArray("ff") << QByteArray("2c");
        QTest::newRow("peak reduction level") << 0x62 << QByteArray("1e") << QByteArray("3c");
        QTest::newRow("peak attack time") << 0x63 << QByteArray("0a00") << QByteArray("e803");
        QTest::newRow("peak release time") << 0x64 << QByteArray("f481") << QByteArray("f401");
        QTest::newRow("LED test, first") << 0xB0 << QByteArray("e0") << QByteArray("00");
        QTest::newRow("LED test, second") << 0xB2 << QByteArray("ff") << QByteArray("00");
        QTest::newRow("volume") << 0xB9 << QByteArray("f6ff") << QByteArray("0a00");
    }
    void liveCommandsKept()
    {
        QFETCH(int, cmd);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, later);
        const uint8_t Cmd = uint8_t(cmd);
        const QByteArray Ok = Hex(Bytes{Cmd, 1, 0});
        for (const Bytes& Payload : {FromHex(payload), FromHex(later)})
        {
            QCOMPARE(Ask(Cmd, 0, Payload), Ok);
            const CSimulatedLimiter::Request Entry = m_pSim->GetRequests().back();
            QCOMPARE(Entry.cmd, Cmd);
            QCOMPARE(Hex(Entry.payload), Hex(Payload));
            QCOMPARE(Hex(m_pSim->GetLastValue(Cmd)), Hex(Payload));
        }
        QCOMPARE(m_pSim->GetRequestCount(), size_t(2));
    }

    // Every model's settings fit the window's scales, so that showing and storing them keeps
    // them: threshold range spin boxes -24..3 and -21..6, output range -60..-3 and -57..0
    // (the lock model's 120 dB higher), limiter threshold and output within those ranges.
    void defaultDescriptorsFitTheScales_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("ZPR2") << int(CSimulatedLimiter::Zpr2);
        QTest::newRow("ZPR2TS") << int(CSimulatedLimiter::Zpr2Ts);
        QTest::newRow("ZPR3") << int(CSimulatedLimiter::Zpr3);
        QTest::newRow("ZPR3TS") << int(CSimulatedLimiter::Zpr3Ts);
        QTest::newRow("ZPR LOCK") << int(CSimulatedLimiter::ZprLock);
    }
    void defaultDescriptorsFitTheScales()
    {
        QFETCH(int, model);
        const auto List = CSimulatedLimiter::DefaultDescriptors(uint8_t(model));
        QCOMPARE(List.size(), size_t(10));
        auto Low = [](int16_t V) { return int(int8_t(V & 0xFF)); };
        auto High = [](int16_t V) { return int(int8_t(uint16_t(V) >> 8)); };
        const int ThresholdMin = Low(List[5].value), ThresholdMax = High(List[5].value);
        QVERIFY(ThresholdMin >= -24 && ThresholdMin <= 3);
        QVERIFY(ThresholdMax >= -21 && ThresholdMax <= 6);
        QVERIFY(ThresholdMax - ThresholdMin >= 3);
        const int Up = model == CSimulatedLimiter::ZprLock ? 120 : 0;
        const int OutputMin = Low(List[6].value) + Up, OutputMax = High(List[6].value) + Up;
        QVERIFY(OutputMin >= -60 + Up && OutputMin <= -3 + Up);
        QVERIFY(OutputMax >= -57 + Up && OutputMax <= Up);
        QVERIFY(OutputMax - OutputMin >= 3);

        const auto& Threshold = List[8];
        QVERIFY(Threshold.minimum <= Threshold.value && Threshold.value <= Threshold.maximum);
        QVERIFY(Threshold.minimum >= -240 && Threshold.maximum <= 60);
        QVERIFY(Threshold.value >= ThresholdMin * 10 && Threshold.value <= ThresholdMax * 10);
        const auto& Output = List[9];
        QVERIFY(Output.minimum <= Output.value && Output.value <= Output.maximum);
        QVERIFY(Output.minimum >= -600 && Output.maximum <= 0);
        QVERIFY(Output.value + Up * 10 >= OutputMin * 10);
        QVERIFY(Output.value + Up * 10 <= OutputMax * 10);

        // And so they travel.
        m_pSim->SetModel(uint8_t(model));
        for (uint8_t Index : {5, 6, 8, 9})
        {
            const uint16_t V = uint16_t(List[Index].value);
            QCOMPARE(Ask(0x05, Index), Hex(Bytes{0x05, 1, 2, uint8_t(V & 0xFF), uint8_t(V >> 8)}));
        }
    }

    void unplugAndReplug()
    {
        m_pSim->Unplug();
        QCOMPARE(m_pHid->CheckPresent(), 12);
        m_pSim->SendEvents({{0x10, 1}});
        m_pSim->Replug();
        QCOMPARE(m_pHid->CheckPresent(), 0);
        QCOMPARE(m_pSim->GetRequestCount(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestSimulatedLimiter)
#include "tst_simulatedlimiter.moc"
