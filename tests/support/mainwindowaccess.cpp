/*
 * Drives MainWindow from tests by calling its members and sending its timer events directly. The
 * constructor kills the window's three timers first, so from then on only Tick delivers them.
 */
#include "tests/support/mainwindowaccess.h"

#include <QCoreApplication>
#include <QTimerEvent>

CMainWindowAccess::CMainWindowAccess(MainWindow& Window)
    : window(Window)
{
    for (int Id : {window.connectTimerId, window.watchdogTimerId, window.clockTimerId})
        window.killTimer(Id);
}

void CMainWindowAccess::Tick(Timer Which)
{
    const int Id = Which == Timer::Connect    ? window.connectTimerId
                   : Which == Timer::Watchdog ? window.watchdogTimerId
                                              : window.clockTimerId;
    // sendEvent is synchronous, so the window's handling of this timer id has run before Tick
    // returns.
    QTimerEvent Event(Id);
    QCoreApplication::sendEvent(&window, &Event);
}

void CMainWindowAccess::Event(uint8_t Id, int16_t Data)
{
    ev_event_t Event;
    Event.id = Id;
    Event.data = Data;
    // Passes the window's own handler as the sender, as the signal from the read thread does.
    window.slot_pAsyncEvent(&window.appDataHandler, Event);
}

void CMainWindowAccess::ApplyFileGroups(const settings_file_t& File)
{
    window.ApplyFileGroups(File);
}

bool CMainWindowAccess::CollectFileGroups(settings_file_t& File)
{
    return window.CollectFileGroups(File);
}

void CMainWindowAccess::CloseDevices()
{
    window.usbHidManager.RemoveAllDevices();
}
