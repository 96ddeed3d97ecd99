// The limiter-settings page and the live controls through the whole stack: what the window
// shows of the descriptors it reads, and what crosses the wire when it stores or a control moves.

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include "app/modeltable.h"
#include "app/settingsfile.h"
#include "platform/testswitches.h"
#include "tests/support/widgettestsupport.h"
#include "tests/support/windowfixture.h"
#include "ui_mainwindow.h"

using Descriptor = CSimulatedLimiter::Descriptor;

namespace
{
int16_t Pair(int8_t Low, int8_t High)
{
    return int16_t(uint8_t(Low) | (uint8_t(High) << 8));
}

// Descriptors 0 to Count - 1 with values that differ from the form's defaults.
std::vector<Descriptor> TestDescriptors(int Count, bool Lock)
{
    std::vector<Descriptor> All = {
        {1, 1, 0, 255, "Settings version"},
        {2, 1, 1, 2, "Weighting filter"},
        {20, 1, 0, 60, "Sanction time"},
        {30, 1, 0, 60, "Sanction reset time"},
        {1, 1, 0, 1, "Automatic DST"},
        {Pair(-24, 6), 3, -24, 6, "Threshold range"},
        {Lock ? Pair(-60, 0) : Pair(-30, -3), 3, -80, 10, "Output range"},
        {0x0006, 4, 0, 7, "Control flags"},
        {-90, 5, -240, 60, "Limiter threshold"},
        {Lock ? int16_t(-300) : int16_t(-100), 5, -600, 0, "Limiter output"},
    };
    All.resize(size_t(Count), Descriptor{7, 1, 0, 9, "Extra"});
    return All;
}

// The 0x06 requests of a store, as (index, value word) pairs.
QList<QPair<int, int>> SettingWrites(const CWindowFixture& F)
{
    QList<QPair<int, int>> Writes;
    for (const auto& Request : F.Requests(0x06))
    {
        // Both value bytes go out whatever the cnt: report ID, cmd, rc, cnt, value.
        const int Word = Request.report[4] | (Request.report[5] << 8);
        Writes << qMakePair(int(Request.rc), Word);
    }
    return Writes;
}

std::vector<uint8_t> LastPayload(const CWindowFixture& F, uint8_t Cmd)
{
    const auto Requests = F.Requests(Cmd);
    return Requests.empty() ? std::vector<uint8_t>{} : Requests.back().payload;
}

// Enabled as far as the widget itself goes: the locked page around it disables everything.
bool OwnEnabled(const QWidget* pWidget)
{
    return !pWidget->testAttribute(Qt::WA_ForceDisabled);
}

std::vector<uint8_t> Word(int Value)
{
    return {uint8_t(Value & 0xFF), uint8_t((Value >> 8) & 0xFF)};
}

// Where a checkable group box draws its check box, as its style lays it out.
QRect CheckBoxRect(const QGroupBox* pBox)
{
    QStyleOptionGroupBox Option;
    Option.initFrom(pBox);
    Option.text = pBox->title();
    Option.lineWidth = 1;
    Option.midLineWidth = 0;
    Option.textAlignment = pBox->alignment();
    Option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxCheckBox;
    if (!pBox->title().isEmpty())
        Option.subControls |= QStyle::SC_GroupBoxLabel;
    if (pBox->isFlat())
        Option.features |= QStyleOptionFrame::Flat;
    Option.state |= pBox->isChecked() ? QStyle::State_On : QStyle::State_Off;
    return pBox->style()->subControlRect(QStyle::CC_GroupBox, &Option, QStyle::SC_GroupBoxCheckBox,
                                         pBox);
}

// One limiter of a window's series: its model, descriptor count and feature bits, and its
// threshold and output ranges in dB as they travel.
struct limiter_t
{
    int model;
    int count;
    int features;
    int thresholdMin;
    int thresholdMax;
    int outputMin;
    int outputMax;
};

// Its descriptors; Second gives indexes 1 to 4 and 7 to 9 values other than the first's.
std::vector<Descriptor> SeriesDescriptors(const limiter_t& Limiter, bool Second)
{
    const bool Lock = Limiter.model == CSimulatedLimiter::ZprLock;
    std::vector<Descriptor> All = TestDescriptors(qMax(Limiter.count, 10), Lock);
    All[5].value = Pair(int8_t(Limiter.thresholdMin), int8_t(Limiter.thresholdMax));
    All[6].value = Pair(int8_t(Limiter.outputMin), int8_t(Limiter.outputMax));
    if (Second)
    {
        All[1].value = 1;
        All[2].value = 25;
        All[3].value = 40;
        All[4].value = 0;
        All[7].value = 0x0001;
        All[8].value = -120;
        All[9].value = Lock ? int16_t(-250) : int16_t(-200);
    }
    All.resize(size_t(Limiter.count));
    return All;
}

QList<int> Values(const std::vector<Descriptor>& List)
{
    QList<int> Result;
    for (const Descriptor& Entry : List)
        Result << Entry.value;
    return Result;
}

// A range pair as shown: values, label and the limits the range step leaves the boxes.
QString PairShown(const QSpinBox* pMin, const QSpinBox* pMax, const QLabel* pLabel)
{
    return QString("%1 to %2 %3, minimum up to %4, maximum from %5")
        .arg(pMin->value())
        .arg(pMax->value())
        .arg(pLabel->text())
        .arg(pMin->maximum())
        .arg(pMax->minimum());
}

QString PairExpected(int Min, int Max)
{
    return QString("%1 to %2 [%3dB], minimum up to %4, maximum from %5")
        .arg(Min)
        .arg(Max)
        .arg(Max - Min)
        .arg(Max - 3)
        .arg(Min + 3);
}

// A limiter without keep-alives, so that only what the window does counts.
void PlugQuietLimiter(CWindowFixture& F, int Model, int Features,
                      const std::vector<Descriptor>& List)
{
    F.PlugLimiter(uint8_t(Model));
    F.Limiter().SetKeepAlivePeriod(0);
    F.Limiter().SetFeatureBits(uint8_t(Features));
    F.Limiter().SetDescriptors(List);
}

// The window's limiter unplugged, until the link counts as lost.
bool LoseLink(CWindowFixture& F)
{
    F.UnplugLimiter();
    F.Access().Tick(CMainWindowAccess::Timer::Watchdog);
    F.Access().Tick(CMainWindowAccess::Timer::Watchdog);
    return F.Access().LinkLost();
}

// One limiter of a series that a window meets in turn: what it holds, and what the page's own
// rules make of it (index and value word), everything else unchanged.
struct held_limiter_t
{
    int model;
    int features;
    std::vector<Descriptor> descriptors;
    QList<QPair<int, int>> ruled;
};

// The simulated limiter's own descriptors, its reset time within the form's range so that
// only the values given (with their ranges) for indexes 1 to 9 stand out.
struct held_value_t
{
    int index;
    int value;
    int minimum;
    int maximum;
};
std::vector<Descriptor> Holding(uint8_t Model, std::initializer_list<held_value_t> Values)
{
    std::vector<Descriptor> All = CSimulatedLimiter::DefaultDescriptors(Model);
    All[3].value = 20;
    for (const held_value_t& Entry : Values)
    {
        Descriptor& D = All[size_t(Entry.index)];
        D.value = int16_t(Entry.value);
        D.minimum = int16_t(Entry.minimum);
        D.maximum = int16_t(Entry.maximum);
    }
    return All;
}

// What the page shows of indexes 1 to 6, and the file keys that carry indexes 1 to 9, as the
// limiter's values give them (limiter scale, value bytes as the page reads them).
QStringList ShownAndSaved(Ui_MainWindow& Ui, const settings_file_t& File, bool Lock)
{
    const int Offset = Lock ? 120 : 0;
    QStringList Result;
    for (const QSpinBox* pBox : {Ui.spinBoxSanctionTime, Ui.spinBoxSanctionResetTime})
        Result
            << QString("%1 in %2..%3").arg(pBox->value()).arg(pBox->minimum()).arg(pBox->maximum());
    Result << QString("threshold range %1 %2")
                  .arg(Ui.spinBoxThresholdRangeMin->value())
                  .arg(Ui.spinBoxThresholdRangeMax->value())
           << QString("output range %1 %2")
                  .arg(Ui.spinBoxOutputRangeMin->value() - Offset)
                  .arg(Ui.spinBoxOutputRangeMax->value() - Offset);
    for (file_group_t Group :
         {file_group_t::Limiter, file_group_t::ZPR3Settings, file_group_t::Softpanel})
    {
        const file_values_t& Values = File[Group];
        for (auto It = Values.begin(); It != Values.end(); ++It)
            if (It.key() != KeyModel)
                Result << QString("%1/%2 %3")
                              .arg(FileGroupName(Group), It.key(), It.value().toString());
    }
    return Result;
}

QStringList ShownAndSavedOf(const std::vector<Descriptor>& Held)
{
    auto Byte = [&](int Index, int Shift) {
        return int8_t((Held[size_t(Index)].value >> Shift) & 0xFF);
    };
    auto Bool = [](bool Value) { return QString(Value ? "true" : "false"); };
    const int Flags = Held[7].value;
    // The form's ranges, 10 to 30 and 10 to 60, widened to the value held and no further.
    auto Sanction = [](int Value, int Minimum, int Maximum) {
        return QString("%1 in %2..%3")
            .arg(Value)
            .arg(qMin(Minimum, Value))
            .arg(qMax(Maximum, Value));
    };
    return {Sanction(uint8_t(Byte(2, 0)), 10, 30),
            Sanction(uint8_t(Byte(3, 0)), 10, 60),
            QString("threshold range %1 %2").arg(Byte(5, 0)).arg(Byte(5, 8)),
            QString("output range %1 %2").arg(Byte(6, 0)).arg(Byte(6, 8)),
            "Limiter/autodst " + Bool(Byte(4, 0) != 0),
            QString("Limiter/outputrangemax %1").arg(Byte(6, 8)),
            QString("Limiter/outputrangemin %1").arg(Byte(6, 0)),
            QString("Limiter/thresholdrangemax %1").arg(Byte(5, 8)),
            QString("Limiter/thresholdrangemin %1").arg(Byte(5, 0)),
            QString("ZPR3Settings/filter %1").arg(uint8_t(Byte(1, 0))),
            QString("ZPR3Settings/finalwarningtime %1").arg(uint8_t(Byte(2, 0))),
            QString("ZPR3Settings/resettime %1").arg(uint8_t(Byte(3, 0))),
            "Softpanel/bypass " + Bool((Flags & 0x04) != 0),
            "Softpanel/enable " + Bool((Flags & 0x01) != 0),
            "Softpanel/mic " + Bool((Flags & 0x02) != 0),
            QString("Softpanel/output %1").arg(Held[9].value / 10.0),
            QString("Softpanel/threshold %1").arg(Held[8].value / 10.0)};
}
} // namespace

Q_DECLARE_METATYPE(limiter_t)
Q_DECLARE_METATYPE(held_limiter_t)

class TestMainWindowSettings : public QObject
{
    Q_OBJECT

private:
    // A connected window on a limiter with the given descriptors and feature bits.
    bool ConnectWith(uint8_t Model, int Count, uint8_t Features,
                     CWindowFixture::ReplyLimit Limit = CWindowFixture::ReplyLimit::Long)
    {
        F.PlugLimiter(Model);
        F.Limiter().SetFeatureBits(Features);
        F.Limiter().SetDescriptors(TestDescriptors(Count, Model == CSimulatedLimiter::ZprLock));
        F.StartWindow(Limit);
        return F.Connect();
    }
    Ui_MainWindow& Ui() { return F.Ui(); }

    CWindowFixture F;
    // One window for a whole table of limiters, met in turn; closed after the table.
    CWindowFixture Series;
    bool seriesStarted = false;

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(res);
        platform::SetRealDevicesEnabled(false);
    }
    void cleanup() { F.Reset(); }

    void retrieveAndStore_data();
    void retrieveAndStore();
    void twoLimitersInTurn_data();
    void twoLimitersInTurn();
    void unchangedStoreKeepsWhatIsHeld_data();
    void unchangedStoreKeepsWhatIsHeld();
    void endOfSeries() { Series.Reset(); }
    void filterWithoutEntry();
    void lockModelLevels();
    void shortListFailsStore_data();
    void shortListFailsStore();
    void failedRetrieveEndsConnect();
    void storeFailsAtFirstFailingIndex();
    void notConnected();
    void liveLevels();
    void peakLimiter_data();
    void peakLimiter();
    void releaseTimeAndGroupBox();
    void frontPanelSwitches();
    void ledTestAndVolume();
    void rangeStep();
    void enableCheckBoxes();
    void pictures();
};

void TestMainWindowSettings::retrieveAndStore_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("features");
    QTest::addColumn<bool>("frontPanelGroup");
    QTest::addColumn<bool>("limiterControl");
    QTest::addColumn<QList<int>>("stored");
    const QList<int> To4 = {1, 2, 3, 4};
    const QList<int> To6 = {1, 2, 3, 4, 5, 6};
    const QList<int> To9 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("5") << 5 << 0x02 << false << false << To4;
    QTest::newRow("7") << 7 << 0x02 << true << false << To6;
    QTest::newRow("10 with 0x02") << 10 << 0x02 << true << true << To9;
    // Not shown, and stored as the limiter gave them, not from widgets it never filled.
    QTest::newRow("10 without 0x02") << 10 << 0x00 << true << false << To9;
    QTest::newRow("12 with 0x02") << 12 << 0x06 << true << true << To9;
}

void TestMainWindowSettings::retrieveAndStore()
{
    QFETCH(int, count);
    QFETCH(int, features);
    QFETCH(bool, frontPanelGroup);
    QFETCH(bool, limiterControl);
    QFETCH(QList<int>, stored);

    QVERIFY2(ConnectWith(CSimulatedLimiter::Zpr3Ts, count, uint8_t(features)), F.Why());
    QCOMPARE(F.Access().SettingList().Count(), count);
    QCOMPARE(!Ui().groupBoxLimiterFrontPanelControl->isHidden(), frontPanelGroup);
    QCOMPARE(!Ui().groupBoxLimiterControl->isHidden(), limiterControl);
    QCOMPARE(!Ui().radioButtonLimiterEnableFrontPanel->isHidden(), limiterControl);
    QCOMPARE(!Ui().radioButtonLimiterDisableFrontPanel->isHidden(), limiterControl);

    // Indexes 1 to 4 always.
    QCOMPARE(Ui().comboBoxWeightFilter->currentText(), QString("C"));
    QCOMPARE(Ui().spinBoxSanctionTime->value(), 20);
    QCOMPARE(Ui().spinBoxSanctionResetTime->value(), 30);
    QVERIFY(Ui().checkBoxAutoAdjustForDST->isChecked());
    if (count > 6)
    {
        // 0xE8 0x06: -24 to 6.
        QCOMPARE(Ui().spinBoxThresholdRangeMin->value(), -24);
        QCOMPARE(Ui().spinBoxThresholdRangeMax->value(), 6);
        QCOMPARE(F.Access().ThresholdRangeDial().minimum(), -240);
        QCOMPARE(F.Access().ThresholdRangeDial().maximum(), 60);
        QCOMPARE(Ui().spinBoxOutputRangeMin->value(), -30);
        QCOMPARE(Ui().spinBoxOutputRangeMax->value(), -3);
        QCOMPARE(F.Access().OutputRangeDial().minimum(), -300);
    }
    if (limiterControl)
    {
        QVERIFY(Ui().checkBoxLimiterMic->isChecked());
        QVERIFY(Ui().checkBoxLimiterBypass->isChecked());
        QVERIFY(Ui().radioButtonLimiterEnableFrontPanel->isChecked());
        QVERIFY(OwnEnabled(Ui().groupBoxRangeAdjust));
        QVERIFY(!OwnEnabled(Ui().groupBoxLimiterControl));
        QCOMPARE(Ui().doubleSpinBoxLimiterThreshold->value(), -9.0);
        QCOMPARE(Ui().doubleSpinBoxLimiterThreshold->minimum(), -24.0);
        QCOMPARE(F.Access().LimiterThresholdDial().value(), -90);
        QCOMPARE(Ui().doubleSpinBoxLimiterOutput->value(), -10.0);
        QCOMPARE(F.Access().LimiterOutputDial().minimum(), -600);
        // The values read went straight back as live values.
        QCOMPARE(LastPayload(F, 0x50), Word(-90));
        QCOMPARE(LastPayload(F, 0x51), Word(-100));
    }
    else
    {
        QCOMPARE(F.CountCommand(0x50), size_t(0));
        QCOMPARE(F.CountCommand(0x51), size_t(0));
    }

    F.Limiter().ClearLog();
    QVERIFY(F.Window().StoreLimiterSettings());
    QCOMPARE(F.Status(), QString("Limiter settings programmed succesfully."));
    QVERIFY(!F.StatusIsFailure());
    QList<int> Indexes;
    for (const auto& Write : SettingWrites(F))
        Indexes << Write.first;
    QCOMPARE(Indexes, stored);
    const auto Writes = SettingWrites(F);
    QCOMPARE(Writes[0].second & 0xFF, 2); // "C"
    QCOMPARE(Writes[1].second & 0xFF, 20);
    QCOMPARE(Writes[3].second & 0xFF, 1);
    if (count > 6)
    {
        QCOMPARE(Writes[4].second, 0x06E8);
        QCOMPARE(Writes[5].second, int(uint16_t(Pair(-30, -3))));
    }
    if (count >= 10)
    {
        // The limiter's own values, whether shown or not: a fresh window's widgets hold none.
        QCOMPARE(Writes[6].second, 0x0006);
        QCOMPARE(Writes[7].second, int(uint16_t(-90)));
        QCOMPARE(Writes[8].second, int(uint16_t(-100)));
        if (!limiterControl)
        {
            QVERIFY(!Ui().checkBoxLimiterMic->isChecked());
            QCOMPARE(Ui().doubleSpinBoxLimiterThreshold->value(), 0.0);
        }
    }
}

void TestMainWindowSettings::twoLimitersInTurn_data()
{
    QTest::addColumn<limiter_t>("first");
    QTest::addColumn<limiter_t>("second");
    // model, descriptors, features, threshold range, output range as it travels
    QTest::newRow("threshold narrowed; 7 to 9 not shown")
        << limiter_t{3, 12, 0x02, -24, -10, -30, -3} << limiter_t{3, 10, 0x00, -5, 6, -50, -20};
    QTest::newRow("both pairs narrowed; lock model with 7")
        << limiter_t{3, 10, 0x06, -24, -10, -30, -3} << limiter_t{4, 7, 0x06, -5, 6, -50, -10};
    QTest::newRow("a box whose value stays")
        << limiter_t{3, 10, 0x02, -24, 0, -60, 0} << limiter_t{1, 10, 0x02, -10, 0, -40, -3};
    // No preset runs for a model the window does not know.
    QTest::newRow("output narrowed; unknown model")
        << limiter_t{3, 10, 0x02, -24, 6, -30, -20} << limiter_t{7, 10, 0x02, -20, 0, -10, 0};
    QTest::newRow("lock preset kept by an unknown model")
        << limiter_t{4, 10, 0x02, -24, 6, -50, -20} << limiter_t{7, 10, 0x00, -24, 6, 100, 120};
}

void TestMainWindowSettings::twoLimitersInTurn()
{
    QFETCH(limiter_t, first);
    QFETCH(limiter_t, second);
    using Timer = CMainWindowAccess::Timer;

    // The first limiter narrows the range pairs and fills indexes 7 to 9.
    PlugQuietLimiter(F, first.model, first.features, SeriesDescriptors(first, false));
    F.StartWindow();
    QVERIFY2(F.Connect(), F.Why());

    // Unplugged; the installer plugs in the next limiter once the link counts as lost.
    QVERIFY(LoseLink(F));
    const std::vector<Descriptor> Held = SeriesDescriptors(second, true);
    PlugQuietLimiter(F, second.model, second.features, Held);
    QVERIFY2(F.Connect(), F.Why());
    // The watchdog's first tick after the connect keeps the link: no second connect.
    F.Access().Tick(Timer::Watchdog);
    F.Access().Tick(Timer::Connect);
    QVERIFY(!F.Access().LinkLost());
    QCOMPARE(F.CountCommand(0x00), size_t(1));

    // Both pairs show what this limiter holds, narrowed from there by the range step alone.
    const int Offset = second.model == CSimulatedLimiter::ZprLock ? 120 : 0;
    QCOMPARE(PairShown(Ui().spinBoxThresholdRangeMin, Ui().spinBoxThresholdRangeMax,
                       Ui().labelThresholdRange),
             PairExpected(second.thresholdMin, second.thresholdMax));
    QCOMPARE(
        PairShown(Ui().spinBoxOutputRangeMin, Ui().spinBoxOutputRangeMax, Ui().labelOutputRange),
        PairExpected(second.outputMin + Offset, second.outputMax + Offset));

    // An unchanged store leaves every value of the limiter as it was.
    F.Limiter().ClearLog();
    if (UnlockAvailable(uint8_t(second.model)))
    {
        Ui().pushButtonUnlock->click();
        Ui().pushButtonStoreLimiterSettings->click();
        QCOMPARE(F.Status(), QString("All limiter settings programmed succesfully."));
    }
    else
        QVERIFY(F.Window().StoreLimiterSettings());
    QCOMPARE(F.CountCommand(0x06), size_t(second.count >= 10 ? 9 : 6));
    QCOMPARE(Values(F.Limiter().GetDescriptors()), Values(Held));
}

void TestMainWindowSettings::unchangedStoreKeepsWhatIsHeld_data()
{
    using L = CSimulatedLimiter;
    QTest::addColumn<held_limiter_t>("limiter");
    // index, value, descriptor minimum and maximum
    QTest::newRow("the demo limiter, reset time 5")
        << held_limiter_t{L::Zpr3Ts, 0x06, L::DefaultDescriptors(L::Zpr3Ts), {}};
    QTest::newRow("sanction 45, reset 0; threshold -30..10") << held_limiter_t{
        L::Zpr3Ts,
        0x06,
        Holding(L::Zpr3Ts, {{2, 45, 0, 60}, {3, 0, 0, 60}, {5, Pair(-30, 10), -40, 20}}),
        {}};
    QTest::newRow("every index at its minimum")
        << held_limiter_t{L::Zpr3Ts,
                          0x06,
                          Holding(L::Zpr3Ts, {{1, 0, 0, 3},
                                              {2, 0, 0, 60},
                                              {3, 0, 0, 60},
                                              {4, 0, 0, 5},
                                              {5, Pair(-40, -37), -40, 20},
                                              {6, Pair(-60, -57), -60, 0},
                                              {7, 0, 0, 255},
                                              {8, -240, -240, 60},
                                              {9, -600, -600, 0}}),
                          {}};
    QTest::newRow("every index at its maximum")
        << held_limiter_t{L::Zpr3Ts,
                          0x06,
                          Holding(L::Zpr3Ts, {{1, 3, 0, 3},
                                              {2, 255, 0, 255},
                                              {3, 255, 0, 255},
                                              {4, 5, 0, 5},
                                              {5, Pair(17, 20), -40, 20},
                                              {6, Pair(-3, 0), -60, 0},
                                              {7, 255, 0, 255},
                                              {8, 60, -240, 60},
                                              {9, 0, -600, 0}}),
                          {}};
    QTest::newRow("pairs across their whole descriptors") << held_limiter_t{
        L::Zpr3Ts,
        0x06,
        Holding(L::Zpr3Ts,
                {{5, Pair(-40, 20), -40, 20}, {6, Pair(-80, 10), -80, 10}, {7, 0x00F8, 0, 255}}),
        {}};
    QTest::newRow("lock model, output pair at its descriptor's ends")
        << held_limiter_t{L::ZprLock,
                          0x02,
                          Holding(L::ZprLock, {{6, Pair(-80, 10), -80, 10}, {9, -600, -600, 0}}),
                          {}};
    QTest::newRow("lock model, output pair inside") << held_limiter_t{
        L::ZprLock, 0x02, Holding(L::ZprLock, {{6, Pair(-70, -5), -80, 10}, {9, 0, -600, 0}}), {}};
    QTest::newRow("without 0x02, 7 to 9 at their ends") << held_limiter_t{
        L::Zpr3Ts,
        0x04,
        Holding(L::Zpr3Ts, {{7, 255, 0, 255}, {8, 60, -240, 60}, {9, -600, -600, 0}}),
        {}};
    // The range step keeps each pair at least 3 dB apart.
    QTest::newRow("pairs closer than 3 dB") << held_limiter_t{
        L::Zpr3Ts,
        0x06,
        Holding(L::Zpr3Ts, {{5, Pair(5, 6), -40, 20}, {6, Pair(-20, -30), -60, 0}}),
        {{5, int(uint16_t(Pair(5, 8)))}, {6, int(uint16_t(Pair(-20, -17)))}}};
    // Also past the descriptor's maximum.
    QTest::newRow("a pair closer than 3 dB at its top")
        << held_limiter_t{L::Zpr3Ts,
                          0x06,
                          Holding(L::Zpr3Ts, {{5, Pair(19, 20), -40, 20}}),
                          {{5, int(uint16_t(Pair(19, 22)))}}};
    QTest::newRow("the demo limiter again")
        << held_limiter_t{L::Zpr3Ts, 0x06, L::DefaultDescriptors(L::Zpr3Ts), {}};
}

void TestMainWindowSettings::unchangedStoreKeepsWhatIsHeld()
{
    QFETCH(held_limiter_t, limiter);

    // The window meets the limiters of the table one after the other: the previous one is
    // unplugged and the link counts as lost before this one is plugged in.
    if (seriesStarted)
        QVERIFY(LoseLink(Series));
    PlugQuietLimiter(Series, limiter.model, limiter.features, limiter.descriptors);
    if (!seriesStarted)
        Series.StartWindow();
    seriesStarted = true;
    QVERIFY2(Series.Connect(), Series.Why());

    Series.Ui().pushButtonUnlock->click();
    QVERIFY(!Series.Access().Locked());
    Series.Ui().pushButtonStoreLimiterSettings->click();
    QCOMPARE(Series.Status(), QString("All limiter settings programmed succesfully."));
    QCOMPARE(Series.CountCommand(0x06), size_t(9));

    std::vector<Descriptor> Expected = limiter.descriptors;
    for (const auto& Ruled : limiter.ruled)
        Expected[size_t(Ruled.first)].value = int16_t(Ruled.second);
    const std::vector<Descriptor> After = Series.Limiter().GetDescriptors();
    QCOMPARE(Values(After), Values(Expected));

    // The page and a Save give the same values.
    settings_file_t File;
    QVERIFY(Series.Access().CollectFileGroups(File));
    QCOMPARE(ShownAndSaved(Series.Ui(), File, limiter.model == CSimulatedLimiter::ZprLock),
             ShownAndSavedOf(After));
}

// A filter the box has no entry for goes back as read, until the user chooses one.
void TestMainWindowSettings::filterWithoutEntry()
{
    PlugQuietLimiter(F, CSimulatedLimiter::Zpr3Ts, 0x06,
                     Holding(CSimulatedLimiter::Zpr3Ts, {{1, 3, 0, 3}}));
    F.StartWindow();
    QVERIFY2(F.Connect(), F.Why());
    QCOMPARE(Ui().comboBoxWeightFilter->currentIndex(), -1);
    Ui().pushButtonUnlock->click();
    Ui().pushButtonStoreLimiterSettings->click();
    QCOMPARE(F.Limiter().GetDescriptors()[1].value, int16_t(3));

    Ui().comboBoxWeightFilter->setFocus();
    QTest::keyClick(Ui().comboBoxWeightFilter, Qt::Key_Down);
    QCOMPARE(Ui().comboBoxWeightFilter->currentText(), QString("A"));
    Ui().pushButtonStoreLimiterSettings->click();
    QCOMPARE(F.Status(), QString("All limiter settings programmed succesfully."));
    QCOMPARE(F.Limiter().GetDescriptors()[1].value, int16_t(1));
}

void TestMainWindowSettings::lockModelLevels()
{
    QVERIFY2(ConnectWith(CSimulatedLimiter::ZprLock, 10, 0x02), F.Why());
    // 0xC4 0x00 on the 60 to 120 dB scale.
    QCOMPARE(Ui().spinBoxOutputRangeMin->value(), 60);
    QCOMPARE(Ui().spinBoxOutputRangeMax->value(), 120);
    QCOMPARE(Ui().doubleSpinBoxLimiterOutput->minimum(), 60.0);
    QCOMPARE(Ui().doubleSpinBoxLimiterOutput->maximum(), 120.0);
    QCOMPARE(Ui().doubleSpinBoxLimiterOutput->value(), 90.0);
    QCOMPARE(F.Access().LimiterOutputDial().minimum(), 600);
    QCOMPARE(F.Access().LimiterOutputDial().maximum(), 1200);
    QCOMPARE(F.Access().LimiterOutputDial().value(), 900);
    // Sent back as it travels: 90.0 dB is -300.
    QCOMPARE(LastPayload(F, 0x51), Word(-300));

    F.Limiter().ClearLog();
    QVERIFY(F.Window().StoreLimiterSettings());
    const auto Writes = SettingWrites(F);
    QCOMPARE(Writes.size(), 9);
    QCOMPARE(Writes[5].second, 0x00C4);
    QCOMPARE(Writes[8].second, int(uint16_t(-300)));
}

void TestMainWindowSettings::shortListFailsStore_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << 0;
    QTest::newRow("1") << 1;
    QTest::newRow("4") << 4;
}

void TestMainWindowSettings::shortListFailsStore()
{
    QFETCH(int, count);
    QVERIFY2(ConnectWith(CSimulatedLimiter::Zpr3Ts, count, 0x02), F.Why());
    F.Limiter().ClearLog();
    QVERIFY(!F.Window().StoreLimiterSettings());
    QCOMPARE(F.Status(), QString("Failed to set limiter settings."));
    // The one failure without red.
    QVERIFY(!F.StatusIsFailure());
    QCOMPARE(F.CountCommand(0x06), size_t(qMax(0, count - 1)));
}

void TestMainWindowSettings::failedRetrieveEndsConnect()
{
    F.PlugLimiter(CSimulatedLimiter::Zpr3Ts);
    F.Limiter().InjectFault(CSimulatedLimiter::Fault::NoReply, 0, 1, 0x04);
    F.StartWindow(CWindowFixture::ReplyLimit::Program);
    QVERIFY(!F.Connect());
    QCOMPARE(F.Status(), QString("Failed to retrieve current settings."));
    QVERIFY(F.StatusIsFailure());
    QVERIFY(!F.Access().Handler().connected);
    QVERIFY2(F.Connect(), F.Why());
}

void TestMainWindowSettings::storeFailsAtFirstFailingIndex()
{
    QVERIFY2(ConnectWith(CSimulatedLimiter::Zpr3Ts, 10, 0x02), F.Why());
    F.Limiter().ClearLog();
    F.Limiter().InjectFault(CSimulatedLimiter::Fault::RcZero, 0, 1, 0x06);
    QVERIFY(!F.Window().StoreLimiterSettings());
    QCOMPARE(F.Status(), QString("Failed to set limiter settings."));
    QCOMPARE(F.CountCommand(0x06), size_t(1));
}

void TestMainWindowSettings::notConnected()
{
    F.StartWindow();
    F.Access().Tick(CMainWindowAccess::Timer::Connect);
    QVERIFY(!F.Window().RetrieveLimiterSettings());
    QVERIFY(!F.Window().StoreLimiterSettings());
    QCOMPARE(F.Status(), QString("Could not connect to Limiter."));
    // The threshold box still moves its dial and label, without a warning.
    F.Access().LimiterThresholdDial().setRange(-240, 60);
    Ui().doubleSpinBoxLimiterThreshold->setRange(-24, 6);
    Ui().doubleSpinBoxLimiterThreshold->setValue(-9.0);
    QCOMPARE(F.Access().LimiterThresholdDial().value(), -90);
    QCOMPARE(Ui().labelCurrentLimiterThresholdDB->text(), QString("-9.0dB"));
    QVERIFY(Ui().labelLimiterWarning->isHidden());
    // A range box shows the warning all the same.
    Ui().spinBoxThresholdRangeMin->setValue(-20);
    QVERIFY(!Ui().labelLimiterWarning->isHidden());
}

void TestMainWindowSettings::liveLevels()
{
    // Ten descriptors give the boxes and dials their ranges; the output's is widened for 90.0.
    QVERIFY2(ConnectWith(CSimulatedLimiter::Zpr2, 10, 0x02), F.Why());
    Ui().doubleSpinBoxLimiterOutput->setRange(-60, 100);
    F.Access().LimiterOutputDial().setRange(-600, 1000);
    Ui().doubleSpinBoxLimiterThreshold->setValue(-5.0);
    Ui().doubleSpinBoxLimiterThreshold->setValue(-9.0);
    QCOMPARE(LastPayload(F, 0x50), (std::vector<uint8_t>{0xA6, 0xFF}));
    QCOMPARE(F.Access().LimiterThresholdDial().value(), -90);
    QCOMPARE(Ui().labelCurrentLimiterThresholdDB->text(), QString("-9.0dB"));
    QVERIFY(!Ui().labelLimiterWarning->isHidden());

    Ui().doubleSpinBoxLimiterOutput->setValue(90.0);
    QCOMPARE(LastPayload(F, 0x51), Word(900));
    QCOMPARE(F.Access().LimiterOutputDial().value(), 900);
    QCOMPARE(Ui().labelCurrentLimiterOutputDB->text(), QString("90.0dB"));

    // The same value again raises no change and sends nothing.
    const size_t Sent = F.CountCommand(0x51);
    Ui().doubleSpinBoxLimiterOutput->setValue(90.0);
    QCOMPARE(F.CountCommand(0x51), Sent);
}

void TestMainWindowSettings::peakLimiter_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("byte");
    QTest::newRow("trigger 6.0") << "doubleSpinBoxSpeechLimiterTriggerLevel" << 6.0 << 0x61 << 60;
    QTest::newRow("trigger 25.5") << "doubleSpinBoxSpeechLimiterTriggerLevel" << 25.5 << 0x61
                                  << 255;
    QTest::newRow("trigger 25.6") << "doubleSpinBoxSpeechLimiterTriggerLevel" << 25.6 << 0x61 << 0;
    QTest::newRow("trigger 30.0") << "doubleSpinBoxSpeechLimiterTriggerLevel" << 30.0 << 0x61 << 44;
    QTest::newRow("offset 3.5") << "doubleSpinBoxSpeechLimiterThresholdOffset" << 3.5 << 0x60 << 35;
    QTest::newRow("reduction 12.0")
        << "doubleSpinBoxSpeechLimiterReductionLevel" << 12.0 << 0x62 << 120;
}

void TestMainWindowSettings::peakLimiter()
{
    QFETCH(QString, box);
    QFETCH(double, value);
    QFETCH(int, cmd);
    QFETCH(int, byte);
    QVERIFY2(ConnectWith(CSimulatedLimiter::Zpr3Ts, 5, 0x06), F.Why());
    auto* pBox = F.Window().findChild<QDoubleSpinBox*>(box);
    QVERIFY(pBox != nullptr);
    pBox->setRange(0, 40);
    pBox->setValue(value == pBox->value() ? value + 1 : value);
    pBox->setValue(value);
    QCOMPARE(LastPayload(F, uint8_t(cmd)), std::vector<uint8_t>{uint8_t(byte)});
    QVERIFY(!Ui().labelSpeechLimiterWarning->isHidden());
}

void TestMainWindowSettings::releaseTimeAndGroupBox()
{
    QVERIFY2(ConnectWith(CSimulatedLimiter::Zpr3Ts, 5, 0x06), F.Why());
    Ui().spinBoxSpeechLimiterAttackTime->setValue(Ui().spinBoxSpeechLimiterAttackTime->value() + 1);
    QCOMPARE(LastPayload(F, 0x63), Word(Ui().spinBoxSpeechLimiterAttackTime->value()));

    QVERIFY(Ui().groupBoxPeakLimiterSettings->isCheckable());
    Ui().groupBoxPeakLimiterSettings->setChecked(true);
    Ui().spinBoxSpeechLimiterReleaseTime->setRange(0, 1000);
    Ui().spinBoxSpeechLimiterReleaseTime->setValue(500);
    QCOMPARE(LastPayload(F, 0x64), Word(0x81F4));
    // A click on the group box's check box switches it off and sends it disabled; the page
    // takes clicks only when unlocked.
    Ui().pushButtonUnlock->click();
    Ui().toolButtonTabPeakLimiterSettings->click();
    SettleLayouts();
    QGroupBox* pGroup = Ui().groupBoxPeakLimiterSettings;
    QTest::mouseClick(pGroup, Qt::LeftButton, Qt::NoModifier, CheckBoxRect(pGroup).center());
    QVERIFY(!pGroup->isChecked());
    QCOMPARE(LastPayload(F, 0x64), Word(0x01F4));
}

void TestMainWindowSettings::frontPanelSwitches()
{
    QVERIFY2(ConnectWith(CSimulatedLimiter::Zpr3Ts, 5, 0x02), F.Why());
    Ui().pushButtonUnlock->click(); // the page takes clicks only when unlocked
    Ui().checkBoxLimiterMic->setChecked(true);
    Ui().checkBoxLimiterBypass->setChecked(false);
    // Setting from code sends nothing; clicks do.
    QCOMPARE(F.CountCommand(0x52), size_t(0));
    Ui().radioButtonLimiterDisableFrontPanel->click();
    QCOMPARE(LastPayload(F, 0x52), Word(0x0003));
    QVERIFY(!OwnEnabled(Ui().groupBoxRangeAdjust));
    QVERIFY(OwnEnabled(Ui().groupBoxLimiterControl));
    Ui().radioButtonLimiterEnableFrontPanel->click();
    QCOMPARE(LastPayload(F, 0x52), Word(0x0002));
    QVERIFY(Ui().radioButtonLimiterEnableFrontPanel->isChecked());
    QVERIFY(!Ui().radioButtonLimiterDisableFrontPanel->isChecked());
    QVERIFY(OwnEnabled(Ui().groupBoxRangeAdjust));
    QVERIFY(!OwnEnabled(Ui().groupBoxLimiterControl));
    // The switches take clicks while the panel is disabled.
    Ui().radioButtonLimiterDisableFrontPanel->click();
    Ui().checkBoxLimiterBypass->click();
    QCOMPARE(LastPayload(F, 0x52), Word(0x0007));
    QCOMPARE(F.CountCommand(0x52), size_t(4));
}

void TestMainWindowSettings::ledTestAndVolume()
{
    // 0xB0 gets no reply: it waits the program's own limit.
    QVERIFY2(ConnectWith(CSimulatedLimiter::Zpr3Ts, 5, 0x02, CWindowFixture::ReplyLimit::Program),
             F.Why());
    F.Limiter().InjectFault(CSimulatedLimiter::Fault::NoReply, 0, 1, 0xB0);
    Ui().pushButtonLedTest->click();
    // 0xB2 goes out although 0xB0 failed.
    QCOMPARE(LastPayload(F, 0xB0), std::vector<uint8_t>{0xE0});
    QCOMPARE(LastPayload(F, 0xB2), std::vector<uint8_t>{0xFF});

    Ui().spinBoxSetVolume->setRange(-100, 100);
    Ui().spinBoxSetVolume->setValue(-5);
    QCOMPARE(LastPayload(F, 0xB9), Word(-5));
    QVERIFY(Ui().labelLimiterWarning->isHidden());
}

void TestMainWindowSettings::rangeStep()
{
    F.StartWindow();
    Ui().spinBoxThresholdRangeMin->setValue(-20);
    QCOMPARE(Ui().spinBoxThresholdRangeMax->minimum(), -17);
    QCOMPARE(Ui().labelThresholdRange->text(), QString("[26dB]"));
    QCOMPARE(F.Access().ThresholdRangeDial().minimum(), -200);
    QCOMPARE(F.Access().ThresholdRangeDial().maximum(), 60);
    // A limit that moves the partner: the partner's step runs, then this one ends.
    Ui().spinBoxOutputRangeMax->setValue(-50);
    QCOMPARE(Ui().spinBoxOutputRangeMin->maximum(), -53);
    QCOMPARE(Ui().spinBoxOutputRangeMin->value(), -60);
    QCOMPARE(Ui().labelOutputRange->text(), QString("[10dB]"));
    QCOMPARE(F.Access().OutputRangeDial().minimum(), -600);
    QCOMPARE(F.Access().OutputRangeDial().maximum(), -500);
}

void TestMainWindowSettings::enableCheckBoxes()
{
    F.StartWindow();
    Ui().checkBoxEnableRangeAdjustControls->setChecked(true);
    Ui().checkBoxEnableRangeAdjustControls->setChecked(false);
    for (QSpinBox* pBox : {Ui().spinBoxOutputRangeMin, Ui().spinBoxOutputRangeMax,
                           Ui().spinBoxThresholdRangeMin, Ui().spinBoxThresholdRangeMax})
        QVERIFY(!OwnEnabled(pBox));
    Ui().checkBoxEnableRangeAdjustControls->setChecked(true);
    for (QSpinBox* pBox : {Ui().spinBoxOutputRangeMin, Ui().spinBoxOutputRangeMax,
                           Ui().spinBoxThresholdRangeMin, Ui().spinBoxThresholdRangeMax})
        QVERIFY(OwnEnabled(pBox));
    Ui().checkBoxEnableLimiterAdjustControls->setChecked(true);
    Ui().checkBoxEnableLimiterAdjustControls->setChecked(false);
    QVERIFY(!OwnEnabled(Ui().doubleSpinBoxLimiterOutput));
    QVERIFY(!OwnEnabled(Ui().doubleSpinBoxLimiterThreshold));
    Ui().checkBoxEnableLimiterAdjustControls->setChecked(true);
    QVERIFY(OwnEnabled(Ui().doubleSpinBoxLimiterOutput));
}

void TestMainWindowSettings::pictures()
{
    for (uint8_t Model : {uint8_t(CSimulatedLimiter::Zpr3Ts), uint8_t(CSimulatedLimiter::ZprLock)})
    {
        QVERIFY2(ConnectWith(Model, 10, 0x06), F.Why());
        Ui().toolButtonTabLimiterSettings->click();
        const QString Name = Model == CSimulatedLimiter::ZprLock ? "zprlock" : "zpr3ts";
        QVERIFY(SaveArtifact(&F.Window(), QString("window-settings-%1.png").arg(Name)));
        if (Model == CSimulatedLimiter::Zpr3Ts)
        {
            Ui().toolButtonTabPeakLimiterSettings->click();
            QVERIFY(SaveArtifact(&F.Window(), "window-peak-limiter.png"));
        }
        F.Reset();
    }
}

LIMITER_WIDGET_TEST_MAIN(TestMainWindowSettings)
#include "tst_mainwindowsettings.moc"
