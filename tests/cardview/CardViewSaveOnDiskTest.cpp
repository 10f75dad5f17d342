// The card window's save when the card's files changed on disk while it was
// open: the boxes that say where the card went, the window following the
// file it wrote, and a failed save that names its cause.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "../card/CardTestUtil.h"
#include "Common/AtomicSave.h"
#include "Common/CardSaveGuard.h"
#include "cardview/ConclusionPage.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

struct TFormat {
    const char *Name;
    bool Set;
    std::function<QString(const QString &name)> Write; // the card's main file
    const char *Suffix;
};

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

QStringList CardFiles(const TFormat &f, const QString &main)
{
    return CardTest::CardFiles(f.Set, main);
}

void TypeConclusion(TCardView *view, const QString &text)
{
    QPlainTextEdit *edit = view->ConclusionPage()->ReportEdit;
    edit->moveCursor(QTextCursor::End);
    edit->insertPlainText(text);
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
            EXPECT_EQ(CardSaveGuard::OpenCardModified(path), std::optional<bool>(false));
            TypeConclusion(view, QStringLiteral("\nПравка врача."));
            EXPECT_EQ(CardSaveGuard::OpenCardModified(path), std::optional<bool>(true));

            const QStringList files = CardFiles(format, path), otherFiles = CardFiles(format, other);
            std::map<QString, QByteArray> standing;
            for (int i = 0; i < files.size(); ++i) {
                if (replaced) {
                    ASSERT_EQ(::rename(QFile::encodeName(otherFiles[i]).constData(), QFile::encodeName(files[i]).constData()), 0);
                    standing[files[i]] = CardTest::ReadAll(files[i]);
                } else {
                    ASSERT_TRUE(QFile::remove(files[i]));
                }
            }

            rig.Answer = AppMessageBox::mrYes;
            ASSERT_TRUE(view->SaveCardChanges()) << view->GetSaveError().toStdString();
            const QString beside = QFileInfo(path).absolutePath() + QStringLiteral("/Иванов (сохранено).")
                                   + QString::fromLatin1(format.Suffix);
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
            TypeConclusion(view, QStringLiteral("\nВторая правка."));
            EXPECT_EQ(CardSaveGuard::OpenCardModified(saved), std::optional<bool>(true));
            TCloseAction action = caNone;
            view->FormClose(nullptr, action);
            EXPECT_EQ(action, caFree);
            EXPECT_EQ(rig.Boxes, QStringList{QStringLiteral("Сохранить изменения в карте?")});
            for (const auto &[file, bytes] : standing)
                EXPECT_TRUE(CardTest::ReadAll(file) == bytes) << file.toStdString();
            TEcgCard again;
            ASSERT_EQ(again.LoadCard(saved, true), 0) << again.GetLastError().toStdString();
            EXPECT_TRUE(again.GetReportText().endsWith(QStringLiteral("Правка врача.\r\nВторая правка.")))
                << again.GetReportText().toStdString();
            EXPECT_EQ(again.GetRrCount(), view->GetRrCount());
            EXPECT_EQ(again.GetDiaryText(), view->Card()->GetDiaryText());
            rig.View.reset();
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
    TypeConclusion(view, QStringLiteral("правка"));
    rig.Answer = AppMessageBox::mrYes;
    AtomicSave::SetRenameForTest([](const QByteArray &, const QByteArray &) {
        errno = ENOSPC;
        return -1;
    });
    TCloseAction action = caNone;
    view->FormClose(nullptr, action);
    AtomicSave::SetRenameForTest({});
    EXPECT_EQ(action, caNone);
    EXPECT_EQ(rig.Boxes, (QStringList{QStringLiteral("Сохранить изменения в карте?"),
                                      QStringLiteral("Ошибка при сохранении карты:\n") + path
                                          + QStringLiteral("\nнедостаточно места на диске")}));
    EXPECT_TRUE(view->IsModified());
    EXPECT_TRUE(CardTest::ReadAll(path) == before);
}
