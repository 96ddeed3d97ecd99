// Values that reach the limiter without the user choosing them: what a connect sends while it
// fills the live controls, what typing into them sends, and what a choice made in a menu or
// dialog does after a reconnect inside it, and what a store or Save takes of a value still being
// typed. Started with "-debug", for the volume box.

#include <QtTest>

#include <QCheckBox>
#include <QDial>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include "platform/testswitches.h"
#include "tests/support/widgettestsupport.h"
#include "tests/support/windowfixture.h"
#include "ui_mainwindow.h"
#include "widgets/timeslotswidget.h"

#include <functional>

using Descriptor = CSimulatedLimiter::Descriptor;
using Timer = CMainWindowAccess::Timer;

namespace
{
// The value of every request of one command: a byte, or a signed 16-bit word.
QList<int> Sent(const CWindowFixture& F, uint8_t Cmd)
{
    QList<int> List;
    for (const auto& Request : F.Requests(Cmd))
    {
        const std::vector<uint8_t>& P = Request.payload;
        List << (P.size() == 1 ? P[0] : P.size() == 2 ? int(int16_t(P[0] | (P[1] << 8))) : -99999);
    }
    return List;
}

// Every day different: day d starts at 10:00 with level d, quieter at 22:30, muted at 24:00.
void FillSchedule(CSimulatedLimiter& Limiter)
{
    for (uint8_t Day = 0; Day < 7; ++Day)
        Limiter.SetTimeslots(Day, {0, 10, Day, 30, 22, uint8_t(6 + Day), 0, 24, 31});
}

// The editor's rows for its present size, as its paint lays them out.
struct rows_t
{
    int w = 0;
    int h = 0;
    int ChartWidth() const { return (w - 1 - 30) + 1 - 30; }
    int Base(int Day) const { return 50 + 5 + (Day + 1) * (((h - 1 - 10) - 50 - 39 - 5) / 7); }
    QPoint Name(int Day) const { return QPoint(15, Base(Day) - 40); }
    QPoint Line(int Day, int Minutes, int Level) const
    {
        return QPoint(30 + Minutes * ChartWidth() / 1440 + 10, Base(Day) - (31 - Level) * 3);
    }
};

// Runs Step once the toolkit shows a popup menu or a modal dialog, from inside its event loop.
void WhenUp(std::function<QWidget*()> Find, std::function<void(QWidget*)> Step)
{
    QTimer::singleShot(0, [=] {
        if (QWidget* pUp = Find())
            Step(pUp);
        else
            WhenUp(Find, Step);
    });
}
} // namespace

class TestMainWindowLive : public QObject
{
    Q_OBJECT

private:
    // A window on a limiter that sends no keep-alive: the test decides when the link is lost.
    bool ConnectTo(uint8_t Model)
    {
        F.PlugLimiter(Model);
        F.Limiter().SetKeepAlivePeriod(0);
        FillSchedule(F.Limiter());
        F.StartWindow();
        return F.Connect();
    }
    // The watchdog finds no keep-alive, then the next connect tick reconnects.
    bool Reconnect()
    {
        F.Access().Tick(Timer::Watchdog);
        F.Access().Tick(Timer::Watchdog);
        return F.Access().LinkLost() && F.Connect();
    }
    Ui_MainWindow& Ui() { return F.Ui(); }

    // The box as the user gets it ready on the unlocked editor: the limiter boxes and the peak
    // limiter on, its page shown, the window active for key events. Null if it takes no typing.
    QAbstractSpinBox* ReadyBox(const QString& Tab, const QString& Box)
    {
        Ui().checkBoxEnableLimiterAdjustControls->click();
        Ui().groupBoxPeakLimiterSettings->setChecked(true);
        F.Window().findChild<QToolButton*>(Tab)->click();
        SettleLayouts();
        F.Window().activateWindow();
        if (!QTest::qWaitForWindowActive(&F.Window()))
            return nullptr;
        auto* pBox = F.Window().findChild<QAbstractSpinBox*>(Box);
        const bool Ready = pBox != nullptr && pBox->isEnabled() && pBox->isVisible()
                           && pBox->findChild<QLineEdit*>() != nullptr;
        return Ready ? pBox : nullptr;
    }

    // The timeslot page shown and painted, as hit testing uses the last paint's layout.
    rows_t ShowTimeslots()
    {
        Ui().toolButtonTabTimeslotSettings->click();
        SettleLayouts();
        CTimeslotsWidget* pEditor = Ui().widgetTimeslotsWidget;
        pEditor->grab();
        return rows_t{pEditor->width(), pEditor->height()};
    }
    QList<int> Day(int Index)
    {
        QList<int> Slots;
        for (int Slot = 0; Slot < 3; ++Slot)
        {
            int Minutes = 0;
            uint8_t Level = 0;
            Ui().widgetTimeslotsWidget->GetTimeslot(Index, Slot, Minutes, Level);
            Slots << Minutes << Level;
        }
        return Slots;
    }
    QList<int> LimiterDay(int Index)
    {
        const CSimulatedLimiter::DaySlots Bytes = F.Limiter().GetTimeslots(uint8_t(Index));
        QList<int> Slots;
        for (int Slot = 0; Slot < 3; ++Slot)
            Slots << Bytes[Slot * 3 + 1] * 60 + Bytes[Slot * 3] << Bytes[Slot * 3 + 2];
        return Slots;
    }
    // Unlocks and stores everything; Wednesday must then be in the limiter as it was.
    void StoreKeepsWednesday(const QList<int>& Held)
    {
        Ui().pushButtonUnlock->click();
        QVERIFY(!F.Access().Locked());
        Ui().pushButtonStoreTimeslots->click();
        QCOMPARE(F.Status(), QString("All limiter settings programmed succesfully."));
        QCOMPARE(LimiterDay(2), Held);
    }

    CWindowFixture F;
    QTemporaryDir Dir;
    int saves = 0; // a new file each Save, which no dialog then asks to overwrite

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(res);
        platform::SetRealDevicesEnabled(false);
        QVERIFY(Dir.isValid());
    }
    void cleanup() { F.Reset(); }

    void connectSendsWhatTheLimiterHolds_data();
    void connectSendsWhatTheLimiterHolds();
    void typedValueGoesOutOnce_data();
    void typedValueGoesOutOnce();
    void typedValueTakenByStoreAndSave_data();
    void typedValueTakenByStoreAndSave();
    void reconnectInsideCloneMenu();
    void reconnectInsideLevelDialog();
};

void TestMainWindowLive::connectSendsWhatTheLimiterHolds_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("threshold"); // the second limiter's, in tenths; 0: its default
    QTest::addColumn<int>("output");
    QTest::newRow("ZPRLOCK, then ZPR3TS") << 4 << 3 << 0 << 0;
    QTest::newRow("ZPR3TS, then ZPRLOCK") << 3 << 4 << 0 << 0;
    // Outside the limits -240..60 and -600..0 that the limiter gives with them.
    QTest::newRow("values outside their limits") << 4 << 3 << -300 << 50;
}

void TestMainWindowLive::connectSendsWhatTheLimiterHolds()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, threshold);
    QFETCH(int, output);

    // Every 0x50 and 0x51 of a connect carries the value that limiter holds.
    auto SentOnlyHeld = [&](int Model) {
        const std::vector<Descriptor> Held = F.Limiter().GetDescriptors();
        for (int Value : Sent(F, 0x50))
            QCOMPARE(Value, int(Held[8].value));
        for (int Value : Sent(F, 0x51))
            QCOMPARE(Value, int(Held[9].value));
        // Shown as read, on the model's scale.
        const int Offset = Model == CSimulatedLimiter::ZprLock ? 1200 : 0;
        QCOMPARE(Ui().doubleSpinBoxLimiterThreshold->value(), Held[8].value / 10.0);
        QCOMPARE(F.Access().LimiterThresholdDial().value(), int(Held[8].value));
        QCOMPARE(Ui().doubleSpinBoxLimiterOutput->value(), (Held[9].value + Offset) / 10.0);
        QCOMPARE(F.Access().LimiterOutputDial().value(), Held[9].value + Offset);
    };

    QVERIFY2(ConnectTo(uint8_t(first)), F.Why());
    SentOnlyHeld(first);
    if (QTest::currentTestFailed())
        return;

    // The same limiter comes back as another model after a lost link.
    F.Limiter().SetModel(uint8_t(second));
    if (threshold != 0 || output != 0)
    {
        std::vector<Descriptor> List = CSimulatedLimiter::DefaultDescriptors(uint8_t(second));
        List[8].value = int16_t(threshold);
        List[9].value = int16_t(output);
        F.Limiter().SetDescriptors(List);
    }
    F.Limiter().ClearLog();
    QVERIFY2(Reconnect(), F.Why());
    SentOnlyHeld(second);
}

void TestMainWindowLive::typedValueGoesOutOnce_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QString>("unit"); // how the value travels: "tenths", "byte" or "word"
    QTest::addColumn<bool>("enter"); // committed with Enter, or by the focus leaving

    struct box_t
    {
        const char* pName;
        const char* pTab;
        const char* pTyped;
        int cmd;
        const char* pUnit;
    };
    const box_t Boxes[] = {
        {"doubleSpinBoxLimiterOutput", "toolButtonTabLimiterSettings", "-25.5", 0x51, "tenths"},
        {"doubleSpinBoxLimiterThreshold", "toolButtonTabLimiterSettings", "-12.5", 0x50, "tenths"},
        {"doubleSpinBoxSpeechLimiterThresholdOffset", "toolButtonTabPeakLimiterSettings", "12.5",
         0x60, "byte"},
        {"doubleSpinBoxSpeechLimiterTriggerLevel", "toolButtonTabPeakLimiterSettings", "12.5", 0x61,
         "byte"},
        {"doubleSpinBoxSpeechLimiterReductionLevel", "toolButtonTabPeakLimiterSettings", "12.5",
         0x62, "byte"},
        {"spinBoxSpeechLimiterAttackTime", "toolButtonTabPeakLimiterSettings", "250", 0x63, "word"},
        {"spinBoxSpeechLimiterReleaseTime", "toolButtonTabPeakLimiterSettings", "1500", 0x64,
         "word"},
        {"spinBoxSetVolume", "toolButtonTabDEBUG", "-250", 0xB9, "word"},
    };
    for (const box_t& Box : Boxes)
        for (bool Enter : {true, false})
            QTest::addRow("%s, %s", Box.pName, Enter ? "Enter" : "focus out")
                << Box.pName << Box.pTab << Box.pTyped << Box.cmd << Box.pUnit << Enter;
}

void TestMainWindowLive::typedValueGoesOutOnce()
{
    QFETCH(QString, box);
    QFETCH(QString, tab);
    QFETCH(QString, typed);
    QFETCH(int, cmd);
    QFETCH(QString, unit);
    QFETCH(bool, enter);

    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    Ui().pushButtonUnlock->click();
    Ui().radioButtonLimiterDisableFrontPanel->click();
    QAbstractSpinBox* pBox = ReadyBox(tab, box);
    QVERIFY(pBox != nullptr);
    auto* pEdit = pBox->findChild<QLineEdit*>();
    pBox->setFocus(Qt::MouseFocusReason);
    QVERIFY(pBox->hasFocus());
    auto Value = [&] { return pBox->property("value").toDouble(); };
    auto Travels = [&](double Shown) {
        const int Tenths = int(std::lround(Shown * 10));
        if (unit == "tenths")
            return Tenths;
        if (unit == "byte")
            return Tenths & 0xFF;
        // The release time carries the peak limiter's switch in bit 15.
        return cmd == 0x64 ? int(int16_t(int(Shown) | 0x8000)) : int(Shown);
    };
    F.Limiter().ClearLog();

    QTest::keyClick(pEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pEdit, typed);
    // Nothing while typing: "-2" is no value anyone chose for "-25.5".
    QCOMPARE(F.CountCommand(uint8_t(cmd)), size_t(0));
    if (enter)
        QTest::keyClick(pEdit, Qt::Key_Return);
    else
        QTest::keyClick(pEdit, Qt::Key_Tab);
    QCOMPARE(Value(), typed.toDouble());
    QCOMPARE(Sent(F, uint8_t(cmd)), QList<int>{Travels(typed.toDouble())});

    // Committing again, or the focus leaving after Enter, sends nothing new.
    if (enter)
    {
        QTest::keyClick(pEdit, Qt::Key_Return);
        QTest::keyClick(pEdit, Qt::Key_Tab);
        QVERIFY(!pBox->hasFocus());
    }
    QCOMPARE(F.CountCommand(uint8_t(cmd)), size_t(1));

    // An arrow key is a step of its own: it goes out at once.
    QTest::keyClick(pBox, Qt::Key_Up);
    const double Stepped = typed.toDouble() + pBox->property("singleStep").toDouble();
    QCOMPARE(Value(), Stepped);
    QCOMPARE(F.CountCommand(uint8_t(cmd)), size_t(2));
    QCOMPARE(Sent(F, uint8_t(cmd)).last(), Travels(Stepped));
}

void TestMainWindowLive::typedValueTakenByStoreAndSave_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("button"); // a store button, pressed by its mnemonic; or Save
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QList<int>>("sent"); // the live command's values as they travel
    QTest::addColumn<int>("index"); // the setting the store carries it in; -1: none
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("key"); // Save: the file's key and what it holds
    QTest::addColumn<QString>("written");

    const char* const Settings = "toolButtonTabLimiterSettings";
    const char* const Peak = "toolButtonTabPeakLimiterSettings";
    const char* const Threshold = "doubleSpinBoxLimiterThreshold";
    const char* const Attack = "spinBoxSpeechLimiterAttackTime";
    const char* const Save = "pushButtonExportToFile";
    QTest::newRow("threshold, Alt+S") << Threshold << Settings << "pushButtonStoreLimiterSettings"
                                      << "-12.5" << 0x50 << QList<int>{-125} << 8 << -125 << ""
                                      << "";
    QTest::newRow("output, Alt+S")
        << "doubleSpinBoxLimiterOutput" << Settings << "pushButtonStoreLimiterSettings"
        << "-25.5" << 0x51 << QList<int>{-255} << 9 << -255 << ""
        << "";
    // The value it shows already, typed again: nothing goes out live.
    QTest::newRow("threshold as shown, Alt+S")
        << Threshold << Settings << "pushButtonStoreLimiterSettings"
        << "-9.0" << 0x50 << QList<int>{} << 8 << -90 << ""
        << "";
    QTest::newRow("attack time, Alt+S") << Attack << Peak << "pushButtonStorePeakLimiterSettings"
                                        << "250" << 0x63 << QList<int>{250} << -1 << 0 << ""
                                        << "";
    QTest::newRow("threshold offset, Alt+S") << "doubleSpinBoxSpeechLimiterThresholdOffset" << Peak
                                             << "pushButtonStorePeakLimiterSettings"
                                             << "12.5" << 0x60 << QList<int>{125} << -1 << 0 << ""
                                             << "";
    QTest::newRow("threshold, Save") << Threshold << Settings << Save << "-12.5" << 0x50
                                     << QList<int>{-125} << -1 << 0 << "Softpanel/threshold"
                                     << "-12.5";
    QTest::newRow("output, Save") << "doubleSpinBoxLimiterOutput" << Settings << Save << "-25.5"
                                  << 0x51 << QList<int>{-255} << -1 << 0 << "Softpanel/output"
                                  << "-25.5";
}

// A value typed and not yet committed by Enter or the focus leaving, then a store pressed by its
// mnemonic, which moves no focus, or Save: the value goes out live once, before the store, and
// the store or the file carries it.
void TestMainWindowLive::typedValueTakenByStoreAndSave()
{
    QFETCH(QString, box);
    QFETCH(QString, tab);
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(int, cmd);
    QFETCH(QList<int>, sent);
    QFETCH(int, index);
    QFETCH(int, stored);
    QFETCH(QString, key);
    QFETCH(QString, written);

    // The limiter's controls driven from the tool: the panel disabled, the microphone on.
    F.PlugLimiter(CSimulatedLimiter::Zpr3Ts);
    F.Limiter().SetKeepAlivePeriod(0);
    std::vector<Descriptor> List = CSimulatedLimiter::DefaultDescriptors(CSimulatedLimiter::Zpr3Ts);
    List[7].value = 0x0003;
    F.Limiter().SetDescriptors(List);
    F.StartWindow();
    QVERIFY2(F.Connect(), F.Why());
    Ui().pushButtonUnlock->click();
    QAbstractSpinBox* pBox = ReadyBox(tab, box);
    QVERIFY(pBox != nullptr);
    auto* pEdit = pBox->findChild<QLineEdit*>();
    auto* pButton = F.Window().findChild<QPushButton*>(button);
    QVERIFY(pButton != nullptr && pButton->isEnabled() && pButton->isVisible());
    const bool Save = !key.isEmpty();
    QString Name; // the file of the last Save
    auto Press = [&] {
        if (Save)
        {
            // Save has no mnemonic; its click here moves no focus either.
            Name = Dir.filePath(QString("typed%1.zpr").arg(++saves));
            WhenUp([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                   [Name](QWidget* pUp) {
                       pUp->findChild<QLineEdit*>("fileNameEdit")->setText(Name);
                       QMetaObject::invokeMethod(pUp, "accept", Qt::QueuedConnection);
                   });
            pButton->click();
            QCOMPARE(F.Status(), QString("Limiter configuration has been saved successfully."));
            return;
        }
        QCOMPARE(QKeySequence::mnemonic(pButton->text()), QKeySequence(Qt::ALT | Qt::Key_S));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        // The mnemonic presses the button and clicks it once its animation ends.
        QVERIFY(pButton->isDown());
        QTRY_VERIFY(!pButton->isDown());
        QCOMPARE(F.Status(), QString("All limiter settings programmed succesfully."));
    };

    QTest::mouseClick(pEdit, Qt::LeftButton);
    QVERIFY(pBox->hasFocus());
    QTest::keyClick(pEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pEdit, typed);
    F.Limiter().ClearLog();
    Press();
    if (QTest::currentTestFailed())
        return;
    // Once, and first: the store follows it. No other live value goes out.
    const QList<int> Live = {0x50, 0x51, 0x52, 0x60, 0x61, 0x62, 0x63, 0x64, 0xB9};
    QCOMPARE(Sent(F, uint8_t(cmd)), sent);
    if (!sent.isEmpty())
        QCOMPARE(int(F.Limiter().GetRequests().front().cmd), cmd);
    for (int Other : Live)
        if (Other != cmd)
            QCOMPARE(F.CountCommand(uint8_t(Other)), size_t(0));
    if (!sent.isEmpty())
    {
        const std::vector<uint8_t> Last = F.Limiter().GetLastValue(uint8_t(cmd));
        QCOMPARE(Last.size() == 1 ? int(Last[0]) : int(int16_t(Last[0] | (Last[1] << 8))),
                 sent.last());
    }
    if (index >= 0)
    {
        QCOMPARE(int(F.Limiter().GetDescriptors()[size_t(index)].value), stored);
        bool Carried = false;
        for (const auto& Request : F.Requests(0x06))
            if (Request.rc == index)
                Carried = int(int16_t(Request.report[4] | (Request.report[5] << 8))) == stored;
        QVERIFY(Carried);
    }
    if (Save)
        QCOMPARE(QSettings(Name, QSettings::IniFormat).value(key).toString(), written);
    // The mnemonic leaves the focus in the box; the dialog of Save takes it for a while.
    QVERIFY(Save || pBox->hasFocus());
    QCOMPARE(pBox->property("value").toDouble(), typed.toDouble());

    // Pressed again with the text unchanged: nothing more goes out live.
    F.Limiter().ClearLog();
    Press();
    for (int Code : Live)
        QCOMPARE(F.CountCommand(uint8_t(Code)), size_t(0));
}

void TestMainWindowLive::reconnectInsideCloneMenu()
{
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    Ui().pushButtonUnlock->click();
    const rows_t Rows = ShowTimeslots();
    const QList<int> Held = Day(2);
    QVERIFY(Held != Day(4));

    // Wednesday's name clicked; while the menu is open the link is lost and the limiter
    // reconnected; then Friday is chosen.
    bool Reconnected = false;
    WhenUp([] { return QApplication::activePopupWidget(); },
           [&](QWidget* pUp) {
               auto* pMenu = qobject_cast<QMenu*>(pUp);
               Reconnected = Reconnect();
               // Friday is the fourth entry when Wednesday is left out.
               pMenu->setActiveAction(pMenu->actions().at(3));
               QTest::keyClick(pMenu, Qt::Key_Return);
           });
    QTest::mousePress(Ui().widgetTimeslotsWidget, Qt::RightButton, Qt::NoModifier, Rows.Name(2));
    QTest::mouseRelease(Ui().widgetTimeslotsWidget, Qt::RightButton, Qt::NoModifier, Rows.Name(2));
    QVERIFY(Reconnected);
    QVERIFY(F.Access().Locked());

    // The editor shows what the limiter holds, and a store writes it back unchanged.
    QCOMPARE(Day(2), Held);
    QCOMPARE(LimiterDay(2), Held);
    StoreKeepsWednesday(Held);
}

void TestMainWindowLive::reconnectInsideLevelDialog()
{
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    Ui().pushButtonUnlock->click();
    const rows_t Rows = ShowTimeslots();
    const QList<int> Held = Day(2);

    // Wednesday's first level line double-clicked; while the dialog is open the link is lost
    // and the limiter reconnected; then mute is entered and accepted, as a choice under way.
    bool Reconnected = false;
    bool LeftOpenDisabled = false;
    WhenUp([] { return QApplication::activeModalWidget(); },
           [&](QWidget* pUp) {
               auto* pDialog = qobject_cast<QDialog*>(pUp);
               Reconnected = Reconnect();
               // The locked editor disables it: one that stayed open could not be answered.
               LeftOpenDisabled = pDialog->isVisible() && !pDialog->isEnabled();
               pDialog->findChild<QSpinBox*>("spinBox")->setValue(-31);
               pDialog->accept();
           });
    const QPoint Line = Rows.Line(2, 600, 2);
    QTest::mousePress(Ui().widgetTimeslotsWidget, Qt::LeftButton, Qt::NoModifier, Line);
    QTest::mouseRelease(Ui().widgetTimeslotsWidget, Qt::LeftButton, Qt::NoModifier, Line);
    QTest::mouseDClick(Ui().widgetTimeslotsWidget, Qt::LeftButton, Qt::NoModifier, Line);
    QTest::mouseRelease(Ui().widgetTimeslotsWidget, Qt::LeftButton, Qt::NoModifier, Line);
    QVERIFY(Reconnected);
    QVERIFY(F.Access().Locked());
    QCOMPARE(Day(2), Held);
    QVERIFY(!LeftOpenDisabled);
    StoreKeepsWednesday(Held);
}

LIMITER_WIDGET_TEST_MAIN_WITH_ARGUMENT(TestMainWindowLive, "-debug")

#include "tst_mainwindowlive.moc"
