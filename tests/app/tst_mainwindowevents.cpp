// Limiter events through the window: one table of cases (events in, what the window shows),
// then the same through the simulated limiter's read thread, and the pictures of the debug pages.

#include <QtTest>

#include <QDial>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <qwt_plot_curve.h>
#include <qwt_thermo.h>

#include "platform/testswitches.h"
#include "tests/support/widgettestsupport.h"
#include "tests/support/windowfixture.h"
#include "ui_mainwindow.h"
#include "widgets/bypasswidget.h"

#include <functional>

namespace
{
using Events = std::vector<std::pair<uint8_t, int16_t>>;
using Check = std::function<QString(CWindowFixture&)>;

// Empty when the check holds, else what was seen.
QString Expect(const QString& Seen, const QString& Wanted)
{
    // An empty string means the check held, so a case can add several Expect results together: ""
    // + "" stays empty, and any failing part leaves its own message in the sum.
    return Seen == Wanted ? QString() : QString("saw \"%1\", wanted \"%2\"").arg(Seen, Wanted);
}

// The name must be the object name of a QLabel somewhere under the main window; the pointer found
// is used without a check.
QString Text(CWindowFixture& F, const char* Label)
{
    return F.Window().findChild<QLabel*>(Label)->text();
}

// The value a front-panel meter shows.
QString Meter(CWindowFixture& F, const char* Name)
{
    // The meter is found by name inside the front panel, then its QwtThermo child is read.
    // QString::number prints the value shortest, so -9.5 reads "-9.5" and 101.0 reads "101".
    auto* pMeter = F.Ui().widgetFrontPanel->findChild<QWidget*>(Name);
    return QString::number(pMeter->findChild<QwtThermo*>()->value());
}

// The newest point of plot curve Curve (in the plot's curve order; its items sort by depth).
double PlotPoint(CWindowFixture& F, int Curve)
{
    // Curve indexes this array: 0 is the threshold, 6 the total reduction and 7 the mic (adc)
    // curve, as the table's checks use them.
    static const char* const Titles[] = {"Threshold",       "Left peak",     "Right peak",
                                         "Fast (sum)",      "Average (sum)", "Reduction",
                                         "Total reduction", "mic (adc)"};
    // The curve is matched by its title, not by its place in itemList, whose order follows depth.
    for (QwtPlotItem* pItem : F.Ui().widgetPlot->itemList(QwtPlotItem::Rtti_PlotCurve))
        if (pItem->title().text() == Titles[Curve])
        {
            auto* pCurve = static_cast<QwtPlotCurve*>(pItem);
            // Sample 0 is taken as the newest point. A curve without samples reads 0, which "plot
            // waits for 0xEA" expects; a title not found gives NaN, which compares equal to
            // nothing.
            return pCurve->dataSize() == 0 ? 0.0 : pCurve->sample(0).y();
        }
    return qQNaN();
}

// Same shortest format as Meter: -12.3 becomes "-12.3" and 0.0 becomes "0".
QString Number(double Value)
{
    return QString::number(Value);
}

// One table row: pName names the data row, model goes to ConnectTo, events are sent in order, and
// check returns the failure text, empty when it holds.
struct CEventCase
{
    const char* pName;
    uint8_t model;
    Events events;
    Check check;
};

// clang-format off
const std::vector<CEventCase>& EventCases()
{
    using F_ = CWindowFixture;
    // Built once on the first call, so eventTable_data and eventTable index the same vector and
    // row i is always case i. Values in tenths show with one decimal: -95 reads -9.5. The same
    // 0x3D value -300 reads "90.0dB" on model 4 and "-30.0dB" on model 2.
    static const std::vector<CEventCase> Cases = {
        {"keep-alive", 3, {{0x01, 0}}, [](F_& F) { return Expect(QString::number(F.Access().KeepAliveSeen()), "1"); }},
        {"bypass 3", 3, {{0x10, 3}}, [](F_& F) { return Expect(F.Ui().labelCurrentBypass->text(), "4"); }},
        {"bypass 10", 3, {{0x10, 3}, {0x10, 10}}, [](F_& F) { return Expect(F.Ui().labelCurrentBypass->text(), "None"); }},
        {"timeslot 0x0201", 3, {{0x11, 0x0201}}, [](F_& F) { return Expect(F.Ui().labelCurrentTimeslot->text(), QLocale::system().standaloneDayName(3) + ", slot 2"); }},
        {"timeslot 0x0700", 3, {{0x11, 0x0700}}, [](F_& F) { return Expect(F.Ui().labelCurrentTimeslot->text(), "Unknown"); }},
        {"left level", 3, {{0x37, -95}}, [](F_& F) { return Expect(Meter(F, "widgetVuLeft"), "-9.5"); }},
        {"right level", 3, {{0x38, 52}}, [](F_& F) { return Expect(Meter(F, "widgetVuRight"), "5.2"); }},
        {"lock level", 4, {{0x50, 955}}, [](F_& F) { return Expect(Meter(F, "widgetVuLeft"), "95.5"); }},
        {"lock fast level", 4, {{0x51, 1010}}, [](F_& F) { return Expect(Meter(F, "widgetVuRight"), "101"); }},
        {"level ignored in normal mode", 3, {{0x37, -95}, {0x50, 955}}, [](F_& F) { return Expect(Meter(F, "widgetVuLeft"), "-9.5"); }},
        {"0x3A dropped on 5.0", 3, {{0x3A, -95}}, [](F_& F) { return Expect(F.Ui().labelCurrentThresholdDB->text() == "-9.5dB" ? "shown" : "dropped", "dropped"); }},
        {"0x3C threshold", 3, {{0x3C, -95}}, [](F_& F) { return Expect(F.Ui().labelCurrentThresholdDB->text(), "-9.5dB") + Expect(Number(F.Access().ThresholdRangeDial().value()), "-95"); }},
        {"0x3D lock output", 4, {{0x3D, -300}}, [](F_& F) { return Expect(F.Ui().labelCurrentOutputDB->text(), "90.0dB") + Expect(Number(F.Access().OutputRangeDial().value()), "900"); }},
        {"0x3D limiter output", 2, {{0x3D, -300}}, [](F_& F) { return Expect(F.Ui().labelCurrentOutputDB->text(), "-30.0dB") + Expect(Number(F.Access().OutputRangeDial().value()), "-300"); }},
        {"inverted 1", 3, {{0x41, 1}}, [](F_& F) { return Expect(QString::number(F.Access().InvertedLinesLabel().isHidden()), "0"); }},
        {"inverted 1 then 0", 3, {{0x41, 1}, {0x41, 0}}, [](F_& F) { return Expect(QString::number(F.Access().InvertedLinesLabel().isHidden()), "1"); }},
        {"inverted -1", 3, {{0x41, -1}}, [](F_& F) { return Expect(QString::number(F.Access().InvertedLinesLabel().isHidden()), "0"); }},
        {"inverted -1 then -2", 3, {{0x41, -1}, {0x41, -2}}, [](F_& F) { return Expect(QString::number(F.Access().InvertedLinesLabel().isHidden()), "1"); }},
        {"inverted 1 then 1234, 4321", 3, {{0x41, 1}, {0x41, 1234}, {0x41, 4321}}, [](F_& F) { return Expect(QString::number(F.Access().InvertedLinesLabel().isHidden()), "0"); }},
        {"microphone detect", 3, {{0x42, int16_t(0xFC05)}}, [](F_& F) { return Expect(Text(F, "label_MOVRA_MIC_DETECT_ADC"), "5"); }},
        {"clock lines need debug mode", 3, {{0x44, 0x0A1F}, {0x46, 1}}, [](F_& F) { return Expect(QString::number(F.Ui().listWidgetDebug2Events->count()), "0"); }},
        {"measurement label", 3, {{0xE1, -123}}, [](F_& F) { return Expect(Text(F, "label_THRESHOLD_DB"), "-123") + Expect(Number(F.Access().PlotSamples()[0]), "-12.3"); }},
        {"plot waits for 0xEA", 3, {{0xE1, -123}}, [](F_& F) { return Expect(Number(PlotPoint(F, 0)), "0"); }},
        {"plot moves at 0xEA", 3, {{0xE1, -123}, {0xEB, 50}, {0xEA, -20}}, [](F_& F) { return Expect(Number(PlotPoint(F, 0)), "-12.3") + Expect(Number(PlotPoint(F, 7)), "5") + Expect(Number(PlotPoint(F, 6)), "-2") + Expect(Text(F, "label_TOTALREDUCTION_DB"), "-20"); }},
        {"log line", 3, {{0xE4, 2222}, {0xE5, -1}}, [](F_& F) { return Expect(F.Ui().plainTextEditDEBUG->toPlainText(), "2 65535"); }},
        {"log without marker", 3, {{0xE4, 100}, {0xE5, 7}}, [](F_& F) { return Expect(F.Ui().plainTextEditDEBUG->toPlainText(), ""); }},
        {"log marker 0, two ends", 3, {{0xE4, 0}, {0xE5, 50}, {0xE5, 51}}, [](F_& F) { return Expect(F.Ui().plainTextEditDEBUG->toPlainText(), "0 50"); }},
        {"ids above 0xEB dropped", 3, {{0xEC, 5}, {0xFF, 5}}, [](F_& F) { return Expect(F.Ui().plainTextEditDEBUG->toPlainText(), ""); }},
    };
    return Cases;
}
// clang-format on
} // namespace

class TestMainWindowEvents : public QObject
{
    Q_OBJECT

private:
    // Each call plugs a new limiter of Model. Keep-alive period 0 stops the simulated keep-alives,
    // so the "keep-alive" case counts only its own event and expects 1.
    bool ConnectTo(uint8_t Model)
    {
        F.PlugLimiter(Model);
        F.Limiter().SetKeepAlivePeriod(0);
        // Five descriptors: the dials keep the ranges of the model's preset.
        auto Descriptors = CSimulatedLimiter::DefaultDescriptors(Model);
        // resize keeps the first five of the model's descriptors.
        Descriptors.resize(5);
        F.Limiter().SetDescriptors(Descriptors);
        F.StartWindow();
        // On false, F.Why() gives the reason that QVERIFY2 prints.
        return F.Connect();
    }
    void Send(const Events& List)
    {
        // Events go straight to the window on the test thread, each handled before the next. That
        // is why the table needs no waiting, unlike throughTheReadThread.
        for (const auto& Event : List)
            F.Access().Event(Event.first, Event.second);
    }

    // One fixture serves every slot; cleanup resets it after each test function and after each
    // data row.
    CWindowFixture F;

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(res);
        platform::SetRealDevicesEnabled(false);
    }
    void cleanup() { F.Reset(); }

    void eventTable_data()
    {
        QTest::addColumn<int>("index");
        // Rows carry only the index and are named by pName, so a failure reports, for example,
        // "bypass 10".
        for (size_t i = 0; i < EventCases().size(); ++i)
            QTest::newRow(EventCases()[i].pName) << int(i);
    }

    void eventTable()
    {
        QFETCH(int, index);
        const CEventCase& Case = EventCases()[size_t(index)];
        QVERIFY2(ConnectTo(Case.model), F.Why());
        Send(Case.events);
        // The check runs once, after all of the case's events.
        const QString Failure = Case.check(F);
        QVERIFY2(Failure.isEmpty(), qPrintable(Failure));
    }

    void bypassEditorMarked()
    {
        QVERIFY2(ConnectTo(3), F.Why());
        // Editor 3 is grabbed before any bypass event. Event 0x10 with value 3 marks it, and value
        // 10 unmarks it, as the "bypass 3" and "bypass 10" rows show in the label.
        const QImage Unmarked = GrabImage(F.Access().BypassWidget(3));
        Send({{0x10, 3}});
        // The marked editor's frame changes; the others stay as they were.
        QVERIFY(GrabImage(F.Access().BypassWidget(3)) != Unmarked);
        // Editor 2 is grabbed while editor 3 is marked, so the later compare shows the unmark
        // leaves it alone.
        const QImage Other = GrabImage(F.Access().BypassWidget(2));
        Send({{0x10, 10}});
        QCOMPARE(GrabImage(F.Access().BypassWidget(3)), Unmarked);
        QCOMPARE(GrabImage(F.Access().BypassWidget(2)), Other);
    }

    void pauseFreezesTheDebugPage()
    {
        QVERIFY2(ConnectTo(3), F.Why());
        Send({{0xE1, 10}, {0xEA, 0}});
        // The first 0xE1 value 10 was sent before the pause. The label keeps "10" and the plot
        // keeps 1.0, while the events after the pause change none of the debug page.
        F.Ui().pushButtonPause->setChecked(true);
        Send({{0xE1, -123}, {0xE4, 1111}, {0xE5, 5}, {0xEA, 0}, {0x10, 3}});
        QCOMPARE(F.Window().findChild<QLabel*>("label_THRESHOLD_DB")->text(), QString("10"));
        QCOMPARE(F.Access().PlotSamples()[0], 1.0);
        QCOMPARE(PlotPoint(F, 0), 1.0);
        QCOMPARE(F.Ui().plainTextEditDEBUG->toPlainText(), QString());
        // Everything else goes on.
        QCOMPARE(F.Ui().labelCurrentBypass->text(), QString("4"));
        F.Ui().pushButtonPause->setChecked(false);
        // Once unpaused, 0xE1 alone updates PlotSamples; the plot point itself still waits for
        // 0xEA.
        Send({{0xE1, -123}});
        QCOMPARE(F.Access().PlotSamples()[0], -12.3);
    }

    void lostLinkHidesInvertedLines()
    {
        QVERIFY2(ConnectTo(3), F.Why());
        Send({{0x41, 1}});
        QVERIFY(!F.Access().InvertedLinesLabel().isHidden());
        // ConnectTo stopped the keep-alives, so two watchdog ticks pass without one and the link
        // counts as lost.
        F.Access().Tick(CMainWindowAccess::Timer::Watchdog);
        F.Access().Tick(CMainWindowAccess::Timer::Watchdog);
        QVERIFY(F.Access().LinkLost());
        QVERIFY(F.Access().InvertedLinesLabel().isHidden());
    }

    // The same events as the limiter sends them: through the read thread and queued signals.
    void throughTheReadThread()
    {
        QVERIFY2(ConnectTo(3), F.Why());
        // SendEvents goes through the read thread and queued signals, so each QTRY_COMPARE runs
        // the event loop until the value arrives or the default timeout ends.
        F.Limiter().SendEvents({{0x10, 3}, {0x3C, -95}, {0xE1, -123}, {0xEA, 0}});
        QTRY_COMPARE(F.Ui().labelCurrentBypass->text(), QString("4"));
        QTRY_COMPARE(F.Ui().labelCurrentThresholdDB->text(), QString("-9.5dB"));
        // As in the table, the plot point moves only after 0xEA follows 0xE1.
        QTRY_COMPARE(PlotPoint(F, 0), -12.3);
    }

    void pictures()
    {
        QVERIFY2(ConnectTo(3), F.Why());
        Events Stream;
        // 80 sets of ten events give 800 events, enough to fill the debug plots and log.
        for (int i = 0; i < 80; ++i)
        {
            const int Wave = int(200 * std::sin(i / 6.0));
            // Wave swings between -200 and 200; at i = 9, 200 * sin(1.5) gives 199. At every tenth
            // i, 0xE4 carries 1111 * (i / 10), so 0, 1111 up to 7777, all within int16_t.
            const Events Set = {{0x37, int16_t(-150 + Wave)},
                                {0x38, int16_t(-170 + Wave)},
                                {0xE1, -90},
                                {0xE4, int16_t(i % 10 == 0 ? 1111 * (i / 10) : -100 + Wave)},
                                {0xE5, int16_t(-120 + Wave)},
                                {0xE6, int16_t(-200 + Wave / 2)},
                                {0xE7, int16_t(-100 + Wave)},
                                {0xE9, int16_t(qMin(0, Wave / 2))},
                                {0xEB, int16_t(-300 + Wave)},
                                {0xEA, int16_t(qMin(0, Wave))}};
            Stream.insert(Stream.end(), Set.begin(), Set.end());
        }
        Send(Stream);
        // Each tab is clicked before its picture, so each file shows that page.
        F.Ui().toolButtonTabDEBUG->click();
        QVERIFY(SaveArtifact(&F.Window(), "window-debug.png"));
        F.Ui().toolButtonTabDEBUG2->click();
        QVERIFY(SaveArtifact(&F.Window(), "window-debug2.png"));
    }
};

// Started without "-debug", so the window is not in debug mode, which the "clock lines need debug
// mode" case relies on when it expects no list lines.
LIMITER_WIDGET_TEST_MAIN(TestMainWindowEvents)
#include "tst_mainwindowevents.moc"
