#pragma once
// The digest of a file's bytes (as FileIdentity keeps it) taken by a reader
// from the bytes it reads anyway, and a file compared with it.
#include "FileIdentity.h"

#include <QByteArray>

namespace FileIdentity {

// The digest of a file taken from the bytes a reader reads anyway, as it
// reads them, front to back: a reader that goes through the whole file
// gets the file's digest (as TakeOpen gives it) without a second pass.
class TDigestStream
{
public:
    // The digest of the first `size` bytes of the file.
    explicit TDigestStream(qint64 size);
    ~TDigestStream();
    TDigestStream(const TDigestStream &) = delete;
    TDigestStream &operator=(const TDigestStream &) = delete;
    // The `count` bytes at `pos` of the file, read now. What was given
    // before is not taken again; bytes past a gap end the digest.
    void Add(qint64 pos, const void *data, qint64 count);
    // The digest, when every byte of the size was given; empty otherwise.
    QByteArray Result() const;

private:
    struct TRunning;
    TRunning *State;
};

// The digest of bytes as a writer writes them, front to back, whatever
// their number (as TakeOpen would take it of the file once written).
class TWrittenDigest
{
public:
    TWrittenDigest();
    ~TWrittenDigest();
    TWrittenDigest(const TWrittenDigest &) = delete;
    TWrittenDigest &operator=(const TWrittenDigest &) = delete;
    void Add(const void *data, qint64 count);
    qint64 Size() const;
    // Empty when the hash could not be kept.
    QByteArray Result() const;
    // The digest as it will be once `count` more bytes at `more` are added
    // (a writer lists it before it writes them); nothing is added now.
    QByteArray ResultWith(const void *more, qint64 count) const;

private:
    struct TRunning;
    TRunning *State;
};

// A file's bytes known chunk by chunk, so that a file cut off part-way (a
// write a kill ended inside) is known as a prefix of what was being
// written: the digests of the first byte, the next, the next two, four and
// so on doubling to 4 MiB, then of 4 MiB each, listed as a writer writes
// them.
// 8 bytes a chunk: a list of them stays small beside a large file.
qint64 ChunkEnd(int index);
constexpr int kChunkDigestSize = 8;
QByteArray ChunkDigest(const char *data, qint64 size);
// The digests of every chunk of `bytes` that they hold whole.
QByteArray ChunkDigests(const QByteArray &bytes);
// The chunks of `fd` (of `size` bytes) that `digests` lists, read from the
// start and compared with them, as far as the file holds them whole: how
// many match before the first that differs (a chunk listed that the file
// holds not whole is not read). -1 where the file cannot be read.
int MatchingChunks(const QByteArray &digests, int fd, qint64 size);

// Whether the file open at `fd` holds the bytes of `known` (read through
// `fd` and compared with its digest; false where it has none).
bool SameBytes(const TFileIdentity &known, int fd);

} // namespace FileIdentity
