#pragma once
// Every file the program writes goes through here: the bytes land in a
// temporary file in the target's folder, are flushed, and the temporary file
// is renamed over the target. A failure leaves the old file untouched.
#include <QByteArray>
#include <QString>
#include <QFileDevice>

namespace AtomicSave {

// Writes `bytes` to `path`. Returns true on success; on failure `error`
// (when given) receives the system's reason. `permissions` of 0 keeps the
// platform default (or the permissions of the file being replaced).
bool WriteFile(const QString &path, const QByteArray &bytes, QString *error = nullptr,
               QFileDevice::Permissions permissions = {});

} // namespace AtomicSave
