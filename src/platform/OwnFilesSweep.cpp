#include "OwnFilesSweep.h"

#include "SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OwnFiles::Sweep {

namespace {

QString Shown(const QByteArray &path) { return QDir::toNativeSeparators(QFile::decodeName(path)); }

QString Shown(const QByteArray &folder, const QByteArray &name) { return Shown(Join(folder, name)); }

QString Lines(const QStringList &lines) { return QStringLiteral("\n") + lines.join(QLatin1Char('\n')); }

uint64_t TimeOf(const struct stat &st)
{
    return uint64_t(st.st_mtim.tv_sec) * 1000000000ull + uint64_t(st.st_mtim.tv_nsec);
}

// The file the list names: its inode, and (once sealed) its size and time.
struct TListed {
    uint64_t Inode = 0;
    bool Sealed = false;
    uint64_t Size = 0;
    uint64_t Time = 0;
};

bool IsListed(const struct stat &st, const TListed &f)
{
    return !S_ISDIR(st.st_mode) && uint64_t(st.st_ino) == f.Inode
        && (!f.Sealed || (uint64_t(st.st_size) == f.Size && TimeOf(st) == f.Time));
}

TListed TempOf(const TMember &m) { return {m.TempInode, m.TempSealed, m.TempSize, m.TempTime}; }

TListed BackupOf(const TMember &m) { return {m.BackupInode, m.BackupSealed, m.BackupSize, m.BackupTime}; }

bool CannotAsk(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Gives `from` the name `to` only while nothing stands there: 0 or errno
// (EEXIST). A file system that cannot be asked so (a share) gets a hard
// link that never replaces, else the name looked at first: there alone
// a file put at it in the very moment could be replaced.
int RenameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int err = errno;
    if (!CannotAsk(err))
        return err;
    if (::link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) != 0) {
            err = errno;
            ::unlink(to.constData());
            return err;
        }
        return 0;
    }
    err = errno;
    if (err != EPERM && err != EOPNOTSUPP && err != EXDEV && err != EMLINK)
        return err;
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

int Exchange(const QByteArray &a, const QByteArray &b)
{
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

QByteArray FolderOf(const QByteArray &path) { return path.left(path.lastIndexOf('/') + 1); }

// Moves the file at `path` to a name of the sweep's own beside it and looks
// at it there. 0, ENOENT when nothing stands at `path`, else errno.
int TakeAside(const QByteArray &path, QByteArray &aside, struct stat &st)
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 20; ++attempt) {
        aside = FolderOf(path) + ".~sweep-";
        for (int i = 0; i < 12; ++i)
            aside += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
        const int err = RenameNoReplace(path, aside);
        if (err == EEXIST)
            continue;
        if (err != 0)
            return err;
        if (::lstat(aside.constData(), &st) != 0) {
            const int lookErr = errno;
            RenameNoReplace(aside, path);
            return lookErr;
        }
        return 0;
    }
    return EEXIST;
}

// Gives a file taken aside its name back; told when its name has been taken.
void GiveBack(const QByteArray &aside, const QByteArray &path, TTold &told)
{
    if (RenameNoReplace(aside, path) != 0)
        told.Stuck << Shown(path) + QStringLiteral(" → ") + Shown(aside);
}

// A client that found the name just before the file was taken aside may
// still be on its way to it (its open has looked the name up but not yet
// reached the file). It is given this long to arrive before the file goes:
// under a lease its open shows as the lease's break, else as what it wrote.
constexpr auto kOnItsWay = std::chrono::milliseconds(20);

bool NobodyArrives(int fd, bool leased)
{
    const auto until = std::chrono::steady_clock::now() + kOnItsWay;
    for (;;) {
        struct stat st {};
        if (leased ? ::fcntl(fd, F_GETLEASE) != F_WRLCK : ::fstat(fd, &st) != 0 || st.st_size != 0)
            return false;
        if (std::chrono::steady_clock::now() >= until)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// An empty file, open nowhere else, taken aside: removed. Where the file
// system grants leases, none may open it between the look and the removal.
bool RemoveEmpty(const QByteArray &aside, const struct stat &seen)
{
    const int fd = ::open(aside.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool empty = ::fstat(fd, &st) == 0 && st.st_ino == seen.st_ino && S_ISREG(st.st_mode) && st.st_size == 0;
    // Refused while another holds it open: someone writes into it. Should
    // another open it meanwhile, the signal of the lease's break is one
    // whose default is to be ignored.
    ::fcntl(fd, F_SETSIG, SIGURG);
    bool leased = false;
    if (empty) {
        if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
            leased = true;
        else if (errno == EAGAIN)
            empty = false;
    }
    empty = empty && NobodyArrives(fd, leased) && ::fstat(fd, &st) == 0 && st.st_size == 0;
    const bool removed = empty && ::unlink(aside.constData()) == 0;
    if (leased)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return removed;
}

// The entry removed: its folder emptied through its own descriptor.
int RemoveFolder(const QByteArray &aside, uint64_t inode);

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

int RemoveFolder(const QByteArray &aside, uint64_t inode)
{
    const int dir = ::open(aside.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return errno;
    struct stat opened {};
    if (::fstat(dir, &opened) != 0 || uint64_t(opened.st_ino) != inode) {
        ::close(dir);
        return ESTALE;
    }
    int err = EmptyFolder(dir, 0);
    ::close(dir);
    if (err == 0 && ::rmdir(aside.constData()) != 0)
        err = errno;
    return err;
}

enum TActed { kDone = 0, kForeign = -1 };

// Removes the file at `path` while it is `f`: kDone (also when nothing
// stands there), kForeign (another's: left, and told), or errno.
int RemoveListed(const QByteArray &path, const TListed &f, TTold &told)
{
    QByteArray aside;
    struct stat st {};
    // A look first: another's file is not even moved.
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? kDone : errno;
    if (!IsListed(st, f)) {
        told.Foreign << Shown(path);
        return kForeign;
    }
    const int err = TakeAside(path, aside, st);
    if (err != 0)
        return err == ENOENT ? kDone : err;
    if (IsListed(st, f) && ::unlink(aside.constData()) == 0)
        return kDone;
    GiveBack(aside, path, told);
    told.Foreign << Shown(path);
    return kForeign;
}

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

// One member finished: its temporary, taken aside and found whole, takes
// the target's name in place of the old file (or of the save's own
// placeholder). 0, kForeign or errno; every file is back where it was
// when it is not 0.
int FinishMember(const TMember &m, const TList &list, TTold &told)
{
    const QByteArray temp = Join(m.Folder, m.Temp), target = Join(m.Folder, m.Target);
    QByteArray aside;
    struct stat st {};
    int err = TakeAside(temp, aside, st);
    if (err != 0)
        return err;
    if (!IsListed(st, TempOf(m))) {
        GiveBack(aside, temp, told);
        told.Foreign << Shown(temp);
        return kForeign;
    }
    // What stands at the target now must be what the save replaces.
    const auto replaced = [&](const struct stat &there, const QByteArray &at) {
        return m.New ? IsOurPlaceholder(list, m, there) && RemoveEmpty(at, there)
                     : uint64_t(there.st_ino) == m.OldInode && ::unlink(at.constData()) == 0;
    };
    if (m.New) {
        err = RenameNoReplace(aside, target);
        if (err == 0)
            return 0;
    }
    if (!m.New || err == EEXIST) {
        err = Exchange(aside, target);
        if (err == 0) {
            // The temporary is in place; what stood there is under the
            // sweep's name now.
            if (::lstat(aside.constData(), &st) == 0 && replaced(st, aside))
                return 0;
            if (Exchange(aside, target) != 0)
                told.Stuck << Shown(target) + QStringLiteral(" → ") + Shown(aside);
            else
                GiveBack(aside, temp, told);
            told.Foreign << Shown(target);
            return kForeign;
        }
        if (CannotAsk(err)) {
            // No exchange here: the target is taken aside too, looked at,
            // and the temporary named where nothing stands.
            QByteArray held;
            struct stat there {};
            err = TakeAside(target, held, there);
            if (err == 0 && !replaced(there, held)) {
                GiveBack(held, target, told);
                told.Foreign << Shown(target);
                err = kForeign;
            } else if (err == 0) {
                err = RenameNoReplace(aside, target);
                if (err == 0)
                    return 0;
            }
        }
    }
    GiveBack(aside, temp, told);
    return err;
}

// A member put back: the old file, kept aside, takes the target's name in
// place of the save's new file. 0, kForeign or errno.
int PutBackMember(const TMember &m, TTold &told)
{
    const QByteArray backup = Join(m.Folder, m.Backup), target = Join(m.Folder, m.Target);
    QByteArray aside;
    struct stat st {};
    int err = TakeAside(backup, aside, st);
    if (err != 0)
        return err;
    if (!IsListed(st, BackupOf(m))) {
        GiveBack(aside, backup, told);
        told.Foreign << Shown(backup);
        return kForeign;
    }
    const auto ours = [&](const struct stat &there) { return IsListed(there, {m.TempInode, false, 0, 0}); };
    err = Exchange(aside, target);
    if (err == 0) {
        if (::lstat(aside.constData(), &st) == 0 && ours(st) && ::unlink(aside.constData()) == 0)
            return 0;
        if (Exchange(aside, target) != 0)
            told.Stuck << Shown(target) + QStringLiteral(" → ") + Shown(aside);
        else
            GiveBack(aside, backup, told);
        told.Foreign << Shown(target);
        return kForeign;
    }
    if (CannotAsk(err)) {
        QByteArray held;
        struct stat there {};
        err = TakeAside(target, held, there);
        if (err == 0 && !ours(there)) {
            GiveBack(held, target, told);
            told.Foreign << Shown(target);
            err = kForeign;
        } else if (err == 0) {
            err = RenameNoReplace(aside, target);
            if (err == 0) {
                ::unlink(held.constData());
                return 0;
            }
            GiveBack(held, target, told);
        }
    }
    GiveBack(aside, backup, told);
    return err;
}

QString Why(int err)
{
    return err == kForeign ? QStringLiteral("на его месте файл не программы, он оставлен")
                           : SystemErrorText::ForErrno(err);
}

// The save as the disk has it now.
struct TLook {
    std::vector<char> Done, Finishable, TempThere, BackupThere;
    QStringList Found;
    QStringList Foreign; // files at a temporary's or a backup's name that are not the save's
    bool Away = false;   // a share does not answer
    bool All = false;  // every member done or finishable, the save marked whole
};

TLook Look(const TSave &save, const TList &list)
{
    const size_t n = save.Members.size();
    TLook look;
    look.Done.assign(n, 0);
    look.Finishable.assign(n, 0);
    look.TempThere.assign(n, 0);
    look.BackupThere.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const TMember &m = save.Members[i];
        struct stat st {};
        const QByteArray target = Join(m.Folder, m.Target);
        const int err = ::lstat(target.constData(), &st) == 0 ? 0 : errno;
        if (err != 0 && err != ENOENT && ShareAway(err)) {
            look.Away = true;
            return look;
        }
        const bool targetIsTemp = err == 0 && m.TempKnown && IsListed(st, {m.TempInode, false, 0, 0});
        const bool targetAsBefore = m.New ? (err == ENOENT || (err == 0 && IsOurPlaceholder(list, m, st)))
                                          : (err == 0 && m.OldKnown && uint64_t(st.st_ino) == m.OldInode);
        look.Done[i] = targetIsTemp;
        if (m.New && err == 0 && !targetIsTemp && IsOurPlaceholder(list, m, st))
            look.Found << Shown(m.Folder, m.Target) + QStringLiteral(" (пустой файл, занявший имя)");
        if (!m.Temp.isEmpty() && m.TempKnown && ::lstat(Join(m.Folder, m.Temp).constData(), &st) == 0) {
            if (IsListed(st, TempOf(m))) {
                look.TempThere[i] = 1;
                look.Found << Shown(m.Folder, m.Temp);
            } else {
                look.Foreign << Shown(m.Folder, m.Temp);
            }
        }
        if (!m.Backup.isEmpty() && m.BackupKnown && ::lstat(Join(m.Folder, m.Backup).constData(), &st) == 0) {
            if (IsListed(st, BackupOf(m))) {
                look.BackupThere[i] = 1;
                look.Found << Shown(m.Folder, m.Backup);
            } else {
                look.Foreign << Shown(m.Folder, m.Backup);
            }
        }
        // Only a temporary sealed whole goes in place (a list of an older
        // make has no seal: its inode is all there is).
        look.Finishable[i] = look.TempThere[i] && targetAsBefore;
        if (look.Done[i])
            look.Found << Shown(m.Folder, m.Target) + QStringLiteral(" (уже заменён новым)");
    }
    look.All = save.Placing;
    for (size_t i = 0; i < n; ++i)
        look.All = look.All && (look.Done[i] || look.Finishable[i]);
    return look;
}

} // namespace

QByteArray Join(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool ShareAway(int err)
{
    return err == ENOTCONN || err == EIO || err == ESTALE || err == ETIMEDOUT || err == EHOSTDOWN
        || err == EHOSTUNREACH || err == ENETDOWN || err == ENETUNREACH || err == ECONNABORTED || err == ENODEV;
}

int RemoveEntry(const TEntry &e, TTold &told)
{
    if (!e.Known)
        return 0;
    const QByteArray path = Join(e.Folder, e.Name);
    QByteArray aside;
    struct stat st {};
    // A look first: another's file is not even moved.
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT || !ShareAway(errno) ? 0 : errno;
    if (uint64_t(st.st_ino) != e.Inode)
        return 0;
    const int err = TakeAside(path, aside, st);
    if (err != 0)
        return err == ENOENT ? 0 : err;
    const bool listed = uint64_t(st.st_ino) == e.Inode;
    if (listed && e.Kind == Folder && S_ISDIR(st.st_mode)) {
        const int folderErr = RemoveFolder(aside, e.Inode);
        if (folderErr == 0)
            return 0;
        GiveBack(aside, path, told);
        return ShareAway(folderErr) ? folderErr : 0;
    }
    // A placeholder written into (or held open to be) is another's file now.
    const bool removed = listed && !S_ISDIR(st.st_mode) && e.Kind != Folder
        && (e.Kind == Placeholder ? RemoveEmpty(aside, st) : ::unlink(aside.constData()) == 0);
    if (removed)
        return 0;
    GiveBack(aside, path, told);
    return 0;
}

TSaveOutcome Recover(const TSave &save, const TList &list)
{
    TSaveOutcome out;
    const size_t n = save.Members.size();
    TLook look = Look(save, list);
    if (look.Away) {
        out.Left = true;
        return out;
    }
    // Nothing of the save reached the disk: nothing to put right or tell.
    if (look.Found.isEmpty() && look.Foreign.isEmpty())
        return out;
    QStringList targets;
    for (const TMember &m : save.Members)
        targets << Shown(m.Folder, m.Target);
    const QStringList found = look.Found;

    const QString head = n > 1 ? QStringLiteral("Программа была прервана во время сохранения файлов карты:")
                               : QStringLiteral("Программа была прервана во время сохранения файла:");
    QString did;
    QStringList failures;
    TTold told;
    told.Foreign = look.Foreign;
    QString unfinished;
    if (look.All) {
        for (size_t i = 0; i < n && unfinished.isEmpty(); ++i) {
            const TMember &m = save.Members[i];
            if (look.Done[i])
                continue;
            if (const int err = FinishMember(m, list, told); err != 0)
                unfinished = Shown(m.Folder, m.Temp) + QStringLiteral(": ") + Why(err);
        }
        if (unfinished.isEmpty()) {
            for (size_t i = 0; i < n; ++i) {
                const TMember &m = save.Members[i];
                if (look.BackupThere[i] && RemoveListed(Join(m.Folder, m.Backup), BackupOf(m), told) > 0)
                    failures << Shown(m.Folder, m.Backup);
            }
            did = n > 1 ? QStringLiteral("Новые файлы были записаны полностью: сохранение завершено, в файлах — "
                                         "сохранённые изменения.")
                        : QStringLiteral("Новый файл был записан полностью: сохранение завершено, в файле — "
                                         "сохранённые изменения.");
        } else {
            // Cut off part-way: the disk is looked at again and the save
            // undone from there.
            look = Look(save, list);
            if (look.Away) {
                out.Left = true;
                return out;
            }
        }
    }
    if (!look.All || !unfinished.isEmpty()) {
        bool replacedAny = false;
        for (size_t i = 0; i < n; ++i) {
            const TMember &m = save.Members[i];
            if (look.Done[i]) {
                replacedAny = true;
                int err = 0;
                if (look.BackupThere[i])
                    err = PutBackMember(m, told);
                else if (m.New)
                    err = RemoveListed(Join(m.Folder, m.Target), {m.TempInode, false, 0, 0}, told);
                else
                    err = ENOENT;
                if (err != 0)
                    failures << Shown(m.Folder, m.Target) + QStringLiteral(": ") + Why(err);
                continue;
            }
            if (look.TempThere[i])
                RemoveListed(Join(m.Folder, m.Temp), TempOf(m), told);
            if (look.BackupThere[i])
                RemoveListed(Join(m.Folder, m.Backup), BackupOf(m), told);
        }
        QString why = !save.Placing
            ? (n > 1 ? QStringLiteral("Новые файлы не были записаны до конца.")
                     : QStringLiteral("Новый файл не был записан до конца."))
            : QStringLiteral("Новые файлы были записаны, но заменить прежние до конца нельзя: какой-то из них "
                             "изменён или удалён.");
        if (!unfinished.isEmpty())
            why = QStringLiteral("Новые файлы были записаны полностью, но завершить сохранение нельзя:\n")
                + unfinished + QStringLiteral("\n");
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
    told.Foreign.removeDuplicates();
    if (const QString left = ToldText(told); !left.isEmpty())
        out.Text += QStringLiteral("\n\n") + left;
    // What could not be put right stays listed, its files with it: the
    // next start tries again.
    out.Left = !failures.isEmpty() && told.Foreign.isEmpty();
    return out;
}

QString NoteText(const TNote &note)
{
    const QString card = Shown(note.Card), file = Shown(note.File);
    if (note.Kind == KeptAside)
        return QStringLiteral("Программа была прервана во время обновления файлов карты:\n%1\n\nФайл остался "
                              "прежним; сохранённая карта оставлена в файле:\n%2")
            .arg(card, file);
    // The recording reached its name beside the card after all.
    struct stat st {};
    if (::lstat(note.File.constData(), &st) == 0)
        return QString();
    QString text = QStringLiteral("Программа была прервана во время сохранения полной ЭКГ рядом с картой, "
                                  "сохранённой в новый файл:\n%1\n\nВ этом файле — сохранённые изменения карты, "
                                  "но полная ЭКГ рядом с ним не сохранена:\n%2")
                       .arg(card, file);
    if (!note.From.isEmpty())
        text += QStringLiteral("\nЗапись осталась под прежним именем:\n") + Shown(note.From);
    return text;
}

QString ToldText(const TTold &told)
{
    QString text;
    if (!told.Foreign.isEmpty())
        text = QStringLiteral("Эти файлы изменены или поставлены на место файлов программы не ею и оставлены "
                              "как есть:")
            + Lines(told.Foreign);
    if (!told.Stuck.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += QStringLiteral("Эти файлы не удалось вернуть под прежние имена (имя заняли); они оставлены под "
                               "другими:")
            + Lines(told.Stuck);
    }
    return text;
}

} // namespace OwnFiles::Sweep
