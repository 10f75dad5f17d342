#pragma once
// Every file the program writes goes through here: the bytes land in a
// temporary file in the target's folder (made by NewFile, with the old
// file's permissions or those of any file written there), are flushed, and
// the temporary file is renamed over the target, or, where no target stood
// when the save began, takes its name only while none stands there still;
// then the folder itself is flushed, so that a power cut after the save
// cannot bring the old version back. A failure leaves the old file
// untouched.
#include <QByteArray>
#include <QString>
#include <QFileDevice>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace AtomicSave {

// What a save does with a symbolic link standing at its path.
enum class TLinks {
    // The file the link leads to is replaced: a card opened through a link
    // is that file, and its save goes there.
    Follow,
    // The link itself is replaced by the new file and whatever it leads to
    // stays as it is: a new file (a card made from a recorder, a recording
    // copied beside it) belongs at its own path, never in another folder.
    ReplaceEntry
};

// The file a save of `path` replaces: with TLinks::Follow a link is followed
// to the file it leads to; anything else is `path` itself.
QString SaveTarget(const QString &path, TLinks links = TLinks::Follow);

// Writes `bytes` to `path`. Returns true on success; on failure `error`
// (when given) receives the system's reason. `permissions` of 0 keeps the
// platform default (or the permissions of the file being replaced).
bool WriteFile(const QString &path, const QByteArray &bytes, QString *error = nullptr,
               QFileDevice::Permissions permissions = {}, TLinks links = TLinks::Follow);

// Whether WriteFile could replace (or create) `path` now, by the checks it
// makes before writing: a link's target, something other than a plain file,
// a file the user may not write, a folder that takes no new file. `error`
// (when given) receives the reason it could not.
bool CanWrite(const QString &path, QString *error = nullptr, TLinks links = TLinks::Follow);

// The box text of a file that could not be written: "Невозможно создать
// файл:" ("…файл карты:" for a card the user named), the file and, when the
// save told it, why.
QString CannotCreateText(const QString &file, const QString &cause = {}, bool cardFile = false);

// Whether anything stands at `path`: a file, a folder, or a link, also one
// that leads nowhere (a new file there replaces it all the same).
bool EntryExists(const QString &path);

// Whether what stands at `path` is something a save can replace: a plain
// file or a link. A writer asks "replace?" only about those; a folder, a
// pipe or a device there is refused by the save whatever the answer.
bool ReplaceableEntry(const QString &path);

// Gives the entry at `from` the name `to` in the same folder, only while
// nothing stands at `to`: whatever is there is never replaced. False with
// the reason in `error` otherwise.
bool MoveAside(const QString &from, const QString &to, QString *error = nullptr);

// A save of a card's files, made under the card's lock (CardLock), which
// every program's save and start-up sweep of that card takes: the lock is
// taken once the save is listed (a lock file a kill leaves is then the next
// start's to remove) and held until its files are in place. `Unchanged` is
// asked under it before anything is written: false when the card is no
// longer as the save found it, and the save is given up with nothing made
// (`Changed`), for the caller to decide anew. `GoOn` is asked while another
// program holds the lock (false gives the save up: `Stopped`), and
// `Waiting` told when that wait begins (true: a sweep holds it).
struct TUnderLock {
    QString Card;
    std::function<bool()> Unchanged;
    std::function<bool()> GoOn;
    std::function<void(bool sweep)> Waiting;
    bool Changed = false;
    bool Stopped = false;
};

// Writes several files as one set (a card and its sibling files): either all
// of them are replaced or, when anything fails, every target is as it was.
// The old files are kept as hard links (or copies, where the file system has
// none) until the last rename succeeded; a failure part-way puts back the
// ones already replaced and removes the ones the set did not have before.
// `failedPath` (when given) receives the target that could not be written.
// `beforePlace`: as WriteStreams's.
using TFileSet = std::vector<std::pair<QString, QByteArray>>;
// `underLock`: a card's save, as above.
bool WriteFiles(const TFileSet &files, QString *failedPath = nullptr, QString *error = nullptr,
                const std::function<bool()> &beforePlace = {}, TUnderLock *underLock = nullptr);

// The same for contents too large to hold in memory (a recording copied
// from a memory card): each producer writes its file's bytes in chunks
// through `write` (false when the disk refused them) and returns false to
// abandon the whole set, with its reason in `reason`. Nothing of an
// abandoned set is left behind. Producers run in order, each once. The
// last byte given goes in with the next chunk, or once the producer has
// returned true (the file is known whole to the list first): a disk that
// refused it fails the next `write`, or the set with the system's reason.
using TWriteFunction = std::function<bool(const char *data, qint64 size)>;
using TProducer = std::function<bool(const TWriteFunction &write, QString &reason)>;
using TStreamSet = std::vector<std::pair<QString, TProducer>>;
// `beforePlace`, when given, is asked once every file is written and
// flushed, right before the first rename: false abandons the set as a
// producer's false does (work stopped by the user at the last moment).
// `underLock`: a card's save (a card made anew over one), as above.
bool WriteStreams(const TStreamSet &files, QString *failedPath = nullptr, QString *error = nullptr,
                  TLinks links = TLinks::Follow, const std::function<bool()> &beforePlace = {},
                  TUnderLock *underLock = nullptr);

struct TPending;

// One file written piece by piece while other work goes on between the
// pieces (a long print to a file): the pieces go into the temporary file
// beside the target as they come, so a full disk is known at the piece that
// filled it, or at the next (a piece's last byte goes in with the next
// piece, or at Commit, once the file is known whole to the list). Only
// Commit puts the file in place; a writer destroyed before that leaves
// nothing behind.
class TPieceWriter {
public:
    explicit TPieceWriter(const QString &path);
    ~TPieceWriter();
    TPieceWriter(const TPieceWriter &) = delete;
    TPieceWriter &operator=(const TPieceWriter &) = delete;
    // Creates the temporary file; false with the reason when it cannot.
    bool Open(QString *error = nullptr);
    // False with errno when the disk refused the bytes.
    bool Write(const char *data, qint64 size);
    // Writes the last byte, flushes the file and renames it over the
    // target; false with the reason (a full disk's too).
    bool Commit(QString *error = nullptr);

private:
    std::unique_ptr<TPending> Pending;
    int Fd = -1;
};

// Test seams: the rename every save uses, a new file's included (returns 0
// or -1 with errno, as rename(2)), and a note of each folder flushed after a
// rename. An empty function restores the default.
using TRenameFunction = std::function<int(const QByteArray &from, const QByteArray &to)>;
void SetRenameForTest(TRenameFunction rename);
void SetFolderSyncedForTest(std::function<void(const QString &folder)> synced);
// The steps of a save, told as each is done (a test ends the process at one).
enum class TStep {
    Begun,            // listed, nothing made yet
    TemporaryMade,    // a temporary file exists, nothing written into it yet
    TemporaryWritten, // one temporary file written whole and flushed
    Placing,          // all written, old files kept aside; no rename yet
    Renamed,          // one more file in its place
};
void SetStepForTest(std::function<void(TStep)> step);

} // namespace AtomicSave
