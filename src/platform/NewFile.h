#pragma once
// How the program puts a new file in a folder (a card, an archive, a
// recording copied beside a card): its bytes go into a temporary file beside
// its place, and the file takes its name only once whole. Every writer does
// it through here, so that each gets the same care: the permissions a file
// written there gets, and a name given without replacing whatever stands
// there, also where the file system cannot be asked for that (network
// shares).
#include <QByteArray>

#include <optional>
#include <sys/types.h>

namespace NewFile {

// Creates a new, empty file at `pattern`, whose last six characters
// ("XXXXXX") are replaced by random ones until a name is found that nothing
// stands at (as mkstemp does); `pattern` then holds its path. The file is
// open for reading and writing and gets the permissions every file the
// program writes in that folder gets (0666 less the umask, less what the
// folder's default ACL withholds), or `mode` where it takes the place of
// another file that had its own. -1 with errno when it cannot be made.
int CreateTemporary(QByteArray &pattern, std::optional<mode_t> mode = std::nullopt);

// Gives the entry `from` the name `to` (on the same file system) only while
// nothing stands at `to`: whatever is there is never replaced. 0, or the
// errno that stopped it (EEXIST when a file stands there). Where the file
// system refuses to be asked not to replace (NFS, sshfs and other FUSE
// shares answer EINVAL), a hard link takes the new name, which fails on an
// existing one, and the old name is dropped; where it has no hard links
// either (a FAT stick), the name is looked at just before a plain rename.
int NameWithoutReplacing(const QByteArray &from, const QByteArray &to);

} // namespace NewFile
