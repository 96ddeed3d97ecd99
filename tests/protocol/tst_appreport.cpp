/*
 * Tests the application report framing on a raw HID buffer: byte 0 is left for the report ID,
 * bytes 1 to 3 hold cmd, rc and cnt, and the payload starts at byte 4, so its capacity is the
 * buffer size minus 4. Typed setters and getters address the payload by position and store values
 * little-endian. Every setter returns the position just past its value, so calls can chain and the
 * final position can serve as cnt. Accesses that do not fit wholly inside the payload are dropped
 * or read as zero, and a buffer shorter than the header has no frame at all.
 */
#include "protocol/appsendreport.h"

#include <QtTest>
#include <array>

namespace
{

// A 65-byte report as the limiter's interface uses: 64 data bytes, 61 payload bytes.
CAppSendReport Request()
{
    CAppSendReport Report;
    Report.Resize(65);
    return Report;
}

} // namespace

class TestAppReport : public QObject
{
    Q_OBJECT

private slots:
    void capacity_data()
    {
        QTest::addColumn<int>("bufferSize");
        QTest::addColumn<int>("capacity");
        // 65 minus the ID byte and the three header bytes leaves 61.
        QTest::newRow("65") << 65 << 61;
        QTest::newRow("header only") << 4 << 0;
        QTest::newRow("256") << 256 << 252;
    }
    void capacity()
    {
        QFETCH(int, bufferSize);
        QFETCH(int, capacity);
        CAppReplyReport Report;
        Report.Resize(static_cast<uint16_t>(bufferSize));
        QCOMPARE(Report.GetDataSize(), capacity);
        // The payload pointer sits exactly 4 bytes into the buffer, past the ID, cmd, rc and cnt
        // bytes.
        QCOMPARE(Report.GetData(), Report.GetBuffer() + 4);
    }

    void header()
    {
        CAppSendReport Report = Request();
        Report.SetCmd(0x12);
        Report.SetRc(3);
        Report.SetCnt(7);
        QCOMPARE(Report.GetCmd(), uint8_t(0x12));
        QCOMPARE(Report.GetRc(), uint8_t(3));
        QCOMPARE(Report.GetCnt(), uint8_t(7));
        // The report ID byte stays 0, because the header setters touch only bytes 1 to 3.
        QCOMPARE(Report.GetBuffer()[0], uint8_t(0));
        QCOMPARE(Report.GetBuffer()[1], uint8_t(0x12));
        QCOMPARE(Report.GetBuffer()[2], uint8_t(3));
        QCOMPARE(Report.GetBuffer()[3], uint8_t(7));
    }

    // Chained setters leave the position that becomes cnt.
    void chainedPositions()
    {
        CAppSendReport Report = Request();
        QCOMPARE(Report.SetU8(0, 1), uint8_t(1));
        QCOMPARE(Report.SetU16(0, 2), uint8_t(2));
        // SetU16 returns 2, so the byte lands at payload position 2 and the chain ends at 3.
        QCOMPARE(Report.SetU8(Report.SetU16(0, 2), 3), uint8_t(3));
        // A 32-bit value ends at 4 and the next byte takes position 4, so the chain reports 5.
        QCOMPARE(Report.SetU8(Report.SetU32(0, 0xDEADBEEF), 9), uint8_t(5));
        const std::array<uint8_t, 6> Six{1, 2, 3, 4, 5, 6};
        QCOMPARE(Report.SetBytes(10, Six.data(), 6), uint8_t(16));
    }

    void littleEndian()
    {
        CAppSendReport Report = Request();
        QCOMPARE(Report.SetU16(0, 0xFF38), uint8_t(2));
        QCOMPARE(Report.GetData()[0], uint8_t(0x38));
        QCOMPARE(Report.GetData()[1], uint8_t(0xFF));
        QCOMPARE(Report.GetU16(0), uint16_t(0xFF38));
        // 0xFF38 read as signed 16 bits is -200.
        QCOMPARE(int16_t(Report.GetU16(0)), int16_t(-200));

        Report.SetU32(4, 0x11223344);
        QCOMPARE(Report.GetU8(4), uint8_t(0x44));
        QCOMPARE(Report.GetU8(7), uint8_t(0x11));
        QCOMPARE(Report.GetU32(4), uint32_t(0x11223344));
        // GetDataAt gives a pointer into the payload, here to the second byte of the 32-bit value.
        QCOMPARE(*Report.GetDataAt(5), uint8_t(0x33));

        std::array<uint8_t, 4> Out{};
        Report.GetBytes(4, Out.data(), 4);
        QCOMPARE(Out, (std::array<uint8_t, 4>{0x44, 0x33, 0x22, 0x11}));
    }

    void assignReceived()
    {
        CUsbHidReport Received;
        Received.Resize(65);
        for (int i = 1; i < 65; ++i)
            Received.GetBuffer()[i] = static_cast<uint8_t>(i * 3);
        CAppReplyReport Reply;
        // Assigning from the plain HID report keeps its size and bytes, so cmd, rc and cnt read
        // buffer bytes 1 to 3: 3, 6 and 9.
        Reply = Received;
        QCOMPARE(int(Reply.GetBufferSize()), 65);
        QCOMPARE(Reply.GetCmd(), uint8_t(3));
        QCOMPARE(Reply.GetRc(), uint8_t(6));
        QCOMPARE(Reply.GetCnt(), uint8_t(9));
        // Payload position 60 is buffer byte 64, the last one, which held 64 * 3 = 192.
        QCOMPARE(Reply.GetU8(60), uint8_t(64 * 3));
    }

    // Every access not wholly inside the payload reads 0 and writes nothing; the setters
    // still return the position past the value.
    void outOfRange_data()
    {
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("width");
        // Position 61 is the first byte past a 61-byte payload.
        QTest::newRow("u8 at capacity") << 61 << 1;
        QTest::newRow("u16 straddling the end") << 60 << 2;
        QTest::newRow("u32 straddling the end") << 58 << 4;
        QTest::newRow("u32 far past") << 250 << 4;
        QTest::newRow("bytes straddling") << 55 << 10;
        // 200 + 55 = 255 still fits the uint8_t return value, so the returned position compares
        // exactly.
        QTest::newRow("bytes far past") << 200 << 55;
    }
    void outOfRange()
    {
        QFETCH(int, pos);
        QFETCH(int, width);
        const auto Pos = static_cast<uint8_t>(pos);
        CAppSendReport Report = Request();
        // Filling bytes 1 to 64 with 0x5A makes any stray write visible, while byte 0 keeps its
        // zero.
        std::fill(Report.GetBuffer() + 1, Report.GetBuffer() + 65, uint8_t(0x5A));
        const QByteArray Before(reinterpret_cast<const char*>(Report.GetBuffer()), 65);

        uint8_t Returned = 0;
        switch (width)
        {
            case 1:
                Returned = Report.SetU8(Pos, 0xFF);
                QCOMPARE(Report.GetU8(Pos), uint8_t(0));
                QVERIFY(Report.GetDataAt(Pos) == nullptr);
                break;
            case 2:
                Returned = Report.SetU16(Pos, 0xFFFF);
                QCOMPARE(Report.GetU16(Pos), uint16_t(0));
                break;
            case 4:
                Returned = Report.SetU32(Pos, 0xFFFFFFFF);
                QCOMPARE(Report.GetU32(Pos), uint32_t(0));
                break;
            default:
            {
                std::vector<uint8_t> Data(size_t(width), 0xFF);
                Returned = Report.SetBytes(Pos, Data.data(), uint8_t(width));
                Report.GetBytes(Pos, Data.data(), uint8_t(width));
                QCOMPARE(Data, std::vector<uint8_t>(size_t(width), 0));
            }
        }
        // Even a refused write advances the position by its width, e.g. 58 + 4 = 62 in the
        // straddling 32-bit row.
        QCOMPARE(Returned, uint8_t(pos + width));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(Report.GetBuffer()), 65), Before);
    }

    // A chain that runs past a short report ends beyond the capacity, its last value unwritten:
    // that cnt is how a request builder sees that the payload does not fit.
    void chainPastShortReport()
    {
        CAppSendReport Report;
        Report.Resize(8);
        // 8 buffer bytes minus the 4-byte header leave a 4-byte payload.
        QCOMPARE(Report.GetDataSize(), 4);
        const uint8_t End = Report.SetU8(Report.SetU32(0, 0x36424D5A), 0x77);
        // The 32-bit value fills positions 0 to 3 and the byte at position 4 is dropped, yet the
        // chain still returns 5, above the capacity of 4.
        QCOMPARE(End, uint8_t(5));
        QVERIFY(End > Report.GetDataSize());
        // The header stays zero and the value's bytes fill the payload low byte first.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(Report.GetBuffer()), 8).toHex(' '),
                 QByteArray("00 00 00 00 5a 4d 42 36"));
    }

    // A report too short for a frame: header reads 0, writes change nothing.
    void reportWithoutFrame_data()
    {
        QTest::addColumn<int>("bufferSize");
        QTest::newRow("report ID only") << 1;
        QTest::newRow("two data bytes") << 3;
    }
    void reportWithoutFrame()
    {
        QFETCH(int, bufferSize);
        CAppReplyReport Report;
        Report.Resize(static_cast<uint16_t>(bufferSize));
        Report.SetCmd(1);
        Report.SetRc(2);
        Report.SetCnt(3);
        QCOMPARE(Report.GetCmd(), uint8_t(0));
        QCOMPARE(Report.GetRc(), uint8_t(0));
        QCOMPARE(Report.GetCnt(), uint8_t(0));
        // With 1 or 3 buffer bytes the size minus 4 is negative, -3 or -1, and there is no payload
        // pointer.
        QVERIFY(Report.GetDataSize() < 0);
        QVERIFY(Report.GetData() == nullptr);
        // The position still advances with no frame, so a builder's chain ends past any capacity.
        QCOMPARE(Report.SetU16(0, 0x1234), uint8_t(2));
        QCOMPARE(Report.GetU16(0), uint16_t(0));
        // Resize left every byte zero, and none of the refused writes changed them.
        for (int i = 0; i < bufferSize; ++i)
            QCOMPARE(Report.GetBuffer()[i], uint8_t(0));
    }

    void travelsInQueuedSignals()
    {
        // The type is registered only if the metatype system does not know it yet; a successful
        // registration returns a nonzero id.
        QVERIFY(QMetaType::type("CAppReplyReport") != QMetaType::UnknownType
                || qRegisterMetaType<CAppReplyReport>("CAppReplyReport") != 0);
        CAppReplyReport Report;
        Report.Resize(65);
        Report.SetCmd(0xEF);
        // Queued signals carry their arguments as metatype copies, so cmd and buffer size must
        // survive a QVariant round trip.
        const QVariant Variant = QVariant::fromValue(Report);
        QCOMPARE(Variant.value<CAppReplyReport>().GetCmd(), uint8_t(0xEF));
        QCOMPARE(int(Variant.value<CAppReplyReport>().GetBufferSize()), 65);
    }
};

// QTEST_APPLESS_MAIN runs the slots without creating any application object, which these buffer
// tests do not need.
QTEST_APPLESS_MAIN(TestAppReport)
#include "tst_appreport.moc"
