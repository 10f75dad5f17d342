#pragma once
// Whole-file reads and writes for tests that prepare or inspect files byte
// by byte.
#include <QByteArray>
#include <QString>

namespace TestFiles {

// The file's bytes; empty when it cannot be read.
QByteArray ReadBytes(const QString &path);
// Replaces the file's content; false when it could not be written whole.
bool WriteBytes(const QString &path, const QByteArray &bytes);

} // namespace TestFiles
