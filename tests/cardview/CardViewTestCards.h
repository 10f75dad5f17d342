#pragma once
// Cards for the card window tests: a legacy card set with hand-set values and
// an XML card made from synthetic recorder memory.
#include "LegacyCardWriter.h"
#include "RecorderImage.h"
#include "TestPaths.h"
#include "card/CreateCardPack.h"
#include "card/EcgCard.h"

#include <QDir>

#include <optional>

#include <memory>

namespace CardViewTest {

inline QStringList PatientInfo()
{
    return {QStringLiteral("Режим_исследования=24"), QStringLiteral("Дата_начала=13-12-26"),
            QStringLiteral("Метка_файла=VORN"), QStringLiteral("Время_начала=09:45"),
            QStringLiteral("Имя=Пётр Ёлкин"), QStringLiteral("Возраст_лет=54"), QStringLiteral("Пол=Мужской"),
            QStringLiteral("Рост_см=178"), QStringLiteral("Вес_кг=81"),
            QStringLiteral("Адрес=Москва, ул. Щёлковская, 5"), QStringLiteral("Вид_лечения=0"),
            QStringLiteral("Лечащий_врач=Иванова А. П.")};
}

// An XML card of `minutes` minutes made the way the recorder window makes
// one; empty when creation failed.
// `measurementId`: the exam's id, as a read-out that tells it gives one.
inline QString MakeXmlCard(int minutes, int fragments, uint32_t seed, const QString &name = QStringLiteral("xml.vorn"),
                           std::optional<uint32_t> measurementId = std::nullopt)
{
    const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(minutes, fragments, seed);
    TCreateCardPack pack;
    pack.MeasurementId = measurementId;
    QStringList info = PatientInfo();
    const QString path = QDir(TestPaths::ScratchDir()).filePath(name);
    try {
        pack.CreateEcgCard(path, content.Streams(), 1, info);
    } catch (...) {
        return QString();
    }
    return pack.CardFileName;
}

// Writes the legacy card set and returns its path (empty on a file error).
inline QString WriteLegacy(const LegacyCardWriter &w, const QString &name = QStringLiteral("legacy.ecg"))
{
    const QString path = QDir(TestPaths::ScratchDir()).filePath(name);
    return w.Write(path) ? path : QString();
}

inline std::unique_ptr<TEcgCard> LoadLegacy(const LegacyCardWriter &w)
{
    const QString path = WriteLegacy(w);
    auto card = std::make_unique<TEcgCard>();
    if (path.isEmpty() || card->LoadCard(path, false) != 0)
        return nullptr;
    return card;
}

// A fragment at an elapsed minute with the given class-flag bytes.
inline TFragment Fragment(int minute, uint8_t flags1, uint8_t flags2 = 0, uint8_t flags3 = 0)
{
    TFragment f = LegacyCardWriter::MakeFragment(minute / 60, minute % 60, static_cast<uint8_t>(minute));
    for (int i = 0; i < 3; ++i) {
        f.Flags1[i] = flags1;
        f.Flags2[i] = flags2;
        f.Flags3[i] = flags3;
    }
    return f;
}

// A legacy card whose minutes have averaged complexes that differ from
// minute to minute.
inline LegacyCardWriter StCardWriter(int minutes)
{
    LegacyCardWriter w(minutes, QDate(2024, 3, 21), QTime(9, 0));
    QByteArray stn;
    for (int m = 0; m < minutes; ++m)
        stn += LegacyCardWriter::StnBlock(0, 0, {{int8_t(m % 7 - 3), int8_t(2 - m % 5)}, {int8_t(m % 3), 1}, {4, -2}});
    w.Siblings[TEcgCard::StreamStn] = stn;
    return w;
}

} // namespace CardViewTest
