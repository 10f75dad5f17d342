#pragma once
// Whole-file reads and writes for tests that prepare or inspect files byte
// by byte.
#include <QByteArray>
#include <QString>

#include <vector>

namespace TestFiles {

// The file's bytes; empty when it cannot be read.
QByteArray ReadBytes(const QString &path);
// Replaces the file's content; false when it could not be written whole.
bool WriteBytes(const QString &path, const QByteArray &bytes);
// Puts at `path` a fresh copy of its own bytes with its times kept, as a
// synchronising tool does: another file (another inode), the same content.
bool PutBackAsCopy(const QString &path);

// Things that may stand at a file's name where no file can take their
// place, with the cause a writer gives for each.
struct TNotAFile {
    const char *Name;
    bool (*Make)(const QString &path);
    QString Cause;
};
std::vector<TNotAFile> NotAFileEntries();
// Makes a Unix socket at `path` (any length of path).
bool MakeSocket(const QString &path);
// Removes whatever stands at `path`: a file, a pipe or a folder with its content.
void RemoveEntry(const QString &path);

} // namespace TestFiles
