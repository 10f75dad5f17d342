#pragma once
// The files the program names as its own (temporaries, placeholders, an
// extraction folder, the old files a save keeps aside) written down in a
// small list in the user's settings folder, from before each is made until
// it takes its name or is removed: a crash, a kill or a logout cannot take
// the list with it. Each running program keeps a list of its own, beside a
// lock file it holds while it lives; a list whose lock nobody holds is left
// by a program that has ended, and is swept: by the remover after a quit,
// else at the next start.
//
// A name is removed only while the file standing there is the one listed
// (its inode): never a name whose file was never seen (a create a share
// held when the program ended), nor whatever another client put there
// since. Each file is first moved to a name of the sweep's own and looked
// at there (or exchanged with the file it replaces and the one taken out
// looked at), so that what is removed or replaced is the very file looked
// at; one that is not the program's goes back to its name untouched. A save
// that was cut off is put right as a whole: where its new files were all
// written and flushed it is finished, else every file goes back to what it
// was before the save; what could not be done is told.
//
// Only the user's own plain files are read as lists, never through a link
// nor from a pipe.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace OwnFiles {

enum TKind : char {
    Temporary = 'f',   // a file written beside its place, named later
    Placeholder = 'p', // an empty file holding a name (never one written into)
    Folder = 'd',      // a folder of the program's, removed with all it holds
};

struct TEntry {
    char Kind = Temporary;
    QByteArray Folder;
    QByteArray Name;
    bool Known = false; // the inode seen once it was made
    uint64_t Inode = 0;
    // Its folder then: the device (0: not seen) and the mount in what
    // survives a remount (FolderMount), so that a name missing from an empty
    // mount point is not taken for the file gone. And what it holds as far
    // as the program wrote it, when it was left (a share gone): after a
    // remount it is known by these bytes. Empty in a list of an older make.
    uint64_t Device = 0;
    QByteArray Mount = {};
    bool Sealed = false;
    uint64_t Size = 0;
    QByteArray Digest = {};
    // A copy of another file (a recording carried beside a card): where
    // that file lies, whole path (empty: none). A file at the entry's name
    // whose bytes are the first bytes of it is the copy as far as it got,
    // also after a remount.
    QByteArray From = {};
    bool operator==(const TEntry &) const = default;
};

// One file of a save: its target, the temporary written for it, and the
// old file kept aside (a set of several files keeps every old one until
// the last is in place). Names are of the target's folder.
struct TMember {
    QByteArray Folder;
    QByteArray Target;
    bool New = false;     // nothing stood at the target when the save began
    bool OldKnown = false;
    uint64_t OldInode = 0;
    QByteArray Temp;      // empty until listed
    bool TempKnown = false;
    uint64_t TempInode = 0;
    QByteArray Backup;    // empty: none kept
    bool BackupKnown = false;
    uint64_t BackupInode = 0;
    // The temporary once written whole, and the old file kept: their size
    // and modification time (nanoseconds), so that bytes written into
    // either since are not taken for the save's.
    bool TempSealed = false;
    uint64_t TempSize = 0;
    uint64_t TempTime = 0;
    bool BackupSealed = false;
    uint64_t BackupSize = 0;
    uint64_t BackupTime = 0;
    // What survives a remount, where inode numbers do not: a digest of the
    // temporary's bytes as written (its size is TempSize) and of the old
    // file kept (BackupSize), and the old file's size and time when the
    // save began. Empty or unseen in a list of an older make.
    QByteArray TempDigest = {};
    QByteArray BackupDigest = {};
    bool OldSealed = false;
    uint64_t OldSize = 0;
    uint64_t OldTime = 0;
    // The size the temporary's digest is of. A temporary whose bytes are
    // known before they are written has its digest listed from the start,
    // so that it is known by them from the moment it is whole, before it is
    // sealed; else it is listed once it is written whole.
    uint64_t TempWhole = 0;
    // The digests of the temporary's bytes chunk by chunk (FileDigest.h's
    // ChunkDigests) as far as they are listed: listed with the temporary
    // where its bytes are known before they are written, else as each
    // chunk is written, so that a temporary cut off inside a write is known
    // as the save's after a remount as well.
    QByteArray TempChunks = {};
    bool operator==(const TMember &) const = default;
};

struct TSave {
    uint64_t Id = 0;
    // Every new file written whole and flushed: the renames have begun, or
    // may have.
    bool Placing = false;
    std::vector<TMember> Members;
    // A start has begun to put it right: one cut off in turn leaves the
    // next to tell of the save even where nothing of it is left to do.
    bool Swept = false;
    // What the save was doing: what a start tells of one cut off.
    char What = 'e';
    bool operator==(const TSave &) const = default;
};

// What a save does, for the box of a start that finds it cut off.
enum TSaveWhat : char {
    Edit = 'e',         // a file saved with the user's edit
    RecorderCard = 'r', // a card made from a recorder's read-out
    MemoryCopy = 'c',   // a full recording (and its voice notes) copied from the memory card
};

// The saves this thread begins while it stands are of `what`.
class TSaveScope
{
public:
    explicit TSaveScope(TSaveWhat what);
    ~TSaveScope();
    TSaveScope(const TSaveScope &) = delete;
    TSaveScope &operator=(const TSaveScope &) = delete;

private:
    char Before;
};

// A file the user has not been told of yet, one holding the user's edit or
// one left where the program's files are (the box that names it comes
// later, or never, when the program ends first): the next start names it.
enum TNoteKind : char {
    // A card saved beside whose recording is being copied beside it: Card
    // is the card, File the recording's name beside it, From where the
    // recording lies (empty: unknown).
    NotCarried = 'c',
    // A card of a received archive kept in a file of its own, the archive
    // unchanged: Card is the archive, File the file kept.
    KeptAside = 'k',
    // A file at a name of the program's files that it cannot recognise as
    // its own, left as it is: File (Card empty).
    Unrecognised = 'u',
    // A file of the program's that could not go back to its name (another
    // took it): Card is its name, File the name it is left under.
    NotBack = 's',
    // A save cut off that a start put right, before the user was told: Card
    // is the file of the card saved, File what the start found and did (the
    // text its box gave), told again by the next start.
    CutOff = 't',
    // A card saved beside whose recording's voice notes are being copied
    // beside it: Card is the card, File the notes' name beside it, From
    // where they lie.
    NotesNotCarried = 'v',
};

struct TNote {
    uint64_t Id = 0;
    char Kind = NotCarried;
    QByteArray Card; // whole paths
    QByteArray File;
    QByteArray From; // may be empty
    bool operator==(const TNote &) const = default;
};

// A step of the sweep, on the list before it is taken, so that a sweep
// cut off is put back by the next: a file moved from one name to another
// of the same folder (taken back should the sweep end before it is done
// with it), or one to be removed, found superseded (removed by the next
// should this one end first).
struct TMove {
    char Kind = 'm'; // 'm' moved, 'r' to be removed, 'e' to be removed while empty (a placeholder)
    QByteArray Folder;
    QByteArray From;
    QByteArray To;
    bool operator==(const TMove &) const = default;
};

struct TList {
    std::vector<TEntry> Entries;
    std::vector<TSave> Saves;
    std::vector<TNote> Notes;
    std::vector<TMove> Moves;
    bool operator==(const TList &) const = default;
};

// The list file's bytes, and back. Parse is false (and `list` untouched)
// for anything that is not such a list, whole.
QByteArray Format(const TList &list);
bool Parse(const QByteArray &bytes, TList &list);

// This program's own list. SetEntries gives the whole of the files listed
// (NewFile keeps them); the saves are told one by one. Each change reaches
// the disk before the call returns.
void SetEntries(const std::vector<TEntry> &entries);
uint64_t BeginSave(const std::vector<TMember> &members);
void ChangeSave(uint64_t id, const std::function<void(TSave &)> &change);
void EndSave(uint64_t id);
// A note (its Id is given) until the user has been told: DropNote.
uint64_t AddNote(const TNote &note);
void DropNote(uint64_t id);

// The folder of the lists, and this program's name there.
QString ListFolder();
// The folder of the lists as the settings name it: nothing is made there,
// and nothing waits for this program's own list.
QString ListFolderPath();
QString OwnName();

// Sweeps what every program no longer running left (never this one's own):
// its files removed by the rule above, its cut-off saves put right. The
// texts tell the user of each save found, what was found and what was done,
// of each note left, of files that could not be put back, and (first) of
// a settings folder where this program's list cannot be kept.
//
// What the texts name that an ended program's list will name no more (a
// file left as another's, a note) is put on this program's own list first,
// as notes: should this program end before the user has read the texts,
// the next start names it again. Each is dropped (DropNote) once the texts
// have been shown.
//
// A card another program holds when the sweep comes to it (its save, or its
// start's sweep: CardLock) is left at the first look and the rest swept;
// then it is waited for within the remover's limit (SetRemoverLimitForTest
// shortens both), and one still held is told and left for the next start.
struct TSwept {
    QStringList Texts;
    std::vector<uint64_t> Notes;
};
TSwept SweepLeft();

// At the program's end (registered with ProcessEnd by NewFile): a small
// process of its own sweeps this program's list once the program has
// wholly ended (a write a share held has ended by then). It holds none of
// the program's descriptors and shows nothing of its files in its
// command line. A save cut off at the end is left to the next start, which
// tells the user of it.
void HandOverAtEnd();

// The remover's own work: `folder` and `owner` as HandOverAtEnd passes
// them. Waits for the owner's end, sweeps its list, returns the exit code.
// It gives up 5 minutes after its start, whether the owner has not ended
// (a thread the kernel holds in a share's wait) or a share still does not
// answer: what is left stays listed for a later start.
int RemoverMain(int argc, char **argv);
inline constexpr int kRemoverLimitMs = 5 * 60 * 1000;

// Tests: the remover program to start (the one beside the program's own
// file by default), and the pid of the last one started.
void SetRemoverForTest(const QString &path);
int LastRemoverForTest();
// Tests: the remover's limit in milliseconds (0: the 5 minutes).
void SetRemoverLimitForTest(int ms);

} // namespace OwnFiles
