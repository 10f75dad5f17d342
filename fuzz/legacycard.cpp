// The legacy card set, main file alone (its siblings missing): load, save a
// copy of the set, load the copy; it must hold the same streams and data.
#include "FuzzFiles.h"
#include "card/EcgCard.h"

#include <cstdint>

namespace {

const char *const kInfoKeys[] = {"Имя", "Возраст_лет", "Пол", "Рост_см", "Вес_кг", "Адрес", "Режим_исследования",
                                 "Лечащий_врач", "Рег_номер", "Назначенная_терапия", "Рег_карта",
                                 "Номер_ист_болезни", "Номер_палаты", "Вид_лечения", "Телефон",
                                 "Экстренный_контакт"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using FuzzFiles::Check;
    const QString in = FuzzFiles::Write("in.ecg", data, size);
    TEcgCard card;
    if (card.LoadCard(in, true) != 0)
        return 0;
    const QString out = FuzzFiles::Path("out.ecg");
    Check(card.SaveCard(out) == 0, "save of a loaded card");
    TEcgCard again;
    Check(again.LoadCard(out, true) == 0, "saved card loads");
    Check(again.GetFormatText() == card.GetFormatText(), "format");
    for (int i = 0; i < TEcgCard::StreamCount; ++i)
        Check(again.GetStream(i) == card.GetStream(i), "stream");
    for (const char *key : kInfoKeys)
        Check(again.GetInfoValue(QString::fromUtf8(key)) == card.GetInfoValue(QString::fromUtf8(key)), key);
    Check(again.GetExamStart() == card.GetExamStart(), "exam start");
    Check(again.GetRrCount() == card.GetRrCount(), "RR count");
    return 0;
}
