// A card saved in place after its files changed on disk while it was open:
// replaced by another patient's card, a link put in its place, rewritten by
// another writer (same size and time), or moved away. Both formats: nothing
// that stands at the card's path is ever written over or mixed into; a card
// whose files are gone is written back whole.
#include "CardTestUtil.h"

#include "card/CreateCardPack.h"
#include "RecorderImage.h"

#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>

using namespace CardTest;

namespace {

struct TFormat {
    const char *Name;
    const char *FileName;
    bool Set; // a legacy set of eleven files
    // Writes this patient's card (or, `other`, another patient's) at `path`.
    std::function<void(const QString &path, bool other)> Write;
};

const TFormat kFormats[] = {
    {"legacy set", "card.ecg", true,
     [](const QString &path, bool other) {
         LegacyCardWriter w = FullCard();
         if (other) {
             // Another patient, a day-long recording of its own.
             LegacyCardWriter::SetText(w.Header.Name, 128, QStringLiteral("Другой пациент"));
             w.Siblings[TEcgCard::StreamRrn] = LegacyCardWriter::EncodeRrn({{700, 0}, {720, 1}, {710, 0}});
             w.Siblings[TEcgCard::StreamDiary] = CodePage::ToCp1251(QStringLiteral("дневник другого пациента"));
         }
         ASSERT_TRUE(w.Write(path));
     }},
    {"XML card", "card.vorn", false,
     [](const QString &path, bool other) {
         QStringList info{QStringLiteral("Режим_исследования=24"), QStringLiteral("Дата_начала=05-03-24"),
                          QStringLiteral("Метка_файла=VORN"), QStringLiteral("Время_начала=09:30"),
                          other ? QStringLiteral("Имя=Другой пациент") : QStringLiteral("Имя=Первый")};
         TCreateCardPack().CreateEcgCard(
             path, RecorderImage::MakeContent(other ? 40 : 30, other ? 4 : 3, other ? 8 : 7).Streams(), 1, info);
     }},
};

QStringList CardFiles(const TFormat &f, const QString &main)
{
    return CardTest::CardFiles(f.Set, main);
}

// Everything under a folder: each file's bytes, or where a link points.
std::map<QString, QByteArray> OnDisk(const QString &folder)
{
    std::map<QString, QByteArray> all;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        all[info.filePath()] = info.isSymLink() ? "link to " + QFile::encodeName(info.symLinkTarget())
                                                : ReadAll(info.filePath());
    }
    return all;
}

// Changes one byte of the file where it stands (same inode), keeping its
// size and its modification time: only the content tells.
void RewriteKeepingSizeAndTime(const QString &path, qsizetype at)
{
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    char c = 0;
    ASSERT_TRUE(f.getChar(&c));
    ASSERT_TRUE(f.seek(at));
    ASSERT_TRUE(f.putChar(c == 'A' ? 'B' : 'A'));
    f.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct TChange {
    const char *What;
    TEcgCard::TSaveKind Expected;
    // `main`: the card's main file; `away`: a folder of its own for other files.
    std::function<void(const TFormat &, const QString &main, const QString &away)> Apply;
};

const TChange kChanges[] = {
    {"replaced by another patient's card", TEcgCard::TSaveKind::Beside,
     [](const TFormat &f, const QString &main, const QString &away) {
         const QString other = QDir(away).filePath(QString::fromLatin1(f.FileName));
         f.Write(other, true);
         const QStringList from = CardFiles(f, other), to = CardFiles(f, main);
         for (int i = 0; i < from.size(); ++i)
             ASSERT_EQ(::rename(QFile::encodeName(from[i]).constData(), QFile::encodeName(to[i]).constData()), 0);
     }},
    {"a link put in its place", TEcgCard::TSaveKind::Beside,
     [](const TFormat &f, const QString &main, const QString &away) {
         const QString other = QDir(away).filePath(QString::fromLatin1(f.FileName));
         f.Write(other, true);
         ASSERT_TRUE(QFile::remove(main));
         ASSERT_TRUE(QFile::link(other, main));
     }},
    {"rewritten by another writer, same size and time", TEcgCard::TSaveKind::Beside,
     [](const TFormat &f, const QString &main, const QString &) {
         // A legacy header's patient name; the XML card's creation stamp.
         const qsizetype at = f.Set ? 514 : ReadAll(main).indexOf("<Программа_создавшая_карту>") + 50;
         RewriteKeepingSizeAndTime(main, at);
     }},
    {"moved away", TEcgCard::TSaveKind::Whole,
     [](const TFormat &f, const QString &main, const QString &away) {
         for (const QString &file : CardFiles(f, main))
             ASSERT_TRUE(QFile::rename(file, QDir(away).filePath(QFileInfo(file).fileName())));
     }},
};

} // namespace

TEST(CardSaveOnDisk, WhatStandsAtThePathIsNeverWrittenOverAndAGoneCardIsWrittenWhole)
{
    for (const TFormat &format : kFormats) {
        for (const TChange &change : kChanges) {
            SCOPED_TRACE(std::string(format.Name) + ": " + change.What);
            const QString dir = TestPaths::ScratchDir();
            const QString away = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("elsewhere"));
            ASSERT_TRUE(QDir().mkpath(away));
            const QString main = QDir(dir).filePath(QString::fromLatin1(format.FileName));
            format.Write(main, false);
            TEcgCard card;
            ASSERT_EQ(card.LoadCard(main, true), 0) << card.GetLastError().toStdString();
            ASSERT_GT(card.GetRrCount(), 0);
            const int rr = card.GetRrCount(), fragments = card.GetFragmentCount(), grn = card.GetGrnCount();
            const QString diary = card.GetDiaryText();
            card.SetReportText(QStringLiteral("Заключение после правки"));

            change.Apply(format, main, away);
            const auto before = OnDisk(dir);
            const auto awayBefore = OnDisk(away);
            ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
            const TEcgCard::TSaveReport report = card.GetLastSave();
            EXPECT_EQ(report.Kind, change.Expected);
            EXPECT_EQ(report.CardPath, main);
            EXPECT_FALSE(card.IsModified());
            // Nothing written over, into a link's target or anywhere else.
            EXPECT_EQ(OnDisk(away), awayBefore);
            auto after = OnDisk(dir);
            if (change.Expected == TEcgCard::TSaveKind::Beside) {
                const QString beside = QDir(dir).filePath(
                    QStringLiteral("card (сохранено).") + QFileInfo(main).suffix());
                EXPECT_EQ(report.SavedPath, beside);
                EXPECT_EQ(card.GetFileName(), beside);
                for (const QString &file : CardFiles(format, beside))
                    EXPECT_EQ(after.erase(file), 1u) << file.toStdString();
                EXPECT_EQ(after, before);
            } else {
                EXPECT_EQ(card.GetFileName(), main);
                for (const QString &file : CardFiles(format, main))
                    EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
            }

            // The card saved is this one, whole: its recorder streams, its
            // diary and the edit.
            TEcgCard again;
            ASSERT_EQ(again.LoadCard(card.GetFileName(), true), 0) << again.GetLastError().toStdString();
            EXPECT_EQ(again.GetReportText(), QStringLiteral("Заключение после правки"));
            EXPECT_EQ(again.GetRrCount(), rr);
            EXPECT_EQ(again.GetFragmentCount(), fragments);
            EXPECT_EQ(again.GetGrnCount(), grn);
            EXPECT_EQ(again.GetDiaryText(), diary);

            // The next save goes over what this one wrote, as any save does.
            card.SetReportText(QStringLiteral("Вторая правка"));
            const QString saved = card.GetFileName();
            ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
            EXPECT_EQ(card.GetLastSave().Kind, TEcgCard::TSaveKind::InPlace);
            EXPECT_EQ(card.GetFileName(), saved);
            EXPECT_EQ(OnDisk(away), awayBefore);
        }
    }
}

// A card the user opened through a link (a shortcut into another folder)
// saves into the file it read, and the link stays a link.
TEST(CardSaveOnDisk, CardOpenedThroughALinkSavesIntoTheFileItRead)
{
    for (const TFormat &format : kFormats) {
        SCOPED_TRACE(format.Name);
        const QString target = QDir(TestPaths::ScratchDir()).filePath(QString::fromLatin1(format.FileName));
        format.Write(target, false);
        const QString link = QDir(TestPaths::ScratchDir()).filePath(QString::fromLatin1(format.FileName));
        ASSERT_TRUE(QFile::link(target, link));
        if (format.Set) {
            for (int i = 1; i < TEcgCard::StreamCount; ++i)
                ASSERT_TRUE(QFile::link(TEcgCard::LegacyStreamPath(target, i), TEcgCard::LegacyStreamPath(link, i)));
        }
        TEcgCard card;
        ASSERT_EQ(card.LoadCard(link, true), 0) << card.GetLastError().toStdString();
        card.SetReportText(QStringLiteral("через ссылку"));
        ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
        EXPECT_EQ(card.GetLastSave().Kind, TEcgCard::TSaveKind::InPlace);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        TEcgCard again;
        ASSERT_EQ(again.LoadCard(target, true), 0);
        EXPECT_EQ(again.GetReportText(), QStringLiteral("через ссылку"));
    }
}
