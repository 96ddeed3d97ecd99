// The simulated limiter's own framing, read raw off the device layer (no protocol handler),
// so that the peer of the protocol tests is checked on its own.

#include "platform/virtualhid.h"
#include "simulator/simulatedlimiter.h"
#include "usbhid/usbhiddevice.h"
#include "usbhid/usbhidmanager.h"

#include <QtTest>

#include <memory>

namespace
{
using Bytes = std::vector<uint8_t>;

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
} // namespace

class TestSimulatedLimiter : public QObject
{
    Q_OBJECT

    std::unique_ptr<CSimulatedLimiter> m_pSim;
    std::unique_ptr<CUsbHidManager> m_pManager;
    CUsbHid* m_pHid = nullptr;

    // One request frame; the reply's frame bytes (cmd, rc, cnt, payload...).
    QByteArray Ask(uint8_t Cmd, uint8_t Rc, const Bytes& Payload = {}, int TimeoutMs = 1000)
    {
        CUsbHidReport Request;
        m_pHid->PrepareOutputReport(&Request);
        uint8_t* p = Request.GetReportData();
        p[0] = Cmd;
        p[1] = Rc;
        p[2] = uint8_t(Payload.size());
        std::copy(Payload.begin(), Payload.end(), p + 3);
        if (m_pHid->Write(Request, 200) != 0)
            return "write failed";
        return Next(TimeoutMs);
    }

    QByteArray Next(int TimeoutMs = 1000)
    {
        CUsbHidReport Reply;
        m_pHid->PrepareInputReport(&Reply);
        if (m_pHid->Read(Reply, TimeoutMs) != 0)
            return "no report";
        const uint8_t* p = Reply.GetReportData();
        return Hex(p, 3 + std::min<int>(p[2], 61));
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
        QCOMPARE(Ask(0x43, 0, {}, 200), first);
        QCOMPARE(Next(50), second);
        QCOMPARE(Ask(0x43, 0), QByteArray("43 01 00")); // one reply only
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
