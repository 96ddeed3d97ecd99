#pragma once

#include <QString>

// The name the first store after an unlock writes to the limiter: LIMITER_INSTALLER_NAME when
// set and not empty, else the account's full name (its passwd comment up to the first comma),
// else the login name.
QString InstallerName();

// The full name from a passwd comment field ("Ann Smith,Room 4,,": "Ann Smith").
QString FullNameFromGecos(const QString& Gecos);
