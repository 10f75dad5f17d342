#pragma once
// Stand-in for the Windows registry. Linux keeps no such store, so every
// lookup answers with the empty text; tests can plant values.
#include <QString>

enum class RegistryRoot { CurrentUser, LocalMachine };

// Read-only lookup of a string value; empty when the key or value is absent.
QString ReadRegistryString(RegistryRoot root, const QString &key, const QString &valueName);
// The current user's root.
QString ReadRegistryString(const QString &key, const QString &valueName);

namespace RegistryStandIn {
// For tests: make ReadRegistryString answer `value` for this root, key and name.
void SetValue(RegistryRoot root, const QString &key, const QString &valueName, const QString &value);
void SetValue(const QString &key, const QString &valueName, const QString &value);
void Clear();
} // namespace RegistryStandIn
