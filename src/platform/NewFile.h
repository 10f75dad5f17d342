#pragma once
// How the program puts a new file in a folder (a card, an archive, a
// recording copied beside a card): its bytes go into a temporary file beside
// its place, and the file takes its name only once whole. Every writer does
// it through here, so that each gets the same care: the permissions a file
// written there gets, and a name given without replacing whatever stands
// there, also where the file system cannot be asked for that (network
// shares).
#include <QByteArray>

#include <QList>

#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace NewFile {

// Creates a new, empty file at `pattern`, whose last six characters
// ("XXXXXX") are replaced by random ones until a name is found that nothing
// stands at (as mkstemp does); `pattern` then holds its path. The file is
// open for reading and writing and gets the permissions every file the
// program writes in that folder gets (0666 less the umask, less what the
// folder's default ACL withholds), or `mode` where it takes the place of
// another file that had its own (where the file system can keep one: a
// FAT stick through FUSE cannot, and the file is made all the same). -1
// with errno when it cannot be made.
int CreateTemporary(QByteArray &pattern, std::optional<mode_t> mode = std::nullopt);

// Gives the entry `from` the name `to` (on the same file system) only while
// nothing stands at `to`: whatever is there is never replaced. 0, or the
// errno that stopped it (EEXIST when a file stands there). Where the file
// system refuses to be asked not to replace (NFS, sshfs and other FUSE
// shares answer EINVAL), a hard link takes the new name, which fails on an
// existing one, and the old name is dropped; where it has no hard links
// either (a FAT stick), the name is first taken by an empty placeholder made
// only where nothing stands, and the plain rename then replaces nothing but
// that placeholder, still the program's own.
int NameWithoutReplacing(const QByteArray &from, const QByteArray &to);

// The temporaries. A file made by CreateTemporary (and a placeholder, and a
// folder made by CreateFolder) is the program's own until it takes its name (NameWithoutReplacing, or a
// rename the caller tells of with Named) or is removed (Remove): a write
// stopped or failed on a share that does not answer may only end after the
// program has, and what the program named as its own must not outlive it.
void Named(const QByteArray &path);
// A library has written the temporary `path` anew under its name (a new
// file took its place): that file is now the one the program owns there.
void Renewed(const QByteArray &path);
// Makes a new folder for the user alone (0700) at `pattern`, whose last six
// characters are replaced as CreateTemporary does; the program's own until
// told Named (kept) or removed and then told Named. 0, or -1 with errno.
int CreateFolder(QByteArray &pattern);
// The temporary `path` is a copy of the file at `from` (a whole path): a
// file at its name that holds the first bytes of that file is the copy as
// far as it got, also once the medium was mounted anew (its source beside
// it tells it where its inode cannot).
void CopyOf(const QByteArray &path, const QByteArray &from);
// What a temporary holds as far as the program wrote it: the bytes whose
// writes succeeded, their number and digest.
struct TBytes {
    bool Known = false;
    uint64_t Size = 0;
    QByteArray Digest;
};
// Removes the temporary `path` (0 or errno). Where the file system does not
// answer (a share gone), or its folder is not there as it was (a mount point
// left empty), it stays on the list, left, with `bytes`, and is removed
// again when a later temporary is made in its folder (RemoveLeft), or when
// the program ends.
int Remove(const QByteArray &path, const TBytes &bytes = {});
// Tries again to remove the left temporaries: those of `folder`, or all of
// them when `folder` is empty. A temporary leaves the list only once gone
// from its own folder: one whose folder is not there now (a share not
// mounted), or is another mount's (the empty mount point), stays listed,
// and so does every one not tried once `goOn` (asked before each call into
// a share) says no. A file at its name is the temporary by its inode on
// the same mount, else (the share mounted anew, another inode) only by the
// bytes the program wrote into it; another's file there is tried no more
// and stays listed, for the next start to name. How many are still left of
// those tried for (not counting such files).
int RemoveLeft(const QByteArray &folder = {}, const std::function<bool()> &goOn = {});
// The temporaries the program holds now (made, neither named nor removed).
QList<QByteArray> Temporaries();
// Those of them that a write still holds (none whose removal failed, nor
// one whose name another's file took).
QList<QByteArray> Held();
// Those whose removal failed, to be tried again (RemoveLeft).
QList<QByteArray> Left();
// At the program's end (registered with ProcessEnd): what is still listed
// is left to a small process of its own, which removes each once the
// program has wholly ended (a write the share still holds ends only then)
// and the share answers (see OwnFiles). Every change of the list is kept
// in the user's settings folder as well: what a crash or a kill leaves is
// swept at the next start.
void HandOverAtEnd();

// Tests: run in the placeholder way right before the plain rename, as the
// moment another client could put a file at the name.
void SetLastInstantForTest(std::function<void(const QByteArray &to)> hook);

} // namespace NewFile
