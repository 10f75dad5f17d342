#include "OwnFiles.h"

#include "NewFile.h"
#include "ProcessEnd.h"
#include "SystemErrorText.h"
#include "UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace OwnFiles {

namespace {

constexpr char kHead[] = "VornDesk own files 1";
constexpr char kLockTail[] = ".lock";
constexpr char kListTail[] = ".list";
// The remover's descriptors: the owner's lock and the list as handed over.
constexpr int kRemoverLockFd = 3;
constexpr int kRemoverListFd = 4;

// ---- The list file's text: one line a thing, names as hex (any byte may
// stand in a file name), inodes in decimal or "-" when not seen.

QByteArray Hex(const QByteArray &bytes) { return bytes.isEmpty() ? QByteArray("-") : bytes.toHex(); }

QByteArray Inode(bool known, uint64_t inode) { return known ? QByteArray::number(quint64(inode)) : QByteArray("-"); }

bool ParseHex(const QByteArray &field, QByteArray &out, bool mayBeEmpty)
{
    if (field == "-") {
        out.clear();
        return mayBeEmpty;
    }
    if (field.isEmpty() || field.size() % 2 != 0)
        return false;
    for (char c : field)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    out = QByteArray::fromHex(field);
    // A name holds neither a slash nor a zero byte.
    return !out.contains('\0') && !out.isEmpty();
}

bool ParseInode(const QByteArray &field, bool &known, uint64_t &inode)
{
    if (field == "-") {
        known = false;
        inode = 0;
        return true;
    }
    if (field.isEmpty() || field.size() > 20)
        return false;
    for (char c : field)
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    inode = field.toULongLong(&ok);
    known = ok;
    // The one text per number: a second writing of the list gives it back.
    return ok && QByteArray::number(quint64(inode)) == field;
}

bool ParseFlag(const QByteArray &field, bool &flag)
{
    if (field != "0" && field != "1")
        return false;
    flag = field == "1";
    return true;
}

bool ValidName(const QByteArray &name) { return !name.isEmpty() && !name.contains('/') && name != "." && name != ".."; }

bool ValidFolder(const QByteArray &folder) { return folder.startsWith('/'); }

// ---- Files, by the rule: only while the file at the name is the one seen.

bool ShareAway(int err)
{
    return err == ENOTCONN || err == EIO || err == ESTALE || err == ETIMEDOUT || err == EHOSTDOWN
        || err == EHOSTUNREACH || err == ENETDOWN || err == ENETUNREACH || err == ECONNABORTED || err == ENODEV;
}

QByteArray Join(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Whether the file at `path` is the one seen as `inode`; errno when none
// can be looked at (ENOENT: nothing stands there).
bool IsSeen(const QByteArray &path, uint64_t inode, struct stat &st, int &err)
{
    err = 0;
    if (::lstat(path.constData(), &st) != 0) {
        err = errno;
        return false;
    }
    return uint64_t(st.st_ino) == inode;
}

// Everything inside the folder open at `dir`, links themselves and not what
// they lead to; 0 or errno.
int EmptyFolder(int dir, int depth)
{
    if (depth > 64)
        return ELOOP;
    const int walk = ::dup(dir);
    if (walk < 0)
        return errno;
    DIR *d = ::fdopendir(walk);
    if (!d) {
        const int err = errno;
        ::close(walk);
        return err;
    }
    int err = 0;
    while (const dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dir, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                if (const int subErr = EmptyFolder(sub, depth + 1); subErr != 0 && err == 0)
                    err = subErr;
                ::close(sub);
            }
            if (::unlinkat(dir, e->d_name, AT_REMOVEDIR) != 0 && errno != ENOENT && err == 0)
                err = errno;
        } else if (::unlinkat(dir, e->d_name, 0) != 0 && errno != ENOENT && err == 0) {
            err = errno;
        }
    }
    ::closedir(d);
    return err;
}

// Removes the entry while it is the file seen; 0 when it is gone or is not
// that file (another's now: it stays), else errno.
int RemoveSeen(const TEntry &e)
{
    if (!e.Known)
        return 0;
    const QByteArray path = Join(e.Folder, e.Name);
    struct stat st {};
    int err = 0;
    if (!IsSeen(path, e.Inode, st, err))
        return err == ENOENT ? 0 : err;
    if (e.Kind == Folder) {
        if (!S_ISDIR(st.st_mode))
            return 0;
        const int dir = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0)
            return errno == ENOENT ? 0 : errno;
        struct stat opened {};
        // The folder opened is the one seen, whatever was renamed meanwhile.
        if (::fstat(dir, &opened) != 0 || uint64_t(opened.st_ino) != e.Inode) {
            ::close(dir);
            return 0;
        }
        err = EmptyFolder(dir, 0);
        ::close(dir);
        if (err == 0 && IsSeen(path, e.Inode, st, err) && ::rmdir(path.constData()) != 0 && errno != ENOENT)
            err = errno;
        return err == ENOENT ? 0 : err;
    }
    if (S_ISDIR(st.st_mode))
        return 0;
    // A placeholder written into is another's file now.
    if (e.Kind == Placeholder && st.st_size != 0)
        return 0;
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

// ---- This program's list.

struct TOwn {
    std::mutex Lock;
    bool Tried = false;
    bool On = false;
    bool Handed = false;
    QByteArray Folder; // of the lists
    QByteArray Name;   // this program's
    int LockFd = -1;
    TList List;
    uint64_t NextSave = 1;
    QString RemoverForTest;
    int LastRemover = -1;
};

// Never destroyed: the end of the process reads it after statics are gone.
TOwn &Own()
{
    static auto *own = new TOwn;
    return *own;
}

QByteArray ListsFolder()
{
    const QString config = UserFolders::ConfigFolder();
    if (config.isEmpty())
        return {};
    return QFile::encodeName(config + QStringLiteral("/VornDesk/temporaries"));
}

bool WriteWhole(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Puts `list` as the list of `owner` (or takes it away when empty): a new
// file renamed over the old one, so that a reader finds one or the other.
bool StoreList(const QByteArray &folder, const QByteArray &owner, const TList &list)
{
    const QByteArray path = Join(folder, owner + kListTail);
    if (list.Entries.empty() && list.Saves.empty())
        return ::unlink(path.constData()) == 0 || errno == ENOENT;
    const QByteArray temp = path + ".~new";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = WriteWhole(fd, Format(list));
    if (::close(fd) != 0 || !written || ::rename(temp.constData(), path.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

bool ReadList(const QByteArray &path, QByteArray &bytes, int &err)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        // A list of the program's is a few lines: anything this big is not one.
        if (bytes.size() > 16 * 1024 * 1024) {
            ::close(fd);
            err = EFBIG;
            return false;
        }
    }
    ::close(fd);
    return true;
}

// Takes this program's place among the lists: its lock file appears only
// once held (made under another name, locked, then named), so a sweep
// never takes a starting program for one that has ended.
void Start(TOwn &own)
{
    if (own.Tried)
        return;
    own.Tried = true;
    own.Folder = ListsFolder();
    if (own.Folder.isEmpty())
        return;
    // The program's settings folder is the user's alone; made here first,
    // it gets the mode the settings would have given it.
    const QString settings = QFileInfo(QFile::decodeName(own.Folder)).path();
    const bool settingsNew = !QFileInfo(settings).isDir();
    if (!QDir().mkpath(QFile::decodeName(own.Folder)))
        return;
    if (settingsNew)
        ::chmod(QFile::encodeName(settings).constData(), 0700);
    ::chmod(own.Folder.constData(), 0700);
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 20 && !own.On; ++attempt) {
        QByteArray name = QByteArray::number(::getpid()) + '-';
        for (int i = 0; i < 8; ++i)
            name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
        const QByteArray lock = Join(own.Folder, name + kLockTail);
        const QByteArray making = lock + ".~new";
        const int fd = ::open(making.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        // The process id makes the name one no running program has (the
        // settings folder may take no hard links: a plain rename).
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(making.constData(), lock.constData()) != 0) {
            ::unlink(making.constData());
            ::close(fd);
            continue;
        }
        own.Name = name;
        own.LockFd = fd;
        own.On = true;
    }
    if (own.On)
        ProcessEnd::AtEnd(HandOverAtEnd);
}

void Store(TOwn &own)
{
    Start(own);
    if (own.On)
        StoreList(own.Folder, own.Name, own.List);
}

// ---- Sweeping a list whose program has ended.

struct TSaveOutcome {
    QString Text;
    bool Left = false; // a file of it could not be looked at now: tried again later
};

QString Shown(const QByteArray &folder, const QByteArray &name)
{
    return QDir::toNativeSeparators(QFile::decodeName(Join(folder, name)));
}

QString Lines(const QStringList &lines) { return QStringLiteral("\n") + lines.join(QLatin1Char('\n')); }

bool IsOurPlaceholder(const TList &list, const TMember &m, const struct stat &st)
{
    if (st.st_size != 0 || !S_ISREG(st.st_mode))
        return false;
    for (const TEntry &e : list.Entries)
        if (e.Kind == Placeholder && e.Known && e.Inode == uint64_t(st.st_ino) && e.Folder == m.Folder
            && e.Name == m.Target)
            return true;
    return false;
}

TSaveOutcome Recover(const TSave &save, const TList &list)
{
    TSaveOutcome out;
    QStringList found;
    QStringList targets;
    const size_t n = save.Members.size();
    std::vector<char> done(n, 0), finishable(n, 0), tempThere(n, 0), backupThere(n, 0), targetExists(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const TMember &m = save.Members[i];
        targets << Shown(m.Folder, m.Target);
        struct stat st {};
        int err = 0;
        const QByteArray target = Join(m.Folder, m.Target);
        const bool targetIsTemp = m.TempKnown && IsSeen(target, m.TempInode, st, err);
        targetExists[i] = err == 0;
        if (err != 0 && err != ENOENT && ShareAway(err)) {
            out.Left = true;
            return out;
        }
        const bool targetAsBefore = m.New ? (err == ENOENT || (err == 0 && IsOurPlaceholder(list, m, st)))
                                          : (err == 0 && m.OldKnown && uint64_t(st.st_ino) == m.OldInode);
        done[i] = targetIsTemp;
        if (m.New && err == 0 && !targetIsTemp && IsOurPlaceholder(list, m, st))
            found << Shown(m.Folder, m.Target) + QStringLiteral(" (пустой файл, занявший имя)");
        if (!m.Temp.isEmpty() && m.TempKnown && IsSeen(Join(m.Folder, m.Temp), m.TempInode, st, err)) {
            tempThere[i] = 1;
            found << Shown(m.Folder, m.Temp);
        }
        if (!m.Backup.isEmpty() && m.BackupKnown && IsSeen(Join(m.Folder, m.Backup), m.BackupInode, st, err)) {
            backupThere[i] = 1;
            found << Shown(m.Folder, m.Backup);
        }
        finishable[i] = tempThere[i] && targetAsBefore;
        if (done[i])
            found << Shown(m.Folder, m.Target) + QStringLiteral(" (уже заменён новым)");
    }
    bool all = save.Placing;
    for (size_t i = 0; i < n; ++i)
        all = all && (done[i] || finishable[i]);
    // Nothing of the save reached the disk: nothing to put right or tell.
    if (found.isEmpty())
        return out;

    const QString head = n > 1 ? QStringLiteral("Программа была прервана во время сохранения файлов карты:")
                               : QStringLiteral("Программа была прервана во время сохранения файла:");
    QString did;
    QStringList failures;
    if (all) {
        for (size_t i = 0; i < n; ++i) {
            const TMember &m = save.Members[i];
            if (done[i])
                continue;
            const QByteArray temp = Join(m.Folder, m.Temp), target = Join(m.Folder, m.Target);
            struct stat st {};
            int err = 0;
            const bool free = m.New && ::lstat(target.constData(), &st) != 0 && errno == ENOENT;
            err = free ? NewFile::NameWithoutReplacing(temp, target)
                       : (::rename(temp.constData(), target.constData()) == 0 ? 0 : errno);
            if (err != 0)
                failures << Shown(m.Folder, m.Target) + QStringLiteral(": ") + SystemErrorText::ForErrno(err);
        }
        for (size_t i = 0; i < n && failures.isEmpty(); ++i) {
            const TMember &m = save.Members[i];
            if (backupThere[i])
                RemoveSeen({Temporary, m.Folder, m.Backup, true, m.BackupInode});
        }
        did = failures.isEmpty()
            ? (n > 1 ? QStringLiteral("Новые файлы были записаны полностью: сохранение завершено, в файлах — "
                                      "сохранённые изменения.")
                     : QStringLiteral("Новый файл был записан полностью: сохранение завершено, в файле — "
                                      "сохранённые изменения."))
            : QStringLiteral("Новые файлы были записаны полностью, но завершить сохранение не удалось:")
                  + Lines(failures) + QStringLiteral("\nНайденные файлы оставлены на месте.");
    } else {
        bool replacedAny = false;
        for (size_t i = 0; i < n; ++i) {
            const TMember &m = save.Members[i];
            const QByteArray target = Join(m.Folder, m.Target);
            if (done[i]) {
                replacedAny = true;
                int err = 0;
                if (backupThere[i]) {
                    if (::rename(Join(m.Folder, m.Backup).constData(), target.constData()) != 0)
                        err = errno;
                } else if (m.New) {
                    err = RemoveSeen({Temporary, m.Folder, m.Target, true, m.TempInode});
                } else {
                    err = ENOENT;
                }
                if (err != 0)
                    failures << Shown(m.Folder, m.Target) + QStringLiteral(": ") + SystemErrorText::ForErrno(err);
                continue;
            }
            if (tempThere[i])
                RemoveSeen({Temporary, m.Folder, m.Temp, true, m.TempInode});
            if (backupThere[i])
                RemoveSeen({Temporary, m.Folder, m.Backup, true, m.BackupInode});
        }
        const QString why = !save.Placing
            ? (n > 1 ? QStringLiteral("Новые файлы не были записаны до конца.")
                     : QStringLiteral("Новый файл не был записан до конца."))
            : QStringLiteral("Новые файлы были записаны, но заменить прежние до конца нельзя: какой-то из них "
                             "изменён или удалён.");
        if (!failures.isEmpty())
            did = why + QStringLiteral(" Вернуть прежние файлы удалось не все:") + Lines(failures)
                + QStringLiteral("\nОстальные найденные файлы оставлены на месте.");
        else if (replacedAny)
            did = why + QStringLiteral(" Прежние файлы возвращены на место из сохранённых копий; изменения, "
                                       "которые сохранялись, не записаны.");
        else if (n > 1)
            did = why + QStringLiteral(" Недописанные файлы удалены; прежние файлы остались как были, изменения, "
                                       "которые сохранялись, не записаны.");
        else
            did = why + QStringLiteral(" Недописанный файл удалён; прежний файл остался как был, изменения, "
                                       "которые сохранялись, не записаны.");
    }
    out.Text = head + Lines(targets) + QStringLiteral("\n\nНайдено:") + Lines(found) + QStringLiteral("\n\n") + did;
    // What could not be put right stays listed, its files with it: the
    // next start tries again.
    out.Left = !failures.isEmpty();
    return out;
}

bool OfSave(const TEntry &e, const TSave &s)
{
    for (const TMember &m : s.Members)
        if (e.Folder == m.Folder && (e.Name == m.Temp || e.Name == m.Target || e.Name == m.Backup))
            return true;
    return false;
}

enum class TSweepMode { AtStart, Remover };

// Sweeps the list of `owner`, whose lock the caller holds. True when the
// list is gone (nothing left to try again).
//
// `handed` (the remover's): the list as the program handed it over, read
// when the settings folder has gone with the program. Only its files are
// swept then: a save may have gone on after the hand-over, and only the
// list as the program left it tells how far.
bool SweepOwner(const QByteArray &folder, const QByteArray &owner, TSweepMode mode, QStringList &texts,
                const QByteArray *handed = nullptr)
{
    const QByteArray path = Join(folder, owner + kListTail);
    QByteArray bytes;
    int err = 0;
    bool asHanded = false;
    if (!ReadList(path, bytes, err)) {
        struct stat st {};
        if (err != ENOENT || !handed || ::stat(folder.constData(), &st) == 0)
            return err == ENOENT;
        bytes = *handed;
        asHanded = true;
    }
    TList list;
    // Not a list of ours, whole: nothing is removed on a guess.
    if (!Parse(bytes, list))
        return asHanded;
    if (asHanded)
        list.Saves.clear();
    TList left;
    for (const TSave &s : list.Saves) {
        // A save cut off at a quit is put right by the next start, which can
        // tell the user of it.
        if (mode == TSweepMode::Remover && s.Placing) {
            left.Saves.push_back(s);
            continue;
        }
        const TSaveOutcome outcome = Recover(s, list);
        if (outcome.Left)
            left.Saves.push_back(s);
        if (!outcome.Text.isEmpty())
            texts << outcome.Text;
    }
    for (const TEntry &e : list.Entries) {
        bool kept = false;
        for (const TSave &s : left.Saves)
            kept = kept || OfSave(e, s);
        const int err = kept ? 0 : RemoveSeen(e);
        // A share that does not answer now is tried again later; any other
        // failure leaves the file, unlisted, where the user can see it.
        if (kept || (err != 0 && ShareAway(err)))
            left.Entries.push_back(e);
    }
    if (!asHanded)
        StoreList(folder, owner, left);
    return left.Entries.empty() && left.Saves.empty();
}

// The owner's lock, held: the owner has ended. -1 while it runs (or another
// sweep holds it).
int TakeEnded(const QByteArray &folder, const QByteArray &owner, bool wait)
{
    const QByteArray lock = Join(folder, owner + kLockTail);
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    while (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR && wait)
            continue;
        ::close(fd);
        return -1;
    }
    return fd;
}

void Release(const QByteArray &folder, const QByteArray &owner, int lockFd, bool gone)
{
    // The list first: a lock file without a list is an ended program's whose
    // sweep is done.
    if (gone) {
        ::unlink(Join(folder, owner + kListTail + ".~new").constData());
        ::unlink(Join(folder, owner + kListTail).constData());
        ::unlink(Join(folder, owner + kLockTail).constData());
    }
    ::close(lockFd);
}

QByteArray RemoverPath()
{
    {
        TOwn &own = Own();
        const std::lock_guard<std::mutex> g(own.Lock);
        if (!own.RemoverForTest.isEmpty())
            return QFile::encodeName(own.RemoverForTest);
    }
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    QByteArray path(self, n);
    return path.left(path.lastIndexOf('/') + 1) + "vorndesk-remover";
}

} // namespace

QByteArray Format(const TList &list)
{
    QByteArray out = QByteArray(kHead) + '\n';
    for (const TEntry &e : list.Entries)
        out += "E " + QByteArray(1, e.Kind) + ' ' + Inode(e.Known, e.Inode) + ' ' + Hex(e.Folder) + ' ' + Hex(e.Name)
            + '\n';
    for (const TSave &s : list.Saves) {
        out += "S " + QByteArray::number(quint64(s.Id)) + ' ' + (s.Placing ? "p" : "w") + '\n';
        for (const TMember &m : s.Members)
            out += "M " + QByteArray::number(quint64(s.Id)) + ' ' + Hex(m.Folder) + ' ' + Hex(m.Target) + ' '
                + (m.New ? "1" : "0") + ' ' + Inode(m.OldKnown, m.OldInode) + ' ' + Hex(m.Temp) + ' '
                + Inode(m.TempKnown, m.TempInode) + ' ' + Hex(m.Backup) + ' ' + Inode(m.BackupKnown, m.BackupInode)
                + '\n';
    }
    return out;
}

bool Parse(const QByteArray &bytes, TList &list)
{
    if (!bytes.endsWith('\n'))
        return false;
    const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    if (lines.isEmpty() || lines.front() != kHead)
        return false;
    TList parsed;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(' ');
        if (f.isEmpty())
            return false;
        if (f[0] == "E" && f.size() == 5) {
            TEntry e;
            if (f[1].size() != 1 || (f[1][0] != Temporary && f[1][0] != Placeholder && f[1][0] != Folder))
                return false;
            e.Kind = f[1][0];
            if (!ParseInode(f[2], e.Known, e.Inode) || !ParseHex(f[3], e.Folder, false)
                || !ParseHex(f[4], e.Name, false) || !ValidFolder(e.Folder) || !ValidName(e.Name))
                return false;
            parsed.Entries.push_back(e);
        } else if (f[0] == "S" && f.size() == 3) {
            bool known = false;
            uint64_t id = 0;
            if (!ParseInode(f[1], known, id) || !known || (f[2] != "p" && f[2] != "w"))
                return false;
            for (const TSave &s : parsed.Saves)
                if (s.Id == id)
                    return false;
            parsed.Saves.push_back({id, f[2] == "p", {}});
        } else if (f[0] == "M" && f.size() == 10) {
            bool known = false;
            uint64_t id = 0;
            TMember m;
            if (!ParseInode(f[1], known, id) || !known || parsed.Saves.empty() || parsed.Saves.back().Id != id
                || !ParseHex(f[2], m.Folder, false) || !ParseHex(f[3], m.Target, false) || !ParseFlag(f[4], m.New)
                || !ParseInode(f[5], m.OldKnown, m.OldInode) || !ParseHex(f[6], m.Temp, true)
                || !ParseInode(f[7], m.TempKnown, m.TempInode) || !ParseHex(f[8], m.Backup, true)
                || !ParseInode(f[9], m.BackupKnown, m.BackupInode) || !ValidFolder(m.Folder)
                || !ValidName(m.Target) || (!m.Temp.isEmpty() && !ValidName(m.Temp))
                || (!m.Backup.isEmpty() && !ValidName(m.Backup)))
                return false;
            parsed.Saves.back().Members.push_back(m);
        } else {
            return false;
        }
    }
    list = std::move(parsed);
    return true;
}

void SetEntries(const std::vector<TEntry> &entries)
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    if (own.List.Entries == entries && own.Tried)
        return;
    own.List.Entries = entries;
    Store(own);
}

uint64_t BeginSave(const std::vector<TMember> &members)
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    const uint64_t id = own.NextSave++;
    own.List.Saves.push_back({id, false, members});
    Store(own);
    return id;
}

void ChangeSave(uint64_t id, const std::function<void(TSave &)> &change)
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    for (TSave &s : own.List.Saves)
        if (s.Id == id)
            change(s);
    Store(own);
}

void EndSave(uint64_t id)
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    std::erase_if(own.List.Saves, [id](const TSave &s) { return s.Id == id; });
    Store(own);
}

QString ListFolder()
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    Start(own);
    return QFile::decodeName(own.Folder);
}

QString OwnName()
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    Start(own);
    return QString::fromLatin1(own.Name);
}

QStringList SweepLeft()
{
    QByteArray folder, self;
    {
        TOwn &own = Own();
        const std::lock_guard<std::mutex> g(own.Lock);
        Start(own);
        folder = own.Folder.isEmpty() ? ListsFolder() : own.Folder;
        self = own.Name;
    }
    QStringList texts;
    if (folder.isEmpty())
        return texts;
    QStringList owners;
    const QDir dir(QFile::decodeName(folder));
    for (const QString &file : dir.entryList({QStringLiteral("*.lock"), QStringLiteral("*.list")}, QDir::Files)) {
        const QString owner = file.left(file.size() - 5);
        if (!owners.contains(owner) && QFile::encodeName(owner) != self)
            owners << owner;
    }
    owners.sort();
    for (const QString &name : owners) {
        const QByteArray owner = QFile::encodeName(name);
        const int lock = TakeEnded(folder, owner, false);
        if (lock < 0)
            continue;
        Release(folder, owner, lock, SweepOwner(folder, owner, TSweepMode::AtStart, texts));
    }
    return texts;
}

void HandOverAtEnd()
{
    TOwn &own = Own();
    QByteArray remover, folder, owner;
    {
        const std::lock_guard<std::mutex> g(own.Lock);
        if (!own.On || own.Handed)
            return;
        own.Handed = true;
        if (own.List.Entries.empty() && own.List.Saves.empty()) {
            // Nothing to hand over: the place among the lists goes too.
            StoreList(own.Folder, own.Name, own.List);
            ::unlink(Join(own.Folder, own.Name + kLockTail).constData());
            return;
        }
        folder = own.Folder;
        owner = own.Name;
    }
    remover = RemoverPath();
    if (remover.isEmpty() || ::access(remover.constData(), X_OK) != 0)
        return; // the next start sweeps it
    // The remover's own way to the lock (the program's is held until its
    // end) and the list as it stands now, for when the settings folder
    // goes with the program (a test program's does).
    const int lock = ::open(Join(folder, owner + kLockTail).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    const int snapshot = ::open(Join(folder, owner + kListTail).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0) {
        if (snapshot >= 0)
            ::close(snapshot);
        return;
    }
    // Everything the child uses is made before the fork: after a fork of a
    // process with threads it may only make plain system calls.
    const QByteArray argv0 = "vorndesk-remover";
    char *const argv[] = {const_cast<char *>(argv0.constData()), const_cast<char *>(folder.constData()),
                          const_cast<char *>(owner.constData()), nullptr};
    const pid_t pid = ::fork();
    if (pid != 0) {
        ::close(lock);
        if (snapshot >= 0)
            ::close(snapshot);
        const std::lock_guard<std::mutex> g(own.Lock);
        own.LastRemover = int(pid);
        return;
    }
    // Apart from the program's session and its streams (whoever waits for
    // the program's output must not wait for this), and from its folder.
    ::setsid();
    if (::chdir("/") != 0) {
        // Paths are whole: where it stands does not matter.
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    // None of the program's descriptors goes along: the program holds them
    // (a write a share holds among them) until its own end.
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        const long most = ::sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (most > 0 ? most : 65536); ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // Its own two, and only those, go through the exec.
    const int keptLock = ::fcntl(lock, F_DUPFD, 10);
    const int keptList = snapshot >= 0 ? ::fcntl(snapshot, F_DUPFD, 10) : ::open("/dev/null", O_RDONLY);
    if (keptLock < 0 || keptList < 0 || ::dup2(keptLock, kRemoverLockFd) < 0
        || ::dup2(keptList, kRemoverListFd) < 0)
        ::_exit(127);
    ::close(keptLock);
    ::close(keptList);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(remover.constData(), argv);
    ::_exit(127);
}

int RemoverMain(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const QByteArray folder = argv[1], owner = argv[2];
    if (!ValidFolder(folder) || !ValidName(owner))
        return 2;
    QByteArray handed;
    for (char buffer[65536];;) {
        const ssize_t n = ::read(kRemoverListFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || handed.size() > 16 * 1024 * 1024)
            break;
        handed.append(buffer, n);
    }
    ::close(kRemoverListFd);
    // The program has wholly ended once its lock is free: a write a share
    // held has ended by then, and nothing of it can make or rename a file.
    while (::flock(kRemoverLockFd, LOCK_EX) != 0)
        if (errno != EINTR)
            return 1;
    // A share that went away is waited for a while.
    QStringList texts;
    bool gone = false;
    for (int round = 0; round < 150 && !gone; ++round) {
        gone = SweepOwner(folder, owner, TSweepMode::Remover, texts, &handed);
        if (gone)
            break;
        // Only a save left for the next start: nothing to wait for.
        QByteArray bytes;
        int err = 0;
        TList left;
        if (!ReadList(Join(folder, owner + kListTail), bytes, err) || !Parse(bytes, left))
            break;
        bool waiting = false;
        for (const TEntry &e : left.Entries) {
            bool ofSave = false;
            for (const TSave &s : left.Saves)
                ofSave = ofSave || OfSave(e, s);
            waiting = waiting || !ofSave;
        }
        if (!waiting)
            break;
        const timespec pause{2, 0};
        ::nanosleep(&pause, nullptr);
    }
    Release(folder, owner, kRemoverLockFd, gone);
    return 0;
}

void SetRemoverForTest(const QString &path)
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    own.RemoverForTest = path;
}

int LastRemoverForTest()
{
    TOwn &own = Own();
    const std::lock_guard<std::mutex> g(own.Lock);
    return own.LastRemover;
}

} // namespace OwnFiles
