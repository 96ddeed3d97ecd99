// The window's shell: construction, the three timers, connecting, the lock state and the tabs.

#include "app/mainwindow.h"

#include "app/commandline.h"
#include "app/installername.h"
#include "app/levelconversions.h"
#include "app/modeltable.h"
#include "ui_mainwindow.h"
#include "usbhid/usbhiddevice.h"
#include "usbhid/usbhidpipe.h"
#include "widgets/backgroundscrollarea.h"
#include "widgets/bypasswidget.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDial>
#include <QStyleFactory>
#include <QTimer>
#include <QTimerEvent>

namespace
{
constexpr uint16_t LimiterProductId = 0x0010;
constexpr int ShowDelayMs = 50;
constexpr int BypassRows = 5;

void SetUpDial(QDial* pDial, QGridLayout* pLayout)
{
    pDial->setNotchesVisible(true);
    pDial->setNotchTarget(20.0);
    pDial->setEnabled(false);
    // Fusion draws no notches; the dial keeps its own style object, freed with it.
    QStyle* pStyle = QStyleFactory::create("Plastique");
    if (pStyle != nullptr)
    {
        pStyle->setParent(pDial);
        pDial->setStyle(pStyle);
    }
    pLayout->addWidget(pDial, 0, 0, 3, 3);
}

// Root enabled or disabled as a whole, except Kept: Kept and the widgets between it and Root
// stay enabled, and each of their other children follows Enabled. Only those children's own
// state is touched, never that of widgets further down.
void SetEnabledExcept(QWidget* pRoot, QWidget* pKept, bool Enabled)
{
    if (pRoot != pKept && !pRoot->isAncestorOf(pKept))
    {
        pRoot->setEnabled(Enabled);
        return;
    }
    pRoot->setEnabled(true);
    if (pRoot == pKept)
        return;
    for (QWidget* pChild : pRoot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        SetEnabledExcept(pChild, pKept, Enabled);
}
} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      ui(new Ui_MainWindow)
{
    debugMode = DebugSwitchGiven(QCoreApplication::arguments());
    thresholdRangeDial = new QDial(this);
    outputRangeDial = new QDial(this);
    limiterThresholdDial = new QDial(this);
    limiterOutputDial = new QDial(this);

    ui->setupUi(this);
    FixBackgroundcolorScrollArea(ui->scrollAreaBypasses);
    // Each of them stores everything.
    for (QPushButton* pButton :
         {ui->pushButtonStoreLimiterSettings, ui->pushButtonStorePeakLimiterSettings,
          ui->pushButtonStoreTimeslots, ui->pushButtonStoreBypasses})
        pButton->setText("&Store settings");
    if (!debugMode)
    {
        ui->toolButtonTabDEBUG->hide();
        ui->toolButtonTabDEBUG2->hide();
    }
    showMaximized();

    modelName.clear();
    modelCode = 255;
    ui->groupBoxLimiterFrontPanelControl->hide();
    SetRangeLimits(ui->spinBoxThresholdRangeMin, ui->spinBoxThresholdRangeMax,
                   ThresholdRangeLimits());
    ui->spinBoxThresholdRangeMin->setValue(ui->spinBoxThresholdRangeMin->minimum());
    ui->spinBoxThresholdRangeMax->setValue(ui->spinBoxThresholdRangeMax->maximum());
    ApplyLimiterRangePreset();

    SetUpDial(thresholdRangeDial, ui->gridLayoutThresholdRange);
    SetUpDial(outputRangeDial, ui->gridLayoutOutputRange);
    SetUpDial(limiterOutputDial, ui->gridLayoutLimiterOutput);
    SetUpDial(limiterThresholdDial, ui->gridLayoutLimiterThreshold);

    ui->toolButtonTabPeakLimiterSettings->hide();
    ui->labelSpeechLimiterWarning->hide();
    ui->labelLimiterWarning->hide();

    invertedLinesLabel = new QLabel("Inverted lines detected!");
    invertedLinesLabel->setStyleSheet("color: black; font: bold;");
    invertedLinesLabel->hide();
    statusBar()->addPermanentWidget(invertedLinesLabel, 0);
    firmwareLabel = new QLabel;
    firmwareLabel->setStyleSheet("color: black;");
    statusBar()->addPermanentWidget(firmwareLabel, 0);

    connect(ui->comboBoxWeightFilter, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { weightFilterChosen = true; });
    connect(ui->widgetTimeslotsWidget, SIGNAL(sig_DayNameClicked(int, QPoint)), this,
            SLOT(slot_ShowCloneFromTimeslotContextMenu(int, QPoint)));

    ui->stackedWidgetConfigurationPages->setCurrentWidget(
        ui->stackedWidgetConfigurationPagesWelcome);
    ui->stackedWidgetMain->setCurrentIndex(0);
    ui->stackedWidgetTimeslot->setCurrentWidget(ui->pageTimeslotBeingRetrieved);
    ui->stackedWidgetBypass->setCurrentWidget(ui->pageBypassBeingRetrieved);

    LockEditing(false);
    ui->labelUserdataTimestamp->setText(QString());
    ui->labelUserdataUsername->setText(QString());
    CreateBypassWidgets();
    installerName = InstallerName();

    connectTimerId = startTimer(ConnectPeriodMs);
    watchdogTimerId = startTimer(WatchdogPeriodMs);
    clockTimerId = startTimer(ClockPeriodMs);
    QTimer::singleShot(ShowDelayMs, this,
                       SLOT(slot_ShowWithActivateAndRestoreWindowSizeAndPosition()));
}

MainWindow::~MainWindow()
{
    // The members then go in reverse order: descriptors, devices (which stops the read
    // thread), protocol handler.
    delete ui;
}

void MainWindow::ShowStatus(const QString& Text, bool Failure)
{
    statusBar()->showMessage(Text);
    // A sheet, even the same one, polishes the bar again.
    const QString Sheet = Failure ? "color: red;" : "";
    if (statusBar()->styleSheet() != Sheet)
        statusBar()->setStyleSheet(Sheet);
}

bool MainWindow::ConnectLimiter()
{
    LockEditing(false);
    // The pages that reload from the limiter found drop what an earlier import held back on
    // them; the peak limiter's page keeps showing the file.
    heldImport.pages = false;
    heldImport.softPanel = false;
    usbHidManager.SetFilter(LIMITER_VENDOR_ID, LimiterProductId, QString(), QString(), -1);
    usbHidManager.RemoveAllDevices();
    usbHidManager.Enumerate();
    if (usbHidManager.GetDeviceCount() == 0)
    {
        appDataHandler.connected = false;
        ShowStatus("Could not connect to Limiter.", true);
        return false;
    }

    appDataHandler.Init(this, SLOT(slot_DataAvailable(CAppDataHandler*, bool)),
                        SLOT(slot_pAsyncEvent(CAppDataHandler*, ev_event_t)),
                        SLOT(slot_pAsyncDebug(CAppDataHandler*, CAppReplyReport)), true);
    // The manager opens every interface as a pipe.
    appDataHandler.SetPipe(dynamic_cast<CUsbHidPipe*>(usbHidManager.GetDevice(0)->GetInterface(0)));
    appDataHandler.Start();
    appDataHandler.connected = true;
    linkLost = false;

    // Each read only after the ones before it succeeded; the failing read wrote its message.
    if (!RetrieveSystemInfo() || !RetrieveLimiterSettings() || !RetrieveTimeslots()
        || !RetrieveBypasses() || !RetrieveUserData())
    {
        appDataHandler.connected = false;
        return false;
    }

    const CSystemInfo& Info = appDataHandler.GetSystemInfo();
    ui->stackedWidgetMain->setCurrentIndex(NeedsFirmwareWarning(Info.sw) ? 1 : 0);
    ShowStatus("Connected to Limiter.", false);
    // The limiter has just answered every read: the watchdog's next tick must not count the
    // time before its first keep-alive as silence.
    keepAliveSeen = true;
    EnableUnlockIfConnected();
    if (debugMode)
        appDataHandler.SetByteB8(0);
    return true;
}

void MainWindow::LockEditing(bool UnlockAvailable)
{
    locked = true;
    ++editorLocks;
    ui->labelSpeechLimiterWarning->hide();
    ui->labelLimiterWarning->hide();
    SetLockSetEnabled(false);
    ui->pushButtonUnlock->setEnabled(UnlockAvailable);
}

void MainWindow::Unlock()
{
    locked = false;
    SetLockSetEnabled(true);
    ui->pushButtonUnlock->setEnabled(false);
    userDataStored = false;
    // The pages show what a locked import gave them, which the limiter does not hold yet.
    if (heldImport.pages)
        ui->labelLimiterWarning->show();
    if (heldImport.peakLimiter)
        ui->labelSpeechLimiterWarning->show();
    ShowStatus("Limiter is now unlocked. Changes can be stored.", false);
}

void MainWindow::SetLockSetEnabled(bool Enabled)
{
    // Save and Open need no unlock: the settings page follows the lock but for them.
    SetEnabledExcept(ui->stackedWidgetConfigurationPagesLimiterSettings, ui->groupBoxSaveRestore,
                     Enabled);
    for (QWidget* pWidget : std::initializer_list<QWidget*>{
             ui->pushButtonStoreLimiterSettings,
             ui->stackedWidgetConfigurationPagesPeakLimiterSettings,
             ui->pushButtonStorePeakLimiterSettings, ui->scrollAreaWidgetTimeslots,
             ui->pushButtonStoreTimeslots, ui->scrollAreaWidgetBypasses,
             ui->pushButtonStoreBypasses})
        pWidget->setEnabled(Enabled);
}

void MainWindow::EnableUnlockIfConnected()
{
    if (appDataHandler.connected)
        ui->pushButtonUnlock->setEnabled(true);
}

void MainWindow::CreateBypassWidgets()
{
    ui->BypassesLayout->setSpacing(0);
    for (int i = 0; i < NumBypassWidgets; ++i)
    {
        bypassWidgets[i] = new CBypassWidget(nullptr, i);
        // Editors 0 to 4 fill the left column top to bottom, 5 to 9 the right one.
        ui->BypassesLayout->addWidget(bypassWidgets[i], i % BypassRows, i / BypassRows);
    }
}

void MainWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == connectTimerId)
    {
        if (!appDataHandler.connected || linkLost)
        {
            if (ConnectLimiter())
                LockEditing(UnlockAvailable(appDataHandler.GetSystemInfo().modelCode));
        }
    }
    else if (event->timerId() == watchdogTimerId)
    {
        if (!appDataHandler.connected)
            return;
        if (keepAliveSeen)
        {
            keepAliveSeen = false;
            return;
        }
        linkLost = true;
        ui->stackedWidgetMain->setCurrentIndex(0);
        ui->widgetTimeslotsWidget->ClearActiveTimeslot();
        invertedLinesLabel->hide();
    }
    else if (event->timerId() == clockTimerId)
    {
        const QDateTime Now = QDateTime::currentDateTime();
        ui->labelCurrentSystemTime->setText(Now.toString("hh:mm:ss"));
        ui->labelCurrentSystemDate->setText(Now.toString("dddd, dd MMMM yyyy"));
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void MainWindow::slot_ShowWithActivateAndRestoreWindowSizeAndPosition()
{
    show();
    raise();
    activateWindow();
}

void MainWindow::on_toolButtonTabWelcome_clicked()
{
    ui->stackedWidgetConfigurationPages->setCurrentWidget(
        ui->stackedWidgetConfigurationPagesWelcome);
}

void MainWindow::on_toolButtonTabLimiterSettings_clicked()
{
    ui->stackedWidgetConfigurationPages->setCurrentWidget(
        ui->stackedWidgetConfigurationPagesLimiterSettings);
}

void MainWindow::on_toolButtonTabPeakLimiterSettings_clicked()
{
    ui->stackedWidgetConfigurationPages->setCurrentWidget(
        ui->stackedWidgetConfigurationPagesPeakLimiterSettings);
}

void MainWindow::on_toolButtonTabTimeslotSettings_clicked()
{
    ui->stackedWidgetConfigurationPages->setCurrentWidget(
        ui->stackedWidgetConfigurationPagesTimeslotSettings);
}

void MainWindow::on_toolButtonTabBypassCalender_clicked()
{
    ui->stackedWidgetConfigurationPages->setCurrentWidget(
        ui->stackedWidgetConfigurationPagesBypassCalender);
}

void MainWindow::on_toolButtonTabDEBUG_clicked()
{
    ui->stackedWidgetConfigurationPages->setCurrentWidget(ui->stackedWidgetConfigurationPagesDEBUG);
}

void MainWindow::on_toolButtonTabDEBUG2_clicked()
{
    ui->stackedWidgetConfigurationPages->setCurrentWidget(
        ui->stackedWidgetConfigurationPagesDEBUG2);
}

// The sanction time is only stored with the limiter settings.
void MainWindow::on_spinBoxSanctionTime_valueChanged(int) {}

void MainWindow::on_pushButtonUnlock_clicked()
{
    if (appDataHandler.connected)
        Unlock();
}

// Replies are collected by the transaction that waits for them.
void MainWindow::slot_DataAvailable(CAppDataHandler*, bool) {}

// The shrink rate is only stored with the limiter settings.
void MainWindow::on_spinBoxSpeechLimiterLinearShrinkPerMinute_valueChanged(int) {}
