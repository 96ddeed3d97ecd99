// The settings file through the whole window: its file dialogs and message boxes answered from
// inside their own event loops, the real form and the simulated limiter.

#include <QDateEdit>
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>

#include <sys/stat.h>

#include "app/settingsfile.h"
#include "platform/testswitches.h"
#include "tests/support/diskfault.h"
#include "tests/support/hangguard.h"
#include "tests/support/smallfilesystem.h"
#include "tests/support/widgettestsupport.h"
#include "tests/support/windowfixture.h"
#include "tests/support/wirerecordsupport.h"
#include "ui_mainwindow.h"
#include "widgets/bypasswidget.h"
#include "widgets/timeslotswidget.h"

namespace
{
// Answers the modal dialogs that a slot opens, in order, from inside their event loops, and
// notes each one. A dialog it was not told of is noted and closed, so that a test fails
// instead of hanging.
class CDialogDriver : public QObject
{
public:
    struct seen_t
    {
        QString kind; // "file", "box" or "unexpected"
        QString title;
        QString text; // the box's text
        QStringList filters; // the file dialog's name filters
        bool save = false;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    CDialogDriver() { timerId = startTimer(5); }
    ~CDialogDriver() override { killTimer(timerId); }
    CDialogDriver(const CDialogDriver&) = delete;
    CDialogDriver& operator=(const CDialogDriver&) = delete;

    // The file dialog gets the name typed and accepted; an empty name cancels it.
    CDialogDriver& File(const QString& Name)
    {
        steps.append({true, Name, QMessageBox::NoButton, nullptr});
        return *this;
    }
    // The box is answered with the button; While runs first, with the box open.
    CDialogDriver& Box(QMessageBox::StandardButton Button, std::function<void()> While = nullptr)
    {
        steps.append({false, QString(), Button, std::move(While)});
        return *this;
    }

    bool AllAnswered() const { return steps.isEmpty(); }
    QList<seen_t> seen;

protected:
    void timerEvent(QTimerEvent*) override
    {
        QWidget* pModal = QApplication::activeModalWidget();
        if (pModal == nullptr || !pModal->isVisible() || pModal->property("answered").toBool())
            return;
        pModal->setProperty("answered", true);
        auto* pFile = qobject_cast<QFileDialog*>(pModal);
        auto* pBox = qobject_cast<QMessageBox*>(pModal);
        seen_t Seen;
        Seen.title = pModal->windowTitle();
        if (pFile != nullptr)
        {
            Seen.kind = "file";
            Seen.filters = pFile->nameFilters();
            Seen.save = pFile->acceptMode() == QFileDialog::AcceptSave;
        }
        else if (pBox != nullptr)
        {
            Seen.kind = "box";
            Seen.text = pBox->text();
            Seen.buttons = pBox->standardButtons();
            Seen.defaultButton = pBox->standardButton(pBox->defaultButton());
            Seen.icon = pBox->icon();
        }
        const bool Expected =
            !steps.isEmpty() && (steps.first().file ? pFile != nullptr : pBox != nullptr);
        if (!Expected)
        {
            Seen.kind = "unexpected " + Seen.kind;
            seen.append(Seen);
            QMetaObject::invokeMethod(pModal, "reject", Qt::QueuedConnection);
            return;
        }
        seen.append(Seen);
        // Answered once this event is done: the answer may open the next dialog, whose event
        // loop would otherwise run inside this timer's event, which the timer does not reenter.
        const step_t Step = steps.takeFirst();
        if (pFile != nullptr)
        {
            if (Step.name.isEmpty())
            {
                QMetaObject::invokeMethod(pFile, "reject", Qt::QueuedConnection);
                return;
            }
            auto* pEdit = pFile->findChild<QLineEdit*>("fileNameEdit");
            if (pEdit != nullptr)
                pEdit->setText(Step.name);
            QMetaObject::invokeMethod(pFile, "accept", Qt::QueuedConnection);
            return;
        }
        if (Step.whileOpen)
            Step.whileOpen();
        QMetaObject::invokeMethod(pBox->button(Step.button), "click", Qt::QueuedConnection);
    }

private:
    struct step_t
    {
        bool file;
        QString name;
        QMessageBox::StandardButton button;
        std::function<void()> whileOpen;
    };
    QList<step_t> steps;
    int timerId = 0;
};

const QStringList Filters = {"Movra Limiter files (*.zpr)", "All files (*.* *)"};
const char* const Saved = "Limiter configuration has been saved successfully.";
const char* const InvalidFile = "Invalid Limiter configuration file!";
const char* const UnlockToStore = "Settings file read. Unlock the limiter to store these settings.";
const char* const CannotChange = "Settings file read. This limiter's settings cannot be changed.";
const char* const NoLimiter = "Settings file read. No limiter connected.";
const char* const ReadAgain = "Settings file not stored: the limiter's settings were read again. "
                              "Open the file again to store it.";
const char* const QuestionText = "The settings file has been read successfully. Do you want to "
                                 "store all settings in the limiter now?";

QString Fields(const bypass_point_t& P)
{
    return QString("%1:%2 %3.%4.%5").arg(P.hour).arg(P.minute).arg(P.day).arg(P.month).arg(P.year);
}

// The editor's entry: "off", "invalid" or both points.
QString Entry(CBypassWidget* pEditor)
{
    bypass_point_t Start, End;
    if (!pEditor->GetBypass(Start, End))
        return "invalid";
    if (Start.day == 0)
        return "off";
    return Fields(Start) + " to " + Fields(End);
}

bool WriteAll(const QString& Name, const QByteArray& Bytes)
{
    QFile File(Name);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

QByteArray ReadAll(const QString& Name)
{
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

std::vector<uint8_t> Word(int Value)
{
    return {uint8_t(Value & 0xFF), uint8_t((Value >> 8) & 0xFF)};
}

// Groups by letter, as in the file's order: Limiter, Softpanel, ZPR3Settings, Peaklimiter,
// Timeslots, Bypasses.
const char GroupLetters[] = "LSZPTB";

QString Letters(const QStringList& Groups)
{
    QString Result;
    for (int i = 0; i < FileGroupCount; ++i)
        if (Groups.contains(FileGroupName(FileGroupAt(i))))
            Result += QLatin1Char(GroupLetters[i]);
    return Result;
}

QString FileGroups(const QString& Name)
{
    QSettings Settings(Name, QSettings::IniFormat);
    return Letters(Settings.childGroups());
}
} // namespace

class TestMainWindowFile : public QObject
{
    Q_OBJECT

private:
    bool ConnectTo(uint8_t Model, uint8_t Features = 0x06, uint8_t Sw = 50)
    {
        F.PlugLimiter(Model);
        F.Limiter().SetFeatureBits(Features);
        F.Limiter().SetFirmwareVersion(Sw);
        F.StartWindow();
        return F.Connect();
    }
    Ui_MainWindow& Ui() { return F.Ui(); }
    CBypassWidget* Editor(int Index) { return F.Access().BypassWidget(Index); }

    // Pressed as a user presses them: a button the window disabled does nothing.
    void Export(CDialogDriver& Driver)
    {
        Ui().pushButtonExportToFile->click();
        QVERIFY2(Driver.AllAnswered(), "a dialog did not show");
    }
    void Import(CDialogDriver& Driver)
    {
        Ui().pushButtonImportFromFile->click();
        QVERIFY2(Driver.AllAnswered(), "a dialog did not show");
    }
    // Loads the file, answering the question with Button; the question comes only where the
    // settings can be stored: a limiter connected and the editor unlocked.
    void ImportFile(const QString& Name, QMessageBox::StandardButton Button = QMessageBox::No)
    {
        CDialogDriver Driver;
        Driver.File(Name);
        if (F.Access().Handler().connected && !F.Access().Locked())
            Driver.Box(Button);
        Import(Driver);
        QVERIFY2(!Driver.seen.isEmpty() && !Driver.seen.last().kind.startsWith("unexpected"),
                 "an unexpected dialog showed");
    }
    void ExportFile(const QString& Name)
    {
        CDialogDriver Driver;
        Driver.File(Name);
        Export(Driver);
    }

    // A click on Save or Open as the user makes it, the editor unlocked so that the page
    // takes clicks; the dialogs answered by the driver.
    void Press(QPushButton* pButton, CDialogDriver& Driver)
    {
        if (F.Access().Locked())
            Ui().pushButtonUnlock->click();
        QVERIFY(pButton->isEnabled());
        pButton->click();
        QVERIFY2(Driver.AllAnswered(), "a dialog did not show");
    }

    // A limiter of the model whose link only the test loses, listing that many descriptors.
    void PlugHeld(uint8_t Model, int Features, int Descriptors = 10);
    // The store button on its page, pressed by mouse; false where the page does not offer it.
    bool StoreOn(const QString& Tab, const QString& Store);
    // A store from the page succeeds and sends of the file's live commands Held, each once and
    // before its own parts, with Monday's first slot at Hour after it; the next sends none.
    void StoresHeldOnce(const QString& Tab, const QString& Store, const QList<int>& Held, int Hour);

    // Opens a file that the window refuses: no question, nothing shown or sent.
    void OpenIsRefused(const QString& Name);
    // Saves over the existing file; the dialog asks before it lets it be chosen.
    void SaveOver(const QString& Name);
    // The save over a file with "note=hall" went through, with auto DST unticked.
    void SavedKeepingTheNote(const QString& Name);

    // Values that differ from what the limiter and the form give.
    void EditPages(bool Lock);
    // What the pages show of the groups named by their letters.
    QStringList Pages(const QString& Groups);

    CWindowFixture F;
    QTemporaryDir Dir;

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(res);
        platform::SetRealDevicesEnabled(false);
        QVERIFY(Dir.isValid());
    }
    void cleanup() { F.Reset(); }

    void roundTrip_data();
    void roundTrip();
    void dialogsAndQuestion();
    void lockScale();
    void saveWithoutLimiterControl_data();
    void saveWithoutLimiterControl();
    void beforeIdentification();
    void fileNameRule_data();
    void fileNameRule();
    void savingOverKeepsOtherKeys();
    void cancelled();
    void invalidBypassStopsExport();
    void bypassesNotReadWithoutTimeslots();
    void writeFailure();
    void saveFailureKeepsTheFile_data();
    void saveFailureKeepsTheFile();
    void saveRefusedKeepsTheTarget_data();
    void saveRefusedKeepsTheTarget();
    void saveWithoutTheTemporaryFolder();
    void missingKeysGiveDefaults();
    void unparsableValues();
    void badModelAppliesNothing_data();
    void badModelAppliesNothing();
    void oversizedFileAppliesNothing_data();
    void oversizedFileAppliesNothing();
    void fileOfAnotherModel();
    void liveCommandsBeforeTheAnswer();
    void yesStores();
    void yesStoresNothingWhileLocked();
    void lockedImportGoesWithTheFirstStore_data();
    void lockedImportGoesWithTheFirstStore();
    void heldValueRefusedFailsTheStore_data();
    void heldValueRefusedFailsTheStore();
    void peakHoldOutlivesAConnect_data();
    void peakHoldOutlivesAConnect();
    void connectUnderTheQuestion_data();
    void connectUnderTheQuestion();
    void openOnAnotherLimiter_data();
    void openOnAnotherLimiter();
    void saveAndOpenWithoutUnlock_data();
    void saveAndOpenWithoutUnlock();
    void notConnected();
    void badBypassTexts();
};

void TestMainWindowFile::EditPages(bool Lock)
{
    Ui().checkBoxAutoAdjustForDST->setChecked(!Ui().checkBoxAutoAdjustForDST->isChecked());
    Ui().spinBoxThresholdRangeMin->setValue(-20);
    Ui().spinBoxThresholdRangeMax->setValue(3);
    Ui().spinBoxOutputRangeMin->setValue(Lock ? 70 : -50);
    Ui().spinBoxOutputRangeMax->setValue(Lock ? 110 : -10);

    Ui().doubleSpinBoxLimiterOutput->setValue(Lock ? 85.3 : -25.5);
    Ui().doubleSpinBoxLimiterThreshold->setValue(-12.3);
    Ui().checkBoxLimiterBypass->setChecked(true);
    Ui().checkBoxLimiterMic->setChecked(true);
    Ui().radioButtonLimiterDisableFrontPanel->setChecked(true);

    Ui().groupBoxPeakLimiterSettings->setChecked(true);
    Ui().doubleSpinBoxSpeechLimiterThresholdOffset->setValue(3.5);
    Ui().doubleSpinBoxSpeechLimiterTriggerLevel->setValue(12.0);
    Ui().spinBoxSpeechLimiterAttackTime->setValue(250);
    Ui().spinBoxSpeechLimiterReleaseTime->setValue(1500);
    Ui().doubleSpinBoxSpeechLimiterReductionLevel->setValue(9.5);

    Ui().comboBoxWeightFilter->setCurrentIndex(Ui().comboBoxWeightFilter->currentIndex() == 1 ? 0
                                                                                              : 1);
    Ui().spinBoxSanctionTime->setValue(25);
    Ui().spinBoxSanctionResetTime->setValue(45);

    for (int Day = 0; Day < 7; ++Day)
        for (int Slot = 0; Slot < 3; ++Slot)
            Ui().widgetTimeslotsWidget->SetTimeslot(Day, Slot, 60 * (Day + 1) + 300 * Slot + 15,
                                                    uint8_t((Day * 3 + Slot) % 32));

    Editor(0)->SetBypass(BypassPoint(0, 0, 0, 0, 0), BypassPoint(0, 0, 0, 0, 0));
    Editor(1)->SetBypass(BypassPoint(30, 10, 24, 12, 26), BypassPoint(0, 2, 26, 12, 26));
    Editor(2)->SetBypass(BypassPoint(0, 8, 1, 7, 100), BypassPoint(0, 18, 31, 8, 100));
    Editor(3)->SetBypass(BypassPoint(15, 6, 3, 3, 5), BypassPoint(45, 7, 3, 3, 5));
    Editor(9)->SetBypass(BypassPoint(0, 0, 1, 1, 99), BypassPoint(59, 23, 31, 12, 99));
}

QStringList TestMainWindowFile::Pages(const QString& Groups)
{
    QStringList Shown;
    if (Groups.contains('L'))
        Shown << QString("autodst %1").arg(Ui().checkBoxAutoAdjustForDST->isChecked())
              << QString("threshold range %1 %2")
                     .arg(Ui().spinBoxThresholdRangeMin->value())
                     .arg(Ui().spinBoxThresholdRangeMax->value())
              << QString("output range %1 %2")
                     .arg(Ui().spinBoxOutputRangeMin->value())
                     .arg(Ui().spinBoxOutputRangeMax->value());
    if (Groups.contains('S'))
        Shown << QString("output %1").arg(Ui().doubleSpinBoxLimiterOutput->value())
              << QString("threshold %1").arg(Ui().doubleSpinBoxLimiterThreshold->value())
              << QString("bypass %1 mic %2")
                     .arg(Ui().checkBoxLimiterBypass->isChecked())
                     .arg(Ui().checkBoxLimiterMic->isChecked())
              << QString("panel disabled %1 enabled %2")
                     .arg(Ui().radioButtonLimiterDisableFrontPanel->isChecked())
                     .arg(Ui().radioButtonLimiterEnableFrontPanel->isChecked());
    if (Groups.contains('P'))
        Shown << QString("peak %1 %2 %3 %4 %5 %6")
                     .arg(Ui().groupBoxPeakLimiterSettings->isChecked())
                     .arg(Ui().doubleSpinBoxSpeechLimiterThresholdOffset->value())
                     .arg(Ui().doubleSpinBoxSpeechLimiterTriggerLevel->value())
                     .arg(Ui().spinBoxSpeechLimiterAttackTime->value())
                     .arg(Ui().spinBoxSpeechLimiterReleaseTime->value())
                     .arg(Ui().doubleSpinBoxSpeechLimiterReductionLevel->value());
    if (Groups.contains('Z'))
        Shown << QString("filter %1 sanction %2 reset %3")
                     .arg(Ui().comboBoxWeightFilter->currentIndex())
                     .arg(Ui().spinBoxSanctionTime->value())
                     .arg(Ui().spinBoxSanctionResetTime->value());
    if (Groups.contains('T'))
        for (int Day = 0; Day < 7; ++Day)
            for (int Slot = 0; Slot < 3; ++Slot)
            {
                int Minutes = -1;
                uint8_t Level = 255;
                Ui().widgetTimeslotsWidget->GetTimeslot(Day, Slot, Minutes, Level);
                Shown << QString("slot %1.%2 %3 %4").arg(Day).arg(Slot).arg(Minutes).arg(Level);
            }
    if (Groups.contains('B'))
        for (int i = 0; i < MainWindow::NumBypassWidgets; ++i)
            Shown << QString("bypass %1 %2").arg(i).arg(Entry(Editor(i)));
    return Shown;
}

void TestMainWindowFile::OpenIsRefused(const QString& Name)
{
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    const QStringList Shown = Pages("LSZPTB");
    F.Limiter().ClearLog();

    CDialogDriver Driver;
    Driver.File(Name);
    Press(Ui().pushButtonImportFromFile, Driver);
    QCOMPARE(Driver.seen.size(), 1);
    QCOMPARE(F.Status(), QString(InvalidFile));
    QVERIFY(F.StatusIsFailure());
    QCOMPARE(Pages("LSZPTB"), Shown);
    QCOMPARE(F.Limiter().GetRequestCount(), size_t(0));
}

void TestMainWindowFile::SaveOver(const QString& Name)
{
    CDialogDriver Driver;
    Driver.File(Name).Box(QMessageBox::Yes);
    Press(Ui().pushButtonExportToFile, Driver);
}

void TestMainWindowFile::SavedKeepingTheNote(const QString& Name)
{
    QCOMPARE(F.Status(), QString(Saved));
    QVERIFY(!F.StatusIsFailure());
    QSettings Written(Name, QSettings::IniFormat);
    QCOMPARE(Written.value("Limiter/autodst").toString(), QString("false"));
    QCOMPARE(Written.value("Limiter/note").toString(), QString("hall"));
}

void TestMainWindowFile::roundTrip_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("groups");
    QTest::newRow("ZPR2") << 0 << "LSP";
    QTest::newRow("ZPR2TS") << 1 << "LSPTB";
    QTest::newRow("ZPR3") << 2 << "LSZP";
    QTest::newRow("ZPR3TS") << 3 << "LSZPTB";
    QTest::newRow("ZPRLOCK") << 4 << "LSZPTB";
}

void TestMainWindowFile::roundTrip()
{
    QFETCH(int, model);
    QFETCH(QString, groups);
    const bool Lock = model == CSimulatedLimiter::ZprLock;
    const QString Name = Dir.filePath(QString("round%1.zpr").arg(model));

    QVERIFY2(ConnectTo(uint8_t(model)), F.Why());
    EditPages(Lock);
    const QStringList Edited = Pages(groups);
    ExportFile(Name);
    QCOMPARE(F.Status(), QString(Saved));
    QVERIFY(!F.StatusIsFailure());
    QCOMPARE(FileGroups(Name), groups);
    QSettings Written(Name, QSettings::IniFormat);
    QCOMPARE(Written.value("Limiter/model").toString(),
             QString(QStringList({"ZPR2", "ZPR2TS", "ZPR3", "ZPR3TS", "ZPRLOCK"}).at(model)));

    // A fresh window on the same model shows the limiter's values until the file is loaded.
    F.Reset();
    QVERIFY2(ConnectTo(uint8_t(model)), F.Why());
    QVERIFY(Pages(groups) != Edited);
    ImportFile(Name);
    QCOMPARE(Pages(groups), Edited);
}

void TestMainWindowFile::dialogsAndQuestion()
{
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    Ui().pushButtonUnlock->click(); // the question comes only where a store can follow
    const QString Name = Dir.filePath("dialogs.zpr");
    {
        CDialogDriver Driver;
        Driver.File(Name);
        Export(Driver);
        QCOMPARE(Driver.seen.size(), 1);
        QCOMPARE(Driver.seen[0].kind, QString("file"));
        QCOMPARE(Driver.seen[0].title, QString("Save Movra Limiter file as"));
        QCOMPARE(Driver.seen[0].filters, Filters);
        QVERIFY(Driver.seen[0].save);
    }
    {
        CDialogDriver Driver;
        Driver.File(Name).Box(QMessageBox::No);
        Import(Driver);
        QCOMPARE(Driver.seen.size(), 2);
        QCOMPARE(Driver.seen[0].kind, QString("file"));
        QCOMPARE(Driver.seen[0].title, QString("Open Movra Limiter file"));
        QCOMPARE(Driver.seen[0].filters, Filters);
        QVERIFY(!Driver.seen[0].save);
        QCOMPARE(Driver.seen[1].kind, QString("box"));
        QCOMPARE(Driver.seen[1].title, QString("Store settings into limiter?"));
        QCOMPARE(Driver.seen[1].text, QString(QuestionText));
        QCOMPARE(Driver.seen[1].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(Driver.seen[1].defaultButton, QMessageBox::Yes);
        QCOMPARE(Driver.seen[1].icon, QMessageBox::Question);
    }
    // Neither operation changes the page, the lock or the connection.
    QCOMPARE(Ui().stackedWidgetConfigurationPages->currentWidget(),
             Ui().stackedWidgetConfigurationPagesWelcome);
    QVERIFY(!F.Access().Locked());
    QVERIFY(F.Access().Handler().connected);
}

void TestMainWindowFile::saveWithoutLimiterControl_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("output");
    QTest::newRow("ZPR3TS") << int(CSimulatedLimiter::Zpr3Ts) << "-10";
    QTest::newRow("ZPRLOCK") << int(CSimulatedLimiter::ZprLock) << "-30";
}

// A limiter without bit 0x02 after one with it: the page never shows the second one's
// indexes 7 to 9, and a Save writes what it holds, not what the first one left in the widgets.
void TestMainWindowFile::saveWithoutLimiterControl()
{
    QFETCH(int, model);
    QFETCH(QString, output);
    using Timer = CMainWindowAccess::Timer;
    F.PlugLimiter(uint8_t(model));
    F.Limiter().SetKeepAlivePeriod(0);
    std::vector<CSimulatedLimiter::Descriptor> First =
        CSimulatedLimiter::DefaultDescriptors(uint8_t(model));
    First[7].value = 0x0005;
    First[8].value = -120;
    First[9].value = -200;
    F.Limiter().SetDescriptors(First);
    F.StartWindow();
    QVERIFY2(F.Connect(), F.Why());
    QCOMPARE(Ui().doubleSpinBoxLimiterThreshold->value(), -12.0);

    F.UnplugLimiter();
    F.Access().Tick(Timer::Watchdog);
    F.Access().Tick(Timer::Watchdog);
    F.PlugLimiter(uint8_t(model));
    F.Limiter().SetKeepAlivePeriod(0);
    F.Limiter().SetFeatureBits(0x04);
    F.Limiter().SetFirmwareVersion(61);
    QVERIFY2(F.Connect(), F.Why());
    QVERIFY(Ui().groupBoxLimiterControl->isHidden());

    // -9.0, -10.0 (90.0 on the lock scale) and the microphone alone.
    const QString Name = Dir.filePath(QString("without-control-%1.zpr").arg(model));
    ExportFile(Name);
    QCOMPARE(F.Status(), QString(Saved));
    QSettings Written(Name, QSettings::IniFormat);
    QStringList Panel;
    for (const char* Key : {"output", "threshold", "mic", "bypass", "enable"})
        Panel << Key + QString(" ") + Written.value(QString("Softpanel/") + Key).toString();
    QCOMPARE(Panel, QStringList({"output " + output, "threshold -9", "mic true", "bypass false",
                                 "enable false"}));
}

void TestMainWindowFile::lockScale()
{
    const QString Name = Dir.filePath("lock.zpr");
    QVERIFY2(ConnectTo(CSimulatedLimiter::ZprLock), F.Why());
    Ui().spinBoxOutputRangeMin->setValue(60);
    Ui().spinBoxOutputRangeMax->setValue(120);
    Ui().doubleSpinBoxLimiterOutput->setValue(90.0);
    ExportFile(Name);
    {
        // The file holds the limiter's scale.
        QSettings Written(Name, QSettings::IniFormat);
        QCOMPARE(Written.value("Limiter/outputrangemin").toString(), QString("-60"));
        QCOMPARE(Written.value("Limiter/outputrangemax").toString(), QString("0"));
        QCOMPARE(Written.value("Softpanel/output").toString(), QString("-30"));
    }

    // Back on the lock scale while a lock model is identified.
    Ui().spinBoxOutputRangeMin->setValue(80);
    Ui().spinBoxOutputRangeMax->setValue(100);
    Ui().doubleSpinBoxLimiterOutput->setValue(95.5);
    ImportFile(Name);
    QCOMPARE(Ui().spinBoxOutputRangeMin->value(), 60);
    QCOMPARE(Ui().spinBoxOutputRangeMax->value(), 120);
    QCOMPARE(Ui().doubleSpinBoxLimiterOutput->value(), 90.0);

    // As they stand while another model is identified.
    F.Reset();
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    ImportFile(Name);
    QCOMPARE(Ui().spinBoxOutputRangeMin->value(), -60);
    QCOMPARE(Ui().spinBoxOutputRangeMax->value(), 0);
    QCOMPARE(Ui().doubleSpinBoxLimiterOutput->value(), -30.0);
}

void TestMainWindowFile::beforeIdentification()
{
    const QString Name = Dir.filePath("nobody.zpr");
    F.StartWindow();
    ExportFile(Name);
    QCOMPARE(F.Status(), QString(Saved));
    QCOMPARE(FileGroups(Name), QString("L"));
    {
        QSettings Written(Name, QSettings::IniFormat);
        QVERIFY(Written.contains("Limiter/model"));
        QCOMPARE(Written.value("Limiter/model").toString(), QString());
    }

    CDialogDriver Driver;
    Driver.File(Name);
    Import(Driver);
    QCOMPARE(Driver.seen.size(), 1);
    QCOMPARE(F.Status(), QString(InvalidFile));
    QVERIFY(F.StatusIsFailure());
}

void TestMainWindowFile::fileNameRule_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("appended") << "hall"
                              << "hall.zpr";
    QTest::newRow("kept") << "bar.zpr"
                          << "bar.zpr";
    QTest::newRow("any letter case, in the middle") << "club.ZpR.old"
                                                    << "club.ZpR.old";
}

void TestMainWindowFile::fileNameRule()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QTemporaryDir Here;
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3), F.Why());
    ExportFile(Here.filePath(typed));
    QCOMPARE(F.Status(), QString(Saved));
    QCOMPARE(QDir(Here.path()).entryList(QDir::Files), QStringList({written}));
}

void TestMainWindowFile::savingOverKeepsOtherKeys()
{
    const QString Name = Dir.filePath("older.zpr");
    QVERIFY(WriteAll(Name, "[Limiter]\nmodel=ZPR3TS\nautodst=true\nnote=first hall\n"
                           "[Timeslots]\n0-0-time=600\n0-0-db=3\n[Other]\nkey=value\n"));
    // A limiter without timeslots now.
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3), F.Why());
    Ui().checkBoxAutoAdjustForDST->setChecked(false);
    CDialogDriver Driver;
    // The dialog asks before it lets an existing file be chosen.
    Driver.File(Name).Box(QMessageBox::Yes);
    Export(Driver);
    QCOMPARE(F.Status(), QString(Saved));

    QSettings Written(Name, QSettings::IniFormat);
    QCOMPARE(Written.value("Limiter/model").toString(), QString("ZPR3"));
    QCOMPARE(Written.value("Limiter/autodst").toString(), QString("false"));
    QCOMPARE(Written.value("Limiter/note").toString(), QString("first hall"));
    QCOMPARE(Written.value("Timeslots/0-0-time").toString(), QString("600"));
    QCOMPARE(Written.value("Timeslots/0-0-db").toString(), QString("3"));
    QCOMPARE(Written.value("Other/key").toString(), QString("value"));
    QVERIFY(Written.contains("ZPR3Settings/filter"));
}

void TestMainWindowFile::cancelled()
{
    QTemporaryDir Here;
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    const QString Before = F.Status();
    {
        CDialogDriver Driver;
        Driver.File(QString());
        Export(Driver);
    }
    QCOMPARE(F.Status(), Before);
    QVERIFY(QDir(Here.path()).entryList(QDir::Files).isEmpty());

    const QStringList Shown = Pages("LSZPTB");
    F.Limiter().ClearLog();
    {
        CDialogDriver Driver;
        Driver.File(QString());
        Import(Driver);
        QCOMPARE(Driver.seen.size(), 1);
    }
    QCOMPARE(F.Status(), Before);
    QCOMPARE(Pages("LSZPTB"), Shown);
    QCOMPARE(F.Limiter().GetRequestCount(), size_t(0));
}

void TestMainWindowFile::invalidBypassStopsExport()
{
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    // Entries 4 and 6 end before they start; only the first is named.
    Editor(3)->SetBypass(BypassPoint(0, 10, 24, 12, 26), BypassPoint(0, 10, 20, 12, 26));
    Editor(5)->SetBypass(BypassPoint(0, 10, 24, 12, 26), BypassPoint(0, 9, 24, 12, 26));
    const QString Before = F.Status();

    CDialogDriver Driver;
    Driver.Box(QMessageBox::Ok);
    Export(Driver);
    QCOMPARE(Driver.seen.size(), 1);
    QCOMPARE(Driver.seen[0].kind, QString("box"));
    QCOMPARE(Driver.seen[0].title, QString("Invalid Bypass setting detected"));
    QCOMPARE(Driver.seen[0].text,
             QString("Configuration has not been saved!\n\nBypass 4 is not valid. Please fix the "
                     "error first."));
    QCOMPARE(Driver.seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(Driver.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(F.Status(), Before);
    // The editors keep their values.
    QCOMPARE(Entry(Editor(3)), QString("invalid"));
}

void TestMainWindowFile::bypassesNotReadWithoutTimeslots()
{
    const QString Name = Dir.filePath("zpr3.zpr");
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3), F.Why());
    Editor(3)->SetBypass(BypassPoint(0, 10, 24, 12, 26), BypassPoint(0, 10, 20, 12, 26));
    ExportFile(Name);
    QCOMPARE(F.Status(), QString(Saved));
    QCOMPARE(FileGroups(Name), QString("LSZP"));
}

void TestMainWindowFile::writeFailure()
{
    // A folder where a regular file stands cannot be made, not even by root.
    const QString Plain = Dir.filePath("plain");
    QVERIFY(WriteAll(Plain, "not a folder"));
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    ExportFile(Plain + "/hall");
    QCOMPARE(F.Status(), QString("Could not write the file %1/hall.zpr.").arg(Plain));
    QVERIFY(F.StatusIsFailure());
    QVERIFY(QFileInfo(Plain).isFile());

    // The next export that is written says so.
    ExportFile(Dir.filePath("written.zpr"));
    QCOMPARE(F.Status(), QString(Saved));
    QVERIFY(!F.StatusIsFailure());
}

void TestMainWindowFile::saveFailureKeepsTheFile_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<bool>("readOnly");
    // Room for the lock file, not for the new text.
    QTest::newRow("4 KB left") << QByteArray("[Limiter]\nmodel=ZPR3TS\nautodst=true\nnote=hall\n")
                               << false;
    QTest::newRow("malformed, read-only")
        << QByteArray("[Limiter\nmodel=ZPR3TS\nnote=hall\n") << true;
}

void TestMainWindowFile::saveFailureKeepsTheFile()
{
    QFETCH(QByteArray, old);
    QFETCH(bool, readOnly);
    CSmallFilesystem Small(64 * 1024);
    if (!Small.IsMounted())
        QSKIP("mounting a small filesystem needs root");
    const QString Name = Small.FilePath("hall.zpr");
    QVERIFY(WriteAll(Name, old));
    QVERIFY(Small.LeaveFree(CSmallFilesystem::PageSize()));
    QVERIFY(Small.SetReadOnly(readOnly));
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    Ui().checkBoxAutoAdjustForDST->setChecked(false);
    SaveOver(Name);
    QCOMPARE(F.Status(), QString("Could not write the file %1.").arg(Name));
    QVERIFY(F.StatusIsFailure());
    QCOMPARE(ReadAll(Name), old);

    // Once the filesystem takes it, the same save goes through and keeps the key it does not
    // set.
    QVERIFY(Small.SetReadOnly(false));
    QVERIFY(Small.LeaveFree(4 * CSmallFilesystem::PageSize()));
    SaveOver(Name);
    SavedKeepingTheNote(Name);
}

void TestMainWindowFile::saveRefusedKeepsTheTarget_data()
{
    // What stands at the chosen path, and where the save meets trouble.
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "pipe";
    QTest::newRow("folder") << "folder";
    QTest::newRow("merged past 1 MiB") << "large";
    QTest::newRow("disk sync fails") << "sync";
    QTest::newRow("close fails") << "close";
}

void TestMainWindowFile::saveRefusedKeepsTheTarget()
{
    QFETCH(QString, kind);
    QTemporaryDir Folder;
    const QString Name = Folder.filePath("hall.zpr");
    const QByteArray Path = QFile::encodeName(Name);
    QByteArray Old = "[Limiter]\nmodel=ZPR3TS\nnote=hall\n";
    if (kind == "pipe")
        QVERIFY(mkfifo(Path.constData(), 0644) == 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(Name));
    else
    {
        // As large as Open takes, short of the keys the save adds.
        if (kind == "large")
            Old += "[Padding]\nfill=" + QByteArray(1048566 - Old.size() - 16, 'x') + '\n';
        QVERIFY(WriteAll(Name, Old));
    }
    struct stat Before = {};
    QCOMPARE(lstat(Path.constData(), &Before), 0);
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    Ui().checkBoxAutoAdjustForDST->setChecked(false);

    std::optional<CDiskFault> Fault;
    if (kind == "sync")
        Fault.emplace(CDiskFault::Sync, Folder.path());
    else if (kind == "close")
        Fault.emplace(CDiskFault::Close, Folder.path());
    {
        // A read of the pipe would wait for a writer for good.
        const CHangGuard Guard(30, "saving over a named pipe");
        CDialogDriver Driver;
        if (kind == "folder")
            Driver.File(Folder.filePath("hall")); // the dialog would enter the folder itself
        else
            Driver.File(Name).Box(QMessageBox::Yes); // the dialog asks before replacing
        Press(Ui().pushButtonExportToFile, Driver);
    }
    if (Fault)
        QVERIFY(CDiskFault::Failed() > 0);
    Fault.reset();

    QCOMPARE(F.Status(), QString("Could not write the file %1.").arg(Name));
    QVERIFY(F.StatusIsFailure());
    struct stat After = {};
    QCOMPARE(lstat(Path.constData(), &After), 0);
    QCOMPARE(After.st_ino, Before.st_ino);
    QCOMPARE(After.st_mode, Before.st_mode);
    if (S_ISREG(After.st_mode))
        QVERIFY(ReadAll(Name) == Old);
    // No scratch copy or lock file left beside it.
    QCOMPARE(QDir(Folder.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList({"hall.zpr"}));
}

void TestMainWindowFile::saveWithoutTheTemporaryFolder()
{
    CSmallFilesystem Small(64 * 1024);
    if (!Small.IsMounted())
        QSKIP("mounting a small filesystem needs root");
    QVERIFY(Small.SetReadOnly(true));
    const QString Name = Dir.filePath("no-temp.zpr");
    QVERIFY(WriteAll(Name, "[Limiter]\nmodel=ZPR3TS\nnote=hall\n"));
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    Ui().checkBoxAutoAdjustForDST->setChecked(false);

    const QByteArray TmpDir = qgetenv("TMPDIR");
    const auto Restore = qScopeGuard([&] { qputenv("TMPDIR", TmpDir); });
    qputenv("TMPDIR", QFile::encodeName(Small.Path()));
    SaveOver(Name);
    SavedKeepingTheNote(Name);
}

void TestMainWindowFile::missingKeysGiveDefaults()
{
    const QString Name = Dir.filePath("bare.zpr");
    QVERIFY(WriteAll(Name, "[Limiter]\nmodel=ZPR3TS\n"));
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    EditPages(false);
    ImportFile(Name);

    QStringList Expected = {
        "autodst 1",
        "threshold range -24 6",
        "output range -60 0",
        "output -30",
        "threshold -9",
        "bypass 0 mic 0",
        "panel disabled 0 enabled 1",
        "peak 0 0 6 100 500 6",
        "filter 1 sanction 20 reset 20",
    };
    for (int Day = 0; Day < 7; ++Day)
        for (int Slot = 0; Slot < 3; ++Slot)
            Expected << QString("slot %1.%2 0 0").arg(Day).arg(Slot);
    for (int i = 0; i < 10; ++i)
        Expected << QString("bypass %1 off").arg(i);
    QCOMPARE(Pages("LSPZTB"), Expected);

    // The lock model shows the output defaults on its own scale.
    F.Reset();
    QVERIFY2(ConnectTo(CSimulatedLimiter::ZprLock), F.Why());
    EditPages(true);
    ImportFile(Name);
    QCOMPARE(Ui().spinBoxOutputRangeMin->value(), 60);
    QCOMPARE(Ui().spinBoxOutputRangeMax->value(), 120);
    QCOMPARE(Ui().doubleSpinBoxLimiterOutput->value(), 90.0);
}

void TestMainWindowFile::unparsableValues()
{
    const QString Name = Dir.filePath("garbled.zpr");
    QVERIFY(WriteAll(Name, "[Limiter]\nmodel=ZPR3TS\n"
                           "[Softpanel]\nthreshold=high\nmic=maybe\n"
                           "[Peaklimiter]\ntriggerlevel=loud\nattacktime=soon\n"
                           "[ZPR3Settings]\nfilter=C\n"
                           "[Timeslots]\n0-0-time=noon\n0-0-db=-1\n0-1-time=600\n0-1-db=40\n"
                           "0-2-time=700\n0-2-db=256\n1-0-time=-5\n1-1-time=2000\n1-1-db=31\n"));
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    EditPages(false);
    Ui().checkBoxLimiterMic->setChecked(false);
    ImportFile(Name);

    // No number: 0; the toolkit reads any text but empty, "0" and "false" as true.
    QCOMPARE(Ui().doubleSpinBoxLimiterThreshold->value(), 0.0);
    QVERIFY(Ui().checkBoxLimiterMic->isChecked());
    QCOMPARE(Ui().doubleSpinBoxSpeechLimiterTriggerLevel->value(), 0.0);
    QCOMPARE(Ui().spinBoxSpeechLimiterAttackTime->value(), 0);
    // Neither "A" nor "C": no selection.
    QCOMPARE(Ui().comboBoxWeightFilter->currentIndex(), -1);
    // Levels: the low 8 bits, at most 31; times within the day.
    QStringList Slots = Pages("T").mid(0, 6);
    QCOMPARE(Slots, QStringList({"slot 0.0 0 0", "slot 0.1 600 31", "slot 0.2 700 0",
                                 "slot 1.0 0 0", "slot 1.1 1440 31", "slot 1.2 0 0"}));

    // The weight filter with no selection goes out as 0.
    const QString Again = Dir.filePath("garbled-again.zpr");
    ExportFile(Again);
    QSettings Written(Again, QSettings::IniFormat);
    QCOMPARE(Written.value("ZPR3Settings/filter").toString(), QString("0"));
}

void TestMainWindowFile::badModelAppliesNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no model") << "bad1.zpr"
                              << QByteArray("[Limiter]\nautodst=false\nthresholdrangemin=-10\n");
    QTest::newRow("empty model") << "bad2.zpr"
                                 << QByteArray("[Limiter]\nmodel=\nthresholdrangemin=-10\n");
    QTest::newRow("letter case") << "bad3.zpr"
                                 << QByteArray("[Limiter]\nmodel=zpr3ts\nthresholdrangemin=-10\n");
    QTest::newRow("unknown model")
        << "bad4.zpr" << QByteArray("[Limiter]\nmodel=ZPR4\nthresholdrangemin=-10\n");
    QTest::newRow("caption, not name")
        << "bad5.zpr" << QByteArray("[Limiter]\nmodel=ZPR LOCK\nthresholdrangemin=-10\n");
    QTest::newRow("no Limiter group")
        << "bad6.zpr" << QByteArray("[Softpanel]\nthreshold=-3\n[Timeslots]\n0-0-time=600\n");
    QTest::newRow("no INI file") << "bad7.zpr"
                                 << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
}

void TestMainWindowFile::badModelAppliesNothing()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    const QString Name = Dir.filePath(file);
    QVERIFY(WriteAll(Name, content));
    OpenIsRefused(Name);
}

void TestMainWindowFile::oversizedFileAppliesNothing_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("a byte over 1 MiB") << 1024 * 1024 + 1;
    QTest::newRow("20 MB") << 20000000;
}

void TestMainWindowFile::oversizedFileAppliesNothing()
{
    QFETCH(int, size);
    // A good file but for its length.
    QByteArray Content = "[Limiter]\nmodel=ZPR3TS\nthresholdrangemin=-10\n[Timeslots]\n"
                         "0-0-time=600\n0-0-db=3\n[Padding]\nfill=";
    Content += QByteArray(size - Content.size() - 1, 'x') + '\n';
    const QString Name = Dir.filePath("oversized.zpr");
    QVERIFY(WriteAll(Name, Content));
    OpenIsRefused(Name);
}

void TestMainWindowFile::fileOfAnotherModel()
{
    const QString Name = Dir.filePath("zpr3ts.zpr");
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    EditPages(false);
    const QStringList Edited = Pages("LSZPTB");
    ExportFile(Name);

    // A ZPR2 without peak limiter: the file's model brings its own groups, the limiter's
    // firmware the front panel, and the peak limiter stays as it was.
    F.Reset();
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr2, 0x02), F.Why());
    const QStringList Peak = Pages("P");
    ImportFile(Name);
    QCOMPARE(Pages("LSZTB"), QStringList(Edited).filter(QRegularExpression("^(?!peak)")));
    QCOMPARE(Pages("P"), Peak);

    // A ZPR2 file on a ZPR3TS: ZPR3 settings, timeslots and bypasses stay the limiter's.
    const QString Zpr2Name = Dir.filePath("zpr2.zpr");
    QVERIFY(WriteAll(Zpr2Name, "[Limiter]\nmodel=ZPR2\n[ZPR3Settings]\nfilter=1\n"
                               "[Timeslots]\n0-0-time=600\n[Bypasses]\n0-enabled=true\n"
                               "0-start=26-01-01_00:00\n0-end=26-01-02_00:00\n"));
    F.Reset();
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    const QStringList Own = Pages("ZTB");
    ImportFile(Zpr2Name);
    QCOMPARE(Pages("ZTB"), Own);
    QCOMPARE(Pages("L").at(1), QString("threshold range -24 6"));
}

void TestMainWindowFile::liveCommandsBeforeTheAnswer()
{
    const QString Name = Dir.filePath("live.zpr");
    QVERIFY(WriteAll(Name, "[Limiter]\nmodel=ZPR3TS\n"
                           "[Softpanel]\noutput=-20\nthreshold=-12.5\nbypass=true\nmic=true\n"
                           "enable=true\n"
                           "[Peaklimiter]\nenable=true\nthreshold=3.5\ntriggerlevel=12\n"
                           "attacktime=250\nreleasetime=1500\nreductionlevel=9.5\n"));
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    Ui().pushButtonUnlock->click(); // locked, nothing goes live
    F.Limiter().ClearLog();

    std::vector<std::vector<uint8_t>> Sent;
    {
        CDialogDriver Driver;
        Driver.File(Name).Box(QMessageBox::No, [&] {
            for (uint8_t Cmd : {0x50, 0x51, 0x52, 0x60, 0x61, 0x62, 0x63, 0x64})
            {
                const auto Requests = F.Requests(Cmd);
                Sent.push_back(Requests.empty() ? std::vector<uint8_t>{} : Requests.back().payload);
            }
        });
        Import(Driver);
    }

    // Sent while the question was open, in tenths and bytes as the live controls send them.
    QCOMPARE(Sent.size(), size_t(8));
    QCOMPARE(Sent[0], Word(-125));
    QCOMPARE(Sent[1], Word(-200));
    QCOMPARE(Sent[2], Word(0x0007)); // panel disabled, mic, bypass
    QCOMPARE(Sent[3], std::vector<uint8_t>{35});
    QCOMPARE(Sent[4], std::vector<uint8_t>{120});
    QCOMPARE(Sent[5], std::vector<uint8_t>{95});
    QCOMPARE(Sent[6], Word(250));
    QCOMPARE(Sent[7], Word(0x8000 | 1500)); // the peak limiter on
    QVERIFY(!Ui().labelLimiterWarning->isHidden());
    QVERIFY(!Ui().labelSpeechLimiterWarning->isHidden());
    // No: nothing stored.
    for (uint8_t Cmd : {0x21, 0x45, 0x46, 0x06, 0x42, 0x43})
        QCOMPARE(F.CountCommand(Cmd), size_t(0));

    // The switches go out even for a file without the group: the defaults switch all off.
    const QString Bare = Dir.filePath("live-bare.zpr");
    QVERIFY(WriteAll(Bare, "[Limiter]\nmodel=ZPR3TS\n"));
    F.Limiter().ClearLog();
    ImportFile(Bare);
    QCOMPARE(F.CountCommand(0x52), size_t(1));
    QCOMPARE(F.Requests(0x52).back().payload, Word(0x0000));
}

void TestMainWindowFile::yesStores()
{
    const QString Name = Dir.filePath("store.zpr");
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    EditPages(false);
    ExportFile(Name);
    F.Reset();

    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    F.Window().Unlock();
    ImportFile(Name, QMessageBox::Yes);
    QCOMPARE(F.Status(), QString("All limiter settings programmed succesfully."));
    // The limiter keeps the file's schedule and calendar.
    // Sunday's second slot: 12:15, level 19.
    QCOMPARE(F.Limiter().GetTimeslots(6)[3], uint8_t(15));
    QCOMPARE(F.Limiter().GetTimeslots(6)[4], uint8_t(12));
    QCOMPARE(F.Limiter().GetTimeslots(6)[5], uint8_t(19));
    const CSimulatedLimiter::Bypass Christmas = F.Limiter().GetBypass(1);
    QCOMPARE(CSimulatedLimiter::Bypass(Christmas),
             CSimulatedLimiter::Bypass({30, 10, 24, 12, 26, 0, 2, 26, 12, 26}));
    QCOMPARE(F.Limiter().GetBypass(2)[4], uint8_t(100));
}

void TestMainWindowFile::yesStoresNothingWhileLocked()
{
    const QString Name = Dir.filePath("locked.zpr");
    QVERIFY(WriteAll(Name, "[Limiter]\nmodel=ZPR3TS\n[Timeslots]\n0-0-time=600\n"));
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    F.Limiter().ClearLog();
    ImportFile(Name); // no question: nothing could be stored
    QCOMPARE(F.Status(), QString(UnlockToStore));
    QVERIFY(!F.StatusIsFailure());
    for (uint8_t Cmd : {0x21, 0x45, 0x06, 0x42})
        QCOMPARE(F.CountCommand(Cmd), size_t(0));
    QCOMPARE(Pages("T").first(), QString("slot 0.0 600 0"));
}

namespace
{
// A file whose soft panel and peak limiter differ from what a ZPR3TS holds, with one timeslot
// that tells whether a store carried the file. The levels fit the boxes also where the limiter
// lists no indexes 8 and 9 to set their ranges.
const char* const HeldFile = "[Limiter]\nmodel=ZPR3TS\n"
                             "[Softpanel]\noutput=0\nthreshold=4.5\nbypass=true\nmic=true\n"
                             "enable=true\n"
                             "[Peaklimiter]\nenable=true\nthreshold=3.5\ntriggerlevel=12.5\n"
                             "attacktime=250\nreleasetime=1500\nreductionlevel=9.5\n"
                             "[Timeslots]\n0-0-time=600\n";
const QList<int> PeakCommands = {0x60, 0x61, 0x62, 0x63, 0x64};
const QList<int> PanelCommands = {0x50, 0x51, 0x52};
const char* const AllStored = "All limiter settings programmed succesfully.";

// The file's values as the live controls send them.
std::vector<uint8_t> HeldPayload(int Cmd)
{
    switch (Cmd)
    {
        case 0x50: return Word(45);
        case 0x51: return Word(0);
        case 0x52: return Word(0x0007); // panel disabled, mic, bypass
        case 0x60: return {35};
        case 0x61: return {125};
        case 0x62: return {95};
        case 0x63: return Word(250);
        case 0x64: return Word(0x8000 | 1500); // the peak limiter on
        default: return {};
    }
}

QList<int> Values(const std::vector<CSimulatedLimiter::Descriptor>& List, size_t From)
{
    QList<int> Result;
    for (size_t i = From; i < List.size(); ++i)
        Result << List[i].value;
    return Result;
}

// The file's live commands among the limiter's requests, as they came.
QList<int> HeldSent(const CSimulatedLimiter& Limiter)
{
    QList<int> Sent;
    for (const auto& Request : Limiter.GetRequests())
        if (PeakCommands.contains(Request.cmd) || PanelCommands.contains(Request.cmd))
            Sent << Request.cmd;
    return Sent;
}

QList<int> AllSent(const CSimulatedLimiter& Limiter)
{
    QList<int> Sent;
    for (const auto& Request : Limiter.GetRequests())
        Sent << Request.cmd;
    return Sent;
}

const QString PeakTab = "toolButtonTabPeakLimiterSettings";
const QString PeakStore = "pushButtonStorePeakLimiterSettings";
const QString SettingsTab = "toolButtonTabLimiterSettings";
const QString SettingsStore = "pushButtonStoreLimiterSettings";
} // namespace

void TestMainWindowFile::PlugHeld(uint8_t Model, int Features, int Descriptors)
{
    F.PlugLimiter(Model);
    F.Limiter().SetKeepAlivePeriod(0);
    F.Limiter().SetFeatureBits(uint8_t(Features));
    F.Limiter().SetFirmwareVersion(50);
    std::vector<CSimulatedLimiter::Descriptor> List = CSimulatedLimiter::DefaultDescriptors(Model);
    List.resize(size_t(Descriptors));
    F.Limiter().SetDescriptors(List);
}

bool TestMainWindowFile::StoreOn(const QString& Tab, const QString& Store)
{
    F.Window().findChild<QAbstractButton*>(Tab)->click();
    SettleLayouts();
    auto* pStore = F.Window().findChild<QPushButton*>(Store);
    if (pStore == nullptr || !pStore->isVisible() || !pStore->isEnabled())
        return false;
    QTest::mouseClick(pStore, Qt::LeftButton);
    return true;
}

void TestMainWindowFile::StoresHeldOnce(const QString& Tab, const QString& Store,
                                        const QList<int>& Held, int Hour)
{
    F.Limiter().ClearLog();
    QVERIFY(StoreOn(Tab, Store));
    QCOMPARE(F.Status(), QString(AllStored));
    QVERIFY(!F.StatusIsFailure());
    QCOMPARE(HeldSent(F.Limiter()), Held);
    for (int Cmd : Held)
        QCOMPARE(F.Limiter().GetLastValue(uint8_t(Cmd)), HeldPayload(Cmd));
    const QList<int> Log = AllSent(F.Limiter());
    if (!Held.isEmpty())
        QVERIFY(Log.indexOf(Held.last()) < Log.indexOf(0x21));
    QCOMPARE(int(F.Limiter().GetTimeslots(0)[1]), Hour);

    F.Limiter().ClearLog();
    QVERIFY(StoreOn(Tab, Store));
    QCOMPARE(F.Status(), QString(AllStored));
    QCOMPARE(HeldSent(F.Limiter()), QList<int>());
}

void TestMainWindowFile::lockedImportGoesWithTheFirstStore_data()
{
    QTest::addColumn<int>("features");
    QTest::addColumn<int>("descriptors"); // how many the limiter lists
    // After the unlock and before the store: "", "reconnect" or "another limiter"; either
    // locks the editor, which is unlocked again.
    QTest::addColumn<QString>("reload");
    QTest::addColumn<QString>("tab"); // the page whose store button is pressed
    QTest::addColumn<QString>("store");
    QTest::addColumn<QList<int>>("live"); // the commands that go before the store's own, sorted
    QTest::addColumn<QList<int>>("stored"); // indexes 7 to 9 after the store
    QTest::addColumn<int>("hour"); // Monday's first slot after the store
    const QList<int> AsRead = {0x0002, -90, -100};
    // The store writes the file's 7 to 9.
    QTest::newRow("limiter control") << 0x06 << 10 << QString() << PeakTab << PeakStore
                                     << PeakCommands << QList<int>{0x0007, 45, 0} << 10;
    // The store writes 7 to 9 as read, and the soft panel is not sent live.
    QTest::newRow("without limiter control")
        << 0x04 << 10 << QString() << SettingsTab << SettingsStore << PeakCommands << AsRead << 10;
    // No index carries the soft panel.
    QTest::newRow("limiter control, no indexes 7 to 9")
        << 0x06 << 7 << QString() << "toolButtonTabTimeslotSettings"
        << "pushButtonStoreTimeslots" << PanelCommands + PeakCommands << QList<int>() << 10;
    // The pages reload and drop the file; nothing reads the peak limiter's page back.
    QTest::newRow("reconnect") << 0x06 << 10 << "reconnect" << PeakTab << PeakStore << PeakCommands
                               << AsRead << 0;
    QTest::newRow("another limiter") << 0x06 << 10 << "another limiter" << SettingsTab
                                     << SettingsStore << PeakCommands << AsRead << 0;
}

// Opened while locked, nothing goes live; no store index carries the peak limiter, so the
// first store after the unlock sends what the import held back.
void TestMainWindowFile::lockedImportGoesWithTheFirstStore()
{
    QFETCH(int, features);
    QFETCH(int, descriptors);
    QFETCH(QString, reload);
    QFETCH(QString, tab);
    QFETCH(QString, store);
    QFETCH(QList<int>, live);
    QFETCH(QList<int>, stored);
    QFETCH(int, hour);
    using Timer = CMainWindowAccess::Timer;
    const QString Name = Dir.filePath("held.zpr");
    QVERIFY(WriteAll(Name, HeldFile));
    PlugHeld(CSimulatedLimiter::Zpr3Ts, features, descriptors);
    F.StartWindow();
    QVERIFY2(F.Connect(), F.Why());
    QVERIFY(F.Access().Locked());
    F.Limiter().ClearLog();

    ImportFile(Name); // no question: nothing could be stored
    QCOMPARE(F.Status(), QString(UnlockToStore));
    QCOMPARE(Pages("P").first(), QString("peak 1 3.5 12.5 250 1500 9.5"));
    QCOMPARE(F.Limiter().GetRequestCount(), size_t(0));
    QVERIFY(Ui().labelLimiterWarning->isHidden());
    QVERIFY(Ui().labelSpeechLimiterWarning->isHidden());

    // From the unlock on, the pages hold what the limiter does not.
    QTest::mouseClick(Ui().pushButtonUnlock, Qt::LeftButton);
    QVERIFY(!F.Access().Locked());
    QVERIFY(!Ui().labelLimiterWarning->isHidden());
    QVERIFY(!Ui().labelSpeechLimiterWarning->isHidden());

    if (!reload.isEmpty())
    {
        F.Access().Tick(Timer::Watchdog);
        F.Access().Tick(Timer::Watchdog);
        QVERIFY(F.Access().LinkLost());
        if (reload == "another limiter")
        {
            F.UnplugLimiter();
            PlugHeld(CSimulatedLimiter::Zpr3Ts, features, descriptors);
        }
        QVERIFY2(F.Connect(), F.Why());
        QVERIFY(Ui().labelLimiterWarning->isHidden());
        QVERIFY(Ui().labelSpeechLimiterWarning->isHidden());
        QTest::mouseClick(Ui().pushButtonUnlock, Qt::LeftButton);
        QVERIFY(!F.Access().Locked());
        QVERIFY(Ui().labelLimiterWarning->isHidden());
        QVERIFY(!Ui().labelSpeechLimiterWarning->isHidden());
    }
    F.Limiter().ClearLog();
    QVERIFY(StoreOn(tab, store));
    QCOMPARE(F.Status(), QString(AllStored));

    // What was held goes first, each once, then the store's own commands.
    const std::vector<CSimulatedLimiter::Request> Log = F.Limiter().GetRequests();
    QList<int> Before;
    for (const auto& Request : Log)
    {
        if (!live.contains(Request.cmd))
            break;
        Before << Request.cmd;
    }
    std::sort(Before.begin(), Before.end());
    QCOMPARE(Before, live);
    QVERIFY(Log.size() > size_t(Before.size()));
    for (int Cmd : PeakCommands + PanelCommands)
    {
        QCOMPARE(F.CountCommand(uint8_t(Cmd)), size_t(live.contains(Cmd) ? 1 : 0));
        if (live.contains(Cmd))
            QCOMPARE(F.Limiter().GetLastValue(uint8_t(Cmd)), HeldPayload(Cmd));
    }
    QCOMPARE(Values(F.Limiter().GetDescriptors(), 7), stored);
    QCOMPARE(int(F.Limiter().GetTimeslots(0)[1]), hour);

    // Sent once: the next store carries only its own.
    F.Limiter().ClearLog();
    QVERIFY(StoreOn(tab, store));
    QCOMPARE(F.Status(), QString(AllStored));
    for (int Cmd : PeakCommands + PanelCommands)
        QCOMPARE(F.CountCommand(uint8_t(Cmd)), size_t(0));
}

void TestMainWindowFile::heldValueRefusedFailsTheStore_data()
{
    using Fault = CSimulatedLimiter::Fault;
    QTest::addColumn<int>("descriptors"); // how many the limiter lists
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("cmd"); // the command it hits
    QTest::addColumn<QList<int>>("sent"); // all the first store sends
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<int>>("resent"); // what stayed held, sent by the next store
    const QString PeakFailed = "Failed to set peak limiter settings.";
    QTest::newRow("0x60 refused") << 10 << int(Fault::RcZero) << 0x60 << QList<int>{0x60}
                                  << PeakFailed << PeakCommands;
    QTest::newRow("0x63 unanswered")
        << 10 << int(Fault::NoReply) << 0x63 << QList<int>{0x60, 0x61, 0x62, 0x63} << PeakFailed
        << PeakCommands;
    // No index carries the soft panel, so it goes after the peak limiter, which got through.
    QTest::newRow("0x51 refused") << 7 << int(Fault::RcZero) << 0x51
                                  << PeakCommands + QList<int>{0x50, 0x51}
                                  << "Failed to set front panel control settings." << PanelCommands;
}

// A held value the limiter does not take fails the store before its own parts, and stays held
// for the next one.
void TestMainWindowFile::heldValueRefusedFailsTheStore()
{
    QFETCH(int, descriptors);
    QFETCH(int, fault);
    QFETCH(int, cmd);
    QFETCH(QList<int>, sent);
    QFETCH(QString, message);
    QFETCH(QList<int>, resent);
    using Fault = CSimulatedLimiter::Fault;
    const QString Name = Dir.filePath("refused.zpr");
    QVERIFY(WriteAll(Name, HeldFile));
    PlugHeld(CSimulatedLimiter::Zpr3Ts, 0x06, descriptors);
    F.StartWindow(Fault(fault) == Fault::NoReply ? CWindowFixture::ReplyLimit::Program
                                                 : CWindowFixture::ReplyLimit::Long);
    QVERIFY2(F.Connect(), F.Why());
    ImportFile(Name); // locked: held back
    QTest::mouseClick(Ui().pushButtonUnlock, Qt::LeftButton);
    QVERIFY(!F.Access().Locked());

    F.Limiter().ClearLog();
    F.Limiter().InjectFault(Fault(fault), 0, 1, cmd);
    QVERIFY(StoreOn(PeakTab, PeakStore));
    QCOMPARE(F.Status(), message);
    QVERIFY(F.StatusIsFailure());
    QCOMPARE(AllSent(F.Limiter()), sent);
    QVERIFY(!Ui().labelSpeechLimiterWarning->isHidden());
    QVERIFY(!Ui().labelLimiterWarning->isHidden());

    // The next store sends what stayed held, with the file's pages.
    StoresHeldOnce(PeakTab, PeakStore, resent, 10);
}

void TestMainWindowFile::peakHoldOutlivesAConnect_data()
{
    QTest::addColumn<int>("model"); // what the connect finds: -1 the same limiter
    QTest::addColumn<int>("features");
    QTest::addColumn<QList<int>>("held"); // what the first store after the unlock sends
    QTest::newRow("the same limiter") << -1 << 0x06 << PeakCommands;
    QTest::newRow("a ZPR2TS in its place")
        << int(CSimulatedLimiter::Zpr2Ts) << 0x06 << PeakCommands;
    // Nothing to send it to.
    QTest::newRow("a ZPR3TS without the peak limiter in its place")
        << int(CSimulatedLimiter::Zpr3Ts) << 0x02 << QList<int>();
}

// Opened while locked, then the window connects again: the pages it reloads drop the file, the
// peak limiter's page keeps showing it, and the first store after the unlock sends it.
void TestMainWindowFile::peakHoldOutlivesAConnect()
{
    QFETCH(int, model);
    QFETCH(int, features);
    QFETCH(QList<int>, held);
    using Timer = CMainWindowAccess::Timer;
    const QString Name = Dir.filePath("peak-held.zpr");
    QVERIFY(WriteAll(Name, HeldFile));
    PlugHeld(CSimulatedLimiter::Zpr3Ts, 0x06);
    F.StartWindow();
    QVERIFY2(F.Connect(), F.Why());
    ImportFile(Name); // locked: held back
    const QString FilePeak = "peak 1 3.5 12.5 250 1500 9.5";
    QCOMPARE(Pages("P").first(), FilePeak);

    F.Access().Tick(Timer::Watchdog);
    F.Access().Tick(Timer::Watchdog);
    QVERIFY(F.Access().LinkLost());
    if (model >= 0)
    {
        F.UnplugLimiter();
        PlugHeld(uint8_t(model), features);
    }
    QVERIFY2(F.Connect(), F.Why());
    QVERIFY(F.Access().Locked());
    QCOMPARE(Pages("P").first(), FilePeak);
    QCOMPARE(Pages("T").first(), QString("slot 0.0 0 0"));

    QTest::mouseClick(Ui().pushButtonUnlock, Qt::LeftButton);
    QVERIFY(!F.Access().Locked());
    QVERIFY(Ui().labelLimiterWarning->isHidden());
    if (!held.isEmpty())
        QVERIFY(!Ui().labelSpeechLimiterWarning->isHidden());

    // The file's peak limiter; the reloaded pages store the limiter's own.
    StoresHeldOnce(SettingsTab, SettingsStore, held, 0);
}

void TestMainWindowFile::connectUnderTheQuestion_data()
{
    QTest::addColumn<int>("model"); // what the connect finds: -2 the same limiter, -1 none
    QTest::addColumn<QString>("status");
    QTest::newRow("reconnect") << -2 << ReadAgain;
    QTest::newRow("ZPR2TS in its place") << int(CSimulatedLimiter::Zpr2Ts) << ReadAgain;
    QTest::newRow("ZPR2 in its place") << int(CSimulatedLimiter::Zpr2) << CannotChange;
    QTest::newRow("no limiter") << -1 << NoLimiter;
}

// A connect while the question is open locks the editor and reloads the pages: Yes stores
// nothing, and the status says why and what stores the file.
void TestMainWindowFile::connectUnderTheQuestion()
{
    QFETCH(int, model);
    QFETCH(QString, status);
    using Timer = CMainWindowAccess::Timer;
    const QString Name = Dir.filePath("question.zpr");
    QVERIFY(WriteAll(Name, HeldFile));
    F.PlugLimiter(CSimulatedLimiter::Zpr3Ts);
    F.Limiter().SetKeepAlivePeriod(0);
    F.StartWindow();
    QVERIFY2(F.Connect(), F.Why());
    QTest::mouseClick(Ui().pushButtonUnlock, Qt::LeftButton);

    bool Connected = false;
    {
        CDialogDriver Driver;
        Driver.File(Name).Box(QMessageBox::Yes, [&] {
            F.Access().Tick(Timer::Watchdog);
            F.Access().Tick(Timer::Watchdog);
            if (model != -2)
                F.UnplugLimiter();
            if (model >= 0)
            {
                F.PlugLimiter(uint8_t(model));
                F.Limiter().SetKeepAlivePeriod(0);
            }
            F.Access().Tick(Timer::Connect);
            Connected = F.Access().Handler().connected;
            if (Connected)
                F.Limiter().ClearLog();
        });
        Import(Driver);
        QCOMPARE(Driver.seen.size(), 2);
        QCOMPARE(Driver.seen[1].title, QString("Store settings into limiter?"));
    }
    QCOMPARE(Connected, model != -1);
    QVERIFY(F.Access().Locked());
    QCOMPARE(F.Status(), status);
    QVERIFY(!F.StatusIsFailure());
    if (Connected)
        QCOMPARE(F.Limiter().GetRequestCount(), size_t(0));
    if (status != ReadAgain)
        return;

    // As the status says: opened again, the file goes with the store.
    QCOMPARE(int(F.Limiter().GetTimeslots(0)[1]), 0);
    ImportFile(Name);
    QCOMPARE(F.Status(), QString(UnlockToStore));
    QTest::mouseClick(Ui().pushButtonUnlock, Qt::LeftButton);
    QVERIFY(StoreOn(SettingsTab, SettingsStore));
    QCOMPARE(F.Status(), QString(AllStored));
    QCOMPARE(int(F.Limiter().GetTimeslots(0)[1]), 10);
}

void TestMainWindowFile::openOnAnotherLimiter_data()
{
    QTest::addColumn<int>("model"); // of the second limiter; -1: none
    QTest::addColumn<int>("features");
    QTest::addColumn<bool>("unlock");
    QTest::addColumn<QString>("opened"); // the status after Open; empty: the question
    QTest::addColumn<QList<int>>("live"); // the commands the Open sends
    const QList<int> Peak = {0x60, 0x61, 0x62, 0x63, 0x64};
    QTest::newRow("ZPR2, never unlocked") << 0 << 0x06 << false << CannotChange << QList<int>();
    QTest::newRow("ZPR3, never unlocked") << 2 << 0x06 << false << CannotChange << QList<int>();
    QTest::newRow("ZPR3TS, locked") << 3 << 0x06 << false << UnlockToStore << QList<int>();
    QTest::newRow("no limiter") << -1 << 0 << false << NoLimiter << QList<int>();
    QTest::newRow("ZPR3TS, unlocked")
        << 3 << 0x06 << true << QString() << (QList<int>{0x50, 0x51, 0x52} + Peak);
    // The store sends the limiter's own 7 to 9 there: live they would contradict it.
    QTest::newRow("ZPR3TS, unlocked, without limiter control")
        << 3 << 0x04 << true << QString() << Peak;
}

void TestMainWindowFile::openOnAnotherLimiter()
{
    QFETCH(int, model);
    QFETCH(int, features);
    QFETCH(bool, unlock);
    QFETCH(QString, opened);
    QFETCH(QList<int>, live);
    using Timer = CMainWindowAccess::Timer;
    const QString Name = Dir.filePath(QString("another-%1.zpr").arg(QTest::currentDataTag()));

    // Saved from the first limiter, then the pages back to the defaults, so that every value
    // of the file differs from what the second limiter leaves in them.
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    EditPages(false);
    const QStringList Edited = Pages("LSZPTB");
    ExportFile(Name);
    settings_file_t Defaults;
    Defaults[file_group_t::Limiter].insert(KeyModel, "ZPR3TS");
    F.Access().ApplyFileGroups(Defaults);

    // The first limiter goes; the second, if any, comes in its place.
    F.UnplugLimiter();
    F.Access().Tick(Timer::Watchdog);
    F.Access().Tick(Timer::Watchdog);
    QVERIFY(F.Access().LinkLost());
    if (model >= 0)
    {
        F.PlugLimiter(uint8_t(model));
        F.Limiter().SetFeatureBits(uint8_t(features));
        QVERIFY2(F.Connect(), F.Why());
        if (unlock)
            Ui().pushButtonUnlock->click();
        QCOMPARE(F.Access().Locked(), !unlock);
        F.Limiter().ClearLog();
    }
    else
    {
        F.Access().Tick(Timer::Connect);
        QVERIFY(!F.Access().Handler().connected);
    }
    QVERIFY(Pages("LSZPTB") != Edited);

    CDialogDriver Driver;
    Driver.File(Name);
    if (opened.isEmpty())
        Driver.Box(QMessageBox::No);
    Ui().pushButtonImportFromFile->click();
    QVERIFY2(Driver.AllAnswered(), "a dialog did not show");
    if (model >= 0)
    {
        QList<int> Sent;
        for (const auto& Request : F.Limiter().GetRequests())
            if (!Sent.contains(Request.cmd))
                Sent << Request.cmd;
        std::sort(Sent.begin(), Sent.end());
        QCOMPARE(Sent, live);
    }
    QCOMPARE(Driver.seen.size(), opened.isEmpty() ? 2 : 1);
    QCOMPARE(Driver.seen.last().kind, QString(opened.isEmpty() ? "box" : "file"));
    QCOMPARE(Pages("LSZPTB"), Edited);
    if (!opened.isEmpty())
    {
        QCOMPARE(F.Status(), opened);
        QVERIFY(!F.StatusIsFailure());
        // Nothing went live, so nothing to warn of.
        QVERIFY(Ui().labelLimiterWarning->isHidden());
        QVERIFY(Ui().labelSpeechLimiterWarning->isHidden());
    }
}

void TestMainWindowFile::saveAndOpenWithoutUnlock_data()
{
    QTest::addColumn<int>("model"); // -1: no limiter
    QTest::addColumn<QString>("opened"); // the status after Open
    QTest::newRow("before any limiter") << -1 << NoLimiter;
    QTest::newRow("ZPR2, never unlocked") << int(CSimulatedLimiter::Zpr2) << CannotChange;
    QTest::newRow("ZPR3, never unlocked") << int(CSimulatedLimiter::Zpr3) << CannotChange;
    QTest::newRow("ZPR3TS, locked") << int(CSimulatedLimiter::Zpr3Ts) << UnlockToStore;
}

void TestMainWindowFile::saveAndOpenWithoutUnlock()
{
    QFETCH(int, model);
    QFETCH(QString, opened);
    if (model < 0)
    {
        F.StartWindow();
        F.Access().Tick(CMainWindowAccess::Timer::Connect);
    }
    else
        QVERIFY2(ConnectTo(uint8_t(model)), F.Why());
    QVERIFY(F.Access().Locked());
    // By mouse, on the page the user opened.
    Ui().toolButtonTabLimiterSettings->click();
    SettleLayouts();

    const QString Name = Dir.filePath(QString("unlocked-never-%1.zpr").arg(model + 1));
    {
        CDialogDriver Driver;
        Driver.File(Name);
        QTest::mouseClick(Ui().pushButtonExportToFile, Qt::LeftButton);
        QVERIFY2(Driver.AllAnswered(), "the file dialog did not show");
    }
    QCOMPARE(F.Status(), QString(Saved));
    QVERIFY(QFileInfo(Name).isFile());

    // Opened into the locked pages: the pages show the file; no question, since nothing could
    // be stored, and the status says why.
    const QString Opened = Dir.filePath("opened-locked.zpr");
    QVERIFY(WriteAll(Opened, "[Limiter]\nmodel=ZPR3TS\nthresholdrangemin=-20\n"
                             "[Timeslots]\n0-0-time=600\n"));
    if (model >= 0)
        F.Limiter().ClearLog();
    {
        CDialogDriver Driver;
        Driver.File(Opened);
        QTest::mouseClick(Ui().pushButtonImportFromFile, Qt::LeftButton);
        QVERIFY2(Driver.AllAnswered(), "a dialog did not show");
        QCOMPARE(Driver.seen.size(), 1);
    }
    QCOMPARE(Ui().spinBoxThresholdRangeMin->value(), -20);
    QCOMPARE(Pages("T").first(), QString("slot 0.0 600 0"));
    QCOMPARE(F.Status(), opened);
    QVERIFY(!F.StatusIsFailure());
    if (model >= 0)
        for (uint8_t Cmd : {0x21, 0x45, 0x46, 0x06, 0x42, 0x43})
            QCOMPARE(F.CountCommand(Cmd), size_t(0));
    QVERIFY(F.Access().Locked());
}

void TestMainWindowFile::notConnected()
{
    const QString Name = Dir.filePath("offline.zpr");
    QVERIFY(WriteAll(Name, "[Limiter]\nmodel=ZPRLOCK\noutputrangemin=-50\noutputrangemax=-20\n"
                           "[Softpanel]\nthreshold=-3\n[ZPR3Settings]\nresettime=50\n"
                           "[Timeslots]\n2-1-time=900\n2-1-db=12\n"));
    F.StartWindow();
    const QString Threshold = Pages("S").at(1);
    ImportFile(Name); // no question: nothing could be stored
    // The file's model brings its groups; without an identified limiter no lock scale, no
    // front panel and no peak limiter.
    QCOMPARE(Ui().spinBoxOutputRangeMin->value(), -50);
    QCOMPARE(Ui().spinBoxOutputRangeMax->value(), -20);
    QCOMPARE(Pages("S").at(1), Threshold);
    QCOMPARE(Ui().spinBoxSanctionResetTime->value(), 50);
    QCOMPARE(Pages("T").at(2 * 3 + 1), QString("slot 2.1 900 12"));
    QCOMPARE(F.Status(), QString(NoLimiter));
    QVERIFY(!F.StatusIsFailure());
}

void TestMainWindowFile::badBypassTexts()
{
    const int Year = QDate::currentDate().year() % 100;
    const QString Name = Dir.filePath("bad-bypasses.zpr");
    const QByteArray Text =
        QString("[Limiter]\nmodel=ZPR3TS\n[Bypasses]\n"
                // 1: a start that does not exist: the entry is off.
                "1-enabled=true\n1-start=%1-13-01_10:00\n1-end=%1-12-31_10:00\n"
                // 2: an end that does not exist: the entry is invalid until the end is set.
                "2-enabled=true\n2-start=%1-06-01_10:00\n2-end=soon\n"
                // 3: no end at all, where the editor's kept end date lies after the start:
                // invalid all the same.
                "3-enabled=true\n3-start=%2-12-20_10:00\n"
                // 4: good.
                "4-enabled=true\n4-start=%1-07-01_08:00\n4-end=%1-07-02_08:00\n")
            .arg(Year, 2, 10, QChar('0'))
            .arg(Year - 1, 2, 10, QChar('0'))
            .toLatin1();
    QVERIFY(WriteAll(Name, Text));
    QVERIFY2(ConnectTo(CSimulatedLimiter::Zpr3Ts), F.Why());
    F.Window().Unlock();
    ImportFile(Name, QMessageBox::Yes);

    QCOMPARE(Entry(Editor(1)), QString("off"));
    QCOMPARE(Entry(Editor(2)), QString("invalid"));
    QCOMPARE(Entry(Editor(3)), QString("invalid"));
    QCOMPARE(Entry(Editor(4)), QString("8:0 1.7.%1 to 8:0 2.7.%1").arg(Year));
    // The store refuses the broken entry until it is fixed.
    QCOMPARE(F.Status(), QString("Bypass 3 is not valid. Please fix the error."));
    QVERIFY(F.StatusIsFailure());
    // Setting the end mends it.
    bypass_point_t Start, End;
    QVERIFY(!Editor(2)->GetBypass(Start, End));
    Editor(2)->findChild<QDateEdit*>("dateEditDateEnd")->setDate(QDate::currentDate().addYears(1));
    QVERIFY(Editor(2)->GetBypass(Start, End));
}

LIMITER_WIDGET_TEST_MAIN(TestMainWindowFile)
#include "tst_mainwindowfile.moc"
