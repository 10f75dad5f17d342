/*
 * Keeps planted string values in one process-wide table, under a lock so that threads may read and
 * plant at once.
 */
#include "Registry.h"

#include <QHash>
#include <QMutex>

namespace {
QMutex gLock;
QHash<QString, QString> &Values()
{
    static QHash<QString, QString> v;
    return v;
}
QString Key(RegistryRoot root, const QString &key, const QString &name)
{
    // The null characters keep the parts apart: "a" with "bc" and "ab" with "c" stay different
    // entries.
    return QString::number(int(root)) + QChar(0) + key + QChar(0) + name;
}
} // namespace

QString ReadRegistryString(RegistryRoot root, const QString &key, const QString &valueName)
{
    QMutexLocker l(&gLock);
    return Values().value(Key(root, key, valueName));
}

QString ReadRegistryString(const QString &key, const QString &valueName)
{
    // Takes no lock itself: the call locks, and this mutex cannot be locked twice by one thread.
    return ReadRegistryString(RegistryRoot::CurrentUser, key, valueName);
}

namespace RegistryStandIn {
void SetValue(RegistryRoot root, const QString &key, const QString &valueName, const QString &value)
{
    QMutexLocker l(&gLock);
    Values().insert(Key(root, key, valueName), value);
}
void SetValue(const QString &key, const QString &valueName, const QString &value)
{
    SetValue(RegistryRoot::CurrentUser, key, valueName, value);
}
void Clear()
{
    QMutexLocker l(&gLock);
    Values().clear();
}
} // namespace RegistryStandIn
