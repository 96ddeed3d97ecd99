#pragma once

// What the window tests reach inside MainWindow: its form, members and timers. The window's
// own timers are stopped so that a test delivers every tick itself, at the moment it chooses.

#include "app/mainwindow.h"

class Ui_MainWindow;

struct CMainWindowAccess
{
    enum class Timer
    {
        Connect,
        Watchdog,
        Clock
    };

    explicit CMainWindowAccess(MainWindow& Window);

    // Delivers one timer event of the window's, as the event loop would.
    void Tick(Timer Which);

    // One limiter event as the read thread's signal hands it to the window.
    void Event(uint8_t Id, int16_t Data);

    // A settings file's groups into the pages, and the pages into groups, without the dialogs
    // around them. Collecting names an invalid bypass entry in a message box: false then.
    void ApplyFileGroups(const settings_file_t& File);
    bool CollectFileGroups(settings_file_t& File);

    // Closes the devices the window found, which stops their read threads, as a connect does
    // before it lists them again; nothing else of the window changes.
    void CloseDevices();

    Ui_MainWindow& Ui() const { return *window.ui; }
    CAppDataHandler& Handler() const { return window.appDataHandler; }
    QLabel& FirmwareLabel() const { return *window.firmwareLabel; }
    QLabel& InvertedLinesLabel() const { return *window.invertedLinesLabel; }
    const QString& ModelName() const { return window.modelName; }
    uint8_t ModelCode() const { return window.modelCode; }
    bool DebugMode() const { return window.debugMode; }
    bool Locked() const { return window.locked; }
    bool KeepAliveSeen() const { return window.keepAliveSeen; }
    bool LinkLost() const { return window.linkLost; }
    const QString& InstallerName() const { return window.installerName; }
    QDial& ThresholdRangeDial() const { return *window.thresholdRangeDial; }
    QDial& OutputRangeDial() const { return *window.outputRangeDial; }
    QDial& LimiterThresholdDial() const { return *window.limiterThresholdDial; }
    QDial& LimiterOutputDial() const { return *window.limiterOutputDial; }
    CBypassWidget* BypassWidget(int Index) const { return window.bypassWidgets[Index]; }
    const double* PlotSamples() const { return window.plotSamples; }
    const CLimiterSettingList& SettingList() const { return window.settingList; }

    MainWindow& window;
};
