// The card as a whole: loading by content, format detection, the empty state
// and the texts and keys every caller reads.
#include "card/EcgCard.h"
#include "LegacyCardWriter.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// The QFile closes as it goes out of scope, so the contents are on disk before the caller opens
// the returned path.
QString WriteFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(TestPaths::ScratchDir()).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}
} // namespace

// A card may be read before any load: texts come back empty and numbers 0, and the setters are
// dropped without raising the modified flag.
TEST(EcgCardModel, EmptyCardAnswersEmptyValuesAndIgnoresSetters)
{
    TEcgCard card;
    EXPECT_FALSE(card.IsLoaded());
    EXPECT_TRUE(card.GetFormatText().isEmpty());
    EXPECT_TRUE(card.GetInfoValue(QStringLiteral("Имя")).isEmpty());
    EXPECT_EQ(card.GetExamStart(), 0.0);
    EXPECT_EQ(card.GetStRiseThreshold(), 0);
    EXPECT_EQ(card.GetMinuteHr(0), 0);

    card.SetInfoValue(QStringLiteral("Имя"), QStringLiteral("X"));
    card.SetReportText(QStringLiteral("text"));
    card.SetPrintParts(7);
    card.ToggleFragmentSelected(0);
    EXPECT_FALSE(card.IsModified());
    EXPECT_TRUE(card.GetReportStream().isEmpty());
    // With nothing loaded, the save is refused by its return value alone; the error text stays
    // empty.
    EXPECT_EQ(card.SaveCard(QString()), 1);
    EXPECT_TRUE(card.GetLastError().isEmpty());
}

TEST(EcgCardModel, LoadFailuresNameTheCause)
{
    TEcgCard card;
    EXPECT_EQ(card.LoadCard(QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("none.ecg")), true), 1);
    EXPECT_EQ(card.GetLastError(), QStringLiteral("Файл исследования не найден"));
    EXPECT_FALSE(card.IsLoaded());
    EXPECT_TRUE(card.GetFormatText().isEmpty());

    // 16 bytes repeated 1000 times make 16000, more than the 12780 of the smallest legacy main
    // file, so the refusal rests on the contents and not on the size.
    const QString text = WriteFile(QStringLiteral("notes.txt"), QByteArray("just some words\n").repeated(1000));
    EXPECT_EQ(card.LoadCard(text, true), 1);
    EXPECT_EQ(card.GetLastError(), QStringLiteral("Файл не является исследованием ЭКГ"));
    EXPECT_FALSE(card.IsLoaded());
}

TEST(EcgCardModel, FailedLoadLeavesNothingOfTheEarlierCard)
{
    const QString dir = TestPaths::ScratchDir();
    LegacyCardWriter w;
    LegacyCardWriter::SetText(w.Header.Name, 128, QStringLiteral("Петров"));
    const QString good = QDir(dir).filePath(QStringLiteral("good.ecg"));
    ASSERT_TRUE(w.Write(good));

    TEcgCard card;
    ASSERT_EQ(card.LoadCard(good, true), 0);
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Имя")), QStringLiteral("Петров"));
    // The same object is loaded again from a bad path. A load drops the former card even when it
    // fails, so the minute count, the main stream and the file name must all be reset.
    EXPECT_EQ(card.LoadCard(QDir(dir).filePath(QStringLiteral("missing.ecg")), true), 1);
    EXPECT_FALSE(card.IsLoaded());
    EXPECT_EQ(card.GetMinuteCount(), 0);
    EXPECT_TRUE(card.GetMainStream().isEmpty());
    EXPECT_TRUE(card.GetFileName().isEmpty());
}

TEST(EcgCardModel, DetectCardFormatLeavesTheCardAlone)
{
    const QString dir = TestPaths::ScratchDir();
    LegacyCardWriter w;
    const QString legacy = QDir(dir).filePath(QStringLiteral("a.ecg"));
    ASSERT_TRUE(w.Write(legacy));
    const QString other = WriteFile(QStringLiteral("b.bin"), QByteArray(20000, 'x'));

    TEcgCard card;
    // The result is 1 for the legacy set and 0 for no known format. The object stays unloaded
    // either way, and only a refusal leaves an error text.
    EXPECT_EQ(card.DetectCardFormat(legacy), 1);
    EXPECT_TRUE(card.GetLastError().isEmpty());
    EXPECT_FALSE(card.IsLoaded());
    EXPECT_EQ(card.DetectCardFormat(other), 0);
    EXPECT_FALSE(card.GetLastError().isEmpty());
    EXPECT_EQ(card.DetectCardFormat(QDir(dir).filePath(QStringLiteral("nothing"))), 0);
    EXPECT_FALSE(card.IsLoaded());
}

TEST(EcgCardModel, TextsAndInfoKeys)
{
    const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("t.ecg"));
    LegacyCardWriter w;
    // The streams hold raw code page 1251, one byte a letter, and the text getters decode them:
    // these ten bytes come back as ten letters.
    w.Siblings[TEcgCard::StreamReport] = QByteArray("\xC7\xE0\xEA\xEB\xFE\xF7\xE5\xED\xE8\xE5"); // "Заключение" in 1251
    w.Siblings[TEcgCard::StreamDiary] = QByteArray("08:00 \xF1\xEE\xED");                         // "сон"
    ASSERT_TRUE(w.Write(path));

    TEcgCard card;
    ASSERT_EQ(card.LoadCard(path, true), 0);
    EXPECT_EQ(card.GetFormatText(), QStringLiteral("vorn-1-1.0"));
    EXPECT_EQ(card.GetFileName(), path);
    EXPECT_EQ(card.GetReportText(), QStringLiteral("Заключение"));
    EXPECT_EQ(card.GetDiaryText(), QStringLiteral("08:00 сон"));
    EXPECT_TRUE(card.GetLabelsText().isEmpty());
    // An empty name field is absent; the sex field empty counts as male.
    EXPECT_TRUE(card.GetInfoValue(QStringLiteral("Имя")).isEmpty());
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Пол")), QStringLiteral("1"));
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Возраст_лет")), QStringLiteral("0"));

    // Clearing a text is an edit too: the null string empties the stream and the card counts as
    // modified.
    card.SetReportText(QString());
    EXPECT_TRUE(card.GetReportStream().isEmpty());
    EXPECT_TRUE(card.GetReportText().isEmpty());
    EXPECT_TRUE(card.IsModified());

    card.SetInfoValue(QStringLiteral("Телефон"), QStringLiteral("+7 900"));
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Телефон")), QStringLiteral("+7 900"));
    // A null value takes the key's text away, so it then reads the same as a key that was never
    // set.
    card.SetInfoValue(QStringLiteral("Телефон"), QString());
    EXPECT_TRUE(card.GetInfoValue(QStringLiteral("Телефон")).isEmpty());

    // The setter encodes at once: five letters are five bytes of 1251 in the stream, with no save
    // in between.
    card.SetLabelsText(QStringLiteral("метка"));
    EXPECT_EQ(card.GetLabelsStream(), QByteArray("\xEC\xE5\xF2\xEA\xE0"));
}
