#include "StoppableSave.h"

#include <algorithm>

namespace StoppableSave {

namespace {

// A file's bytes handed to the writer in pieces: a share takes them so, and
// a piece is where the writer learns of a full disk.
AtomicSave::TProducer Bytes(const QByteArray &bytes)
{
    return [bytes](const AtomicSave::TWriteFunction &write, QString &) {
        constexpr qint64 kPiece = 256 * 1024;
        for (qint64 at = 0; at < bytes.size(); at += kPiece)
            if (!write(bytes.constData() + at, std::min(kPiece, bytes.size() - at)))
                return false;
        return true;
    };
}

} // namespace

bool WriteFile(const QString &path, const QByteArray &bytes, QString *error,
               const std::function<bool()> &beforePlace)
{
    if (!beforePlace)
        return AtomicSave::WriteFile(path, bytes, error);
    return AtomicSave::WriteStreams({{path, Bytes(bytes)}}, nullptr, error, AtomicSave::TLinks::Follow, beforePlace);
}

bool WriteFiles(const AtomicSave::TFileSet &files, QString *failedPath, QString *error,
                const std::function<bool()> &beforePlace)
{
    if (!beforePlace)
        return AtomicSave::WriteFiles(files, failedPath, error);
    AtomicSave::TStreamSet set;
    for (const auto &[name, bytes] : files)
        set.emplace_back(name, Bytes(bytes));
    return AtomicSave::WriteStreams(set, failedPath, error, AtomicSave::TLinks::Follow, beforePlace);
}

} // namespace StoppableSave
