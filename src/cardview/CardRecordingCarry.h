#pragma once
// A card saved beside ("Иванов (сохранено).vorn", another file stood at its
// name) takes its full recording along: the recording the window showed as
// the card's gets a second name beside the new card, so that the card finds
// it there, and nothing is moved away from under the file at the old name.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace CardRecordingCarry {

struct TCarried {
    QStringList Made;   // the new names of the recording and its notes
    QString Failed;     // the file that could not be given its new name
    QString Cause;      // and why
};

// `rawFd` reads the recording the window showed (`rawName` is the name it
// was opened under), `recordingId` its id. The notes beside `rawName` go
// along only when they are of that recording.
TCarried Carry(int rawFd, const QString &rawName, uint32_t recordingId, const QString &newCard);

// What the save's box adds about it; empty when nothing was to be carried.
QString Text(const TCarried &carried);

} // namespace CardRecordingCarry
