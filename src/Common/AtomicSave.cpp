#include "AtomicSave.h"

#include <QSaveFile>

namespace AtomicSave {

bool WriteFile(const QString &path, const QByteArray &bytes, QString *error,
               QFileDevice::Permissions permissions)
{
    QSaveFile f(path);
    // Never fall back to writing in place: that would put the only copy at risk.
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    if (permissions != QFileDevice::Permissions{})
        f.setPermissions(permissions);
    if (f.write(bytes) != bytes.size()) {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace AtomicSave
