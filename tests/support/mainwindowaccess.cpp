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
    QTimerEvent Event(Id);
    QCoreApplication::sendEvent(&window, &Event);
}
