#pragma once

#include "protocol/appdatahandler.h"

#include <QList>
#include <QObject>

// Receives the protocol handler's three signals as the window does, in the GUI thread.
class CHandlerReceiver : public QObject
{
    Q_OBJECT

public:
    // Connects the handler's signals here, as a connect does.
    void Attach(CAppDataHandler& Handler, bool DropNewWhenFull = true);

    QList<bool> data;
    QList<ev_event_t> events;
    QList<CAppReplyReport> debug;
    // A signal reached a slot on another thread than this object's.
    bool offThread = false;

public slots:
    void slot_DataAvailable(CAppDataHandler*, bool Succes);
    void slot_AsyncEvent(CAppDataHandler*, ev_event_t Event);
    void slot_AsyncDebug(CAppDataHandler*, CAppReplyReport Report);

private:
    void Check();
};
