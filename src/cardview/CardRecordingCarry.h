#pragma once
// A card saved beside ("Иванов (сохранено).vorn", another file stood at its
// name) takes its full recording along: the recording the window showed as
// the card's gets a second name beside the new card, so that the card finds
// it there, and nothing is moved away from under the file at the old name.
// Only the very recording the window read goes along, unchanged since: a
// file written over meanwhile, or holding another exam now, is not carried,
// and the user is told so.
#include "platform/FileIdentity.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class TRawFileReads;

namespace CardRecordingCarry {

// The recording a window shows.
struct TShown {
    int Fd = -1;                            // a descriptor of the very file read
    QString Name;                           // the name it was opened under
    uint32_t Id = 0;                        // its measurement id
    FileIdentity::TFileIdentity Read;       // the file as its load found it
    std::shared_ptr<TRawFileReads> Reads;   // how its bytes are fetched (none: plainly)
};

struct TCarried {
    QStringList Made;   // the new names of the recording and its notes
    QString Failed;     // the file that could not be given its new name
    QString Cause;      // and why
    QString NotCarried; // why the recording did not go along (changed, another exam, stopped)
    // The note naming the card whose recording is not beside it, kept for
    // the next start until the box telling it has been shown (0: none).
    uint64_t Note = 0;
    // The same for the recording's voice notes, made before the recording
    // takes its name beside the card and kept while the notes are not there.
    uint64_t NotesNote = 0;
};

// How far a copy has got (bytes done of total); false stops it.
using TGoOn = std::function<bool(int64_t done, int64_t total)>;

// Gives the recording `shown` and its notes their names beside `newCard`,
// on the caller's thread. The notes are looked for where the recording lies
// now (a recorder may have set both aside since) and under the name it was
// opened by, and go along only when they are of that recording.
TCarried CarryNow(const TShown &shown, const QString &newCard, const TGoOn &goOn = {});

// The same behind the program's progress window over `owner`, whose
// "Прервать" stops a copy and leaves nothing half-written (the work goes on
// its own thread: a copy from a share may take minutes). Until the
// recording has its name beside the card, the card is noted for the next
// start (a program killed meanwhile never tells): a result that did not
// carry it keeps the note, for LeftAtStart::Told once its box is shown.
// `note` is one made before the card took its name (NoteFor), else 0.
TCarried Carry(QWidget *owner, const TShown &shown, const QString &newCard, uint64_t note = 0);

// The note of a carry to come for the card `newCard`, made before the card
// is there: a program killed between the two never tells otherwise.
uint64_t NoteFor(const QString &newCard, const QString &recording);

// What the save's box adds about it; empty when nothing was to be carried.
QString Text(const TCarried &carried);

} // namespace CardRecordingCarry
