#pragma once
// What the program read from a file, told apart from whatever may stand at
// the same path later: the device and inode, the size, the modification time
// and a digest of the bytes (a second program may rewrite a file within the
// same clock tick and keep its size). A save or a repack compares the file
// at the path with the identity taken when it was read, and writes only
// while they are the same file. Sync tools and backups put a file back as a
// fresh copy of the same bytes: a file at the path with the digest of the
// one read is the same, whatever its inode.
#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>

namespace FileIdentity {

struct TFileIdentity {
    bool Known = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    qint64 Size = 0;
    qint64 ModifiedSec = 0;
    qint64 ModifiedNsec = 0;
    // The inode's change time: a write puts it forward, and no program can
    // put it back as it can the modification time. Not compared by ==
    // (a change of the permissions moves it too): see Untouched.
    qint64 ChangedSec = 0;
    qint64 ChangedNsec = 0;
    // When these were looked at, by the system's clock (not compared).
    qint64 TakenSec = 0;
    qint64 TakenNsec = 0;
    QByteArray Digest; // a 128-bit hash (XXH3) of the content; empty when not taken

    bool operator==(const TFileIdentity &other) const;
    bool operator!=(const TFileIdentity &other) const { return !(*this == other); }
};

// Whether the file whose identity is now `now` is known unchanged since
// `was` without reading it: the same file, size and times, the inode's
// change time included, and `was` taken once that change had settled.
// Otherwise only its bytes can tell.
bool Untouched(const TFileIdentity &was, const TFileIdentity &now);

// Whether `id` was taken long enough after the file's last change that any
// later change shows in its times: a change within the same tick of the
// file system's clock (two seconds on a FAT stick) may leave every time as
// it was, so a file looked at that soon is known only by its bytes.
bool Settled(const TFileIdentity &id);

// How the file at a path compares with an identity taken earlier.
enum class TState {
    Same,       // the file that was read, unchanged (or a copy of its bytes)
    Missing,    // nothing stands at the path any more
    Changed,    // another file, another content, or a link put in its place
    Unreadable  // something stands there that cannot be looked at or read
};

// The state with the system's reason (errno) for Unreadable.
struct TCheck {
    TState State = TState::Same;
    int Error = 0;
};

// The identity of the regular file at `path` (not followed through a
// symbolic link: a link is never the file that was read). `withDigest`
// reads the whole file. An unreadable or non-regular path gives Known=false.
TFileIdentity Take(const QString &path, bool withDigest = true);

// The same for a file already open (the bytes are read through `fd` from the
// start, its position is left where it was).
TFileIdentity TakeOpen(int fd, bool withDigest = true);

// Reads the regular file at `path` (not through a link) whole through one
// descriptor into `bytes` and gives the identity of exactly those bytes: the
// digest is theirs, the rest is the descriptor's, unchanged from before the
// read to after it. Known=false when it cannot be read whole or changed
// while it was read.
TFileIdentity ReadWhole(const QString &path, QByteArray &bytes);
// The same through a descriptor already open (read from its start; its
// position is left where it was): a reader that looked at the first bytes
// to learn what the file is reads the rest, and takes its identity, from
// the very file it looked at.
TFileIdentity ReadWholeOpen(int fd, QByteArray &bytes);

// Compares the file now at `path` with `known`. The digest is compared only
// when `known` has one (see Check, which this is without the reason).
TState Compare(const TFileIdentity &known, const QString &path);
// Unreadable comes with its reason (errno). Without a digest in `known` only
// the very file (device, inode, size and time) is the same; with one, any
// regular file of the same bytes is, whatever its inode or time.
TCheck Check(const TFileIdentity &known, const QString &path);

// A path beside `path` that does not exist yet: the file's base name, then
// `tag` and, from the second try on, a number, then the original suffix
// ("Иванов.xml" → "Иванов (сохранено 2).xml"). Empty when none could be found;
// `error` (when given) then receives the errno that stopped the search (a
// folder that may not be searched, a name too long), or 0 when every
// candidate was taken.
QString FreeSiblingName(const QString &path, const QString &tag, int *error = nullptr);

// The same where one name stands for several files (a card set whose
// siblings differ in their extension): `isFree` is asked for each candidate
// beside the check that nothing stands at the candidate itself.
QString FreeSiblingName(const QString &path, const QString &tag, const std::function<bool(const QString &)> &isFree,
                        int *error = nullptr);

// Tests: what the file system tells of a file, as another one would tell
// it (times in two-second steps, no change time of its own).
void SetStatForTest(std::function<void(struct stat &)> hook);

} // namespace FileIdentity
