#pragma once
// Small helpers shared by the card tests.
#include "card/EcgCard.h"
#include "LegacyCardWriter.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace CardTest {

inline QString NewCardPath(const QString &name = QStringLiteral("card.ecg"))
{
    return QDir(TestPaths::ScratchDir()).filePath(name);
}

inline QByteArray ReadAll(const QString &path)
{
    return TestFiles::ReadBytes(path);
}

// Writes the card set and loads it; the card is null when either step fails.
inline std::unique_ptr<TEcgCard> Load(const LegacyCardWriter &w, bool useRrn = true, QString *pathOut = nullptr)
{
    const QString path = NewCardPath();
    if (!w.Write(path))
        return nullptr;
    auto card = std::make_unique<TEcgCard>();
    if (card->LoadCard(path, useRrn) != 0)
        return nullptr;
    if (pathOut)
        *pathOut = path;
    return card;
}

// Header settings that a load accepts as they are, so the card is not
// marked modified by repairs.
inline void SetValidSettings(LegacyCardWriter &w, int periodBegin = 0, int periodEnd = 10, int day = 0)
{
    w.Header.StThresholdsValid = 1;
    w.Header.StRiseThreshold = 135;
    w.Header.StDropThreshold = 120;
    w.Header.StPointsValid = 1;
    w.Header.StBaselinePoint = 15;
    w.Header.StJPoint = 30;
    w.Header.StLevelPoint = 40;
    w.Header.PeriodStored = 1;
    w.Header.PeriodDay = static_cast<uint8_t>(day);
    EcgCardLayout::SetU16(w.Header.PeriodBegin, static_cast<uint16_t>(periodBegin));
    EcgCardLayout::SetU16(w.Header.PeriodEnd, static_cast<uint16_t>(periodEnd));
}

inline const TEcgCardHeader *HeaderOf(const QByteArray &main)
{
    return main.size() >= EcgCardLayout::HeaderSize ? reinterpret_cast<const TEcgCardHeader *>(main.constData())
                                                    : nullptr;
}

} // namespace CardTest
