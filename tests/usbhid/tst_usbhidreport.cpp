/*
 * Qt Test cases for CUsbHidReport, a byte buffer whose byte 0 holds the report ID and whose later
 * bytes hold the report data. The helpers snapshot a buffer (Bytes), fill it with a known pattern
 * (Filled) and check that it was cleared (AllZero). The slots then cover the default size, sizing
 * by data size, Resize, the bounds of GetReportDataAt, assignment, self-assignment, copying and
 * the report ID. Each test builds its own reports, so no state is shared between them.
 */
#include "usbhid/usbhidreport.h"

#include <QtTest>
#include <vector>

namespace
{

// Copies the whole buffer, report ID byte included, so comparisons also see byte 0.
std::vector<uint8_t> Bytes(const CUsbHidReport& Report)
{
    return std::vector<uint8_t>(Report.GetBuffer(), Report.GetBuffer() + Report.GetBufferSize());
}

// A report of BufferSize bytes, byte i holding Seed + i.
CUsbHidReport Filled(uint16_t BufferSize, uint8_t Seed)
{
    CUsbHidReport Report;
    Report.Resize(BufferSize);
    for (uint16_t i = 0; i < BufferSize; ++i)
        Report.GetBuffer()[i] = static_cast<uint8_t>(Seed + i);
    return Report;
}

// Checks every byte, including the report ID at byte 0.
bool AllZero(const CUsbHidReport& Report)
{
    for (uint8_t b : Bytes(Report))
        if (b != 0)
            return false;
    return true;
}

} // namespace

class TestUsbHidReport : public QObject
{
    Q_OBJECT

private slots:
    void defaultReport()
    {
        CUsbHidReport Report;
        // A default report holds only the report ID byte, so its data size is 0.
        QCOMPARE(Report.GetBufferSize(), uint16_t(1));
        QCOMPARE(Report.GetReportDataSize(), uint8_t(0));
        QCOMPARE(Report.GetBuffer()[0], uint8_t(0));
        // The data pointer is always buffer + 1, even when there is no data behind it.
        QCOMPARE(Report.GetReportData(), Report.GetBuffer() + 1);
        // With no data bytes, offset 0 already lies outside the data.
        QVERIFY(Report.GetReportDataAt(0) == nullptr);
    }

    void dataSize_data()
    {
        QTest::addColumn<int>("dataSize");
        QTest::addColumn<int>("bufferSize");
        // The buffer size is the data size plus the ID byte: 64 gives 65, and 255, the most an
        // 8-bit size allows, gives 256.
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("64") << 64 << 65;
        QTest::newRow("255") << 255 << 256;
    }
    void dataSize()
    {
        QFETCH(int, dataSize);
        QFETCH(int, bufferSize);
        CUsbHidReport Report;
        Report.SetReportDataSize(static_cast<uint8_t>(dataSize));
        QCOMPARE(int(Report.GetBufferSize()), bufferSize);
        QCOMPARE(int(Report.GetReportDataSize()), dataSize);
        QVERIFY(AllZero(Report));

        // The constructor that takes a data size must agree with SetReportDataSize on both the
        // size and the zeroing.
        CUsbHidReport Constructed(static_cast<uint8_t>(dataSize));
        QCOMPARE(int(Constructed.GetBufferSize()), bufferSize);
        QVERIFY(AllZero(Constructed));
    }

    void resize_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("expectedSize");
        QTest::addColumn<bool>("kept");
        // Contents survive only when the size does not change; any real resize zeroes the buffer,
        // Resize(0) still keeps the ID byte, and sizes above 256 are accepted.
        QTest::newRow("same size keeps") << 65 << 65 << 65 << true;
        QTest::newRow("larger zeroes") << 10 << 65 << 65 << false;
        QTest::newRow("smaller zeroes") << 65 << 10 << 10 << false;
        QTest::newRow("to 0 leaves one byte") << 65 << 0 << 1 << false;
        QTest::newRow("above 256") << 65 << 1024 << 1024 << false;
    }
    void resize()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, expectedSize);
        QFETCH(bool, kept);
        // Seed 1 makes bytes 1..65, none of them zero, so AllZero can only pass if Resize cleared
        // them.
        CUsbHidReport Report = Filled(static_cast<uint16_t>(from), 1);
        const std::vector<uint8_t> Before = Bytes(Report);
        Report.Resize(static_cast<uint16_t>(to));
        QCOMPARE(int(Report.GetBufferSize()), expectedSize);
        if (kept)
            QCOMPARE(Bytes(Report), Before);
        else
            QVERIFY(AllZero(Report));
    }

    // A buffer above 256 bytes still reports an 8-bit data size that stays inside it.
    void largeBufferDataSizeStaysInside()
    {
        CUsbHidReport Report;
        Report.Resize(1024);
        QCOMPARE(Report.GetReportDataSize(), uint8_t(255));
        // Offset 254 is the last of the 255 data bytes that the clamped size allows.
        QVERIFY(Report.GetReportDataAt(254) != nullptr);
    }

    void dataAt_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("inside");
        QTest::newRow("first") << 0 << true;
        QTest::newRow("last") << 63 << true;
        // With 64 data bytes the valid offsets are 0..63, so 64 is the first offset outside.
        QTest::newRow("one past") << 64 << false;
        QTest::newRow("far past") << 255 << false;
    }
    void dataAt()
    {
        QFETCH(int, offset);
        QFETCH(bool, inside);
        CUsbHidReport Report(64);
        uint8_t* p = Report.GetReportDataAt(static_cast<uint8_t>(offset));
        if (inside)
            QCOMPARE(p, Report.GetBuffer() + 1 + offset);
        else
            QVERIFY(p == nullptr);
    }

    void assign_data()
    {
        QTest::addColumn<int>("destSize");
        QTest::addColumn<int>("sourceSize");
        QTest::addColumn<int>("resultSize");
        // Assignment keeps the destination's buffer when it is at least as large as the source;
        // otherwise the result takes the source's size.
        QTest::newRow("65 into default reallocates") << 1 << 65 << 65;
        QTest::newRow("10 into 65 keeps 65") << 65 << 10 << 65;
        QTest::newRow("equal sizes") << 65 << 65 << 65;
        QTest::newRow("1024 into 65") << 65 << 1024 << 1024;
        QTest::newRow("65 into 1024") << 1024 << 65 << 1024;
    }
    void assign()
    {
        QFETCH(int, destSize);
        QFETCH(int, sourceSize);
        QFETCH(int, resultSize);
        const CUsbHidReport Source = Filled(static_cast<uint16_t>(sourceSize), 100);
        CUsbHidReport Dest = Filled(static_cast<uint16_t>(destSize), 7);
        const std::vector<uint8_t> DestBefore = Bytes(Dest);

        Dest = Source;

        QCOMPARE(int(Dest.GetBufferSize()), resultSize);
        const std::vector<uint8_t> After = Bytes(Dest);
        for (int i = 0; i < resultSize; ++i)
        {
            // Source bytes overwrite the front, and the tail keeps the destination's old bytes;
            // for example in "10 into 65", indices 0..9 hold 100..109 and 10..64 still hold
            // 17..71.
            const uint8_t Expected = i < sourceSize ? Source.GetBuffer()[i] : DestBefore[size_t(i)];
            QCOMPARE(After[size_t(i)], Expected);
        }
    }

    void assignToItself()
    {
        CUsbHidReport Report = Filled(65, 3);
        const std::vector<uint8_t> Before = Bytes(Report);
        CUsbHidReport& Alias = Report;
        // Self-assignment through a reference must leave every byte as it was.
        Report = Alias;
        QCOMPARE(Bytes(Report), Before);
    }

    void copyIsIndependent()
    {
        CUsbHidReport Source = Filled(65, 9);
        CUsbHidReport Copy(Source);
        QCOMPARE(Bytes(Copy), Bytes(Source));
        // Writes on each side after the copy must not appear in the other, so the two reports have
        // separate buffers.
        Copy.GetBuffer()[5] = 0xAA;
        Source.GetBuffer()[6] = 0xBB;
        QCOMPARE(Source.GetBuffer()[5], uint8_t(9 + 5));
        QCOMPARE(Copy.GetBuffer()[6], uint8_t(9 + 6));
    }

    void reportId()
    {
        CUsbHidReport Report(8);
        Report.SetReportId(4);
        QCOMPARE(Report.GetReportId(), uint8_t(4));
        // The report ID is stored in byte 0 of the buffer.
        QCOMPARE(Report.GetBuffer()[0], uint8_t(4));
    }
};

// Runs without a QApplication, since nothing here needs widgets.
QTEST_APPLESS_MAIN(TestUsbHidReport)
#include "tst_usbhidreport.moc"
