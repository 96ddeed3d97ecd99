/*
 * Finds the debug switch as a case-sensitive, whole-argument match, so "-Debug" does not count.
 */
#include "app/commandline.h"

bool DebugSwitchGiven(const QStringList& Arguments)
{
    return Arguments.contains("-debug", Qt::CaseSensitive);
}
