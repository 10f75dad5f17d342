/*
 * Forwards saves to AtomicSave: a single file with neither a callback nor a lock object takes the
 * plain WriteFile, otherwise it goes as a set of one through WriteFiles, which accepts both.
 */
#include "StoppableSave.h"

namespace StoppableSave {

bool WriteFile(const QString &path, const QByteArray &bytes, QString *error,
               const std::function<bool()> &beforePlace, AtomicSave::TUnderLock *underLock)
{
    if (!beforePlace && !underLock)
        return AtomicSave::WriteFile(path, bytes, error);
    return AtomicSave::WriteFiles({{path, bytes}}, nullptr, error, beforePlace, underLock);
}

bool WriteFiles(const AtomicSave::TFileSet &files, QString *failedPath, QString *error,
                const std::function<bool()> &beforePlace, AtomicSave::TUnderLock *underLock)
{
    return AtomicSave::WriteFiles(files, failedPath, error, beforePlace, underLock);
}

} // namespace StoppableSave
