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
QString Key(const QString &key, const QString &name) { return key + QChar(0) + name; }
} // namespace

QString ReadRegistryString(const QString &key, const QString &valueName)
{
    QMutexLocker l(&gLock);
    return Values().value(Key(key, valueName));
}

namespace RegistryStandIn {
void SetValue(const QString &key, const QString &valueName, const QString &value)
{
    QMutexLocker l(&gLock);
    Values().insert(Key(key, valueName), value);
}
void Clear()
{
    QMutexLocker l(&gLock);
    Values().clear();
}
} // namespace RegistryStandIn
