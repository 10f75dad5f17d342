#include "AtomicSave.h"

#include "platform/CardLock.h"
#include "platform/FileDigest.h"
#include "platform/FileNameFit.h"
#include "platform/NewFile.h"
#include "platform/OwnFiles.h"
#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicSave {

namespace {

TRenameFunction &RenameHook()
{
    static TRenameFunction hook;
    return hook;
}

std::function<void(const QString &)> &FolderSyncedHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

std::function<void(TStep)> &StepHook()
{
    static std::function<void(TStep)> hook;
    return hook;
}

void Step(TStep step)
{
    if (StepHook())
        StepHook()(step);
}

int DoRename(const QByteArray &from, const QByteArray &to)
{
    if (RenameHook())
        return RenameHook()(from, to);
    return ::rename(from.constData(), to.constData());
}

// The cause in the program's own words: it ends in a box the user reads.
QString SystemError(int err) { return SystemErrorText::ForErrno(err); }

QByteArray Local(const QString &path) { return QFile::encodeName(path); }

// A name beside `target` ending in `tail`.
QByteArray SiblingWithTail(const QString &target, const QByteArray &tail)
{
    // A target whose name is near the folder's limit gets a temporary name
    // cut before the tag: it is never shown, and the random part keeps it
    // apart from another one.
    const QFileInfo info(target);
    const QString name = FileNameFit::Fit(info.fileName(), QString::fromLatin1(tail),
                                          FileNameFit::NameMax(info.path()));
    if (name.isEmpty() || name.size() >= info.fileName().size() + tail.size())
        return Local(target) + tail;
    return Local(info.path() + QLatin1Char('/') + name);
}

QByteArray UniqueSibling(const QString &target, const char *tag)
{
    return SiblingWithTail(target, tag + QByteArray::number(QRandomGenerator::global()->generate(), 36));
}

// `took`, when given, is told each run of bytes the file took.
bool WriteAll(int fd, const QByteArray &bytes, const std::function<void(const char *, qint64)> &took = {})
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (took)
            took(p, qint64(n));
        p += n;
        left -= n;
    }
    return true;
}

void SyncFolder(const QString &folder)
{
    const int fd = ::open(Local(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Some file systems cannot flush a folder; the save itself has
        // succeeded by now, so that is not a failure.
        ::fsync(fd);
        ::close(fd);
    }
    if (FolderSyncedHook())
        FolderSyncedHook()(folder);
}

// Whether anything stands at `path`, a link that leads nowhere included.
bool EntryExists(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

bool IsLink(const QString &path)
{
    struct stat st {};
    return ::lstat(Local(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Why a save cannot take the place of what stands at `path` (after links,
// as `stat` sees it): it names the thing, empty for a plain file or nothing.
QString NotAFileText(const QString &path)
{
    struct stat st {};
    if (::stat(Local(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return QString();
    if (S_ISDIR(st.st_mode))
        return SystemError(EISDIR);
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("указан канал (FIFO), а не файл");
    return QStringLiteral("указано устройство или сокет, а не файл");
}

// Whether the folder takes the target's own name: the temporary file is
// named to fit, so only the final rename would find out, after all the
// work that made the content.
bool NameFits(const QString &target, QString &error)
{
    const QFileInfo info(target);
    struct stat st {};
    const bool tooLong = QFile::encodeName(info.fileName()).size() > FileNameFit::NameMax(info.path())
        || (::lstat(Local(target).constData(), &st) != 0 && errno == ENAMETOOLONG);
    if (tooLong)
        error = SystemError(ENAMETOOLONG);
    return !tooLong;
}

} // namespace

// One file of a save on its way: the temporary file written beside the
// target, and the old file kept aside until the set is complete.
struct TPending
{
    QString Target;
    TLinks Links = TLinks::Follow;
    QByteArray Temp;
    QByteArray Backup;  // empty: the target did not exist
    bool Replaced = false;
    // Nothing stood at the target when the save began: the new file takes
    // the name only while that is still so.
    bool New = false;
    // Where the program's list of its own files tells of this save (a
    // crash mid-way is put right from there at the next start).
    uint64_t Save = 0;
    size_t Index = 0;
    // The temporary as written whole (its size and modification time), so
    // that a sweep after a crash tells it from bytes written into it since.
    bool Sealed = false;
    uint64_t Size = 0;
    uint64_t Time = 0;
    // The digest of the bytes as they are written: what knows the file
    // after a remount, where inode numbers change.
    std::shared_ptr<FileIdentity::TWrittenDigest> Written;
    QByteArray Digest;
    // The bytes, where they are known before they are written: their
    // digest is listed with the temporary, before a byte of it is written.
    const QByteArray *Bytes = nullptr;
    // Bytes not known before: the digests of the chunks written so far
    // (listed as each is whole), and the chunk under way.
    QByteArray Chunks;
    QByteArray Chunk;
    int ChunkIndex = 0;
    qint64 ChunkDone = 0;
    // The last byte given of such bytes, not written yet: it goes in with
    // the next ones, or once the list knows the whole file.
    bool Holding = false;
    char Held = 0;
};

namespace {

QByteArray NameOf(const QByteArray &path) { return path.mid(path.lastIndexOf('/') + 1); }

uint64_t TimeOf(const struct stat &st)
{
    return uint64_t(st.st_mtim.tv_sec) * 1000000000ull + uint64_t(st.st_mtim.tv_nsec);
}

// Lists the save before anything of it is made: each target, and the file
// standing there now.
void Record(std::vector<TPending> &set)
{
    std::vector<OwnFiles::TMember> members;
    for (const TPending &p : set) {
        OwnFiles::TMember m;
        const QFileInfo info(p.Target);
        m.Folder = Local(info.absolutePath());
        m.Target = Local(info.fileName());
        struct stat st {};
        if (::lstat(Local(p.Target).constData(), &st) == 0) {
            m.OldKnown = true;
            m.OldInode = st.st_ino;
            m.OldSealed = true;
            m.OldSize = uint64_t(st.st_size);
            m.OldTime = TimeOf(st);
        } else {
            m.New = errno == ENOENT;
        }
        members.push_back(m);
    }
    const uint64_t id = OwnFiles::BeginSave(members);
    for (size_t i = 0; i < set.size(); ++i) {
        set[i].Save = id;
        set[i].Index = i;
    }
    Step(TStep::Begun);
}

void Recorded(const TPending &p, const std::function<void(OwnFiles::TMember &)> &change)
{
    if (p.Save == 0)
        return;
    OwnFiles::ChangeSave(p.Save, [&](OwnFiles::TSave &s) {
        if (p.Index < s.Members.size())
            change(s.Members[p.Index]);
    });
}

void EndRecord(const std::vector<TPending> &set)
{
    if (!set.empty() && set.front().Save != 0)
        OwnFiles::EndSave(set.front().Save);
}

// Puts a file's content into the temporary file through `write`.
using TFill = std::function<bool(const TWriteFunction &write, QString &error)>;

// Whether the (resolved) target may be replaced: something that is not a
// plain file is not, and neither is a file the user may not write (it is
// not replaced behind their back).
bool TargetReplaceable(const QString &target, TLinks links, QString &error)
{
    // A link that is itself replaced needs only the folder's consent, which
    // the temporary file asks for; what it leads to is not touched.
    if (links == TLinks::ReplaceEntry && IsLink(target))
        return true;
    const QFileInfo fi(target);
    if (const QString notAFile = NotAFileText(target); !notAFile.isEmpty()) {
        error = notAFile;
        return false;
    }
    if (fi.exists() && ::access(Local(target).constData(), W_OK) != 0) {
        error = SystemError(errno);
        return false;
    }
    return true;
}

// Creates the temporary file beside `target` (with `mode`, or as any file
// written there); -1 with errno when none can be.
int OpenTemp(const QString &target, QByteArray &temp, std::optional<mode_t> mode = std::nullopt)
{
    temp = SiblingWithTail(target, ".~newXXXXXX");
    const int fd = NewFile::CreateTemporary(temp, mode);
    if (fd < 0)
        temp.clear();
    return fd;
}

// Creates the temporary file of `target` (same folder, the old file's
// permissions); -1 with `error` when it cannot be.
int BeginTemp(TPending &p, QString &error)
{
    if (!TargetReplaceable(p.Target, p.Links, error))
        return -1;
    // The permissions of the file replaced; a link replaced has none of its
    // own to pass on.
    struct stat old {};
    std::optional<mode_t> mode;
    if (::lstat(Local(p.Target).constData(), &old) == 0) {
        if (S_ISREG(old.st_mode))
            mode = old.st_mode & 07777;
    } else {
        p.New = errno == ENOENT;
    }
    const int fd = OpenTemp(p.Target, p.Temp, mode);
    if (fd < 0) {
        error = SystemError(errno);
        return fd;
    }
    p.Written = std::make_shared<FileIdentity::TWrittenDigest>();
    struct stat made {};
    const bool seen = ::fstat(fd, &made) == 0;
    QByteArray expected;
    if (p.Bytes) {
        FileIdentity::TWrittenDigest digest;
        digest.Add(p.Bytes->constData(), p.Bytes->size());
        expected = digest.Result();
    }
    Recorded(p, [&](OwnFiles::TMember &m) {
        m.Temp = NameOf(p.Temp);
        m.TempKnown = seen;
        m.TempInode = made.st_ino;
        if (!expected.isEmpty()) {
            m.TempDigest = expected;
            m.TempWhole = uint64_t(p.Bytes->size());
            // And chunk by chunk: a write cut off leaves a prefix of them.
            m.TempChunks = FileIdentity::ChunkDigests(*p.Bytes);
        }
    });
    Step(TStep::TemporaryMade);
    return fd;
}

// The digests of the chunks of a stream that `size` more bytes complete.
QByteArray CompleteChunks(TPending &p, const char *data, qint64 size)
{
    QByteArray completed;
    for (qint64 at = 0; at < size;) {
        const qint64 take = std::min(size - at, FileIdentity::ChunkEnd(p.ChunkIndex) - p.ChunkDone);
        p.Chunk.append(data + at, qsizetype(take));
        at += take;
        p.ChunkDone += take;
        if (p.ChunkDone == FileIdentity::ChunkEnd(p.ChunkIndex)) {
            completed += FileIdentity::ChunkDigest(p.Chunk.constData(), p.Chunk.size());
            p.Chunk.clear();
            ++p.ChunkIndex;
        }
    }
    return completed;
}

// Writes bytes into the temporary; what the file took is added to its
// digest (a failed write leaves a file known by the bytes it took).
bool WriteTaken(TPending &p, int fd, const char *data, qint64 size)
{
    return WriteAll(fd, QByteArray::fromRawData(data, qsizetype(size)), [&p](const char *bytes, qint64 n) {
        if (p.Written)
            p.Written->Add(bytes, n);
    });
}

// Bytes not known before they are written (a stream), listed as they go.
bool Streamed(const TPending &p) { return !p.Bytes && p.Save != 0; }

// Writes `size` bytes of a stream: the digests of the chunks they complete
// are listed before a byte of them is written, so that what a kill inside
// the write leaves is a prefix of the chunks listed and a part of the next,
// known so after a remount too.
bool WriteChunks(TPending &p, int fd, const char *data, qint64 size)
{
    if (const QByteArray completed = CompleteChunks(p, data, size); !completed.isEmpty()) {
        p.Chunks += completed;
        Recorded(p, [&p](OwnFiles::TMember &m) { m.TempChunks = p.Chunks; });
    }
    return WriteTaken(p, fd, data, size);
}

// Writes `size` bytes into the temporary. A stream's last byte given is
// held back until more come or the stream ends (EndStream): until the list
// knows the whole file, the file is always shorter than it, and the next
// start rightly removes it as not written to the end. A refusal of the
// disk is then told at the next write, or at the end.
bool WriteListed(TPending &p, int fd, const char *data, qint64 size)
{
    if (!Streamed(p))
        return WriteTaken(p, fd, data, size);
    if (size <= 0)
        return true;
    if (p.Holding) {
        if (!WriteChunks(p, fd, &p.Held, 1))
            return false;
        p.Holding = false;
    }
    if (size > 1 && !WriteChunks(p, fd, data, size - 1))
        return false;
    p.Held = data[size - 1];
    p.Holding = true;
    return true;
}

// A stream given whole: the list learns its size and digest (and the last
// chunk's, where the byte held completes one) before its last byte is
// written, so that a kill at any moment leaves either a prefix of what the
// list knows or the whole file it knows, which the next start puts in
// place; a kill inside the list's own write leaves the list before, and
// the file a prefix of it.
bool EndStream(TPending &p, int fd)
{
    if (!Streamed(p))
        return true;
    const qint64 tail = p.Holding ? 1 : 0;
    p.Chunks += CompleteChunks(p, &p.Held, tail);
    const QByteArray digest = p.Written ? p.Written->ResultWith(&p.Held, tail) : QByteArray();
    const uint64_t whole = uint64_t((p.Written ? p.Written->Size() : 0) + tail);
    Recorded(p, [&](OwnFiles::TMember &m) {
        m.TempChunks = p.Chunks;
        if (!digest.isEmpty()) {
            m.TempDigest = digest;
            m.TempWhole = whole;
        }
    });
    p.Holding = false;
    return tail == 0 || WriteTaken(p, fd, &p.Held, 1);
}

// Flushes and closes the temporary file once its content is in (`filled`;
// when not, `fillErrno` or `fillError` says why).
bool EndTemp(TPending &p, int fd, bool filled, int fillErrno, const QString &fillError,
             QFileDevice::Permissions permissions, QString &error)
{
    const bool synced = filled && ::fsync(fd) == 0;
    const int syncErrno = errno;
    struct stat written {};
    p.Sealed = synced && ::fstat(fd, &written) == 0;
    p.Size = uint64_t(written.st_size);
    p.Time = TimeOf(written);
    p.Digest = p.Written && p.Written->Size() == qint64(p.Size) ? p.Written->Result() : QByteArray();
    // A network disk may tell of a failed write only when the file closes.
    const bool closed = ::close(fd) == 0;
    const int closeErrno = errno;
    if (!synced || !closed) {
        error = !filled && !fillError.isEmpty() ? fillError
                                                : SystemError(!filled ? fillErrno : !synced ? syncErrno : closeErrno);
        return false;
    }
    // Bytes not known before they were written are known by them once the
    // file is whole: a kill from here on leaves a file the next start
    // tells by its bytes, after a remount as well.
    if (!p.Bytes && !p.Digest.isEmpty())
        Recorded(p, [&p](OwnFiles::TMember &m) {
            m.TempSealed = p.Sealed;
            m.TempSize = p.Size;
            m.TempTime = p.Time;
            m.TempDigest = p.Digest;
            m.TempWhole = p.Size;
        });
    if (permissions != QFileDevice::Permissions{})
        QFile::setPermissions(QFile::decodeName(p.Temp), permissions);
    Step(TStep::TemporaryWritten);
    return true;
}

// Writes the temporary file of `target`: same folder, flushed to disk, the
// old file's permissions (or `permissions`, or the default).
bool WriteTemp(TPending &p, const TFill &fill, QFileDevice::Permissions permissions, QString &error)
{
    const int fd = BeginTemp(p, error);
    if (fd < 0)
        return false;
    QString fillError;
    const bool filled = fill([&p, fd](const char *data, qint64 size) { return WriteListed(p, fd, data, size); },
                             fillError)
        && EndStream(p, fd);
    const int fillErrno = errno;
    return EndTemp(p, fd, filled, fillErrno, fillError, permissions, error);
}

// A file system that keeps no modes or times of its own (a FAT stick
// through FUSE, some shares): the copy gets what it gives every file.
bool CannotKeep(int err) { return err == ENOSYS || err == EPERM || err == EOPNOTSUPP; }

// The old target copied beside it, with its mode and times: its name and
// the digest of the bytes read are listed as soon as the copy is made, and
// the bytes go in at one write, so that the copy is known by them from the
// moment it is whole (after a remount as well). 0 or errno.
int CopyOld(TPending &p)
{
    QByteArray bytes;
    errno = 0;
    const FileIdentity::TFileIdentity old = FileIdentity::ReadWhole(p.Target, bytes);
    if (!old.Known || old.Digest.isEmpty())
        return errno != 0 ? errno : EIO;
    struct stat st {};
    if (::lstat(Local(p.Target).constData(), &st) != 0)
        return errno;
    p.Backup = SiblingWithTail(p.Target, ".~oldXXXXXX");
    const int out = NewFile::CreateTemporary(p.Backup, mode_t(st.st_mode & 07777));
    if (out < 0) {
        const int err = errno;
        p.Backup.clear();
        return err;
    }
    struct stat made {};
    const bool seen = ::fstat(out, &made) == 0;
    Recorded(p, [&](OwnFiles::TMember &m) {
        m.Backup = NameOf(p.Backup);
        m.BackupKnown = seen;
        m.BackupInode = made.st_ino;
        m.BackupSealed = true;
        m.BackupSize = uint64_t(bytes.size());
        m.BackupTime = uint64_t(old.ModifiedSec) * 1000000000ull + uint64_t(old.ModifiedNsec);
        m.BackupDigest = old.Digest;
    });
    int err = WriteAll(out, bytes) ? 0 : errno;
    // The times too: a reader that knows the file by its time finds it as
    // it was once put back.
    const timespec times[2] = {st.st_atim, {time_t(old.ModifiedSec), long(old.ModifiedNsec)}};
    if (err == 0 && ::futimens(out, times) != 0 && !CannotKeep(errno))
        err = errno;
    if (err == 0 && ::fsync(out) != 0)
        err = errno;
    if (::close(out) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        NewFile::Remove(p.Backup);
        Recorded(p, [](OwnFiles::TMember &m) {
            m.Backup.clear();
            m.BackupKnown = false;
            m.BackupSealed = false;
            m.BackupDigest.clear();
        });
        p.Backup.clear();
        return err;
    }
    // Listed as what the save keeps it for: no longer a temporary of its own.
    NewFile::Named(p.Backup);
    return 0;
}

// Keeps the old target reachable under another name until the set is in.
bool KeepOld(TPending &p)
{
    if (!EntryExists(Local(p.Target)))
        return true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        p.Backup = UniqueSibling(p.Target, ".~old");
        // Listed before it is made: a second name of the file standing at
        // the target now, so its inode is known beforehand.
        // A plain file is known by its bytes as well (a link replaced is
        // known by its inode alone).
        struct stat there {};
        if (::lstat(Local(p.Target).constData(), &there) != 0)
            break;
        FileIdentity::TFileIdentity now = S_ISREG(there.st_mode) ? FileIdentity::Take(p.Target) : FileIdentity::TFileIdentity{};
        if (!now.Known) {
            now.Inode = there.st_ino;
            now.Size = qint64(there.st_size);
            now.ModifiedSec = qint64(there.st_mtim.tv_sec);
            now.ModifiedNsec = qint64(there.st_mtim.tv_nsec);
        }
        Recorded(p, [&](OwnFiles::TMember &m) {
            m.Backup = NameOf(p.Backup);
            m.BackupKnown = true;
            m.BackupInode = now.Inode;
            m.BackupSealed = true;
            m.BackupSize = uint64_t(now.Size);
            m.BackupTime = uint64_t(now.ModifiedSec) * 1000000000ull + uint64_t(now.ModifiedNsec);
            m.BackupDigest = now.Digest;
        });
        if (::link(Local(p.Target).constData(), p.Backup.constData()) == 0)
            return true;
        const int err = errno;
        Recorded(p, [](OwnFiles::TMember &m) {
            m.Backup.clear();
            m.BackupKnown = false;
        });
        errno = err;
        if (err != EEXIST)
            break;
    }
    // File systems without hard links (a FAT stick, many shares) get a copy
    // instead, with the mode and times of the file: a failed save puts it
    // back exactly as it was, readable by whoever could read it before.
    if (const int err = CopyOld(p); err != 0) {
        errno = err;
        return false;
    }
    return true;
}

// What the temporary holds as far as it was written: should its removal
// be left for later (a share gone), the file is known by these bytes.
NewFile::TBytes WrittenBytes(const TPending &p)
{
    if (p.Sealed && !p.Digest.isEmpty())
        return {true, p.Size, p.Digest};
    if (p.Written && !p.Written->Result().isEmpty())
        return {true, uint64_t(p.Written->Size()), p.Written->Result()};
    return {};
}

void Discard(std::vector<TPending> &set)
{
    for (TPending &p : set) {
        if (!p.Temp.isEmpty() && !p.Replaced)
            NewFile::Remove(p.Temp, WrittenBytes(p));
        if (!p.Backup.isEmpty())
            ::unlink(p.Backup.constData());
    }
}

// Puts back every target the failed save had already replaced.
void PutBack(std::vector<TPending> &set)
{
    for (TPending &p : set) {
        if (!p.Replaced)
            continue;
        if (p.Backup.isEmpty())
            ::unlink(Local(p.Target).constData());
        else
            ::rename(p.Backup.constData(), Local(p.Target).constData());
        // Put back, or (should even that fail) left under its kept name:
        // either way the old file is not removed.
        p.Backup.clear();
        p.Replaced = false;
        p.Temp.clear();
    }
}

// Drops what a failed save wrote and tells which target failed, and why.
bool Fail(std::vector<TPending> &set, const TPending &p, const QString &reason, QString *failedPath, QString *error)
{
    Discard(set);
    if (failedPath)
        *failedPath = p.Target;
    if (error)
        *error = reason;
    return false;
}

// Gives the written temporary file its target's name: over the old file,
// or, where there was none, only while there still is none. 0 or errno.
int PutInPlace(const TPending &p)
{
    if (p.New && !RenameHook())
        return NewFile::NameWithoutReplacing(p.Temp, Local(p.Target));
    if (DoRename(p.Temp, Local(p.Target)) != 0)
        return errno;
    NewFile::Named(p.Temp);
    return 0;
}

// Renames the written temporary files over their targets, all or none.
bool Place(std::vector<TPending> &set, QString *failedPath, QString *error);

bool SaveRecorded(std::vector<TPending> &set, const std::vector<TFill> &fills, QFileDevice::Permissions permissions,
                  QString *failedPath, QString *error, const std::function<bool()> &beforePlace)
{
    QString reason;
    auto fail = [&](const TPending &p) { return Fail(set, p, reason, failedPath, error); };
    for (size_t i = 0; i < set.size(); ++i)
        if (!WriteTemp(set[i], fills[i], permissions, reason))
            return fail(set[i]);
    if (beforePlace && !set.empty() && !beforePlace())
        return fail(set.back());
    return Place(set, failedPath, error);
}

bool Save(std::vector<TPending> &set, const std::vector<TFill> &fills, QFileDevice::Permissions permissions,
          QString *failedPath, QString *error, const std::function<bool()> &beforePlace = {},
          TUnderLock *underLock = nullptr)
{
    Record(set);
    CardLock::TLock lock;
    bool saved = false;
    if (underLock && lock.Take(underLock->Card, false, underLock->GoOn, underLock->Waiting) == CardLock::TTaken::Stopped)
        underLock->Stopped = true;
    else if (underLock && underLock->Unchanged && !underLock->Unchanged())
        underLock->Changed = true;
    else
        saved = SaveRecorded(set, fills, permissions, failedPath, error, beforePlace);
    // The lock file goes while the save is still listed.
    lock.Release();
    EndRecord(set);
    return saved;
}

bool Place(std::vector<TPending> &set, QString *failedPath, QString *error)
{
    QString reason;
    auto fail = [&](const TPending &p) { return Fail(set, p, reason, failedPath, error); };
    // A single file needs no copy of the old one: its rename is the only step.
    if (set.size() > 1)
        for (TPending &p : set)
            if (!KeepOld(p)) {
                reason = SystemError(errno);
                return fail(p);
            }
    // Every new file is whole and flushed, every old one kept: from here a
    // save cut off is finished rather than undone.
    if (!set.empty() && set.front().Save != 0)
        OwnFiles::ChangeSave(set.front().Save, [&set](OwnFiles::TSave &s) {
            s.Placing = true;
            for (const TPending &p : set)
                if (p.Index < s.Members.size()) {
                    OwnFiles::TMember &m = s.Members[p.Index];
                    m.TempSealed = p.Sealed;
                    m.TempSize = p.Size;
                    m.TempTime = p.Time;
                    m.TempDigest = p.Digest;
                    m.TempWhole = p.Size;
                }
        });
    Step(TStep::Placing);
    for (TPending &p : set) {
        if (const int err = PutInPlace(p); err != 0) {
            reason = SystemError(err);
            PutBack(set);
            return fail(p);
        }
        p.Replaced = true;
        Step(TStep::Renamed);
    }
    Discard(set);
    QStringList folders;
    for (const TPending &p : set) {
        const QString folder = QFileInfo(p.Target).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    for (const QString &folder : folders)
        SyncFolder(folder);
    return true;
}

TFill BytesFill(const QByteArray &bytes)
{
    return [&bytes](const TWriteFunction &write, QString &) { return write(bytes.constData(), bytes.size()); };
}

} // namespace

QString SaveTarget(const QString &path, TLinks links)
{
    const QFileInfo fi(path);
    if (links == TLinks::Follow && fi.isSymLink()) {
        const QString target = fi.canonicalFilePath();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

bool WriteFile(const QString &path, const QByteArray &bytes, QString *error, QFileDevice::Permissions permissions,
               TLinks links)
{
    std::vector<TPending> set(1);
    set[0].Target = SaveTarget(path, links);
    set[0].Links = links;
    set[0].Bytes = &bytes;
    return Save(set, {BytesFill(bytes)}, permissions, nullptr, error);
}

bool CanWrite(const QString &path, QString *error, TLinks links)
{
    const QString target = SaveTarget(path, links);
    QString reason;
    bool ok = NameFits(target, reason) && TargetReplaceable(target, links, reason);
    if (ok) {
        QByteArray temp;
        const int fd = OpenTemp(target, temp);
        ok = fd >= 0;
        if (ok) {
            ::close(fd);
            NewFile::Remove(temp);
        } else {
            reason = SystemError(errno);
        }
    }
    if (error)
        *error = reason;
    return ok;
}

bool WriteFiles(const TFileSet &files, QString *failedPath, QString *error, const std::function<bool()> &beforePlace,
                TUnderLock *underLock)
{
    std::vector<TPending> set(files.size());
    std::vector<TFill> fills;
    for (size_t i = 0; i < files.size(); ++i) {
        set[i].Target = SaveTarget(files[i].first);
        set[i].Bytes = &files[i].second;
        fills.push_back(BytesFill(files[i].second));
    }
    return Save(set, fills, {}, failedPath, error, beforePlace, underLock);
}

bool WriteStreams(const TStreamSet &files, QString *failedPath, QString *error, TLinks links,
                  const std::function<bool()> &beforePlace, TUnderLock *underLock)
{
    std::vector<TPending> set(files.size());
    std::vector<TFill> fills;
    for (size_t i = 0; i < files.size(); ++i) {
        set[i].Target = SaveTarget(files[i].first, links);
        set[i].Links = links;
        const TProducer &produce = files[i].second;
        fills.push_back([&produce](const TWriteFunction &write, QString &reason) { return produce(write, reason); });
    }
    return Save(set, fills, {}, failedPath, error, beforePlace, underLock);
}

TPieceWriter::TPieceWriter(const QString &path) : Pending(std::make_unique<TPending>())
{
    Pending->Target = SaveTarget(path);
}

TPieceWriter::~TPieceWriter()
{
    if (Fd >= 0)
        ::close(Fd);
    if (!Pending->Temp.isEmpty())
        NewFile::Remove(Pending->Temp, WrittenBytes(*Pending));
    if (Pending->Save != 0)
        OwnFiles::EndSave(Pending->Save);
}

bool TPieceWriter::Open(QString *error)
{
    QString reason;
    if (Pending->Save == 0) {
        std::vector<TPending> one{*Pending};
        Record(one);
        Pending->Save = one[0].Save;
    }
    Fd = BeginTemp(*Pending, reason);
    if (Fd < 0 && error)
        *error = reason;
    return Fd >= 0;
}

bool TPieceWriter::Write(const char *data, qint64 size)
{
    if (Fd < 0) {
        errno = EBADF;
        return false;
    }
    return WriteListed(*Pending, Fd, data, size);
}

bool TPieceWriter::Commit(QString *error)
{
    if (Fd < 0) {
        if (error)
            *error = SystemError(EBADF);
        return false;
    }
    QString reason;
    const int fd = std::exchange(Fd, -1);
    const bool ended = EndStream(*Pending, fd);
    const int endErrno = errno;
    std::vector<TPending> set{*Pending};
    const bool placed = EndTemp(set[0], fd, ended, endErrno, QString(), {}, reason) && Place(set, nullptr, &reason);
    // Placed or discarded either way: nothing of it is left to remove.
    Pending->Temp.clear();
    if (!placed) {
        NewFile::Remove(set[0].Temp, WrittenBytes(set[0]));
        if (error)
            *error = reason;
    }
    if (Pending->Save != 0)
        OwnFiles::EndSave(std::exchange(Pending->Save, 0));
    return placed;
}

QString CannotCreateText(const QString &file, const QString &cause, bool cardFile)
{
    QString text = (cardFile ? QStringLiteral("Невозможно создать файл карты:\n")
                             : QStringLiteral("Невозможно создать файл:\n"))
                   + file;
    if (!cause.isEmpty())
        text += QLatin1Char('\n') + cause;
    return text;
}

bool EntryExists(const QString &path) { return EntryExists(Local(path)); }

bool ReplaceableEntry(const QString &path)
{
    struct stat st {};
    return ::lstat(Local(path).constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

bool MoveAside(const QString &from, const QString &to, QString *error)
{
    const int err = NewFile::NameWithoutReplacing(Local(from), Local(to));
    if (err != 0) {
        if (error)
            *error = SystemError(err);
        return false;
    }
    SyncFolder(QFileInfo(to).absolutePath());
    return true;
}

void SetRenameForTest(TRenameFunction rename) { RenameHook() = std::move(rename); }

void SetFolderSyncedForTest(std::function<void(const QString &)> synced) { FolderSyncedHook() = std::move(synced); }

void SetStepForTest(std::function<void(TStep)> step) { StepHook() = std::move(step); }

} // namespace AtomicSave
