#pragma once
// Load → save a copy → load the copy, for both ECG card formats: the copy
// must load and hold the same streams, patient data and start.
#include "FuzzFiles.h"
#include "card/EcgCard.h"

#include <cstdint>

namespace FuzzFiles {

inline void EcgCardRoundTrip(const char *inName, const char *outName, const uint8_t *data, size_t size)
{
    static const char *const infoKeys[] = {
        "Имя", "Возраст_лет", "Пол", "Рост_см", "Вес_кг", "Адрес", "Режим_исследования", "Лечащий_врач",
        "Рег_номер", "Назначенная_терапия", "Рег_карта", "Номер_ист_болезни", "Номер_палаты", "Вид_лечения",
        "Телефон", "Экстренный_контакт"};
    const QString in = Write(inName, data, size);
    TEcgCard card;
    if (card.LoadCard(in, true) != 0)
        return;
    const QString out = Path(outName);
    Check(card.SaveCard(out) == 0, "save of a loaded card");
    TEcgCard again;
    Check(again.LoadCard(out, true) == 0, "saved card loads");
    Check(again.GetFormatText() == card.GetFormatText(), "format");
    for (int i = 0; i < TEcgCard::StreamCount; ++i)
        Check(again.GetStream(i) == card.GetStream(i), "stream");
    for (const char *key : infoKeys)
        Check(again.GetInfoValue(QString::fromUtf8(key)) == card.GetInfoValue(QString::fromUtf8(key)), key);
    Check(again.GetExamStart() == card.GetExamStart(), "exam start");
    Check(again.GetRrCount() == card.GetRrCount(), "RR count");

    // A save in place over the very file that was read: it stays in place
    // and loads as the copy did. The siblings it adds go, so that the next
    // input is read alone again.
    Check(card.SaveCard(QString()) == 0, "save in place");
    Check(card.GetLastSave().Kind == TEcgCard::TSaveKind::InPlace, "saved in place");
    TEcgCard third;
    Check(third.LoadCard(in, true) == 0, "card saved in place loads");
    for (int i = 0; i < TEcgCard::StreamCount; ++i)
        Check(third.GetStream(i) == again.GetStream(i), "stream after a save in place");
    for (int i = 1; i < TEcgCard::StreamCount; ++i)
        if (TEcgCard::LegacyStreamPath(in, i) != in)
            QFile::remove(TEcgCard::LegacyStreamPath(in, i));
}

} // namespace FuzzFiles
