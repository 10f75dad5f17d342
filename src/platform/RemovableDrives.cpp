/*
 * Finds where removable drives are mounted by joining two sources: the mount table gives pairs of
 * source and mount point, and a second query tells whether each source is removable. Both are
 * reached through a SystemView, so RemovableRoots works the same on the live system and on a
 * replaced view. The replacement is shared by all threads and guarded by a lock.
 */
#include "RemovableDrives.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace RemovableDrives {
namespace {

// The mount table escapes blanks, tabs, newlines and backslashes as \ooo.
QString Unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // Only a backslash with three octal digits after it is decoded: "\040" becomes byte 32, a
        // blank. Anything else is copied as it stands.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray oct = field.mid(i + 1, 3);
            bool ok = oct.size() == 3;
            for (char d : oct)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(static_cast<char>(oct.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QString::fromUtf8(out);
}

QList<QByteArray> Fields(const QByteArray &line)
{
    QList<QByteArray> f;
    for (const QByteArray &p : line.split(' '))
        if (!p.isEmpty())
            f.append(p);
    return f;
}

// Empty optional means the file could not be opened, which differs from a file with no text.
std::optional<QByteArray> ReadProcFile(const char *path)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Files in /proc report size 0, so read until the end.
    return f.readAll();
}

bool ReadFlag(const QString &path, bool &flag)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    flag = f.read(8).trimmed() == "1";
    return true;
}

bool LiveIsRemovable(const QString &source)
{
    // Sources such as "tmpfs" or a network share name no device file.
    if (!source.startsWith(QLatin1String("/dev/")))
        return false;
    // Follow /dev/disk/by-* style links to the kernel's own name.
    const QString canonical = QFileInfo(source).canonicalFilePath();
    // The canonical path is empty when the device file does not exist; the name then comes from
    // the source as given.
    const QString name = QFileInfo(canonical.isEmpty() ? source : canonical).fileName();
    if (name.isEmpty())
        return false;
    // The entry is a link into the device tree. It has to be resolved, since only there does a
    // partition's folder lie inside its disk's: sdb1 within sdb.
    const QString dev = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (dev.isEmpty())
        return false;
    bool flag = false;
    if (ReadFlag(dev + QStringLiteral("/removable"), flag))
        return flag;
    // A partition carries no flag of its own; its disk is the parent folder.
    if (QFileInfo::exists(dev + QStringLiteral("/partition")))
        return ReadFlag(QFileInfo(dev).absolutePath() + QStringLiteral("/removable"), flag) && flag;
    return false;
}

QMutex gLock;
std::optional<SystemView> gOverride;

} // namespace

QList<MountEntry> ParseMountInfo(const QByteArray &text)
{
    QList<MountEntry> out;
    for (const QByteArray &raw : text.split('\n')) {
        const QList<QByteArray> f = Fields(raw.trimmed());
        // id parent maj:min root mountpoint options [optional...] - fstype source superopts
        if (f.size() < 7)
            continue;
        qsizetype sep = -1;
        // The number of optional fields varies, so the "-" is searched for. In "40 25 8:17 /
        // /media/CARD rw shared:5 - vfat /dev/sdb1 rw" it is field 7, and the source is field 9.
        for (qsizetype i = 6; i < f.size(); ++i) {
            if (f[i] == "-") {
                sep = i;
                break;
            }
        }
        if (sep < 0 || sep + 2 >= f.size())
            continue;
        // Unescaped only after the split, or a blank in a folder's name would cut the field in
        // two.
        out.append({Unescape(f[sep + 2]), Unescape(f[4])});
    }
    return out;
}

QList<MountEntry> ParseProcMounts(const QByteArray &text)
{
    QList<MountEntry> out;
    for (const QByteArray &raw : text.split('\n')) {
        const QList<QByteArray> f = Fields(raw.trimmed());
        if (f.size() < 2)
            continue;
        out.append({Unescape(f[0]), Unescape(f[1])});
    }
    return out;
}

SystemView LiveSystem()
{
    SystemView v;
    v.mountInfoLayout = true;
    v.mountTable = [] { return ReadProcFile("/proc/self/mountinfo"); };
    v.isRemovable = LiveIsRemovable;
    // Without mountinfo the older table is read, and the layout flag must change with it, as it
    // picks the parser.
    if (!QFileInfo::exists(QStringLiteral("/proc/self/mountinfo"))) {
        v.mountInfoLayout = false;
        v.mountTable = [] { return ReadProcFile("/proc/mounts"); };
    }
    return v;
}

void SetSystemView(const SystemView &view)
{
    QMutexLocker l(&gLock);
    gOverride = view;
}

void ResetSystemView()
{
    QMutexLocker l(&gLock);
    gOverride.reset();
}

bool RemovableRoots(QStringList &roots)
{
    roots.clear();
    SystemView view;
    {
        QMutexLocker l(&gLock);
        // The view is copied under the lock and its functions run after it is released, so a slow
        // read holds nobody up and they may themselves set or reset the view.
        view = gOverride ? *gOverride : LiveSystem();
    }
    const std::optional<QByteArray> table = view.mountTable ? view.mountTable() : std::nullopt;
    if (!table)
        return false;
    const QList<MountEntry> entries = view.mountInfoLayout ? ParseMountInfo(*table) : ParseProcMounts(*table);
    for (const MountEntry &e : entries) {
        // A folder can be listed several times, with one mount over another; it is added once.
        if (e.mountPoint.isEmpty() || roots.contains(e.mountPoint))
            continue;
        if (view.isRemovable && view.isRemovable(e.source))
            roots.append(e.mountPoint);
    }
    // True with an empty list means the table was read and held no removable drive.
    return true;
}

} // namespace RemovableDrives
