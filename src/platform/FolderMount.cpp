/*
 * Tells whether a folder still lies on the file system it was on earlier, even if a remount gave
 * that one another device number. KeyOf builds a key from the kernel's mount table, and Now looks
 * at the device number first and compares keys only when it differs.
 */
#include "FolderMount.h"

#include <QFile>
#include <QList>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace FolderMount {

namespace {

// A path as the table writes it: a blank, a tab, a line break and a
// backslash as \ooo.
QByteArray Unescaped(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code > 0 && code < 256) {
                out += char(code);
                // With the loop's own step this passes all four characters: "\040" is octal 32,
                // one blank.
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

} // namespace

QByteArray KeyOf(const QByteArray &folder, dev_t dev)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (folder.isEmpty() || !table.open(QIODevice::ReadOnly))
        return {};
    const QByteArray id = QByteArray::number(major(dev)) + ':' + QByteArray::number(minor(dev));
    QByteArray key;
    qsizetype best = -1;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // "id parent major:minor root mount-point options [optional...] - type source super-options"
        const QList<QByteArray> f = line.split(' ');
        const qsizetype dash = f.indexOf("-");
        if (f.size() < 5 || dash < 6 || dash + 2 >= f.size() || f[2] != id)
            continue;
        const QByteArray point = Unescaped(f[4]);
        // The added slash keeps /media/stick2 from counting as under /media/stick; the root would
        // become "//" and is matched apart.
        const bool under = point == "/" || folder == point || folder.startsWith(point + '/');
        // The deepest mount point wins: /media/stick over /media.
        if (!under || point.size() <= best)
            continue;
        best = point.size();
        key = f[dash + 1] + ' ' + f[dash + 2] + ' ' + f[3] + ' ' + point;
    }
    return key;
}

TNow Now(const QByteArray &folder, dev_t dev, const QByteArray &key)
{
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return TNow::Away;
    if (st.st_dev == dev)
        return TNow::Same;
    // An empty key means the mount was not found; two such failures must not pass for a match.
    return !key.isEmpty() && KeyOf(folder, st.st_dev) == key ? TNow::Anew : TNow::Away;
}

} // namespace FolderMount
