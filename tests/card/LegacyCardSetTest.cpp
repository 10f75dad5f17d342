// The legacy binary card set: the probe and its messages, the header's
// fields and repairs, load and save of the file set, and damaged files.
#include "CardTestUtil.h"

#include "Common/AtomicSave.h"
#include "Common/CodePage.h"
#include "Common/DelphiTime.h"
#include "platform/FileIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <random>

using namespace CardTest;

using CardTest::FullCard;

// Each case spoils one thing in an otherwise good card, so the message can come only from the
// check of that thing. The probe must give the exact cause, while LoadCard on the same file gives
// its general one.
TEST(LegacyProbe, EveryRejectionHasItsMessage)
{
    // The message is UTF-8 and is compared through fromUtf8. The damage gets the writer, whose
    // header can be changed before the bytes are made from it.
    struct Case {
        const char *message;
        std::function<void(LegacyCardWriter &, QByteArray &)> damage;
    };
    // The date is dd-mm-yy and the time hh:mm, and both shape and value count: "30-02-09" is well
    // formed but no such day exists, "21/03/24" is a real day with the wrong separators, and
    // "24:00" is one past the last hour.
    const std::vector<Case> cases = {
        {"Неверный размер файла", [](LegacyCardWriter &, QByteArray &b) { b.truncate(12779); }},
        {"Начальная сигнатура указана неверно", [](LegacyCardWriter &w, QByteArray &) { w.Header.StartSignature[1] = 1; }},
        {"Отсутствует дата начала исследования",
         [](LegacyCardWriter &w, QByteArray &) { std::memcpy(w.Header.StartDate, "30-02-09", 8); }},
        {"Отсутствует дата начала исследования",
         [](LegacyCardWriter &w, QByteArray &) { std::memcpy(w.Header.StartDate, "21/03/24", 8); }},
        {"Отсутствует дата начала исследования",
         [](LegacyCardWriter &w, QByteArray &) { std::memset(w.Header.StartDate, 0, 8); }},
        {"Отсутствует время начала исследования",
         [](LegacyCardWriter &w, QByteArray &) { std::memcpy(w.Header.StartTime, "24:00", 5); }},
        {"Отсутствует время начала исследования",
         [](LegacyCardWriter &w, QByteArray &) { std::memcpy(w.Header.StartTime, "12-30", 5); }},
        {"Конечная сигнатура указана неверно",
         [](LegacyCardWriter &w, QByteArray &) { w.Header.EndSignature[0] = 0xAA, w.Header.EndSignature[1] = 0x55; }},
        {"Неверная структура файла", [](LegacyCardWriter &w, QByteArray &) { w.Header.MinuteRr[0] = 0; }},
    };
    for (const Case &c : cases) {
        LegacyCardWriter w(10);
        QByteArray bytes;
        c.damage(w, bytes);
        // The bytes are made only now, after the damage, so that a changed header field gets into
        // them. The size case is therefore cut below, to 12779, one byte less than the smallest
        // main file.
        bytes = w.MainBytes();
        if (QByteArray(c.message) == QByteArray("Неверный размер файла"))
            bytes.truncate(12779);
        const QString path = NewCardPath();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closed before the probe opens the same path; otherwise part of the bytes could still sit
        // in the QFile buffer and the file would look too short.
        f.close();

        TEcgCard card;
        EXPECT_FALSE(card.ProbeLegacyCard(path));
        EXPECT_EQ(card.GetLastError(), QString::fromUtf8(c.message));
        // LoadCard replaces the probes' reasons with its own.
        EXPECT_EQ(card.LoadCard(path, true), 1);
        EXPECT_EQ(card.GetLastError(), QStringLiteral("Файл не является исследованием ЭКГ"));
        EXPECT_FALSE(card.IsLoaded());
    }

    TEcgCard card;
    EXPECT_FALSE(card.ProbeLegacyCard(NewCardPath(QStringLiteral("absent.ecg"))));
    EXPECT_EQ(card.GetLastError(), QStringLiteral("Файл не найден"));
    EXPECT_FALSE(card.ProbeLegacyCard(TestPaths::ScratchDir())); // a folder is no file
    EXPECT_EQ(card.GetLastError(), QStringLiteral("Файл не найден"));
}

// Follows one filled card through the load: header texts become info keys, header settings are
// read through their getters, and the sibling streams give the counts. Numbers such as age and
// height are kept as text under their keys.
TEST(LegacyLoad, HeaderFieldsBecomeInfoKeysAndSettings)
{
    auto card = Load(FullCard());
    ASSERT_TRUE(card);
    const std::pair<const char *, const char *> keys[] = {
        {"Имя", "Семёнов Пётр Ильич"}, {"Возраст_лет", "57"}, {"Пол", "1"}, {"Рост_см", "181"}, {"Вес_кг", "92"},
        {"Адрес", "г. Тверь, ул. Лесная, д. 5, кв. №12"}, {"Режим_исследования", "24"},
        {"Лечащий_врач", "Ёлкина А. В."}, {"Рег_номер", "Р-1043"}, {"Назначенная_терапия", "бисопролол 5 мг"},
        {"Рег_карта", "К-7"}, {"Номер_ист_болезни", "ИБ 2024/311"}, {"Номер_палаты", "12а"}, {"Вид_лечения", "1"},
    };
    for (const auto &[key, value] : keys)
        EXPECT_EQ(card->GetInfoValue(QString::fromUtf8(key)), QString::fromUtf8(value)) << key;
    // The start is held as a Delphi date number, so it is turned into a QDateTime before it is
    // compared with the header's date and time.
    EXPECT_EQ(DelphiTime::ToDateTime(card->GetExamStart()), QDateTime(QDate(2024, 3, 21), QTime(20, 30)));
    EXPECT_EQ(card->GetDeviceScale(), 40);
    // 0x0155 has bits 0, 2, 4, 6 and 8 set. Bit 8 lies outside the low byte, so a reader that took
    // one byte only would give 0x55 and fail here.
    EXPECT_EQ(card->GetPrintParts(), 0x0155);
    EXPECT_EQ(card->IsArithmClassSelected(0), 1);
    EXPECT_EQ(card->IsArithmClassSelected(1), 0);
    EXPECT_EQ(card->IsArithmClassSelected(13), 1);
    EXPECT_EQ(card->IsFragmentSelected(2), 1);
    EXPECT_EQ(card->GetStRiseThreshold(), 135);
    EXPECT_EQ(card->GetStDropThreshold(), 120);
    EXPECT_EQ(card->GetStBaselinePoint(), 15);
    EXPECT_EQ(card->GetStJPoint(), 30);
    EXPECT_EQ(card->GetStLevelPoint(), 40);
    EXPECT_EQ(card->GetMarkedPeriodBegin(), 90);
    EXPECT_EQ(card->GetMarkedPeriodEnd(), 250);
    EXPECT_EQ(card->GetFragmentCount(), 3); // the 100 tail bytes make no record
    EXPECT_EQ(card->GetFragmentTime(1).Millisecond, 5005);
    // A period is five minutes and a last incomplete one is not counted: 290 to 294 minutes all
    // give 58 periods.
    EXPECT_EQ(card->GetArithmPeriodCount(), card->GetMinuteCount() / 5);
    EXPECT_EQ(card->GetArithmCount(13, 13), 14);
    EXPECT_GT(card->GetRrCount(), 20000);
    EXPECT_GE(card->GetMinuteCount(), 290);
    EXPECT_EQ(card->GetGrnCount(), 256);
    EXPECT_EQ(card->GetStComplexCount(), 300);
    EXPECT_FALSE(card->IsModified());
}

// A main file of 12780 bytes is the least that loads: it leaves no room for fragment records after
// the header. Siblings that do not exist are no error, they just give empty streams.
TEST(LegacyLoad, SmallestCardAndMissingSiblings)
{
    LegacyCardWriter w(45);
    auto card = Load(w);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->GetMainStream().size(), 12780);
    EXPECT_EQ(card->GetFragmentCount(), 0);
    EXPECT_EQ(card->GetRrCount(), 0);
    EXPECT_EQ(card->GetMinuteCount(), 45); // from the header, no RRN file
    // Minute 44 is the last of the 45, as minutes are counted from 0.
    EXPECT_EQ(card->GetMinuteHr(44), 75);
    // Starts at 1 because stream 0 is the main file, the one stream that has contents here.
    for (int i = 1; i < TEcgCard::StreamCount; ++i)
        EXPECT_TRUE(card->GetStream(i).isEmpty()) << i;
}

TEST(LegacyLoad, ThresholdsAndPointsAreRepaired)
{
    // The repairs stay in memory: a load never counts as a change of the
    // card, so a card that was only looked at is not offered for saving.
    struct Case {
        // Flag and stored values first, then what the getters must return: a is the rise threshold
        // and b the drop threshold.
        uint8_t valid, a, b;
        int wantA, wantB;
    };
    // Rise is held within 128 to 148 and drop within 108 to 128. So 150 and 100 become 148 and
    // 108, while 120 and 130 both end at 128. The third row is in range and is kept. In the last
    // row the flag is 0, so even values in range give way to the defaults 133 and 123.
    const Case thresholds[] = {
        {1, 150, 100, 148, 108}, {1, 120, 130, 128, 128}, {1, 140, 115, 140, 115}, {0, 140, 115, 133, 123},
    };
    for (const Case &c : thresholds) {
        LegacyCardWriter w(100);
        // Called before the fields under test are set, so that their values win over whatever it
        // puts there.
        SetValidSettings(w);
        w.Header.StThresholdsValid = c.valid;
        w.Header.StRiseThreshold = c.a;
        w.Header.StDropThreshold = c.b;
        auto card = Load(w);
        EXPECT_EQ(card->GetStRiseThreshold(), c.wantA) << int(c.a);
        EXPECT_EQ(card->GetStDropThreshold(), c.wantB) << int(c.b);
        EXPECT_FALSE(card->IsModified()) << int(c.a);
    }

    struct Points {
        uint8_t valid, base, j, level;
        int wantBase, wantJ, wantLevel;
    };
    // The repaired points keep baseline <= J <= level, with 77 as the upper limit. In the first
    // row baseline 80 is cut to 77 and pulls the other two up with it. In the second J 40 comes
    // down to level 20, and in the fourth J 20 goes up to baseline 30. With the flag at 0 the
    // stored 1, 2, 3 are ignored and the defaults 17, 33, 33 are taken.
    const Points points[] = {
        {1, 80, 10, 5, 77, 77, 77}, {1, 10, 40, 20, 10, 20, 20}, {1, 10, 20, 30, 10, 20, 30},
        {1, 30, 20, 40, 30, 30, 40}, {0, 1, 2, 3, 17, 33, 33},
    };
    for (const Points &p : points) {
        LegacyCardWriter w(100);
        SetValidSettings(w);
        w.Header.StPointsValid = p.valid;
        w.Header.StBaselinePoint = p.base;
        w.Header.StJPoint = p.j;
        w.Header.StLevelPoint = p.level;
        auto card = Load(w);
        EXPECT_EQ(card->GetStBaselinePoint(), p.wantBase);
        EXPECT_EQ(card->GetStJPoint(), p.wantJ);
        EXPECT_EQ(card->GetStLevelPoint(), p.wantLevel);
        EXPECT_FALSE(card->IsModified()) << int(p.base) << "," << int(p.j) << "," << int(p.level);
    }
}

// The defaults live in memory after the load without marking the card modified. The save writes
// them all the same, so a save must not be skipped or cut down on the ground that the flag is
// false.
TEST(LegacyLoad, NewCardGetsDefaultSettingsWrittenOnItsFirstSave)
{
    LegacyCardWriter w(720, QDate(2024, 3, 21), QTime(20, 30)); // settings bytes all 0
    QString path;
    auto card = Load(w, true, &path);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->IsModified());
    ASSERT_EQ(card->SaveCard(QString()), 0);
    const QByteArray main = ReadAll(path);
    const auto *b = reinterpret_cast<const uint8_t *>(main.constData());
    // The same defaults as for a card whose flags are 0: 133 and 123 for the thresholds, 17, 33,
    // 33 for the points. The 1 before each group marks it valid, so the next load keeps the values
    // instead of replacing them.
    const uint8_t expect[] = {1, 133, 123, 1, 17, 33, 33, 1, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(b[1183 + i], expect[i]) << "byte " << 1183 + i;
    // Counted in minutes from the 20:30 start, 90 is 22:00 and 630 is 07:00 the next morning. Both
    // fit in the 720 recorded minutes, which is why the start and the length are fixed above.
    EXPECT_EQ(EcgCardLayout::GetU16(b + 1192), 90);
    EXPECT_EQ(EcgCardLayout::GetU16(b + 1194), 630);
}

// Sex and age are free text in the file but normalised in the keys, and a save writes the
// normalised form back, so the original wording does not survive it.
TEST(LegacyHeaderText, SexAgeAndLengthRules)
{
    // Each row goes through three stages: the raw header fields, the keys after the load, and the
    // header texts after a save.
    struct Case {
        const char *sexField, *ageField;
        const char *sexKey, *ageKey;
        const char *savedSex, *savedAge;
    };
    // Sex becomes "0" for the female spellings here and "1" for the others, the empty field
    // included. Age must be a number as a whole, apart from spaces around it: " 7 " gives 7 and
    // "-3" is kept, but "12лет" gives 0 and not 12.
    const Case cases[] = {
        {"Женский", "45", "0", "45", "Женский", "45"},
        {"F", "abc", "0", "0", "Женский", "0"},
        {"", " 7 ", "1", "7", "Мужской", "7"},
        {"  мужчина", "-3", "1", "-3", "Мужской", "-3"},
        {"male", "12лет", "1", "0", "Мужской", "0"},
    };
    for (const Case &c : cases) {
        LegacyCardWriter w(100);
        SetValidSettings(w);
        LegacyCardWriter::SetText(w.Header.Sex, 128, QString::fromUtf8(c.sexField));
        LegacyCardWriter::SetText(w.Header.Age, 128, QString::fromUtf8(c.ageField));
        QString path;
        auto card = Load(w, true, &path);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->GetInfoValue(QStringLiteral("Пол")), QString::fromUtf8(c.sexKey)) << c.sexField;
        EXPECT_EQ(card->GetInfoValue(QStringLiteral("Возраст_лет")), QString::fromUtf8(c.ageKey)) << c.ageField;
        // Neither the sex nor the age is set here, so what the save writes for them comes from the
        // keys made by the load.
        card->SetPrintParts(1);
        ASSERT_EQ(card->SaveCard(QString()), 0);
        TEcgCard again;
        ASSERT_EQ(again.LoadCard(path, false), 0);
        // The two 128-byte fields are neighbours: age starts at 898, and 898 + 128 = 1026 is where
        // sex starts. They are read raw, past the keys, to see the stored wording.
        EXPECT_EQ(again.ReadHeaderText(1026, 128), QString::fromUtf8(c.savedSex));
        EXPECT_EQ(again.ReadHeaderText(898, 128), QString::fromUtf8(c.savedAge));
    }
}

// Header texts are stored in the OEM code page, unlike the 1251 of the text streams, so the two
// encodings must not be exchanged.
TEST(LegacyHeaderText, LongTextsAreCutAndRareLettersKeepTheirOemCodes)
{
    LegacyCardWriter w(100);
    SetValidSettings(w);
    QString path;
    auto card = Load(w, true, &path);
    ASSERT_TRUE(card);
    // 130 letters are three more than the field takes: of its 128 bytes the last is kept for the
    // closing zero, which leaves 127.
    card->SetInfoValue(QStringLiteral("Имя"), QString(130, QChar(0x0416))); // Ж
    card->SetInfoValue(QStringLiteral("Адрес"), QStringLiteral("Ёё №7 ∞"));
    ASSERT_EQ(card->SaveCard(QString()), 0);
    const QByteArray main = ReadAll(path);
    const auto *b = reinterpret_cast<const uint8_t *>(main.constData());
    for (int i = 0; i < 127; ++i)
        ASSERT_EQ(b[514 + i], 0x86) << i;
    EXPECT_EQ(b[514 + 127], 0);
    // Ё, ё and № have codes of their own in the OEM page, but the infinity sign has none and is
    // stored as a question mark.
    const uint8_t address[] = {0xF0, 0xF1, ' ', 0xFC, '7', ' ', '?', 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b[1290 + i], address[i]) << i;

    // What was cut or replaced by the save is gone for good: a new load gives 127 letters and the
    // question mark.
    TEcgCard again;
    ASSERT_EQ(again.LoadCard(path, true), 0);
    EXPECT_EQ(again.GetInfoValue(QStringLiteral("Имя")), QString(127, QChar(0x0416)));
    EXPECT_EQ(again.GetInfoValue(QStringLiteral("Адрес")), QStringLiteral("Ёё №7 ?"));
}

// A save under another name writes the whole set, every stream and not just the three files of a
// save in place, and the card stays tied to its original file.
TEST(LegacySave, CopyToANewNameIsByteForByteTheSameCardSet)
{
    const LegacyCardWriter w = FullCard();
    const QString dir = TestPaths::ScratchDir();
    const QString original = QDir(dir).filePath(QStringLiteral("orig.ecg"));
    ASSERT_TRUE(w.Write(original));
    QFile::remove(LegacyCardWriter::StreamPath(original, TEcgCard::StreamHrn)); // a missing sibling is written empty

    TEcgCard card;
    ASSERT_EQ(card.LoadCard(original, true), 0);
    ASSERT_FALSE(card.IsModified());
    const QString copy = QDir(dir).filePath(QStringLiteral("copy.dat"));
    ASSERT_EQ(card.SaveCard(copy), 0);
    EXPECT_EQ(card.GetFileName(), original);
    for (int i = 0; i < TEcgCard::StreamCount; ++i) {
        ASSERT_TRUE(QFileInfo::exists(LegacyCardWriter::StreamPath(copy, i))) << i;
        // For the removed HRN file there is nothing to read on the original's side, so the copy
        // must be empty too; its existence is checked separately above.
        EXPECT_EQ(ReadAll(LegacyCardWriter::StreamPath(copy, i)), ReadAll(LegacyCardWriter::StreamPath(original, i)))
            << "stream " << i;
    }
    EXPECT_EQ(QFileInfo(LegacyCardWriter::StreamPath(copy, TEcgCard::StreamHrn)).size(), 0);
    // These 100 bytes are too few for a fragment record, yet they are part of the main file and
    // must be carried over untouched.
    EXPECT_EQ(ReadAll(copy).right(100), QByteArray(100, '\x33'));

    // The copy decodes to the same card.
    TEcgCard second;
    ASSERT_EQ(second.LoadCard(copy, true), 0);
    EXPECT_EQ(second.GetRrCount(), card.GetRrCount());
    EXPECT_EQ(second.GetMinuteCount(), card.GetMinuteCount());
    for (int m = 0; m < card.GetMinuteCount(); ++m) {
        ASSERT_EQ(second.GetMinuteHr(m), card.GetMinuteHr(m));
        ASSERT_EQ(second.GetStLevel(1, m), card.GetStLevel(1, m));
    }
    // Index 299 is the last of the 300 complexes, so a copy that lost the end of that stream would
    // show here.
    EXPECT_EQ(second.GetStComplex(299).A[10], card.GetStComplex(299).A[10]);
    EXPECT_EQ(second.GetInfoValue(QStringLiteral("Адрес")), card.GetInfoValue(QStringLiteral("Адрес")));
}

TEST(LegacySave, InPlaceWritesOnlyMainReportAndLabels)
{
    const QString dir = TestPaths::ScratchDir();
    const QString path = QDir(dir).filePath(QStringLiteral("p.ecg"));
    LegacyCardWriter w = FullCard();
    // Report and labels are taken out of the set so that the save has to create both files. The
    // labels are never set in this test, yet their file must appear too.
    w.Siblings.erase(TEcgCard::StreamReport);
    w.Siblings.erase(TEcgCard::StreamLabels);
    ASSERT_TRUE(w.Write(path));
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(path, true), 0);
    // The recorder's files are not touched by a save in place: the very
    // files stay (same inode, same time).
    std::map<int, FileIdentity::TFileIdentity> recorderFiles;
    // The identities have to be taken before the save. The report lies inside this range of
    // indexes but is one of the files the save writes, so it is left out.
    for (int i = TEcgCard::StreamGrn; i <= TEcgCard::StreamDiary; ++i)
        if (i != TEcgCard::StreamReport)
            recorderFiles[i] = FileIdentity::Take(LegacyCardWriter::StreamPath(path, i));
    card.SetReportText(QStringLiteral("Новое заключение"));
    ASSERT_EQ(card.SaveCard(QString()), 0);
    EXPECT_FALSE(card.IsModified());
    EXPECT_EQ(card.GetLastSave().Kind, TEcgCard::TSaveKind::InPlace);
    EXPECT_EQ(CodePage::FromCp1251(ReadAll(LegacyCardWriter::StreamPath(path, TEcgCard::StreamReport))),
              QStringLiteral("Новое заключение"));
    EXPECT_TRUE(QFileInfo::exists(LegacyCardWriter::StreamPath(path, TEcgCard::StreamLabels)));
    for (const auto &[i, identity] : recorderFiles)
        EXPECT_EQ(FileIdentity::Compare(identity, LegacyCardWriter::StreamPath(path, i)), FileIdentity::TState::Same)
            << i;
    const QStringList leftovers = QDir(dir).entryList(QDir::Files);
    // Eleven files are the main one and its ten siblings, counting the two that the save has just
    // created. A temporary file left behind would make it twelve.
    EXPECT_EQ(leftovers.size(), 11) << leftovers.join(QLatin1Char(' ')).toStdString(); // no temporary files left
}

TEST(LegacySave, FailedSaveKeepsTheOldCardAndTheModifiedFlag)
{
    const QString dir = TestPaths::ScratchDir();
    const QString path = QDir(dir).filePath(QStringLiteral("k.ecg"));
    ASSERT_TRUE(FullCard().Write(path));
    const QByteArray before = ReadAll(path);
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(path, true), 0);
    card.SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Другой"));
    card.SetLabelsText(QStringLiteral("метки"));

    // The disk is full when the new files are put in place: the cause is
    // told in the program's words.
    AtomicSave::SetRenameForTest([](const QByteArray &, const QByteArray &) {
        errno = ENOSPC;
        return -1;
    });
    const int full = card.SaveCard(QString());
    // The hook holds until it is replaced, so it is taken out right after the one save it is meant
    // for; the save at the end of the test needs the real rename.
    AtomicSave::SetRenameForTest({});
    EXPECT_EQ(full, 1);
    EXPECT_TRUE(card.IsModified());
    EXPECT_EQ(card.GetLastSave().Cause, QStringLiteral("недостаточно места на диске"));
    EXPECT_TRUE(card.GetLastError().contains(QStringLiteral("недостаточно места на диске")))
        << card.GetLastError().toStdString();
    // New contents reach the card's name only through a rename, so with every rename refused the
    // old bytes are still there.
    EXPECT_EQ(ReadAll(path), before);

    // A copy into a folder that does not exist fails the same way.
    EXPECT_EQ(card.SaveCard(QDir(dir).filePath(QStringLiteral("no/such/dir/x.ecg"))), 1);
    EXPECT_TRUE(card.IsModified());

    // The edits were kept through both failures, so a plain retry is enough; success clears the
    // flag and the earlier error text.
    EXPECT_EQ(card.SaveCard(QString()), 0);
    EXPECT_FALSE(card.IsModified());
    EXPECT_TRUE(card.GetLastError().isEmpty());
}

TEST(LegacyLoad, DamagedStartAfterTheProbeNeverBecomesToday)
{
    // The file passed the probe but its start changed before the load read it
    // (or the loader is called directly): no half-loaded card, no made-up date.
    for (const char *damage : {"date", "time"}) {
        // Both damages keep the right shape but name something that does not exist: April has no
        // 31st, and an hour has no minute 61.
        LegacyCardWriter w(100);
        if (QByteArray(damage) == "date")
            std::memcpy(w.Header.StartDate, "31-04-24", 8);
        else
            std::memcpy(w.Header.StartTime, "12:61", 5);
        const QString path = NewCardPath();
        ASSERT_TRUE(w.Write(path));
        TEcgCard card;
        // The loader is called directly, without LoadCard's detection in front of it, so it has to
        // check the start itself.
        EXPECT_EQ(card.LoadLegacyCard(path), 1) << damage;
        EXPECT_FALSE(card.IsLoaded());
        EXPECT_EQ(card.GetLastError(), QStringLiteral("Данные исследования повреждены"));
        EXPECT_EQ(card.GetExamStart(), 0.0);
        EXPECT_EQ(card.GetMinuteCount(), 0);
        EXPECT_TRUE(card.GetMainStream().isEmpty());
    }
    // The check works on bytes alone, with no card. A block shorter than a header gives the
    // missing date message, and a good header gives an empty string.
    EXPECT_EQ(TEcgCard::CheckHeaderStart(QByteArray(100, '\0')), QStringLiteral("Отсутствует дата начала исследования"));
    EXPECT_TRUE(TEcgCard::CheckHeaderStart(LegacyCardWriter(5).MainBytes()).isEmpty());
}

// Only 9000 of the 12780 header bytes are there, which the loader reports as damage, while a path
// with no file has its own message.
TEST(LegacyLoad, ShortMainFileGivesTheDamagedMessage)
{
    const QString path = NewCardPath();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(LegacyCardWriter(5).MainBytes().left(9000));
    f.close();
    TEcgCard card;
    EXPECT_EQ(card.LoadLegacyCard(path), 1);
    EXPECT_EQ(card.GetLastError(), QStringLiteral("Данные исследования повреждены"));
    EXPECT_FALSE(card.IsLoaded());
    EXPECT_EQ(card.LoadLegacyCard(NewCardPath(QStringLiteral("gone.ecg"))), 1);
    EXPECT_EQ(card.GetLastError(), QStringLiteral("Файл не найден"));
}

TEST(LegacyLoad, UnreadableSiblingFailsTheLoad)
{
    const QString path = NewCardPath();
    ASSERT_TRUE(LegacyCardWriter(10).Write(path));
    // A folder under the sibling's name exists but cannot be read as a file. That is not the same
    // as a missing sibling, which loads as an empty stream: here the whole load fails and the main
    // stream already read is dropped.
    ASSERT_TRUE(QDir().mkdir(LegacyCardWriter::StreamPath(path, TEcgCard::StreamStn)));
    TEcgCard card;
    EXPECT_EQ(card.LoadCard(path, true), 1);
    EXPECT_EQ(card.GetLastError(), QStringLiteral("Ошибка при чтении файла"));
    EXPECT_FALSE(card.IsLoaded());
    EXPECT_TRUE(card.GetMainStream().isEmpty());
}

TEST(LegacyLoad, TruncatedAndGarbledStreamsNeverCrash)
{
    // Every sibling cut at many lengths, and header bytes outside the probed
    // fields overwritten with noise: the card loads, and every accessor stays
    // inside its records.
    const LegacyCardWriter full = FullCard();
    // The seed is fixed so that a failing round can be run again; the round number is in the
    // message.
    std::mt19937 rng(12345);
    for (int round = 0; round < 60; ++round) {
        // A fresh copy for each round, otherwise the cuts would add up and the later rounds would
        // test little but empty streams.
        LegacyCardWriter w = full;
        for (auto &[index, bytes] : w.Siblings) {
            // Both ends are possible: 0 empties the stream and the full size leaves it uncut. The
            // loop below stops on an empty stream, as there would be no index to draw.
            std::uniform_int_distribution<int> cut(0, static_cast<int>(bytes.size()));
            bytes.truncate(cut(rng));
            for (int k = 0; k < 20 && !bytes.isEmpty(); ++k)
                bytes[std::uniform_int_distribution<int>(0, static_cast<int>(bytes.size()) - 1)(rng)]
                    = static_cast<char>(rng());
        }
        auto *raw = reinterpret_cast<uint8_t *>(&w.Header);
        for (int k = 0; k < 400; ++k) {
            // 12779 is the last byte of the header, since both ends of the distribution are
            // included.
            const int at = std::uniform_int_distribution<int>(1408, 12779)(rng);
            raw[at] = static_cast<uint8_t>(rng());
        }
        // These bytes take in the settings from 1183 to 1195, flags included, so the repairs run
        // on arbitrary values.
        for (int at = 1181; at < 1200; ++at)
            raw[at] = static_cast<uint8_t>(rng());
        // Set after the noise, because a 0 in the first minute makes the probe refuse the file and
        // the round would test nothing.
        w.Header.MinuteRr[0] = 50;
        w.Tail = QByteArray(std::uniform_int_distribution<int>(0, 2000)(rng), '\x01');

        // The second argument alternates, so each of its values gets 30 of the 60 rounds.
        auto card = Load(w, round % 2 == 0);
        ASSERT_TRUE(card) << "round " << round;
        const int minutes = card->GetMinuteCount();
        // At most a day of minutes, 1440, and so at most 1440 / 5 = 288 periods, whatever lengths
        // the damaged streams have.
        ASSERT_GE(minutes, 1);
        ASSERT_LE(minutes, 1440);
        EXPECT_LE(card->GetArithmPeriodCount(), 288);
        // Whatever the noise put into the marked period, it must come out in order and within the
        // minutes the card really has.
        EXPECT_GE(card->GetMarkedPeriodBegin(), 0);
        EXPECT_LE(card->GetMarkedPeriodEnd(), minutes - 1);
        EXPECT_LE(card->GetMarkedPeriodBegin(), card->GetMarkedPeriodEnd());
        EXPECT_LE(card->GetStJPoint(), card->GetStLevelPoint());
        EXPECT_LE(card->GetStLevelPoint(), 77);
        for (int m = 0; m < minutes; ++m)
            ASSERT_LE(card->GetMinuteHr(m), 255);
        for (int i = 0; i < card->GetRrCount(); ++i)
            ASSERT_GE(card->GetRrInterval(i).Minute, 0);
        // A card loaded from damaged streams must still be writable as a complete set under a new
        // name.
        ASSERT_EQ(card->SaveCard(NewCardPath(QStringLiteral("fuzz.ecg"))), 0);
    }
}

// A save whose renames stop part-way (here the last one, the labels file)
// puts back the files it had already replaced: the set on disk is the old
// one, never a mix of old and new files.
TEST(LegacySave, RenameFailingPartWayLeavesTheOldSet)
{
    const QString dir = TestPaths::ScratchDir();
    const QString path = QDir(dir).filePath(QStringLiteral("partway.ecg"));
    ASSERT_TRUE(FullCard().Write(path));
    // The three files that a save in place replaces; their bytes are read before the save so that
    // the put-back can be checked exactly.
    const int parts[] = {TEcgCard::StreamMain, TEcgCard::StreamReport, TEcgCard::StreamLabels};
    std::map<int, QByteArray> before;
    for (int i : parts)
        before[i] = ReadAll(LegacyCardWriter::StreamPath(path, i));
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(path, true), 0);
    card.SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Другой"));
    card.SetReportText(QStringLiteral("новый отчёт"));
    card.SetLabelsText(QStringLiteral("новые метки"));

    // The hook gets paths as encoded bytes, so the name to refuse is encoded in the same way
    // before it is compared.
    const QByteArray labels = QFile::encodeName(LegacyCardWriter::StreamPath(path, TEcgCard::StreamLabels));
    int renames = 0;
    // Lets the real rename run for the other files and refuses only the labels, so part of the set
    // is already replaced when the failure comes.
    AtomicSave::SetRenameForTest([&](const QByteArray &from, const QByteArray &to) {
        ++renames;
        if (to == labels) {
            errno = EIO;
            return -1;
        }
        return ::rename(from.constData(), to.constData());
    });
    const int result = card.SaveCard(QString());
    AtomicSave::SetRenameForTest({});

    EXPECT_EQ(result, 1);
    // Two renames that succeed and the refused one make three. Putting the old files back does not
    // pass through the hook, or the count would be higher.
    EXPECT_EQ(renames, 3);
    EXPECT_TRUE(card.IsModified());
    EXPECT_TRUE(card.GetLastError().contains(QFile::decodeName(labels))) << card.GetLastError().toStdString();
    EXPECT_EQ(card.GetLastSave().FailedPath, QFile::decodeName(labels));
    EXPECT_EQ(card.GetLastSave().Cause, QStringLiteral("ошибка ввода-вывода на диске"));
    for (int i : parts)
        EXPECT_EQ(ReadAll(LegacyCardWriter::StreamPath(path, i)), before[i]) << i;
    // Nothing of the failed save is left beside the card.
    QStringList names = QDir(dir).entryList({QStringLiteral("partway.*")}, QDir::Files);
    // A name with '~' here would be a temporary or set-aside file that the failed save did not
    // clear away.
    for (const QString &n : names)
        EXPECT_FALSE(n.contains(QLatin1Char('~'))) << n.toStdString();

    // The edits are still in memory, so the same save now goes through, and a second card reads
    // the new texts from disk.
    ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
    TEcgCard again;
    ASSERT_EQ(again.LoadCard(path, true), 0);
    EXPECT_EQ(again.GetReportText(), QStringLiteral("новый отчёт"));
    EXPECT_EQ(again.GetLabelsText(), QStringLiteral("новые метки"));
}
