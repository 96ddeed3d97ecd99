#pragma once

#include "protocol/appdatahandler.h"
#include "protocol/limitersettinglist.h"
#include "usbhid/usbhidmanager.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>

#include <cstdint>

class CBypassWidget;
class QDial;
class QLabel;
class Ui_MainWindow;
struct CMainWindowAccess;

// The whole configuration tool in one window. Its definition is split by concern:
//   mainwindowshell.cpp   construction, timers, connecting, lock state, page tabs
//   mainwindowmodel.cpp   model identification and the range presets
//   mainwindowevents.cpp  limiter events and debug reports
// A button's click goes to the slot named after it (on_<object name>_<signal>).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    static constexpr int ConnectPeriodMs = 2000;
    static constexpr int WatchdogPeriodMs = 3000;
    static constexpr int ClockPeriodMs = 1000;
    static constexpr int NumBypassWidgets = 10;

    bool ConnectLimiter();
    void LockEditing(bool UnlockAvailable);
    void Unlock();
    void EnableUnlockIfConnected();
    void CreateBypassWidgets();

    bool RetrieveSystemInfo();
    void ApplyLimiterRangePreset();
    void ApplyLockRangePreset();

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void slot_ShowWithActivateAndRestoreWindowSizeAndPosition();
    void on_toolButtonTabWelcome_clicked();
    void on_toolButtonTabLimiterSettings_clicked();
    void on_toolButtonTabPeakLimiterSettings_clicked();
    void on_toolButtonTabTimeslotSettings_clicked();
    void on_toolButtonTabBypassCalender_clicked();
    void on_toolButtonTabDEBUG_clicked();
    void on_toolButtonTabDEBUG2_clicked();
    void on_spinBoxSanctionTime_valueChanged(int);
    void on_pushButtonUnlock_clicked();
    void slot_DataAvailable(CAppDataHandler* pAppDataHandler, bool Succes);
    void slot_pAsyncEvent(CAppDataHandler* pAppDataHandler, ev_event_t Event);
    void slot_pAsyncDebug(CAppDataHandler* pAppDataHandler, CAppReplyReport Report);
    void on_spinBoxSpeechLimiterLinearShrinkPerMinute_valueChanged(int);

private:
    friend struct CMainWindowAccess; // the window tests drive the timers through it

    // The widgets that locking disables and unlocking enables, always together.
    void SetLockSetEnabled(bool Enabled);
    // Status bar: the message stays until the next one; failures in red.
    void ShowStatus(const QString& Text, bool Failure);

    Ui_MainWindow* ui;
    QString modelName;
    uint8_t modelCode = 255;
    bool debugMode = false;
    QDial* thresholdRangeDial = nullptr;
    QDial* outputRangeDial = nullptr;
    QDial* limiterThresholdDial = nullptr;
    QDial* limiterOutputDial = nullptr;
    QLabel* firmwareLabel = nullptr;
    QLabel* invertedLinesLabel = nullptr;
    int clockTimerId = 0;
    CBypassWidget* bypassWidgets[NumBypassWidgets] = {};
    int connectTimerId = 0;
    bool keepAliveSeen = false;
    bool linkLost = false;
    int watchdogTimerId = 0;
    CAppDataHandler appDataHandler;
    CUsbHidManager usbHidManager;
    CLimiterSettingList settingList;
    bool locked = true;
    bool userDataStored = false;
    QString installerName;
};
