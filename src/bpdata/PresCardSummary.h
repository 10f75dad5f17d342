#pragma once
// What the main window and the card chooser need of a ".bpm" card without
// opening it: whether its structure is that of a blood-pressure card, and the
// patient name and exam start as stored. Only the file's XML is parsed; a file
// larger than any card is refused unread.
#include <QByteArray>
#include <QString>

struct TPresCardSummary {
    QString PatientName; // "Имя" of "Инфо_о_пациенте"
    QString ExamDate;    // "Дата_исследования", as stored
    QString ExamTime;    // "Время_начала", as stored
};

// True when the bytes hold the card structure (root "Карта" with its
// sections, down to "Выводы"); `summary` (may be null) then takes the texts,
// each empty when its element is missing. The bytes are parsed where they
// lie (moved in, a card as big as the cards get is not copied again).
bool ParsePresCardSummary(QByteArray bytes, TPresCardSummary *summary);
// The same for a plain file; pipes, devices, folders and unreadable files give false.
bool ReadPresCardSummary(const QString &path, TPresCardSummary *summary);
