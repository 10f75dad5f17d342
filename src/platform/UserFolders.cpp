#include "UserFolders.h"

#include <QDir>

namespace UserFolders {
namespace {

QString Folder(const char *variable, const char *underHome)
{
    const QString own = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(own))
        return QDir::cleanPath(own);
    const QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home))
        return {};
    return QDir::cleanPath(home + QLatin1Char('/') + QLatin1String(underHome));
}

} // namespace

QString ConfigFolder()
{
    return Folder("XDG_CONFIG_HOME", ".config");
}

QString CacheFolder()
{
    return Folder("XDG_CACHE_HOME", ".cache");
}

} // namespace UserFolders
