#pragma once
// Stand-in for the Windows registry. Linux keeps no such store, so every
// lookup answers with the empty text; tests can plant values.
#include <QString>

QString ReadRegistryString(const QString &key, const QString &valueName);

namespace RegistryStandIn {
// For tests: make ReadRegistryString answer `value` for this key and name.
void SetValue(const QString &key, const QString &valueName, const QString &value);
void Clear();
} // namespace RegistryStandIn
