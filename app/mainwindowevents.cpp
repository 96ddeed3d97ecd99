// What the limiter sends on its own: events and debug reports.

#include "app/mainwindow.h"

#include "ui_mainwindow.h"

#include <QDebug>

namespace
{
constexpr uint8_t EventKeepAlive = 0x01;
} // namespace

void MainWindow::slot_pAsyncEvent(CAppDataHandler*, ev_event_t Event)
{
    if (Event.id == EventKeepAlive)
        keepAliveSeen = true;
}

void MainWindow::slot_pAsyncDebug(CAppDataHandler*, CAppReplyReport Report)
{
    if (debugMode)
        qDebug().noquote() << QString::asprintf("cmd:0x%02X\trc:%d\tcnt:%d", Report.GetCmd(),
                                                Report.GetRc(), Report.GetCnt());
}
