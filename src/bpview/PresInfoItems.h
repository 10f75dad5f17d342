#pragma once
// Item lists of the card window's drop-down fields; a card stores the item
// index, the window and the conclusion show the text.
#include <QStringList>

namespace PresInfoItems {
inline QStringList Sex() { return {QStringLiteral("Не указано"), QStringLiteral("Мужской"), QStringLiteral("Женский")}; }
inline QStringList ExamMethod()
{
    return {QStringLiteral("Не указано"), QStringLiteral("Осциллометрия"), QStringLiteral("Осц + Ауск")};
}
inline QStringList PatientCategory()
{
    return {QStringLiteral("Не указано"), QStringLiteral("Младенец"), QStringLiteral("Ребенок"),
            QStringLiteral("Взрослый"), QStringLiteral("Беременные")};
}
inline QStringList Hand() { return {QStringLiteral("Не указано"), QStringLiteral("Левая"), QStringLiteral("Правая")}; }
inline QStringList CuffSize()
{
    return {QStringLiteral("Не определено"),         QStringLiteral("Взрослая малая"),
            QStringLiteral("Взрослая плечевая средняя"), QStringLiteral("Взрослая плечевая большая"),
            QStringLiteral("Плечевая сверхбольшая"), QStringLiteral("Бедренная"),
            QStringLiteral("Детская малая"),         QStringLiteral("Детская средняя"),
            QStringLiteral("Детская большая")};
}
inline QStringList SleepQuality()
{
    return {QStringLiteral("Не определено"), QStringLiteral("Хорошее"), QStringLiteral("Удовлетворительное"),
            QStringLiteral("Плохое"), QStringLiteral("Плохое из-за монитора")};
}
inline QStringList TherapyType()
{
    return {QStringLiteral("Не указано"), QStringLiteral("Амбулаторно"), QStringLiteral("Клинически")};
}
// Text of an item, empty for an index outside the list.
inline QString Text(const QStringList &items, int index)
{
    return index >= 0 && index < items.size() ? items[index] : QString();
}
} // namespace PresInfoItems
