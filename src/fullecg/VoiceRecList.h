// Texts of the voice-note list, kept apart from the list window so that they
// can be checked directly.
#pragma once

#include <QStringList>

struct TAudioRecord;

namespace VoiceRecList {

// The column captions of the list, left to right.
QStringList ColumnCaptions();

// The row of a note at list position index (0-based): number, date, time,
// duration and kind.
QStringList RowTexts(const TAudioRecord &note, int index);

} // namespace VoiceRecList
