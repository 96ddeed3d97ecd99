// The window's plain computation: value conversions, the event table and the texts it shows.

#include <QtTest>

#include "app/levelconversions.h"
#include "app/limiterevents.h"
#include "app/modeltable.h"

// Calls the conversion, event-table and text functions directly with fixed inputs; none of them
// needs a window or a device.
class TestWindowLogic : public QObject
{
    Q_OBJECT

private slots:
    void tenths_data()
    {
        QTest::addColumn<double>("db");
        QTest::addColumn<int>("tenths");
        QTest::addColumn<int>("peakByte");
        QTest::addColumn<int>("dial");
        // Tenths of -9.0 dB is -90. The peak byte keeps the low 8 bits, 256 - 90 = 166 = 0xA6, and
        // the dial value equals the tenths here.
        QTest::newRow("-9.0") << -9.0 << -90 << 0xA6 << -90;
        // -92.5 rounds away from zero to -93 tenths, giving the byte 256 - 93 = 0xA3, while the
        // dial rounds to -92.
        QTest::newRow("half away from zero") << -9.25 << -93 << 0xA3 << -92;
        // 92.5 rounds up to 93 tenths, while the dial again gives 92, one less.
        QTest::newRow("half up") << 9.25 << 93 << 93 << 92;
        QTest::newRow("6.0") << 6.0 << 60 << 60 << 60;
        QTest::newRow("25.5") << 25.5 << 255 << 255 << 255;
        // 256 tenths no longer fits a byte; its low 8 bits are 0.
        QTest::newRow("25.6 wraps") << 25.6 << 256 << 0 << 256;
        // 300 tenths gives the byte 300 - 256 = 44.
        QTest::newRow("30.0") << 30.0 << 300 << 44 << 300;
        // Beyond 16 bits only the low bits travel.
        QTest::newRow("3276.8") << 3276.8 << -32768 << 0 << 32768;
    }

    void tenths()
    {
        QFETCH(double, db);
        QFETCH(int, tenths);
        QFETCH(int, peakByte);
        QFETCH(int, dial);
        QCOMPARE(int(Tenths(db)), tenths);
        QCOMPARE(int(PeakLimiterByte(db)), peakByte);
        QCOMPARE(DialValue(db), dial);
    }

    void outputOffset()
    {
        // The flag shifts the result by 1200 tenths: 900 without it, -300 with it.
        QCOMPARE(int(OutputTenths(90.0, true)), -300);
        QCOMPARE(int(OutputTenths(90.0, false)), 900);
        // One decimal place, followed directly by "dB".
        QCOMPARE(DecibelText(-9.5), QString("-9.5dB"));
        QCOMPARE(DecibelText(90.0), QString("90.0dB"));
    }

    void switchWord()
    {
        // The three flags set bits 0, 1 and 2 of the word, in argument order.
        QCOMPARE(FrontPanelSwitchWord(true, true, false), uint16_t(0x0003));
        QCOMPARE(FrontPanelSwitchWord(false, true, false), uint16_t(0x0002));
        QCOMPARE(FrontPanelSwitchWord(false, false, true), uint16_t(0x0004));
    }

    void ranges_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        // The low byte, read as signed, is the minimum and the high byte the maximum, each plus
        // the offset. So 0x06E8 gives 0xE8 = -24 and 0x06 = 6.
        QTest::newRow("threshold") << 0x06E8 << 0 << -24 << 6;
        // 0xC4 is -60 and 0x00 is 0; adding the offset 120 gives 60 and 120.
        QTest::newRow("lock output") << 0x00C4 << 120 << 60 << 120;
        QTest::newRow("limiter output") << 0xFDE2 << 0 << -30 << -3;
    }

    void ranges()
    {
        QFETCH(int, value);
        QFETCH(int, offset);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        const db_range_t Range = RangeFromValue(int16_t(value), offset);
        QCOMPARE(Range.minimum, minimum);
        QCOMPARE(Range.maximum, maximum);
        // Converting the range back with the same offset must give the original 16 bits.
        QCOMPARE(uint16_t(RangeToValue(Range, offset)), uint16_t(value));
    }

    void eventActions_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<int>("firmware");
        QTest::addColumn<int>("action");
        const int Drop = int(event_action_t::Drop);
        const int Measurement = int(event_action_t::DebugMeasurement);
        QTest::newRow("keep-alive") << 0x01 << false << 50 << int(event_action_t::KeepAlive);
        QTest::newRow("unknown") << 0x02 << false << 50 << Drop;
        // Pausing does not drop 0x32; it is still read as the clock word.
        QTest::newRow("clock paused") << 0x32 << true << 50 << int(event_action_t::ClockWord);
        // From firmware 50 the threshold moves from id 0x3A to 0x3C, and 0x3A and 0x3B are
        // dropped.
        QTest::newRow("0x3A old firmware") << 0x3A << false << 49 << int(event_action_t::Threshold);
        QTest::newRow("0x3A firmware 5.0") << 0x3A << false << 50 << Drop;
        QTest::newRow("0x3B firmware 5.0") << 0x3B << false << 50 << Drop;
        QTest::newRow("0x3C firmware 5.0") << 0x3C << false << 50 << int(event_action_t::Threshold);
        QTest::newRow("0x3D") << 0x3D << false << 50 << int(event_action_t::Output);
        // Measurements run from 0xE0 to 0xEB. While paused they are dropped (0xE4), and 0xEC lies
        // past the range.
        QTest::newRow("0xE0") << 0xE0 << false << 50 << Measurement;
        QTest::newRow("0xEB") << 0xEB << false << 50 << Measurement;
        QTest::newRow("0xE4 paused") << 0xE4 << true << 50 << Drop;
        QTest::newRow("0xEC") << 0xEC << false << 50 << Drop;
        QTest::newRow("0xFF") << 0xFF << false << 50 << Drop;
    }

    void eventActions()
    {
        QFETCH(int, id);
        QFETCH(bool, paused);
        QFETCH(int, firmware);
        QFETCH(int, action);
        QCOMPARE(int(EventAction(uint8_t(id), paused, uint8_t(firmware))), action);
    }

    void everyMeasurementHasItsLabel()
    {
        // Every id in the measurement range of EventAction must have a table entry with a label.
        for (int Id = 0xE0; Id <= 0xEB; ++Id)
        {
            const debug_measurement_t* pMeasurement = FindDebugMeasurement(uint8_t(Id));
            QVERIFY(pMeasurement != nullptr);
            QVERIFY(pMeasurement->pLabel != nullptr);
        }
        QCOMPARE(FindDebugMeasurement(0xE1)->plotCurve, 0);
        // Curve indexes do not follow id order: 0xE7 has curve 3 and 0xE6 has curve 4.
        QCOMPARE(FindDebugMeasurement(0xE7)->plotCurve, 3);
        QCOMPARE(FindDebugMeasurement(0xE6)->plotCurve, 4);
        QCOMPARE(FindDebugMeasurement(0xE8)->plotCurve, -1);
    }

    void clock()
    {
        QCOMPARE(ClockMinutes(ClockWordBeforeFirst), 5368);
        // 1745 gives 17 * 60 + 45 = 1065 minutes.
        QCOMPARE(ClockMinutes(1745), 1065);
        QCOMPARE(ClockMinutes(0), 0);
    }

    void texts()
    {
        QCOMPARE(CurrentTimeslotText(2, 1),
                 QLocale::system().standaloneDayName(3, QLocale::LongFormat) + ", slot 2");
        QCOMPARE(CurrentTimeslotText(7, 0), QString("Unknown"));
        // The bypass is shown one higher than its index; 10 gives "None".
        QCOMPARE(CurrentBypassText(3), QString("4"));
        QCOMPARE(CurrentBypassText(10), QString("None"));
        // Data is shown in decimal and four-digit hex. For 0x44 the low byte 0x1F = 31 and the
        // high byte 0x0A = 10 are added as "31-10".
        QCOMPARE(ClockListLine(0x44, 0x0A1F),
                 QString("EV_CLK_DST_PERIOD_START\tdata:2591 (0x0A1F) 31-10"));
        QCOMPARE(ClockListLine(0x45, 0x0102),
                 QString("EV_CLK_DST_PERIOD_END\tdata:258 (0x0102) 2-1"));
        // 0x46 and 0x47 get no day-month suffix.
        QCOMPARE(ClockListLine(0x46, 1), QString("EV_CLK_SUMMERTIME\tdata:1 (0x0001)"));
        QCOMPARE(ClockListLine(0x47, 0xFFFF),
                 QString("EV_CLK_DST_PERIOD_TRANSITION\tdata:65535 (0xFFFF)"));
    }

    void invertedLines_data()
    {
        QTest::addColumn<int>("data");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");
        // Data 1 and -1 turn the shown state on, 0 and -2 turn it off, and other values leave it
        // unchanged. The text shows data as unsigned 16 bits, so -1 appears as 65535.
        QTest::newRow("1") << 1 << true << true << "EV_AI_INVERTED_LINES_DETECTOR\tdata:1 (0x0001)";
        QTest::newRow("0") << 0 << true << false
                           << "EV_AI_INVERTED_LINES_DETECTOR\tdata:0 (0x0000)";
        QTest::newRow("-1")
            << -1 << true << true
            << "EV_AI_INVERTED_LINES_DETECTOR\tdata:65535 (0xFFFF) (change detected!!)";
        QTest::newRow("-2")
            << -2 << true << false
            << "EV_AI_INVERTED_LINES_DETECTOR\tdata:65534 (0xFFFE) (change detected!!)";
        QTest::newRow("1234")
            << 1234 << false << false
            << "EV_AI_INVERTED_LINES_DETECTOR\tdata:1234 (0x04D2) (enough signal, "
               "test will begin shortly...)";
        QTest::newRow("4321") << 4321 << false << false
                              << "EV_AI_INVERTED_LINES_DETECTOR\tdata:4321 (0x10E1) (not enough "
                                 "signal to test!)";
    }

    void invertedLines()
    {
        QFETCH(int, data);
        QFETCH(bool, changes);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        // Shown starts false and is checked only for rows where the call reports a change.
        bool Shown = false;
        QCOMPARE(InvertedLinesShown(int16_t(data), Shown), changes);
        if (changes)
            QCOMPARE(Shown, shown);
        QCOMPARE(InvertedLinesText(int16_t(data)), text);
    }

    void debugLog_data()
    {
        QTest::addColumn<QList<int>>("steps"); // pairs: id (4 start, 5 end), data word
        QTest::addColumn<QStringList>("lines");
        // A start whose data is a multiple of 1111 sets the marker to data / 1111, so 2222 gives
        // 2. The next end writes the marker and its own data, and 100 sets no marker.
        QTest::newRow("marker 2") << QList<int>{4, 2222, 5, 65535} << QStringList{"2 65535"};
        QTest::newRow("no marker") << QList<int>{4, 100, 5, 50} << QStringList{};
        QTest::newRow("marker 0") << QList<int>{4, 0, 5, 50} << QStringList{"0 50"};
        // A line is written once; a second end without a new start writes nothing.
        QTest::newRow("two ends") << QList<int>{4, 1111, 5, 7, 5, 8} << QStringList{"1 7"};
        // 64438 = 58 * 1111, the largest multiple that fits in 16 bits, since 59 * 1111 = 65549.
        QTest::newRow("largest") << QList<int>{4, 64438, 5, 1} << QStringList{"58 1"};
        QTest::newRow("end first") << QList<int>{5, 1, 4, 3333, 5, 2} << QStringList{"3 2"};
    }

    void debugLog()
    {
        QFETCH(QList<int>, steps);
        QFETCH(QStringList, lines);
        QString Line;
        QStringList Written;
        // The loop stops before any last id that has no data word after it.
        for (int i = 0; i + 1 < steps.size(); i += 2)
        {
            const auto Data = uint16_t(steps[i + 1]);
            if (steps[i] == 4)
            {
                DebugLogStart(Line, Data);
                continue;
            }
            const QString Finished = DebugLogEnd(Line, Data);
            // DebugLogEnd returns a null string when no line is finished.
            if (!Finished.isNull())
                Written << Finished;
        }
        QCOMPARE(Written, lines);
    }

    void modelTable()
    {
        // Codes 0 to 4 each have a model, and 5 has none.
        for (uint8_t Code = 0; Code <= 4; ++Code)
            QVERIFY(FindModel(Code) != nullptr);
        QVERIFY(FindModel(5) == nullptr);
        // The caption depends on the second argument: for model 1, 0x04 gives ZPR2-SPORT and 0x02
        // gives ZPR2TS.
        QCOMPARE(ModelCaption(*FindModel(1), 0x04), QString("ZPR2-SPORT"));
        QCOMPARE(ModelCaption(*FindModel(1), 0x02), QString("ZPR2TS"));
        QCOMPARE(ModelCaption(*FindModel(3), 0x04), QString("ZPR3TS"));
        QVERIFY(UnlockAvailable(1) && UnlockAvailable(3) && UnlockAvailable(4));
        QVERIFY(!UnlockAvailable(0) && !UnlockAvailable(2) && !UnlockAvailable(5));
        // The reduction is visible from 45 up; firmware 40 needs the warning, 41 does not.
        QVERIFY(!ReductionVisible(44) && ReductionVisible(45));
        QVERIFY(NeedsFirmwareWarning(40) && !NeedsFirmwareWarning(41));
    }
};

QTEST_GUILESS_MAIN(TestWindowLogic)
#include "tst_windowlogic.moc"
