// The card window's save when the card's files changed on disk while it was
// open: the boxes that say where the card went and why, the window following
// the file it wrote, a failed save that names its cause, and a file put back
// with the same bytes that is still the card.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "../card/CardTestUtil.h"
#include "Common/AtomicSave.h"
#include "Common/CardSaveGuard.h"
#include "cardview/ConclusionPage.h"
#include "PermissionBits.h"
#include "platform/FileNameFit.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace {

// One card format the tests run over. Write takes a name without its suffix and adds the suffix
// itself; Suffix is held without the dot, so a test building an expected path adds the dot.
struct TFormat {
    const char *Name;
    bool Set;
    std::function<QString(const QString &name)> Write; // the card's main file
    const char *Suffix;
};

// The order matters: a later test takes the legacy set as element 0 and the XML card as element 1.
// Both writers put the name into the card they make, the set as its header name and the XML card
// through the name's length (6 for "Иванов", 13 for "Петров-Водкин"), so the two patients' cards
// are made from different values.
const TFormat kFormats[] = {
    {"legacy set", true,
     [](const QString &name) {
         LegacyCardWriter w = CardTest::FullCard();
         LegacyCardWriter::SetText(w.Header.Name, 128, name);
         return CardViewTest::WriteLegacy(w, name + ".ecg");
     },
     "ecg"},
    {"XML card", false,
     [](const QString &name) { return CardViewTest::MakeXmlCard(120, 5, uint32_t(name.size()), name + ".vorn"); },
     "vorn"},
};

// Two cards of one format have to give their files in the same order, as the replacing below pairs
// the lists by index.
QStringList CardFiles(const TFormat &f, const QString &main)
{
    return CardTest::CardFiles(f.Set, main);
}

} // namespace

// Another patient's card put over the open one: the window saves beside it,
// says so naming both files, and from then on holds the file it wrote. A
// card moved away is written back whole, with its notice.
TEST(CardViewSaveOnDisk, ChangedOrRemovedCardIsSavedWhereNothingIsLostAndTheBoxSaysWhere)
{
    for (const TFormat &format : kFormats) {
        for (const bool replaced : {true, false}) {
            SCOPED_TRACE(std::string(format.Name) + (replaced ? ": replaced" : ": moved away"));
            const QString path = format.Write(QStringLiteral("Иванов"));
            const QString other = format.Write(QStringLiteral("Петров-Водкин"));
            ASSERT_FALSE(path.isEmpty());
            TWindowRig rig;
            TCardView *view = rig.Open(path);
            ASSERT_TRUE(view->Card()->IsLoaded()) << rig.Boxes.join('\n').toStdString();
            // The guard answers with three states: false for a card open and unedited, true once
            // text is typed, and no value when no window holds the file, as at the end of this
            // round.
            EXPECT_EQ(CardSaveGuard::OpenCardModified(path), std::optional<bool>(false));
            TypeConclusion(view, QStringLiteral("\nПравка врача."));
            EXPECT_EQ(CardSaveGuard::OpenCardModified(path), std::optional<bool>(true));

            const QStringList files = CardFiles(format, path), otherFiles = CardFiles(format, other);
            // Stays empty when the card was moved away, so the two loops that compare these bytes
            // then have nothing to check.
            std::map<QString, QByteArray> standing;
            for (int i = 0; i < files.size(); ++i) {
                if (replaced) {
                    // A rename swaps the whole file under the old name at once. The bytes are read
                    // after it, so what is remembered is the other patient's card.
                    ASSERT_EQ(::rename(QFile::encodeName(otherFiles[i]).constData(), QFile::encodeName(files[i]).constData()), 0);
                    standing[files[i]] = CardTest::ReadAll(files[i]);
                } else {
                    // Removal fails on a file that is not there, so the card as written must have
                    // each file of the list.
                    ASSERT_TRUE(QFile::remove(files[i]));
                }
            }

            rig.Answer = AppMessageBox::mrYes;
            // Called directly, the save asks no question first, so the notice is the only box
            // expected. Closing the window, further down, does ask.
            ASSERT_TRUE(view->SaveCardChanges()) << view->GetSaveError().toStdString();
            const QString beside = QFileInfo(path).absolutePath() + QStringLiteral("/Иванов (сохранено).")
                                   + QString::fromLatin1(format.Suffix);
            // With another card at the old name the save has to go beside it; with the card moved
            // away that name is free and is used again.
            const QString saved = replaced ? beside : path;
            const QString notice = replaced ? CardSaveGuard::ChangedText(path, beside) : CardSaveGuard::RemovedText(path);
            EXPECT_EQ(rig.Boxes, QStringList{notice});
            EXPECT_TRUE(notice.contains(path));
            EXPECT_EQ(view->GetCardFileName(), saved);
            EXPECT_EQ(view->windowTitle(), saved);
            for (const auto &[file, bytes] : standing)
                EXPECT_TRUE(CardTest::ReadAll(file) == bytes) << file.toStdString();
            for (const QString &file : CardFiles(format, saved))
                EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();

            // The next save, on closing, goes over the file the window now
            // holds, without a further notice.
            rig.Boxes.clear();
            // The second edit starts from the file just saved, so finding both edits on disk shows
            // that the window went on with that file.
            TypeConclusion(view, QStringLiteral("\nВторая правка."));
            EXPECT_EQ(CardSaveGuard::OpenCardModified(saved), std::optional<bool>(true));
            // Starts as caNone, so caFree can only come from FormClose.
            TCloseAction action = caNone;
            view->FormClose(nullptr, action);
            EXPECT_EQ(action, caFree);
            EXPECT_EQ(rig.Boxes, QStringList{QStringLiteral("Сохранить изменения в карте?")});
            for (const auto &[file, bytes] : standing)
                EXPECT_TRUE(CardTest::ReadAll(file) == bytes) << file.toStdString();
            TEcgCard again;
            ASSERT_EQ(again.LoadCard(saved, true), 0) << again.GetLastError().toStdString();
            // The line break typed as "\n" reads back from the card as "\r\n", hence the break
            // between the two edits here.
            EXPECT_TRUE(again.GetReportText().endsWith(QStringLiteral("Правка врача.\r\nВторая правка.")))
                << again.GetReportText().toStdString();
            // The window's own card is the measure, since the files it was loaded from have been
            // replaced or removed by now.
            EXPECT_EQ(again.GetRrCount(), view->GetRrCount());
            EXPECT_EQ(again.GetDiaryText(), view->Card()->GetDiaryText());
            rig.View.reset();
            // Asked only after the view is destroyed, because an open window would still answer
            // true or false for its file.
            EXPECT_EQ(CardSaveGuard::OpenCardModified(saved), std::nullopt);
        }
    }
}

// A full disk refuses the save: the box names the file and the cause in the
// program's words, the window and its edit stay, the file is as it was.
TEST(CardViewSaveOnDisk, FailedSaveNamesItsCause)
{
    const QString path = CardViewTest::MakeXmlCard(60, 3, 4, QStringLiteral("full.vorn"));
    ASSERT_FALSE(path.isEmpty());
    const QByteArray before = CardTest::ReadAll(path);
    TWindowRig rig;
    TCardView *view = rig.Open(path);
    // Without an edit there would be nothing to save, and closing would not reach the save that
    // has to fail.
    TypeConclusion(view, QStringLiteral("правка"));
    rig.Answer = AppMessageBox::mrYes;
    // Takes the place of the rename in the save: it moves nothing and reports failure as the
    // system call does, by -1 and errno. The cause named in the box comes from that ENOSPC.
    AtomicSave::SetRenameForTest([](const QByteArray &, const QByteArray &) {
        errno = ENOSPC;
        return -1;
    });
    TCloseAction action = caNone;
    view->FormClose(nullptr, action);
    // The hook is not tied to this window, so it is taken out before the checks; left in, it would
    // make later saves fail too.
    AtomicSave::SetRenameForTest({});
    EXPECT_EQ(action, caNone);
    EXPECT_EQ(rig.Boxes, (QStringList{QStringLiteral("Сохранить изменения в карте?"),
                                      QStringLiteral("Ошибка при сохранении карты:\n") + path
                                          + QStringLiteral("\nнедостаточно места на диске")}));
    EXPECT_TRUE(view->IsModified());
    EXPECT_TRUE(CardTest::ReadAll(path) == before);
}

namespace {

// A failed assertion here ends only this helper and not the test that called it, as gtest's ASSERT
// macros just return from the function they stand in.
void SetMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

// What the save finds at the card's path, and what the window then says: the
// real cause and the file it concerns, never a word about another file where
// none came.
TEST(CardViewSaveOnDisk, EachFindingIsToldWithItsCauseAndItsFile)
{
    // The cases that take rights away mean something only where permission bits are enforced;
    // root, for one, passes over them.
    TPermissionBitsApply bits;
    ASSERT_TRUE(bits.Applies());
    // InPlace is a save under the old name, Beside one under the tagged name, and Failed one that
    // leaves the window open with its edit.
    enum class TOutcome { InPlace, Beside, Failed };
    struct TCase {
        const char *What;
        const TFormat &Format;
        QString Name; // the card's file name without its suffix
        std::function<void(const QString &main)> Change;
        // May be empty. It gives back the rights that Change took, so that no locked folder or
        // file is left behind.
        std::function<void(const QString &main)> Undo;
        TOutcome Outcome;
        // What the box after the save must name, and what it must not say.
        std::function<QStringList(const QString &main)> Named;
        // Wordings of other causes, which would mislead here; they are looked for in the boxes
        // after the question.
        QStringList NotSaid;
    };
    const TFormat &legacy = kFormats[0], &xml = kFormats[1];
    const auto folderOf = [](const QString &main) { return QFileInfo(main).absolutePath(); };
    // The other card is first copied into the card's own folder, since a rename cannot cross file
    // systems. Even the longest name fits with the extra ending: 235 + 5 for ".vorn" + 6 for
    // ".other" is 246 bytes.
    const auto replaceByOther = [](const QString &main) {
        const QString other = main + QStringLiteral(".other");
        ASSERT_TRUE(QFile::copy(CardViewTest::MakeXmlCard(40, 2, 99, QStringLiteral("other-patient.vorn")), other));
        ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(main).constData()), 0);
    };
    // Valid by itself, 240 bytes with ".vorn", but too long once tagged: " (сохранено)" takes 21
    // bytes in UTF-8, and 235 + 21 + 5 = 261 is over the usual limit of 255.
    const QString longName = QString(235, QLatin1Char('x'));
    // A folder with mode 0600 lacks the search bit, so neither the old name nor one beside it can
    // be reached and the save fails. A card with mode 0 locks only itself: its folder still takes
    // a new file, so the save goes beside. A deleted sibling is written again in place and named
    // in a box, while copies with the same bytes count as the same card and bring no box.
    const std::vector<TCase> cases = {
        {"a folder that may not be searched", xml, QStringLiteral("Закрытая папка"),
         [&](const QString &main) { SetMode(folderOf(main), 0600); },
         [&](const QString &main) { SetMode(folderOf(main), 0700); }, TOutcome::Failed,
         [](const QString &main) { return QStringList{main, QStringLiteral("нет прав доступа к папке карты")}; },
         {QStringLiteral("свободного имени"), QStringLiteral("не удаётся прочитать")}},
        // The name beside is cut before its tag so that the folder takes it.
        {"a name too long for the tag beside it", xml, longName, replaceByOther, {}, TOutcome::Beside,
         [](const QString &main) { return QStringList{main, QStringLiteral("(сохранено).vorn")}; },
         {QStringLiteral("слишком длинное имя файла"), QStringLiteral("свободного имени")}},
        {"the card made unreadable, unchanged", xml, QStringLiteral("Без чтения"),
         [](const QString &main) { SetMode(main, 0); }, [](const QString &main) { SetMode(main, 0600); },
         TOutcome::Beside,
         [](const QString &main) {
             return QStringList{main, QStringLiteral("не удаётся прочитать"), QStringLiteral("нет прав доступа")};
         },
         {QStringLiteral("заменён другим файлом")}},
        {"a sibling of the set deleted", legacy, QStringLiteral("Без соседа"),
         [](const QString &main) { ASSERT_TRUE(QFile::remove(TEcgCard::LegacyStreamPath(main, TEcgCard::StreamRrn))); },
         {}, TOutcome::InPlace,
         [](const QString &main) { return QStringList{TEcgCard::LegacyStreamPath(main, TEcgCard::StreamRrn)}; },
         {}},
        {"XML card put back as a copy of the same bytes", xml, QStringLiteral("Копия"),
         [](const QString &main) { ASSERT_TRUE(TestFiles::PutBackAsCopy(main)); }, {}, TOutcome::InPlace, {}, {}},
        {"legacy set put back as copies of the same bytes", legacy, QStringLiteral("Копии"),
         [](const QString &main) {
             for (const QString &file : CardTest::CardFiles(true, main))
                 if (QFileInfo::exists(file)) {
                     ASSERT_TRUE(TestFiles::PutBackAsCopy(file));
                 }
         },
         {}, TOutcome::InPlace, {}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        // A folder of the card's own, to lock and to look into.
        const QString folder = TestPaths::ScratchDir() + QStringLiteral("/cards");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = c.Format.Write(folder + QLatin1Char('/') + c.Name);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(QFileInfo(path).isFile());
        TWindowRig rig;
        TCardView *view = rig.Open(path);
        ASSERT_TRUE(view->Card()->IsLoaded()) << rig.Boxes.join('\n').toStdString();
        TypeConclusion(view, QStringLiteral("\nПравка врача."));
        // Comes after loading and typing, so the window holds a good card and only the save meets
        // the change.
        c.Change(path);

        rig.Answer = AppMessageBox::mrYes;
        TCloseAction action = caNone;
        view->FormClose(nullptr, action);
        // Runs before the first assertion that could leave the test, so a failure below cannot
        // leave the folder locked.
        if (c.Undo)
            c.Undo(path);
        // Guards front(), which must not be called on an empty list.
        ASSERT_FALSE(rig.Boxes.isEmpty());
        EXPECT_EQ(rig.Boxes.front(), QStringLiteral("Сохранить изменения в карте?"));
        // Without the question in front; empty when the save had nothing to tell.
        const QString said = rig.Boxes.mid(1).join(QLatin1Char('\n'));
        if (c.Named) {
            for (const QString &text : c.Named(path))
                EXPECT_TRUE(said.contains(text)) << said.toStdString() << "\nlacks: " << text.toStdString();
        }
        for (const QString &text : c.NotSaid)
            EXPECT_FALSE(said.contains(text)) << said.toStdString();
        // Room kept for the dot and suffix: 5 for "vorn", 4 for "ecg". For the long name that
        // leaves 250 bytes, while name and tag need 235 + 21 = 256, so the name is shortened and
        // the tag kept.
        const qsizetype longestSuffix = std::max<qsizetype>(4, qstrlen(c.Format.Suffix) + 1);
        const QString beside = QFileInfo(path).absolutePath() + QLatin1Char('/')
                               + FileNameFit::Fit(c.Name, QStringLiteral(" (сохранено)"), 255 - longestSuffix)
                               + QLatin1Char('.') + QString::fromLatin1(c.Format.Suffix);
        switch (c.Outcome) {
        case TOutcome::Failed:
            EXPECT_EQ(action, caNone);
            // The path stands on a line of its own and the cause follows it, so the trailing line
            // break is part of what is checked.
            EXPECT_TRUE(said.startsWith(QStringLiteral("Ошибка при сохранении карты:\n") + path + QLatin1Char('\n')))
                << said.toStdString();
            EXPECT_TRUE(view->IsModified());
            break;
        case TOutcome::Beside:
            EXPECT_EQ(action, caFree);
            EXPECT_EQ(view->GetCardFileName(), beside);
            break;
        case TOutcome::InPlace: {
            EXPECT_EQ(action, caFree);
            EXPECT_EQ(view->GetCardFileName(), path);
            EXPECT_FALSE(QFileInfo::exists(beside));
            // A case that names nothing expects silence: the question is then the only box.
            if (!c.Named) {
                EXPECT_EQ(rig.Boxes.size(), 1) << said.toStdString();
            }
            // Read afresh from disk, so the check rests on what was written and not on what the
            // window still holds in memory.
            TEcgCard again;
            ASSERT_EQ(again.LoadCard(path, true), 0) << again.GetLastError().toStdString();
            EXPECT_TRUE(again.GetReportText().endsWith(QStringLiteral("Правка врача."))) << again.GetReportText().toStdString();
            EXPECT_EQ(again.GetRrCount(), view->GetRrCount());
            break;
        }
        }
    }
}
