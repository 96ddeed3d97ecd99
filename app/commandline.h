#pragma once

#include <QStringList>

// The program's one switch of its own: "-debug", exactly as written.
bool DebugSwitchGiven(const QStringList& Arguments);
