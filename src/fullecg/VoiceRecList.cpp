/*
 * Turns a voice note into the texts of one list row. Captions and row texts are built in the same
 * order of five columns, so a change to one list needs the matching change in the other.
 */
#include "VoiceRecList.h"

#include "VoiceRecordUnit.h"

namespace VoiceRecList {

namespace {

QString Two(int64_t value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QStringList ColumnCaptions()
{
    return {QStringLiteral("Номер"), QStringLiteral("Дата записи"), QStringLiteral("Время записи"),
            QStringLiteral("Длительность"), QStringLiteral("Инфо")};
}

QStringList RowTexts(const TAudioRecord &note, int index)
{
    // Minutes are not carried into hours: 3,725,000 ms gives 62:05.
    const int64_t ms = note.Duration;
    return {
        QString::number(int64_t(index) + 1),
        QString::number(note.Year()) + QLatin1Char('-') + Two(note.Month()) + QLatin1Char('-') + Two(note.Day()),
        Two(note.Hour()) + QLatin1Char(':') + Two(note.Minute()) + QLatin1Char(':') + Two(note.Second()),
        Two(ms / 60'000) + QLatin1Char(':') + Two(ms / 1000 % 60),
        note.Kind() == 0 ? QStringLiteral("Отметка врача") : QStringLiteral("Отметка пациента"),
    };
}

} // namespace VoiceRecList
