#include "StoppableSave.h"

namespace StoppableSave {

bool WriteFile(const QString &path, const QByteArray &bytes, QString *error,
               const std::function<bool()> &beforePlace)
{
    if (!beforePlace)
        return AtomicSave::WriteFile(path, bytes, error);
    return AtomicSave::WriteFiles({{path, bytes}}, nullptr, error, beforePlace);
}

bool WriteFiles(const AtomicSave::TFileSet &files, QString *failedPath, QString *error,
                const std::function<bool()> &beforePlace)
{
    return AtomicSave::WriteFiles(files, failedPath, error, beforePlace);
}

} // namespace StoppableSave
