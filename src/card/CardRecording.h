#pragma once
// A card's full recording lies beside it under the card's own name: the
// recording "<card>.raw" and the doctor's voice notes "<card>.wav". The card
// window opens whatever stands there, so a new card made under a name where
// an earlier exam's recording lies would show that exam as its own. Before a
// new card takes such a name, the earlier files are set aside under a name
// of their own (nothing is overwritten on the way) and the user is told
// where they went.
#include "Common/CardSaveGuard.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class TEcgCard;

namespace CardRecording {

QString RawPath(const QString &cardFile);
QString VoicePath(const QString &cardFile);

// The recording files that stand beside the card's name now.
QStringList Present(const QString &cardFile);

// The question a writer asks before a new card replaces `cardFile`: the
// card saver's overwrite question, and, when the card's recording lies
// beside it, the files that will be kept under another name.
QString OverwriteQuestion(const QString &cardFile);
// The same off the window's thread, with the open card windows as they
// stood (CardSaveGuard::OpenCardStates).
QString OverwriteQuestion(const QString &cardFile, const std::vector<CardSaveGuard::TOpenCardState> &open);

// Why a new card cannot take `cardFile`'s name although the card itself
// could be written: something that is not a file (a folder, a pipe, a
// device, a socket) stands where its recording goes. It is neither replaced
// nor set aside, so the writer refuses without asking. Empty when nothing
// is in the way.
QString BlockedText(const QString &cardFile);

struct TSetAside
{
    QString From;
    QString To;
};
using TSetAsideList = std::vector<TSetAside>;

// Moves the recording beside `cardFile` to "<card> (прежняя запись).raw"
// and ".wav" (numbered when those are taken, the name cut before the tag
// when it would be too long for the folder). False with the message for
// the user in `error` when a file could not be moved; what was moved by
// then is put back.
bool SetAside(const QString &cardFile, TSetAsideList &moved, QString &error);

// Puts the files back (the new card could not be written after all). When
// one cannot go back (a file has taken its name meanwhile), none does: the
// recording and its notes stay together where they were set aside and are
// returned, for the user to be told where they lie.
TSetAsideList PutBack(const TSetAsideList &moved);

// The measurement id of the exam `card` was made from, where it holds one
// (a card made from a Bluetooth read-out or from the memory card).
std::optional<uint32_t> ExamId(const TEcgCard &card);

// Told instead of showing a recording whose measurement id is not the one
// of the card's exam.
QString OtherExamText(const QString &rawFile, uint32_t recordingId, uint32_t cardId);

// The same for voice notes of another exam beside the card's recording.
QString OtherExamNotesText(const QString &voiceFile, uint32_t notesId, uint32_t cardId);

// Where the earlier recording went; empty when nothing was set aside.
QString KeptText(const TSetAsideList &moved);

// Paths as a box shows them: in the system's form, a line each.
QString Lines(const QStringList &paths);

} // namespace CardRecording
