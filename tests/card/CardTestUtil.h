#pragma once
// Small helpers shared by the card tests.
#include "card/EcgCard.h"
#include "Common/CodePage.h"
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

// The files of a card: the main file, and for a legacy set its ten siblings.
inline QStringList CardFiles(bool legacySet, const QString &main)
{
    QStringList files{main};
    if (legacySet)
        for (int i = 1; i < TEcgCard::StreamCount; ++i)
            files << TEcgCard::LegacyStreamPath(main, i);
    return files;
}

inline const TEcgCardHeader *HeaderOf(const QByteArray &main)
{
    return main.size() >= EcgCardLayout::HeaderSize ? reinterpret_cast<const TEcgCardHeader *>(main.constData())
                                                    : nullptr;
}

// A card with something in every field and stream, whose header settings are
// all valid, so a load repairs nothing and a save must give the same bytes.
inline LegacyCardWriter FullCard()
{
    LegacyCardWriter w(300, QDate(2024, 3, 21), QTime(20, 30));
    SetValidSettings(w, 90, 250, 0);
    auto text = [](uint8_t *field, int size, const char *utf8) {
        LegacyCardWriter::SetText(field, size, QString::fromUtf8(utf8));
    };
    text(w.Header.Name, 128, "Семёнов Пётр Ильич");
    text(w.Header.Age, 128, "57");
    text(w.Header.Sex, 128, "Мужской");
    text(w.Header.Height, 27, "181");
    text(w.Header.Weight, 8, "92");
    text(w.Header.Address, 110, "г. Тверь, ул. Лесная, д. 5, кв. №12");
    text(w.Header.ExamMode, 128, "24");
    text(w.Header.Doctor, 123, "Ёлкина А. В.");
    text(w.Header.RegNumber, 64, "Р-1043");
    text(w.Header.Therapy, 80, "бисопролол 5 мг");
    text(w.Header.RegCard, 64, "К-7");
    text(w.Header.CaseNumber, 64, "ИБ 2024/311");
    text(w.Header.WardNumber, 64, "12а");
    w.Header.TreatmentKind = 1;
    w.Header.DeviceScale = 40;
    EcgCardLayout::SetU16(w.Header.PrintParts, 0x0155);
    EcgCardLayout::SetU16(w.Header.ClassPrintBits, 0x2005);
    w.Header.FragmentPrintBits[0] = 0x05;
    EcgCardLayout::SetU16(w.Header.PeriodKept1, 4321);
    EcgCardLayout::SetU16(w.Header.PeriodKept2, 65000);
    for (int m = 0; m < 300; ++m) {
        w.Header.MinuteRr[m] = static_cast<uint8_t>(70 + m % 30);
        w.Header.StLead1[2 * m] = w.Header.StLead1[2 * m + 1] = static_cast<uint8_t>(128 + (m % 7) - 3);
        w.Header.StLead2[2 * m] = w.Header.StLead2[2 * m + 1] = static_cast<uint8_t>(128 - (m % 5));
    }
    for (int p = 0; p < 60; ++p)
        w.Header.Arithm[p].Count[p % 14] = static_cast<uint8_t>(p + 1);
    w.Header.Arithm[200].Count[0] = 77; // beyond the recording: kept, never read
    w.Header.EventMarks[0] = TEventMark{1, {2, 2, 2}, {15, 15, 15}};
    w.Header.Unused2[10] = 0x5A; // bytes no field claims survive a save
    for (int i = 0; i < 3; ++i)
        w.Fragments.push_back(LegacyCardWriter::MakeFragment(i, 10 * i + 3, static_cast<uint8_t>(40 * i)));
    w.Tail = QByteArray(100, '\x33');

    std::vector<std::pair<int, uint8_t>> rr;
    // About as many minutes of intervals as the header holds, with a pause
    // and some flagged beats.
    int64_t total = 0;
    for (int i = 0; total < 299LL * 60000; ++i) {
        const int ms = i == 200 ? 3000 : 780 + (i % 9) * 10;
        rr.push_back({ms, static_cast<uint8_t>(i % 97 == 50 ? 255 : i % 3)});
        total += ms;
    }
    w.Siblings[TEcgCard::StreamRrn] = LegacyCardWriter::EncodeRrn(rr);
    QByteArray grn(3 * 128, '\0');
    for (int i = 0; i < grn.size(); ++i)
        grn[i] = static_cast<char>((i * 13) % 11 - 5);
    w.Siblings[TEcgCard::StreamGrn] = grn;
    QByteArray stn;
    for (int m = 0; m < 300; ++m)
        stn += LegacyCardWriter::StnBlock(static_cast<int8_t>(m % 7 - 3), static_cast<int8_t>(-(m % 5)),
                                          {{5, -5}, {3, 2}, {-1, 1}});
    w.Siblings[TEcgCard::StreamStn] = stn;
    QByteArray frn;
    for (int i = 0; i < 3; ++i)
        frn += LegacyCardWriter::FrnPage(i, 10 * i + 3, static_cast<uint16_t>(1000 + i));
    w.Siblings[TEcgCard::StreamFrn] = frn;
    w.Siblings[TEcgCard::StreamHrn] = QByteArray(300, '\x4B');
    w.Siblings[TEcgCard::StreamArn] = QByteArray(60 * 14, '\x01');
    w.Siblings[TEcgCard::StreamSgn] = QByteArray("SGN\x00\x01\x02", 6);
    w.Siblings[TEcgCard::StreamReport] = CodePage::ToCp1251(QStringLiteral("Ритм синусовый.\r\nЭпизоды ЖЭС."));
    w.Siblings[TEcgCard::StreamDiary] = CodePage::ToCp1251(QStringLiteral("21:00 прогулка\r\n23:00 сон"));
    w.Siblings[TEcgCard::StreamLabels] = CodePage::ToCp1251(QStringLiteral("Метка 1"));
    return w;
}

} // namespace CardTest
