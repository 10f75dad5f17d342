#pragma once
// Texts of a failed measurement and of a record's comment. The two recorders
// number their errors differently, so every text depends on the card's
// format: "kx40" (older recorder), "rt22m" (newer); anything else has no table.
#include <QString>

class TAdExamRecord;

QString GetKx40ErrorText(int code);
QString GetRt22mErrorText(int code);
// Short label: "Ошибка A07", "Ошибка B123", "Ошибка X05". The format is
// compared exactly, as the card reader lower-cases it.
QString GetMeasurementErrorCode(const QString &cardFormat, int code);
// Label, ": " and the table text ("Неизвестная ошибка" without a table).
QString GetMeasurementErrorText(const QString &cardFormat, int code);
// The comment's lines trimmed, blank ones dropped, joined with single blanks.
QString GetRecordCommentText(const TAdExamRecord &record);
