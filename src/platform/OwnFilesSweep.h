#pragma once
// What the sweep does to the files an ended program's list names (see
// OwnFiles.h). A file is never looked at by its name and then acted on by
// that name: it is first moved to a name of the sweep's own beside it (or
// exchanged with the file it is to replace) and looked at there, where
// nobody else renames it, so the file acted on is the file looked at. One
// that is not the program's goes back to its name; one that cannot (its
// name taken meanwhile) stays under the sweep's name, and the user is told.
#include "OwnFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace OwnFiles::Sweep {

QByteArray Join(const QByteArray &folder, const QByteArray &name);

// A share that does not answer now: tried again later.
bool ShareAway(int err);

// What the sweep left and could not do, for the user's box.
struct TTold {
    QList<QByteArray> Foreign; // files found at a listed name that are not the program's: left there
    QList<std::pair<QByteArray, QByteArray>> Stuck; // files that could not go back to their name: name, where it is
};

// The sweep's steps on the list: each move is written there (and the list
// on the disk) before it is made, so that a sweep cut off is put back by
// the next one (RollBack). Without a list to keep (`Store` empty) the moves
// are made unrecorded.
class TJournal
{
public:
    // `keep`: what was told of a step about to go off the list (its file
    // named by the list no more) is kept elsewhere first.
    TJournal(std::vector<TMove> &moves, std::function<bool()> store,
             std::function<void(const TTold &)> keep = {});
    // Puts the step on the list; false (and not put) where the list cannot
    // be kept, when the step is not made.
    bool Add(const TMove &move);
    size_t Mark() const { return Moves.size(); }
    const TMove &Last() const { return Moves.back(); }
    // The steps from `mark` on are settled: off the list (one step in their
    // place, when given).
    void Cut(size_t mark, const TMove *instead = nullptr);
    // What `told` names is kept before a step that named it is cut.
    void Keep(const TTold &told) const
    {
        if (KeepTold)
            KeepTold(told);
    }

private:
    std::vector<TMove> &Moves;
    std::function<bool()> Store;
    std::function<void(const TTold &)> KeepTold;
};

// Takes back what a sweep cut off left: a file moved to a name of the
// sweep's goes back to its name, one found superseded is removed. 0 once
// nothing is left to take back, else the errno that stopped it (the steps
// left stay on the list for a later start).
int RollBack(TJournal &journal, TTold &told);

// Removes the entry while it is the file listed (a placeholder, or an empty
// file at a temporary's name, only while empty and open nowhere else). 0
// when it is gone, was not there or is another's (left, and told), else
// errno (ENODEV: its folder is not there as it was, a mount point left
// empty included).
int RemoveEntry(const TEntry &e, TJournal &journal, TTold &told);

struct TSaveOutcome {
    QString Text;
    QString Said;      // the text without what it names as left (told of by notes of their own)
    bool Left = false; // a file of it could not be put right now: tried again later
    TTold Told;        // what the text names as left
};

// Puts a cut-off save right (finished where it can be, else undone) and
// tells what was found and done; no text where nothing of it reached the
// disk, unless a start before began to put it right (Swept). `begun` is
// called before the first step.
TSaveOutcome Recover(const TSave &save, const TList &list, TJournal &journal,
                     const std::function<void()> &begun = {});

// The text of a note left by an ended program; empty when it needs none
// (the recording did reach its name after all). A file left (Unrecognised,
// NotBack) is told with the sweep's own (Left), not here.
QString NoteText(const TNote &note);

// A note's file left that is still there, added to `told`; false for a
// note of another kind.
bool Left(const TNote &note, TTold &told);

// The text of what was left; empty when nothing was.
QString ToldText(const TTold &told);

} // namespace OwnFiles::Sweep
