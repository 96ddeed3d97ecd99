/*
 * Counts matching events in Count and returns false so delivery continues.
 */
#include "tests/support/eventcounter.h"

CEventCounter::CEventCounter(QEvent::Type Type)
    : type(Type)
{}

bool CEventCounter::eventFilter(QObject*, QEvent* pEvent)
{
    if (pEvent->type() == type)
        ++Count;
    return false;
}
