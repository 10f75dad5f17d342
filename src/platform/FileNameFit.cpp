#include "FileNameFit.h"

#include "DescriptorCopy.h"
#include "FileDigest.h"
#include "NewFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <memory>
#include <unistd.h>

namespace FileNameFit {

qsizetype NameMax(const QString &folder)
{
    const long max = ::pathconf(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                                _PC_NAME_MAX);
    return max > 0 ? qsizetype(max) : qsizetype(NAME_MAX);
}

namespace {

// `stem` cut at its end, by whole characters, to at most `room` bytes as
// the file system sees them; unchanged when it fits. Empty when `room` is
// below one character.
QString Cut(const QString &stem, qsizetype room)
{
    if (room <= 0)
        return QString();
    QString cut = stem;
    while (!cut.isEmpty() && QFile::encodeName(cut).size() > room) {
        // A letter outside the basic plane is two UTF-16 units: both go.
        qsizetype drop = 1;
        if (cut.size() >= 2 && cut.at(cut.size() - 1).isLowSurrogate() && cut.at(cut.size() - 2).isHighSurrogate())
            drop = 2;
        cut.chop(drop);
    }
    return cut;
}

} // namespace

QString Fit(const QString &stem, const QString &tail, qsizetype nameMax)
{
    const qsizetype room = nameMax - QFile::encodeName(tail).size();
    const QString cut = Cut(stem, room);
    if (cut.isEmpty() && !stem.isEmpty())
        return QString();
    return cut + tail;
}

QString FreeSiblingName(const QString &path, const QString &tag, const std::function<bool(const QString &)> &isFree,
                        int *error, qsizetype longestSuffix)
{
    if (error)
        *error = 0;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.fileName().left(info.fileName().size() - suffix.size() - 1);
    const QString ownSuffix = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    // The name must fit with the longest suffix any file of it takes.
    const qsizetype room = NameMax(folder)
                           - std::max(QFile::encodeName(ownSuffix).size(), longestSuffix);
    for (int n = 1; n < 1000; ++n) {
        const QString tail = n == 1 ? QStringLiteral(" (%1)").arg(tag) : QStringLiteral(" (%1 %2)").arg(tag).arg(n);
        // A long name is cut before its tag; the tag and the number keep
        // the shortened names apart.
        QString stem = Fit(base, tail, room);
        // A name cut at a blank would show two before its tag.
        if (!stem.isEmpty() && stem.size() - tail.size() < base.size()) {
            QString cut = stem.chopped(tail.size());
            while (cut.endsWith(QLatin1Char(' ')))
                cut.chop(1);
            stem = cut.isEmpty() ? QString() : cut + tail;
        }
        if (stem.isEmpty()) {
            if (error)
                *error = ENAMETOOLONG;
            return QString();
        }
        const QString candidate = QDir(folder).filePath(stem + ownSuffix);
        struct stat st {};
        if (::lstat(QFile::encodeName(candidate).constData(), &st) == 0)
            continue;
        if (errno != ENOENT) {
            // No further number makes a folder searchable or a name shorter.
            if (error)
                *error = errno;
            return QString();
        }
        if (isFree(candidate))
            return candidate;
    }
    return QString();
}

namespace {

// The digest of a copy taken as it is written: each piece the kernel has
// copied into `out` is read back, fresh in memory, on a thread of its own
// while the next piece is copied, so the look costs the copy no time.
class TCopyDigest
{
public:
    TCopyDigest(int out, int64_t size) : Out(out), Stream(size), Thread([this] { Run(); }) {}
    ~TCopyDigest() { Finish(-1); }
    void Copied(int64_t upto)
    {
        const std::lock_guard<std::mutex> g(Lock);
        Upto = upto;
        Wake.notify_one();
    }
    // Waits for the digest of the first `end` bytes (-1: gives it up).
    QByteArray Finish(int64_t end)
    {
        {
            const std::lock_guard<std::mutex> g(Lock);
            if (!Thread.joinable())
                return {};
            End = end;
            Wake.notify_one();
        }
        Thread.join();
        return end >= 0 && !Failed && At == end ? Stream.Result() : QByteArray();
    }

private:
    void Run()
    {
        std::vector<char> buffer(1 << 20);
        std::unique_lock<std::mutex> g(Lock);
        for (;;) {
            Wake.wait(g, [this] { return Upto > At || End != -2; });
            if (End == -1)
                return;
            const int64_t upto = End >= 0 ? End : Upto;
            if (At >= upto) {
                if (End >= 0)
                    return;
                continue;
            }
            g.unlock();
            const ssize_t n = ::pread(Out, buffer.data(), size_t(std::min<int64_t>(int64_t(buffer.size()), upto - At)), off_t(At));
            if (n > 0)
                Stream.Add(At, buffer.data(), n);
            g.lock();
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                Failed = true;
                return;
            }
            if (n > 0)
                At += n;
        }
    }

    int Out;
    FileIdentity::TDigestStream Stream;
    std::mutex Lock;
    std::condition_variable Wake;
    int64_t Upto = 0;
    int64_t At = 0;
    int64_t End = -2; // -2: copying; -1: given up; else the copy's size
    bool Failed = false;
    std::thread Thread;
};

// Copies what `fd` reads from its start into a new file `to`, through a
// temporary file beside it that takes `to` only while nothing stands there.
int CopyOpen(int fd, const QString &to, const TSecondNameWay &way)
{
    const QFileInfo target(to);
    QByteArray temp = QFile::encodeName(target.absolutePath() + QStringLiteral("/.~copy-XXXXXX"));
    // The copy is a file the program writes there: it gets their
    // permissions (a hard link, where one is made, keeps the file's own).
    const int out = NewFile::CreateTemporary(temp);
    if (out < 0)
        return errno;
    // Where the bytes come from, while it has a name: a copy cut off is
    // known by them after a remount as well.
    {
        char from[4096];
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(proc.constData(), from, sizeof from - 1);
        const QByteArray source = n > 0 ? QByteArray(from, qsizetype(n)) : QByteArray();
        if (source.startsWith('/') && !source.endsWith(" (deleted)"))
            NewFile::CopyOf(temp, source);
    }
    // The copy holds the bytes that were to be copied, or it is none of
    // them: its own bytes are looked at as the kernel copies from file to
    // file (bytes taken through the program would cost the copy more than
    // this look does).
    std::unique_ptr<TCopyDigest> digest;
    DescriptorCopy::THooks hooks = way.Copy;
    if (!way.Digest.isEmpty()) {
        digest = std::make_unique<TCopyDigest>(out, way.Size);
        hooks.GoOn = [&digest, goOn = way.Copy.GoOn](int64_t done, int64_t total) {
            digest->Copied(done);
            return !goOn || goOn(done, total);
        };
    }
    int err = DescriptorCopy::Copy(fd, out, hooks);
    if (digest) {
        struct stat st {};
        const int64_t size = err == 0 && ::fstat(out, &st) == 0 ? int64_t(st.st_size) : -1;
        if (err == 0 && (size != way.Size || digest->Finish(size) != way.Digest))
            err = ESTALE;
        digest.reset();
    }
    if (err == 0 && ::fsync(out) != 0)
        err = errno;
    if (::close(out) != 0 && err == 0)
        err = errno;
    if (err == 0 && way.StillSame && !way.StillSame())
        err = ESTALE;
    if (err == 0)
        err = NewFile::NameWithoutReplacing(temp, QFile::encodeName(to));
    if (err != 0)
        NewFile::Remove(temp);
    return err;
}

} // namespace

bool SecondName(int fd, const QString &to, int *error, const TSecondNameWay &way)
{
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    int err = EXDEV;
    if (way.MayLink && way.BeforeLink && !way.BeforeLink()) {
        if (error)
            *error = ESTALE;
        return false;
    }
    if (way.MayLink
        && ::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, QFile::encodeName(to).constData(), AT_SYMLINK_FOLLOW) == 0)
        err = 0;
    else if (way.MayLink)
        err = errno;
    // No link here (a FAT stick, another file system, a file deleted
    // meanwhile, or none wanted): its bytes are copied instead.
    if (err == EPERM || err == EOPNOTSUPP || err == EXDEV || err == ENOENT || err == EMLINK)
        err = CopyOpen(fd, to, way);
    if (error)
        *error = err;
    return err == 0;
}

} // namespace FileNameFit
