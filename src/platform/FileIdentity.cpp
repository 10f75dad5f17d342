#include "FileIdentity.h"
#include "FileDigest.h"
#include "SequentialReads.h"

#include "FileNameFit.h"

#include <QFile>

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// The library picks the widest vector unit the processor has (same hash).
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <ctime>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileIdentity {

namespace {

// Not through a link; and a pipe or a device put at the path is opened
// without waiting for a writer (it is no regular file, which the descriptor
// then shows), where a plain open would wait for ever.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

// The digest of what `next` hands out piece by piece (an empty piece ends
// it, false from it fails the whole digest). It only has to tell a file
// another program changed from the one read, never stand against someone
// forging a match: a fast 128-bit hash of the bytes already in memory costs
// a small part of reading them, where a cryptographic one cost as much again.
QByteArray Digest(const std::function<bool(const char *&data, size_t &size)> &next)
{
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), XXH3_freeState);
    if (!state || XXH3_128bits_reset(state.get()) != XXH_OK)
        return {};
    for (;;) {
        const char *data = nullptr;
        size_t size = 0;
        if (!next(data, size))
            return {};
        if (size == 0)
            break;
        if (XXH3_128bits_update(state.get(), data, size) != XXH_OK)
            return {};
    }
    XXH128_canonical_t out;
    XXH128_canonicalFromHash(&out, XXH3_128bits_digest(state.get()));
    return QByteArray(reinterpret_cast<const char *>(out.digest), int(sizeof(out.digest)));
}

QByteArray DigestOf(int fd)
{
    // A whole file read through: told so, and in large pieces (no larger
    // than the file, which is mostly a small card).
    struct stat st {};
    const int64_t size = ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
    std::vector<char> buffer(size_t(std::clamp<int64_t>(size + 1, 1 << 16, SequentialReads::kPiece)));
    off_t at = 0;
    SequentialReads::ReadingThrough(fd);
    QByteArray digest = Digest([&](const char *&data, size_t &size) {
        for (;;) {
            const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            data = buffer.data();
            size = size_t(n);
            at += n;
            return true;
        }
    });
    SequentialReads::ReadingHereAndThere(fd);
    return digest;
}

QByteArray DigestOf(const QByteArray &bytes)
{
    bool given = false;
    return Digest([&](const char *&data, size_t &size) {
        data = bytes.constData();
        size = given ? 0 : size_t(bytes.size());
        given = true;
        return true;
    });
}

// `taken`: when the stat was asked for, before any byte it stands for was
// read.
std::function<void(struct stat &)> &StatHook()
{
    static std::function<void(struct stat &)> hook;
    return hook;
}

TFileIdentity FromStat(const struct stat &asked, const timespec &taken)
{
    struct stat st = asked;
    if (StatHook())
        StatHook()(st);
    TFileIdentity id;
    id.Known = true;
    id.Device = st.st_dev;
    id.Inode = st.st_ino;
    id.Size = st.st_size;
    id.ModifiedSec = st.st_mtim.tv_sec;
    id.ModifiedNsec = st.st_mtim.tv_nsec;
    id.ChangedSec = st.st_ctim.tv_sec;
    id.ChangedNsec = st.st_ctim.tv_nsec;
    id.TakenSec = taken.tv_sec;
    id.TakenNsec = taken.tv_nsec;
    return id;
}

timespec Now()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// The clock's tick of the coarsest file system the program writes to.
constexpr qint64 kTickNsec = 2'000'000'000;

qint64 Nsec(qint64 sec, qint64 nsec) { return sec * 1'000'000'000 + nsec; }

} // namespace

bool TFileIdentity::operator==(const TFileIdentity &other) const
{
    if (Known != other.Known)
        return false;
    if (!Known)
        return true;
    if (Device != other.Device || Inode != other.Inode || Size != other.Size
        || ModifiedSec != other.ModifiedSec || ModifiedNsec != other.ModifiedNsec)
        return false;
    return Digest.isEmpty() || other.Digest.isEmpty() || Digest == other.Digest;
}

bool Untouched(const TFileIdentity &was, const TFileIdentity &now)
{
    return was == now && was.ChangedSec == now.ChangedSec && was.ChangedNsec == now.ChangedNsec && Settled(was);
}

bool Settled(const TFileIdentity &id)
{
    // A change time ahead of the clock (a server's clock ahead of this
    // one's) settles nothing either.
    const qint64 changed = std::max(Nsec(id.ChangedSec, id.ChangedNsec), Nsec(id.ModifiedSec, id.ModifiedNsec));
    return id.Known && changed + kTickNsec < Nsec(id.TakenSec, id.TakenNsec);
}

TFileIdentity TakeOpen(int fd, bool withDigest)
{
    struct stat st {};
    const timespec taken = Now();
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    TFileIdentity id = FromStat(st, taken);
    if (withDigest) {
        id.Digest = DigestOf(fd);
        if (id.Digest.isEmpty())
            return {};
    }
    return id;
}

TFileIdentity Take(const QString &path, bool withDigest)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), kOpenFlags);
    if (fd < 0)
        return {};
    TFileIdentity id = TakeOpen(fd, withDigest);
    ::close(fd);
    return id;
}

TFileIdentity ReadWhole(const QString &path, QByteArray &bytes)
{
    bytes.clear();
    const int fd = ::open(QFile::encodeName(path).constData(), kOpenFlags);
    if (fd < 0)
        return {};
    TFileIdentity id = ReadWholeOpen(fd, bytes);
    ::close(fd);
    return id;
}

TFileIdentity ReadWholeOpen(int fd, QByteArray &bytes)
{
    bytes.clear();
    struct stat before {}, after {};
    const timespec taken = Now();
    if (fd < 0 || ::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode))
        return {};
    QByteArray read(qsizetype(before.st_size), Qt::Uninitialized);
    qsizetype at = 0;
    SequentialReads::ReadingThrough(fd);
    while (at < read.size()) {
        const ssize_t n = ::pread(fd, read.data() + at, size_t(read.size() - at), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        at += n;
    }
    // One byte past the size shows a file that grew while it was read.
    char extra = 0;
    ssize_t more = 0;
    do
        more = ::pread(fd, &extra, 1, off_t(at));
    while (more < 0 && errno == EINTR);
    if (more != 0 || ::fstat(fd, &after) != 0)
        return {};
    // A file written to in place while it was read gave no one content.
    if (FromStat(before, taken) != FromStat(after, taken) || before.st_ctim.tv_sec != after.st_ctim.tv_sec
        || before.st_ctim.tv_nsec != after.st_ctim.tv_nsec)
        return {};
    TFileIdentity id = FromStat(after, taken);
    id.Digest = DigestOf(read);
    if (id.Digest.isEmpty())
        return {};
    bytes = std::move(read);
    return id;
}

struct TDigestStream::TRunning {
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> Hash{XXH3_createState(), XXH3_freeState};
    qint64 Size = 0;
    qint64 Done = 0;
    bool Broken = false;
};

TDigestStream::TDigestStream(qint64 size) : State(new TRunning)
{
    State->Size = size;
    State->Broken = !State->Hash || XXH3_128bits_reset(State->Hash.get()) != XXH_OK;
}

TDigestStream::~TDigestStream() { delete State; }

void TDigestStream::Add(qint64 pos, const void *data, qint64 count)
{
    TRunning &s = *State;
    if (s.Broken || count <= 0 || pos + count <= s.Done || s.Done >= s.Size)
        return;
    if (pos > s.Done) {
        s.Broken = true;
        return;
    }
    const qint64 skip = s.Done - pos;
    const qint64 take = std::min(count - skip, s.Size - s.Done);
    if (XXH3_128bits_update(s.Hash.get(), static_cast<const char *>(data) + skip, size_t(take)) != XXH_OK)
        s.Broken = true;
    s.Done += take;
}

QByteArray TDigestStream::Result() const
{
    const TRunning &s = *State;
    if (s.Broken || s.Done != s.Size)
        return {};
    XXH128_canonical_t out;
    XXH128_canonicalFromHash(&out, XXH3_128bits_digest(s.Hash.get()));
    return QByteArray(reinterpret_cast<const char *>(out.digest), int(sizeof(out.digest)));
}

struct TWrittenDigest::TRunning {
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> Hash{XXH3_createState(), XXH3_freeState};
    qint64 Size = 0;
    bool Broken = false;
};

TWrittenDigest::TWrittenDigest() : State(new TRunning)
{
    State->Broken = !State->Hash || XXH3_128bits_reset(State->Hash.get()) != XXH_OK;
}

TWrittenDigest::~TWrittenDigest() { delete State; }

void TWrittenDigest::Add(const void *data, qint64 count)
{
    TRunning &s = *State;
    if (s.Broken || count <= 0)
        return;
    if (XXH3_128bits_update(s.Hash.get(), data, size_t(count)) != XXH_OK)
        s.Broken = true;
    s.Size += count;
}

qint64 TWrittenDigest::Size() const { return State->Size; }

QByteArray TWrittenDigest::Result() const
{
    const TRunning &s = *State;
    if (s.Broken)
        return {};
    XXH128_canonical_t out;
    XXH128_canonicalFromHash(&out, XXH3_128bits_digest(s.Hash.get()));
    return QByteArray(reinterpret_cast<const char *>(out.digest), int(sizeof(out.digest)));
}

QByteArray TWrittenDigest::ResultWith(const void *more, qint64 count) const
{
    const TRunning &s = *State;
    if (s.Broken)
        return {};
    if (count <= 0)
        return Result();
    const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> after{XXH3_createState(), XXH3_freeState};
    if (!after)
        return {};
    XXH3_copyState(after.get(), s.Hash.get());
    if (XXH3_128bits_update(after.get(), more, size_t(count)) != XXH_OK)
        return {};
    XXH128_canonical_t out;
    XXH128_canonicalFromHash(&out, XXH3_128bits_digest(after.get()));
    return QByteArray(reinterpret_cast<const char *>(out.digest), int(sizeof(out.digest)));
}

qint64 ChunkEnd(int index)
{
    constexpr qint64 kLargest = 4 * 1024 * 1024;
    // 1 << 22 is the largest chunk's end: chunks double until then, so that
    // at least half of any prefix shorter than that is known by them.
    if (index <= 22)
        return qint64(1) << index;
    return kLargest + kLargest * qint64(index - 22);
}

QByteArray ChunkDigest(const char *data, qint64 size)
{
    XXH64_canonical_t out;
    XXH64_canonicalFromHash(&out, XXH3_64bits(data, size_t(size)));
    return QByteArray(reinterpret_cast<const char *>(out.digest), int(sizeof(out.digest)));
}

QByteArray ChunkDigests(const QByteArray &bytes)
{
    QByteArray out;
    qint64 from = 0;
    for (int i = 0; ChunkEnd(i) <= bytes.size(); ++i) {
        out += ChunkDigest(bytes.constData() + from, ChunkEnd(i) - from);
        from = ChunkEnd(i);
    }
    return out;
}

int MatchingChunks(const QByteArray &digests, int fd, qint64 size)
{
    const int listed = int(digests.size() / kChunkDigestSize);
    std::vector<char> buffer;
    qint64 from = 0;
    int i = 0;
    for (; i < listed && ChunkEnd(i) <= size; ++i) {
        const qint64 end = ChunkEnd(i);
        buffer.resize(size_t(end - from));
        for (qint64 got = 0; got < end - from;) {
            const ssize_t n = ::pread(fd, buffer.data() + got, size_t(end - from - got), off_t(from + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return -1;
            got += n;
        }
        if (ChunkDigest(buffer.data(), end - from) != digests.mid(i * kChunkDigestSize, kChunkDigestSize))
            return i;
        from = end;
    }
    return i;
}

bool SameBytes(const TFileIdentity &known, int fd)
{
    struct stat st {};
    if (!known.Known || known.Digest.isEmpty() || fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || st.st_size != known.Size)
        return false;
    return DigestOf(fd) == known.Digest;
}

TState Compare(const TFileIdentity &known, const QString &path)
{
    return Check(known, path).State;
}

TCheck Check(const TFileIdentity &known, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {TState::Missing, 0};
        return {TState::Unreadable, errno};
    }
    if (!known.Known || !S_ISREG(st.st_mode) || st.st_size != known.Size)
        return {TState::Changed, 0};
    if (known.Digest.isEmpty())
        return {FromStat(st, Now()) == known ? TState::Same : TState::Changed, 0};
    const int fd = ::open(native.constData(), kOpenFlags);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return {TState::Missing, 0};
        // A link put there between the look and the open.
        if (err == ELOOP)
            return {TState::Changed, 0};
        return {TState::Unreadable, err};
    }
    TCheck result{TState::Changed, 0};
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size == known.Size) {
        errno = 0;
        const QByteArray digest = DigestOf(fd);
        if (digest.isEmpty())
            result = {TState::Unreadable, errno ? errno : EIO};
        else if (digest == known.Digest)
            result = {TState::Same, 0};
    }
    ::close(fd);
    return result;
}

QString FreeSiblingName(const QString &path, const QString &tag, int *error)
{
    return FreeSiblingName(path, tag, [](const QString &) { return true; }, error);
}

QString FreeSiblingName(const QString &path, const QString &tag, const std::function<bool(const QString &)> &isFree,
                        int *error)
{
    return FileNameFit::FreeSiblingName(path, tag, isFree, error, 0);
}

void SetStatForTest(std::function<void(struct stat &)> hook) { StatHook() = std::move(hook); }

} // namespace FileIdentity
