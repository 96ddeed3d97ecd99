/*
 * Records each signal of a CAppDataHandler in its own list, in arrival order, once Attach has
 * passed these slots to Init. Check notes any delivery that runs on a thread other than this
 * object's.
 */
#include "tests/support/handlerreceiver.h"

#include <QThread>

void CHandlerReceiver::Attach(CAppDataHandler& Handler, bool DropNewWhenFull)
{
    Handler.Init(this, SLOT(slot_DataAvailable(CAppDataHandler*, bool)),
                 SLOT(slot_AsyncEvent(CAppDataHandler*, ev_event_t)),
                 SLOT(slot_AsyncDebug(CAppDataHandler*, CAppReplyReport)), DropNewWhenFull);
}

void CHandlerReceiver::slot_DataAvailable(CAppDataHandler*, bool Succes)
{
    Check();
    data.append(Succes);
}

void CHandlerReceiver::slot_AsyncEvent(CAppDataHandler*, ev_event_t Event)
{
    Check();
    events.append(Event);
}

void CHandlerReceiver::slot_AsyncDebug(CAppDataHandler*, CAppReplyReport Report)
{
    Check();
    debug.append(Report);
}

void CHandlerReceiver::Check()
{
    // Sticky: once set, offThread stays true for later deliveries.
    if (QThread::currentThread() != thread())
        offThread = true;
}
