#pragma once

#include "app/limiterevents.h"
#include "protocol/appdatahandler.h"
#include "protocol/limitersettinglist.h"
#include "usbhid/usbhidmanager.h"
#include "widgets/limiterplot.h"

#include <QMainWindow>
#include <QPoint>
#include <QString>

#include <cstdint>

class CBypassWidget;
class QDial;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class Ui_MainWindow;
struct CMainWindowAccess;
struct db_range_t;
struct file_limiter_t;
struct range_pair_limits_t;
struct settings_file_t;

// The whole configuration tool in one window. Its definition is split by concern:
//   mainwindowshell.cpp   construction, timers, connecting, lock state, page tabs
//   mainwindowmodel.cpp   model identification and the range presets
//   mainwindowsettings.cpp  the limiter-settings page: descriptors read and stored
//   mainwindowlive.cpp    controls that act on the limiter at once
//   mainwindowevents.cpp  limiter events and debug reports
//   mainwindowschedule.cpp  timeslots, bypasses, user data, clock and the store action
//   mainwindowfile.cpp    the settings file: the pages saved and loaded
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

    bool RetrieveLimiterSettings();
    bool StoreLimiterSettings();

    bool RetrieveTimeslots();
    bool RetrieveBypasses();
    bool RetrieveUserData();
    bool StoreUserData();
    bool StoreBypasses();
    bool StoreTimeslots();
    bool StoreAllSettings();
    void CloneTimeslotDay(int sourceDay, int destDay);

    void ShowCurrentTimeslot(int day, int slot);
    void ShowCurrentBypass(int index);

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
    void on_pushButtonLedTest_clicked();
    void on_pushButtonImportFromFile_clicked();
    void on_pushButtonExportToFile_clicked();
    void on_pushButtonUnlock_clicked();
    void on_pushButtonStoreLimiterSettings_clicked();
    void on_pushButtonStoreTimeslots_clicked();
    void on_pushButtonStoreTimeslots_2_clicked();
    void on_pushButtonStoreBypasses_clicked();
    void on_pushButtonSyncTime_clicked();
    void on_spinBoxSetVolume_valueChanged(int arg1);
    void slot_DataAvailable(CAppDataHandler* pAppDataHandler, bool Succes);
    void slot_pAsyncEvent(CAppDataHandler* pAppDataHandler, ev_event_t Event);
    void slot_pAsyncDebug(CAppDataHandler* pAppDataHandler, CAppReplyReport Report);
    void slot_ShowCloneFromTimeslotContextMenu(int DestDay, QPoint MousePos);
    void on_spinBoxThresholdRangeMin_valueChanged(int arg1);
    void on_spinBoxThresholdRangeMax_valueChanged(int arg1);
    void on_spinBoxOutputRangeMin_valueChanged(int arg1);
    void on_spinBoxOutputRangeMax_valueChanged(int arg1);
    void on_doubleSpinBoxLimiterThreshold_valueChanged(double arg1);
    void on_doubleSpinBoxLimiterOutput_valueChanged(double arg1);
    void on_doubleSpinBoxSpeechLimiterThresholdOffset_valueChanged(double arg1);
    void on_doubleSpinBoxSpeechLimiterTriggerLevel_valueChanged(double arg1);
    void on_spinBoxSpeechLimiterAttackTime_valueChanged(int arg1);
    void on_doubleSpinBoxSpeechLimiterReductionLevel_valueChanged(double arg1);
    void on_spinBoxSpeechLimiterReleaseTime_valueChanged(int arg1);
    void on_pushButtonStorePeakLimiterSettings_clicked();
    void on_groupBoxPeakLimiterSettings_clicked();
    void on_radioButtonLimiterEnableFrontPanel_clicked(bool checked);
    void on_radioButtonLimiterDisableFrontPanel_clicked(bool checked);
    void on_checkBoxLimiterMic_clicked(bool checked);
    void on_checkBoxLimiterBypass_clicked(bool checked);
    void on_spinBoxSpeechLimiterLinearShrinkPerMinute_valueChanged(int);
    void on_checkBoxEnableRangeAdjustControls_toggled(bool checked);
    void on_checkBoxEnableLimiterAdjustControls_toggled(bool checked);

private:
    friend struct CMainWindowAccess; // the window tests drive the timers through it

    // The widgets that locking disables and unlocking enables, always together; of the
    // limiter-settings page everything but its Save and Open group, which works locked too.
    void SetLockSetEnabled(bool Enabled);
    // Keeps a range pair at least 3 dB apart and shows it on its label and dial.
    void RangeStep(QSpinBox* pMin, QSpinBox* pMax, bool MinChanged, QLabel* pLabel, QDial* pDial);
    // The pair's full limits back, as the range step has not narrowed them yet.
    static void SetRangeLimits(QSpinBox* pMin, QSpinBox* pMax, const range_pair_limits_t& Limits);
    // A pair as the limiter holds it, from the preset's limits widened to hold it.
    static void SetRange(QSpinBox* pMin, QSpinBox* pMax, QDial* pDial,
                         const range_pair_limits_t& Preset, db_range_t Range);
    // A tenths-of-a-dB setting into its spin box and dial, range first; the range sends no
    // live value of its own.
    void SetTenths(QDoubleSpinBox* pBox, QDial* pDial, const CLimiterSetting& Setting, int Offset);
    // The live-control sends: the warning first, nothing at all while not connected or while
    // liveHeld is set.
    bool ShowLimiterWarningIfConnected();
    bool ShowSpeechLimiterWarningIfConnected();
    void SendFrontPanelSwitches();
    uint16_t ShownFrontPanelSwitches() const;
    // 0x64: the release time with the enable switch.
    bool SendPeakLimiterSwitch();
    // What an import held back goes out as the live controls send it, once the editor can
    // store; done before the store's own commands. A command the limiter does not take ends it
    // with a failure message, and what was not sent stays held.
    bool SendHeldImport();
    void ShowThreshold(double Value);
    void ShowOutput(double Value);
    void DebugMeasurement(uint8_t Id, int16_t Data);
    bool LockScale() const;
    // Takes the text being typed in the focused spin box, as the focus leaving it would: with
    // keyboard tracking off a box takes it only then or on Enter, and a mnemonic or shortcut
    // moves no focus. A changed live value goes out at once. Called first by the store and Save,
    // which read the pages.
    void CommitTypedValue();
    // A store can reach the limiter: one is connected and the editor is unlocked.
    bool CanStore() const;
    // Descriptor indexes of the limiter-settings page.
    enum SettingIndex : uint8_t
    {
        IndexWeightFilter = 1,
        IndexSanctionTime = 2,
        IndexSanctionResetTime = 3,
        IndexAutoAdjustForDst = 4,
        IndexThresholdRange = 5,
        IndexOutputRange = 6,
        IndexControlFlags = 7,
        IndexLimiterThreshold = 8,
        IndexLimiterOutput = 9,
    };
    // What a store sends for index 1 to 9, as it travels: the page's value, or the one read
    // where the page cannot show it and the user has not changed its control. The export
    // writes the same.
    int16_t SettingToStore(uint8_t Index) const;
    // The limiter has the control feature: the page shows and sends indexes 7 to 9.
    bool HasLimiterControl() const;
    bool HasPeakLimiter() const;
    // The store writes the page's front-panel switches, threshold and output (indexes 7 to 9).
    bool StoreCarriesSoftPanel() const;
    // Only the models with timeslots have a schedule, a calendar and user data.
    bool HasTimeslots() const;

    // The settings file: the limiter whose model, firmware and features decide the groups; the
    // pages into the file's groups (false after naming an invalid bypass entry) and back.
    file_limiter_t IdentifiedLimiter() const;
    bool CollectFileGroups(settings_file_t& File);
    void ApplyFileGroups(const settings_file_t& File);

    // Status bar: the message stays until the next one; failures in red.
    void ShowStatus(const QString& Text, bool Failure);

    Ui_MainWindow* ui;
    QString modelName;
    uint8_t modelCode = 255;
    // The output pair's limits are the lock preset's (an unknown model keeps the last preset).
    bool lockRangePreset = false;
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
    // The weight filter box changed since the limiter's filter was shown in it.
    bool weightFilterChosen = false;
    bool locked = true;
    // Set while the window fills widgets whose values must not go to the limiter live: the
    // change slots still update the page, but send nothing and show no warning.
    bool liveHeld = false;
    // What an import held back from the limiter while nothing could be stored. The first store
    // after the unlock sends it, as no store index carries the peak limiter. A connect drops
    // what the pages it reloads held; nothing reads the peak limiter's page back.
    struct held_import_t
    {
        bool pages = false; // the limiter-settings page shows the file
        bool peakLimiter = false;
        bool softPanel = false; // with the limiter-control feature: live where unlocked
    };
    held_import_t heldImport;
    // Counts the locks, each connect attempt's included, so that a choice made in a menu can
    // tell whether the editor was locked or reloaded under it.
    unsigned editorLocks = 0;
    bool userDataStored = false;
    QString installerName;

    // Event dispatch state, kept across reconnects.
    uint16_t clockValue = ClockWordBeforeFirst;
    bool clockColon = false;
    double plotSamples[CLimiterPlot::CurveCount] = {};
    QString debugLine;
};
