// The window's shell and model set-up through the whole stack: the real form against the
// simulated limiter, every tick delivered by the test.

#include <QtTest>

#include <QCheckBox>
#include <QDial>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>

#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/modeltable.h"
#include "platform/testswitches.h"
#include "simulator/simulatedlimiter.h"
#include "tests/support/widgettestsupport.h"
#include "tests/support/windowfixture.h"
#include "ui_mainwindow.h"

#include <memory>
#include <set>

using Timer = CMainWindowAccess::Timer;

namespace
{
// The lock set but for the limiter-settings page, which is handled on its own: its Save and
// Open group works in every state.
QList<QWidget*> LockSetButSettingsPage(Ui_MainWindow& Ui)
{
    // The seven widgets the lock governs outside the limiter-settings page; LockSetEnabled checks
    // each against the expected state one by one, while the settings page goes through
    // SettingsPageEnabled because of the group it exempts.
    return {Ui.pushButtonStoreLimiterSettings,
            Ui.stackedWidgetConfigurationPagesPeakLimiterSettings,
            Ui.pushButtonStorePeakLimiterSettings,
            Ui.scrollAreaWidgetTimeslots,
            Ui.pushButtonStoreTimeslots,
            Ui.scrollAreaWidgetBypasses,
            Ui.pushButtonStoreBypasses};
}

// Locked: every widget of the settings page is disabled but the Save and Open group, what it
// holds and the widgets around it. Unlocked: the lock has left its mark on none of the
// widgets it disables, the children of those around the group, and the page's controls that
// nothing else disables take input. Save and Open work either way.
bool SettingsPageEnabled(Ui_MainWindow& Ui, bool Enabled)
{
    // The page whose descendants are checked one by one below.
    QWidget* pPage = Ui.stackedWidgetConfigurationPagesLimiterSettings;
    // The Save and Open group, left out of the lock so files can be exported and imported while
    // locked.
    QWidget* pKept = Ui.groupBoxSaveRestore;
    // The page itself and both file buttons must be enabled in either state; a locked page that
    // disabled the page as a whole would fail here at once.
    if (!pPage->isEnabled() || !Ui.pushButtonExportToFile->isEnabled()
        || !Ui.pushButtonImportFromFile->isEnabled())
        return false;
    // Collects every descendant the lock rule applies to, so the listed controls can be proven to
    // be among them below.
    QList<QWidget*> Governed;
    // findChildren searches recursively by default, so widgets at any depth under the page are
    // visited.
    for (QWidget* pWidget : pPage->findChildren<QWidget*>())
    {
        // Skips the group, every container that holds it and everything inside it. A frame holding
        // both the group and other widgets is skipped itself, but its other children are still
        // checked.
        if (pWidget == pKept || pWidget->isAncestorOf(pKept) || pKept->isAncestorOf(pWidget))
            continue;
        Governed << pWidget;
        QWidget* pParent = pWidget->parentWidget();
        // Only the page's direct children and the direct children of containers holding the group
        // count as touched, since those are the widgets the lock switches itself; a deeper widget
        // may stay disabled by whatever else governs it.
        const bool TouchedByTheLock = pParent == pPage || pParent->isAncestorOf(pKept);
        // Locked: every governed widget must be disabled. In Qt a widget under a disabled parent
        // reports itself disabled too, so this holds at any depth.
        if (!Enabled && pWidget->isEnabled())
            return false;
        // Unlocked: only the touched widgets must be enabled again.
        if (Enabled && TouchedByTheLock && !pWidget->isEnabled())
            return false;
    }
    // Six controls that nothing but the lock disables, so they must follow the lock exactly in
    // both directions.
    const QList<QWidget*> Controls = {
        Ui.pushButtonStoreLimiterSettings, Ui.pushButtonSyncTime,  Ui.checkBoxAutoAdjustForDST,
        Ui.comboBoxWeightFilter,           Ui.spinBoxSanctionTime, Ui.spinBoxSanctionResetTime};
    // The contains check catches a control moved into the Save and Open group, which the loop
    // above would otherwise skip without notice.
    for (QWidget* pControl : Controls)
        if (!Governed.contains(pControl) || pControl->isEnabled() != Enabled)
            return false;
    return true;
}

// The settings page first, then the seven widgets outside it; both must match for the result to be
// true.
bool LockSetEnabled(Ui_MainWindow& Ui, bool Enabled)
{
    if (!SettingsPageEnabled(Ui, Enabled))
        return false;
    for (QWidget* pWidget : LockSetButSettingsPage(Ui))
        if (pWidget->isEnabled() != Enabled)
            return false;
    return true;
}

// findChild searches the front panel recursively and returns null if no widget has that name; most
// callers dereference the result directly.
QWidget* Panel(Ui_MainWindow& Ui, const char* Name)
{
    return Ui.widgetFrontPanel->findChild<QWidget*>(Name);
}

// Reads the model caption shown on the front panel; it assumes that label exists.
QString Caption(Ui_MainWindow& Ui)
{
    return Ui.widgetFrontPanel->findChild<QLabel*>("labelFrontcovertextLimiterModel")->text();
}

} // namespace

// Each test builds its state through the fixture F, which holds the window and the simulated
// limiter; cleanup resets it after every test, so no test sees another's limiter or window.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Short forwards to the fixture, so the tests read without the F prefix.
    void PlugLimiter(uint8_t Model) { F.PlugLimiter(Model); }
    void StartWindow() { F.StartWindow(); }
    bool Connect() { return F.Connect(); }
    Ui_MainWindow& Ui() { return F.Ui(); }
    QString Status() { return F.Status(); }
    bool StatusIsFailure() { return F.StatusIsFailure(); }

    CWindowFixture F;

private slots:
    void initTestCase()
    {
        // Makes the resource collection named res available before any window is built.
        Q_INIT_RESOURCE(res);
        // Switched off once, before any test starts a window.
        platform::SetRealDevicesEnabled(false);
    }
    // QtTest calls cleanup after every test function and after every data row.
    void cleanup() { F.Reset(); }

    void debugSwitch_data();
    void debugSwitch();
    void startState();
    void noLimiter();
    void models_data();
    void models();
    void unknownModelKeepsSetUp();
    void lockModelAfterLimiterModel();
    void firmware_data();
    void firmware();
    void firmwareWarningPage();
    void failingSystemInfoRead();
    void keepAliveLostThenReconnect();
    void connectCountsAsSignOfLife();
    void unlockIgnoredWhenNotConnected();
    void clockLabels();
    void tabsSelectTheirPages();
    void languageChangeAndClose();
    void pictures();
};

// Only the exact argument -debug turns debug mode on, and it may come after other arguments; a
// different case, a double dash, no dash or a suffix all leave it off.
void TestMainWindow::debugSwitch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("debug");
    QTest::newRow("none") << QStringList{"limiterconfig"} << false;
    QTest::newRow("-debug") << QStringList{"limiterconfig", "-debug"} << true;
    QTest::newRow("after others") << QStringList{"limiterconfig", "-x", "-debug"} << true;
    QTest::newRow("-Debug") << QStringList{"limiterconfig", "-Debug"} << false;
    QTest::newRow("--debug") << QStringList{"limiterconfig", "--debug"} << false;
    QTest::newRow("debug") << QStringList{"limiterconfig", "debug"} << false;
    QTest::newRow("-debug2") << QStringList{"limiterconfig", "-debug2"} << false;
}

void TestMainWindow::debugSwitch()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, debug);
    QCOMPARE(DebugSwitchGiven(arguments), debug);
}

// The window's state before any timer tick has been delivered.
void TestMainWindow::startState()
{
    PlugLimiter(CSimulatedLimiter::Zpr3Ts);
    StartWindow();
    // No connection before the first tick.
    QCOMPARE(F.Limiter().GetRequestCount(), size_t(0));
    QVERIFY(!F.Access().DebugMode());
    QVERIFY(Ui().toolButtonTabDEBUG->isHidden());
    QVERIFY(Ui().toolButtonTabDEBUG2->isHidden());
    QVERIFY(Ui().toolButtonTabPeakLimiterSettings->isHidden());
    QVERIFY(Ui().groupBoxLimiterFrontPanelControl->isHidden());
    QVERIFY(Ui().labelLimiterWarning->isHidden());
    QVERIFY(Ui().labelSpeechLimiterWarning->isHidden());
    QVERIFY(F.Access().InvertedLinesLabel().isHidden());
    QCOMPARE(Status(), QString());
    QCOMPARE(F.Access().FirmwareLabel().text(), QString());
    // 255 is the model code while no limiter has been identified.
    QCOMPARE(F.Access().ModelCode(), uint8_t(255));
    QCOMPARE(F.Access().ModelName(), QString());
    QCOMPARE(Ui().stackedWidgetTimeslot->currentWidget(), Ui().pageTimeslotBeingRetrieved);
    QCOMPARE(Ui().stackedWidgetBypass->currentWidget(), Ui().pageBypassBeingRetrieved);
    QCOMPARE(Ui().stackedWidgetConfigurationPages->currentWidget(),
             Ui().stackedWidgetConfigurationPagesWelcome);
    QCOMPARE(Ui().stackedWidgetMain->currentIndex(), 0);
    QVERIFY(F.Access().Locked());
    QVERIFY(LockSetEnabled(Ui(), false));
    QVERIFY(!Ui().pushButtonUnlock->isEnabled());
    // The default ranges shown before any limiter is read: threshold -24 to 6, output -60 to 0.
    QCOMPARE(Ui().spinBoxThresholdRangeMin->value(), -24);
    QCOMPARE(Ui().spinBoxThresholdRangeMax->value(), 6);
    QCOMPARE(Ui().spinBoxOutputRangeMin->value(), -60);
    QCOMPARE(Ui().spinBoxOutputRangeMax->value(), 0);
    for (QPushButton* pButton :
         {Ui().pushButtonStoreLimiterSettings, Ui().pushButtonStorePeakLimiterSettings,
          Ui().pushButtonStoreTimeslots, Ui().pushButtonStoreBypasses})
        QCOMPARE(pButton->text(), QString("&Store settings"));
    // Ten bypass editors, 0 to 4 down the left column, 5 to 9 down the right.
    QCOMPARE(Ui().BypassesLayout->count(), MainWindow::NumBypassWidgets);
    QCOMPARE(Ui().BypassesLayout->spacing(), 0);
    // Editor i sits at row i % 5 and column i / 5: editor 7, for example, is at row 2, column 1.
    for (int i = 0; i < MainWindow::NumBypassWidgets; ++i)
    {
        int Row = -1, Column = -1, RowSpan = 0, ColumnSpan = 0;
        Ui().BypassesLayout->getItemPosition(i, &Row, &Column, &RowSpan, &ColumnSpan);
        QCOMPARE(Row, i % 5);
        QCOMPARE(Column, i / 5);
    }
    // The four dials sit in their grids over rows and columns 0 to 2, disabled.
    for (QGridLayout* pGrid : {Ui().gridLayoutThresholdRange, Ui().gridLayoutOutputRange,
                               Ui().gridLayoutLimiterOutput, Ui().gridLayoutLimiterThreshold})
    {
        // The dial is found at the grid's top-left cell.
        QLayoutItem* pItem = pGrid->itemAtPosition(0, 0);
        QVERIFY(pItem != nullptr);
        auto* pDial = qobject_cast<QDial*>(pItem->widget());
        QVERIFY(pDial != nullptr);
        QVERIFY(!pDial->isEnabled());
        QVERIFY(pDial->notchesVisible());
        // The same dial at cell (2, 2) shows that it spans rows and columns 0 to 2.
        QCOMPARE(pGrid->itemAtPosition(2, 2)->widget(), static_cast<QWidget*>(pDial));
    }
}

// No limiter is plugged, so every connect tick fails.
void TestMainWindow::noLimiter()
{
    StartWindow();
    for (int Tick = 0; Tick < 3; ++Tick)
    {
        // The message is cleared before each tick, so the status checked afterwards is set anew by
        // that tick rather than left over.
        F.Window().statusBar()->clearMessage();
        F.Access().Tick(Timer::Connect);
        QCOMPARE(Status(), QString("Could not connect to Limiter."));
        QVERIFY(StatusIsFailure());
        QVERIFY(!F.Access().Handler().connected);
    }
    // The watchdog has nothing to watch.
    F.Access().Tick(Timer::Watchdog);
    QVERIFY(!F.Access().LinkLost());
}

// Code, feature bits, the model name the window reports, the front-panel caption and the model's
// expected capabilities. ZPR2-SPORT is code 1 with feature bits 0x06 instead of 0x02: the name
// stays ZPR2TS but the caption changes.
void TestMainWindow::models_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("features");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("timeslots");
    QTest::addColumn<bool>("zpr3Settings");
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<bool>("lock");
    // clang-format off
    QTest::newRow("ZPR2")       << 0 << 0x02 << "ZPR2"    << "ZPR2"       << false << false << false << false;
    QTest::newRow("ZPR2TS")     << 1 << 0x02 << "ZPR2TS"  << "ZPR2TS"     << true  << false << false << false;
    QTest::newRow("ZPR2-SPORT") << 1 << 0x06 << "ZPR2TS"  << "ZPR2-SPORT" << true  << false << false << false;
    QTest::newRow("ZPR3")       << 2 << 0x06 << "ZPR3"    << "ZPR3"       << false << true  << true  << false;
    QTest::newRow("ZPR3TS")     << 3 << 0x06 << "ZPR3TS"  << "ZPR3TS"     << true  << true  << true  << false;
    QTest::newRow("ZPRLOCK")    << 4 << 0x02 << "ZPRLOCK" << "ZPR LOCK"   << true  << true  << false << true;
    // clang-format on
}

void TestMainWindow::models()
{
    QFETCH(int, code);
    QFETCH(int, features);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(bool, timeslots);
    QFETCH(bool, zpr3Settings);
    QFETCH(bool, microphone);
    QFETCH(bool, lock);

    // The feature bits are set before the window starts, so the first connect already reads them.
    PlugLimiter(uint8_t(code));
    F.Limiter().SetFeatureBits(uint8_t(features));
    // Five descriptors: no range is read back over the preset.
    auto Descriptors = CSimulatedLimiter::DefaultDescriptors(uint8_t(code));
    // Only the first five of the ten default descriptors are kept, so the scales checked below
    // come from the model preset alone.
    Descriptors.resize(5);
    F.Limiter().SetDescriptors(Descriptors);
    StartWindow();
    QVERIFY2(Connect(), F.Why());

    QCOMPARE(int(F.Access().ModelCode()), code);
    QCOMPARE(F.Access().ModelName(), name);
    QCOMPARE(Caption(Ui()), caption);
    QCOMPARE(Ui().stackedWidgetTimeslot->currentWidget(),
             timeslots ? Ui().pageTimeslot : Ui().pageTimeslotNotSupported);
    QCOMPARE(Ui().stackedWidgetBypass->currentWidget(),
             timeslots ? Ui().pageBypass : Ui().pageBypassNotSupported);
    QCOMPARE(Ui().stackedWidgetSettings->currentWidget(),
             zpr3Settings ? Ui().pageZpr3Settings : Ui().pageZpr3SettingsNotSupported);
    QCOMPARE(!Ui().checkBoxLimiterMic->isHidden(), microphone);
    // Feature bit 0x04 decides whether the peak-limiter tab is shown: 0x06 shows it, 0x02 hides
    // it.
    QCOMPARE(!Ui().toolButtonTabPeakLimiterSettings->isHidden(), (features & 0x04) != 0);

    // The preset: output scale, the two frames and the panel's mode.
    QCOMPARE(Ui().spinBoxOutputRangeMin->minimum(), lock ? 60 : -60);
    QCOMPARE(Ui().spinBoxOutputRangeMin->maximum(), lock ? 117 : -3);
    QCOMPARE(Ui().spinBoxOutputRangeMax->minimum(), lock ? 63 : -57);
    QCOMPARE(Ui().spinBoxOutputRangeMax->maximum(), lock ? 120 : 0);
    QCOMPARE(Ui().spinBoxOutputRangeMin->value(), lock ? 60 : -60);
    QCOMPARE(Ui().spinBoxOutputRangeMax->value(), lock ? 120 : 0);
    // The lock model hides both threshold frames and the overload frame on the panel.
    QCOMPARE(Ui().frameThresholdRange->isHidden(), lock);
    QCOMPARE(Ui().frameLimiterThreshold->isHidden(), lock);
    QCOMPARE(Panel(Ui(), "frameOverload")->isHidden(), lock);

    // Connected and locked, with the unlock button only where the schedule can be edited.
    QVERIFY(F.Access().Locked());
    QVERIFY(LockSetEnabled(Ui(), false));
    QCOMPARE(Ui().pushButtonUnlock->isEnabled(), timeslots);
    QVERIFY(!StatusIsFailure());

    // On models without timeslots the button is disabled, so the click has no effect and the
    // editor stays locked.
    QTest::mouseClick(Ui().pushButtonUnlock, Qt::LeftButton);
    QCOMPARE(!F.Access().Locked(), timeslots);
    QCOMPARE(LockSetEnabled(Ui(), true), timeslots);
    if (timeslots)
    {
        QVERIFY(!Ui().pushButtonUnlock->isEnabled());
        QCOMPARE(Status(), QString("Limiter is now unlocked. Changes can be stored."));
        QVERIFY(!StatusIsFailure());
    }
    // Connecting only reads: system information, descriptors, calendar, days, bypasses, user
    // data; the models without timeslots read none of the last four.
    const std::set<uint8_t> Reads = {0x00, 0x04, 0x20, 0x40, 0x41, 0x44};
    for (const auto& Request : F.Limiter().GetRequests())
        QVERIFY2(Reads.count(Request.cmd) == 1, qPrintable(QString::number(Request.cmd, 16)));
    // One read for each of the 7 days, one for each of the 10 bypasses and one user-data read, and
    // none of them on models without timeslots.
    QCOMPARE(F.CountCommand(0x41), size_t(timeslots ? 7 : 0));
    QCOMPARE(F.CountCommand(0x44), size_t(timeslots ? 10 : 0));
    QCOMPARE(F.CountCommand(0x20), size_t(timeslots ? 1 : 0));
}

// After a first connect as ZPR3TS, the same limiter starts reporting an unknown code, no feature
// bits and firmware 6.1.
void TestMainWindow::unknownModelKeepsSetUp()
{
    PlugLimiter(CSimulatedLimiter::Zpr3Ts);
    StartWindow();
    QVERIFY2(Connect(), F.Why());
    F.Limiter().SetModel(7);
    F.Limiter().SetFeatureBits(0x00);
    F.Limiter().SetFirmwareVersion(61);
    // Two watchdog ticks with no event loop in between, so the default keep-alive cannot arrive
    // between them.
    F.Access().Tick(Timer::Watchdog); // no keep-alive seen: the link counts as lost
    F.Access().Tick(Timer::Watchdog);
    QVERIFY(F.Access().LinkLost());
    QVERIFY2(Connect(), F.Why());

    // Code 7 is recorded, but the name, caption, pages and scale stay those of the last known
    // model.
    QCOMPARE(F.Access().ModelCode(), uint8_t(7));
    QCOMPARE(F.Access().ModelName(), QString("ZPR3TS"));
    QCOMPARE(Caption(Ui()), QString("ZPR3TS"));
    QCOMPARE(Ui().stackedWidgetTimeslot->currentWidget(), Ui().pageTimeslot);
    QVERIFY(!Ui().checkBoxLimiterMic->isHidden());
    QCOMPARE(Ui().spinBoxOutputRangeMin->minimum(), -60);
    // What does not depend on the model follows the new limiter.
    QCOMPARE(F.Access().FirmwareLabel().text(), QString("Firmware: v6.1"));
    QVERIFY(Ui().toolButtonTabPeakLimiterSettings->isHidden());
    // A code the window does not know offers no unlock.
    QVERIFY(!Ui().pushButtonUnlock->isEnabled());
}

void TestMainWindow::lockModelAfterLimiterModel()
{
    PlugLimiter(CSimulatedLimiter::Zpr3Ts);
    StartWindow();
    QVERIFY2(Connect(), F.Why());
    QCOMPARE(Ui().spinBoxOutputRangeMax->maximum(), 0);

    // Unplugging through the fixture; the two watchdog ticks after the connect tick lose the link.
    F.UnplugLimiter();
    F.Access().Tick(Timer::Connect); // still connected: nothing happens
    F.Access().Tick(Timer::Watchdog);
    F.Access().Tick(Timer::Watchdog);
    // A new limiter of the lock model is plugged in and connected.
    PlugLimiter(CSimulatedLimiter::ZprLock);
    QVERIFY2(Connect(), F.Why());
    QCOMPARE(Ui().spinBoxOutputRangeMin->minimum(), 60);
    QCOMPARE(Ui().spinBoxOutputRangeMax->maximum(), 120);
    QCOMPARE(Ui().spinBoxOutputRangeMin->value(), 60);
    QCOMPARE(Ui().spinBoxOutputRangeMax->value(), 120);
    QVERIFY(Ui().frameThresholdRange->isHidden());
    // The first check guards against a null result before the second dereferences it.
    QVERIFY(Panel(Ui(), "ledLevelOk") && !Panel(Ui(), "ledLevelOk")->isHidden());

    // The same device now reports a limiter model; two watchdog ticks drop the link so the next
    // connect reads it afresh.
    F.Limiter().SetModel(CSimulatedLimiter::Zpr3Ts);
    F.Access().Tick(Timer::Watchdog);
    F.Access().Tick(Timer::Watchdog);
    QVERIFY2(Connect(), F.Why());
    // The limiter preset's scale, then the limiter's own range read into it.
    QCOMPARE(Ui().spinBoxOutputRangeMin->minimum(), -60);
    QCOMPARE(Ui().spinBoxOutputRangeMax->maximum(), 0);
    // All ten default descriptors are present here, so -30 and -3 are the limiter's own range read
    // into the preset's scale.
    QCOMPARE(Ui().spinBoxOutputRangeMin->value(), -30);
    QCOMPARE(Ui().spinBoxOutputRangeMax->value(), -3);
    QVERIFY(!Ui().frameThresholdRange->isHidden());
    QVERIFY(Panel(Ui(), "ledLevelOk")->isHidden());
}

// The firmware version is in tenths; reduction is shown from 45 up, so 44 lacks it and 45 has it.
void TestMainWindow::firmware_data()
{
    QTest::addColumn<int>("sw");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("reduction");
    QTest::newRow("44") << 44 << "Firmware: v4.4" << false;
    QTest::newRow("45") << 45 << "Firmware: v4.5" << true;
    QTest::newRow("100") << 100 << "Firmware: v10.0" << true;
    QTest::newRow("7") << 7 << "Firmware: v0.7" << false;
}

void TestMainWindow::firmware()
{
    QFETCH(int, sw);
    QFETCH(QString, label);
    QFETCH(bool, reduction);
    // The text is checked directly first, then as the window shows it after connecting.
    QCOMPARE(FirmwareText(uint8_t(sw)), label);

    PlugLimiter(CSimulatedLimiter::Zpr3Ts);
    F.Limiter().SetFirmwareVersion(uint8_t(sw));
    StartWindow();
    QVERIFY2(Connect(), F.Why());
    QCOMPARE(F.Access().FirmwareLabel().text(), label);
    QCOMPARE(!Panel(Ui(), "widgetVuReduction")->isHidden(), reduction);
    QCOMPARE(!Panel(Ui(), "labelReduction")->isHidden(), reduction);
    // None of these versions leads to the warning page that firmwareWarningPage expects for 40.
    QCOMPARE(Ui().stackedWidgetMain->currentIndex(), 0);
}

void TestMainWindow::firmwareWarningPage()
{
    PlugLimiter(CSimulatedLimiter::Zpr3Ts);
    F.Limiter().SetFirmwareVersion(40);
    StartWindow();
    QVERIFY2(Connect(), F.Why());
    QCOMPARE(Ui().stackedWidgetMain->currentWidget(), Ui().pageWarningV40);

    // With keep-alives off, two watchdog ticks lose the link and the main page replaces the
    // warning.
    F.Limiter().SetKeepAlivePeriod(0);
    F.Access().Tick(Timer::Watchdog);
    F.Access().Tick(Timer::Watchdog);
    QVERIFY(F.Access().LinkLost());
    QCOMPARE(Ui().stackedWidgetMain->currentWidget(), Ui().pageMain);

    // Every successful connect shows it again.
    QVERIFY2(Connect(), F.Why());
    QCOMPARE(Ui().stackedWidgetMain->currentWidget(), Ui().pageWarningV40);
}

void TestMainWindow::failingSystemInfoRead()
{
    PlugLimiter(CSimulatedLimiter::Zpr3Ts);
    // rc 0 for one reply to command 0x00 only; the later requests are answered normally.
    F.Limiter().InjectFault(CSimulatedLimiter::Fault::RcZero, 0, 1, 0x00);
    StartWindow();
    // A single connect tick that fails at the system information and sets up nothing.
    F.Access().Tick(Timer::Connect);
    QCOMPARE(Status(), QString("Failed to retrieve system information."));
    QVERIFY(StatusIsFailure());
    QVERIFY(!F.Access().Handler().connected);
    QCOMPARE(F.Access().ModelCode(), uint8_t(255));
    QCOMPARE(F.Access().FirmwareLabel().text(), QString());
    QCOMPARE(Ui().stackedWidgetTimeslot->currentWidget(), Ui().pageTimeslotBeingRetrieved);
    QVERIFY(!Ui().pushButtonUnlock->isEnabled());

    // The fault is gone: the next tick connects.
    QVERIFY2(Connect(), F.Why());
    QCOMPARE(F.Access().ModelName(), QString("ZPR3TS"));
}

void TestMainWindow::keepAliveLostThenReconnect()
{
    PlugLimiter(CSimulatedLimiter::Zpr3Ts);
    // A 20 ms keep-alive arrives well inside the wait of each QTRY_VERIFY below.
    F.Limiter().SetKeepAlivePeriod(20);
    StartWindow();
    QVERIFY2(Connect(), F.Why());
    QTest::mouseClick(Ui().pushButtonUnlock, Qt::LeftButton);
    QVERIFY(!F.Access().Locked());

    // Keep-alives between the ticks keep the link.
    for (int Tick = 0; Tick < 3; ++Tick)
    {
        // QTRY_VERIFY runs the event loop until a keep-alive is seen or its timeout ends; the
        // watchdog tick then clears the flag.
        QTRY_VERIFY(F.Access().KeepAliveSeen());
        F.Access().Tick(Timer::Watchdog);
        QVERIFY(!F.Access().KeepAliveSeen());
        QVERIFY(!F.Access().LinkLost());
    }
    // Requests logged so far, to show the connect tick adds none while connected.
    const size_t Requests = F.Limiter().GetRequestCount();
    F.Access().Tick(Timer::Connect);
    QCOMPARE(F.Limiter().GetRequestCount(), Requests); // connected: no attempt

    // A whole watchdog period without one: lost, and the editor stays as it was. The ticks run
    // no event loop, so a keep-alive still on its way cannot come between them.
    F.Limiter().SetKeepAlivePeriod(0);
    F.Access().Tick(Timer::Watchdog);
    F.Access().Tick(Timer::Watchdog);
    QVERIFY(F.Access().LinkLost());
    // The handler still counts as connected and the editor stays unlocked, even though the link
    // counts as lost.
    QVERIFY(F.Access().Handler().connected);
    QVERIFY(!F.Access().Locked());

    // The next tick reconnects and locks the editor again.
    F.Limiter().SetKeepAlivePeriod(20);
    QVERIFY2(Connect(), F.Why());
    QVERIFY(!F.Access().LinkLost());
    QVERIFY(F.Access().Locked());
    QVERIFY(LockSetEnabled(Ui(), false));
    QVERIFY(Ui().pushButtonUnlock->isEnabled());
    // One system-information read for each of the two connects.
    QCOMPARE(F.CountCommand(0x00), size_t(2));
}

void TestMainWindow::connectCountsAsSignOfLife()
{
    // No keep-alive at all: only the connect itself speaks for the limiter.
    PlugLimiter(CSimulatedLimiter::Zpr3Ts);
    F.Limiter().SetKeepAlivePeriod(0);
    StartWindow();
    QVERIFY2(Connect(), F.Why());
    // Unplugged on the simulator itself, so Replug brings the same device back with its state
    // kept.
    F.Limiter().Unplug();
    F.Access().Tick(Timer::Watchdog);
    F.Access().Tick(Timer::Watchdog);
    QVERIFY(F.Access().LinkLost());

    // Plugged back in and connected: the first watchdog tick after it keeps the link, so the
    // next connect tick neither connects again nor locks an unlocked editor.
    F.Limiter().Replug();
    QVERIFY2(Connect(), F.Why());
    QTest::mouseClick(Ui().pushButtonUnlock, Qt::LeftButton);
    QVERIFY(!F.Access().Locked());
    // The connect just made counts as a sign of life for this watchdog tick, though no keep-alive
    // came.
    F.Access().Tick(Timer::Watchdog);
    QVERIFY(!F.Access().LinkLost());
    F.Access().Tick(Timer::Connect);
    // Still two system-information reads, so the connect tick did not reconnect.
    QCOMPARE(F.CountCommand(0x00), size_t(2));
    QVERIFY(!F.Access().Locked());

    // A whole watchdog period of silence after that is a lost link.
    F.Access().Tick(Timer::Watchdog);
    QVERIFY(F.Access().LinkLost());
}

void TestMainWindow::unlockIgnoredWhenNotConnected()
{
    StartWindow();
    // The connect attempt fails, since no limiter is plugged.
    F.Access().Tick(Timer::Connect);
    // Even an enabled button does nothing without a limiter.
    Ui().pushButtonUnlock->setEnabled(true);
    QTest::mouseClick(Ui().pushButtonUnlock, Qt::LeftButton);
    QVERIFY(F.Access().Locked());
    QVERIFY(LockSetEnabled(Ui(), false));
    QCOMPARE(Status(), QString("Could not connect to Limiter."));
}

void TestMainWindow::clockLabels()
{
    StartWindow();
    const QDateTime Before = QDateTime::currentDateTime();
    // The times before and after the tick bracket it, so a second changing during the tick still
    // passes.
    F.Access().Tick(Timer::Clock);
    const QDateTime After = QDateTime::currentDateTime();
    const QString Time = Ui().labelCurrentSystemTime->text();
    QVERIFY2(Time == Before.toString("hh:mm:ss") || Time == After.toString("hh:mm:ss"),
             qPrintable(Time));
    QVERIFY(Ui().labelCurrentSystemDate->text() == Before.toString("dddd, dd MMMM yyyy")
            || Ui().labelCurrentSystemDate->text() == After.toString("dddd, dd MMMM yyyy"));
}

void TestMainWindow::tabsSelectTheirPages()
{
    StartWindow();
    const QList<QPair<QToolButton*, QWidget*>> Tabs = {
        {Ui().toolButtonTabLimiterSettings, Ui().stackedWidgetConfigurationPagesLimiterSettings},
        {Ui().toolButtonTabPeakLimiterSettings,
         Ui().stackedWidgetConfigurationPagesPeakLimiterSettings},
        {Ui().toolButtonTabTimeslotSettings, Ui().stackedWidgetConfigurationPagesTimeslotSettings},
        {Ui().toolButtonTabBypassCalender, Ui().stackedWidgetConfigurationPagesBypassCalender},
        {Ui().toolButtonTabDEBUG, Ui().stackedWidgetConfigurationPagesDEBUG},
        {Ui().toolButtonTabDEBUG2, Ui().stackedWidgetConfigurationPagesDEBUG2},
        {Ui().toolButtonTabWelcome, Ui().stackedWidgetConfigurationPagesWelcome},
    };
    for (const auto& Tab : Tabs)
    {
        // Hidden buttons still emit their signal.
        Tab.first->click();
        // The click on each tab must bring its own page to the front; Welcome comes last, so the
        // loop ends on the page the window starts on.
        QCOMPARE(Ui().stackedWidgetConfigurationPages->currentWidget(), Tab.second);
    }
}

void TestMainWindow::languageChangeAndClose()
{
    StartWindow();
    // Sending LanguageChange makes the window translate its form again.
    QEvent LanguageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&F.Window(), &LanguageChange);
    // The form's own texts come back, the store buttons' among them.
    QCOMPARE(Ui().pushButtonStoreTimeslots->text(), QString("&Store timeslot settings"));
    QCOMPARE(Ui().toolButtonTabWelcome->text(), QString("Welcome"));
    // close returns true only if the window accepted the close event.
    QVERIFY(F.Window().close());
}

void TestMainWindow::pictures()
{
    StartWindow();
    // The first shot shows the window after a failed connect.
    F.Access().Tick(Timer::Connect);
    QVERIFY(SaveArtifact(&F.Window(), "window-not-connected.png"));
    // A reset between shots, so each model gets a new window and limiter.
    F.Reset();
    for (uint8_t Code = 0; Code <= 4; ++Code)
    {
        PlugLimiter(Code);
        StartWindow();
        QVERIFY2(Connect(), F.Why());
        // Assumes the model table has an entry for each code from 0 to 4.
        const model_facts_t* pModel = FindModel(Code);
        QVERIFY(SaveArtifact(&F.Window(), QString("window-%1.png").arg(pModel->pName).toLower()));
        // A second shot with the limiter-settings page in front.
        Ui().toolButtonTabLimiterSettings->click();
        QVERIFY(SaveArtifact(&F.Window(),
                             QString("window-%1-settings.png").arg(pModel->pName).toLower()));
        F.Reset();
    }
}

LIMITER_WIDGET_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
