#pragma once
// The text of a patient diary from its bytes, in the encoding it was written
// in. Used by the diary reader of the card-from-dump dialog (RamDump.h).
#include <QByteArray>
#include <QString>

// Empty when the bytes are taken as `text`, else why they are not (the cause
// line of the diary's box, with what to do where there is something).
// `head`: the bytes are the head of a longer file, cut anywhere; the text
// then ends at its last whole character. `doubt`, when given, is set where
// the bytes are taken and read as a diary's text in two encodings, so that
// the one taken may not be the writer's: which was taken, the first word
// that reads otherwise, and what to do (a sentence of the diary's notice).
QString RamDiaryText(const QByteArray &bytes, bool head, QString &text, QString *doubt = nullptr);
