/*
 * Finds the installer's name by trying the environment first, then the account database, then the
 * login name.
 */
#include "app/installername.h"

#include <QtGlobal>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

QString FullNameFromGecos(const QString& Gecos)
{
    return Gecos.section(',', 0, 0).trimmed();
}

QString InstallerName()
{
    const QString FromEnvironment = qEnvironmentVariable("LIMITER_INSTALLER_NAME");
    if (!FromEnvironment.isEmpty())
        return FromEnvironment;
#ifdef _WIN32
    return qEnvironmentVariable("USERNAME");
#else
    // With no account entry the name comes from USER; an empty comment field falls back to
    // pw_name.
    const passwd* pAccount = getpwuid(getuid());
    if (pAccount == nullptr)
        return qEnvironmentVariable("USER");
    const QString FullName = FullNameFromGecos(QString::fromLocal8Bit(pAccount->pw_gecos));
    return FullName.isEmpty() ? QString::fromLocal8Bit(pAccount->pw_name) : FullName;
#endif
}
