/*
 * Reads the user's folders from the environment anew on each call; an XDG variable is tried first,
 * then a path under HomeFolder().
 */
#include "UserFolders.h"

#include <QDir>

namespace UserFolders {
namespace {

QString Folder(const char *variable, const char *underHome)
{
    const QString own = qEnvironmentVariable(variable);
    // An unset or empty variable is not an absolute path either, so it takes the fallback too.
    if (QDir::isAbsolutePath(own))
        return QDir::cleanPath(own);
    const QString home = HomeFolder();
    if (home.isEmpty())
        return {};
    return QDir::cleanPath(home + QLatin1Char('/') + QLatin1String(underHome));
}

} // namespace

QString HomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    return QDir::isAbsolutePath(home) ? QDir::cleanPath(home) : QString();
}

QString ConfigFolder()
{
    return Folder("XDG_CONFIG_HOME", ".config");
}

QString CacheFolder()
{
    return Folder("XDG_CACHE_HOME", ".cache");
}

} // namespace UserFolders
