// The conclusion typed in the detached editor reaches the card file.
#include "bpdata/PresCardDocument.h"
#include "bpview/PresConclusionPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/ReportEditFormUnit.h"

#include "BpCardBuilder.h"
#include "TestApp.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Opens a window on a card file built in a temporary directory with a known conclusion, so each
// test can compare the editor, the page and the file. The hook logs each question and returns
// `answer`, which a test changes before closing the window.
class PresConclusionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        ASSERT_TRUE(dir.isValid());
        BpCardBuilder card = BpCardBuilder::Kx40Card();
        card.Conclusion = "Старое заключение";
        const QDateTime t0(QDate(2026, 3, 2), QTime(9, 40));
        // Four measurements an hour apart, from 09:40 to 12:40, with the first value rising from
        // 120 to 123.
        for (int i = 0; i < 4; ++i)
            card.Records.push_back(BpCardBuilder::Measurement(t0.addSecs(i * 3600), 120 + i, 80, 70));
        path = card.WriteTo(dir.path());
        previousHook = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            questions << r.Text;
            return answer;
        });
        view = new TPressureViewForm(nullptr, path, nullptr);
        ASSERT_FALSE(view->IsLoadFailed());
    }
    void TearDown() override
    {
        // Deleted while the hook is still in place, so a box raised on the way out would be
        // answered too. The QPointer is null if the window has already gone, and deleting null
        // does nothing.
        delete view.data();
        AppMessageBox::SetHook(previousHook);
    }
    TPresConclusionPage *Page() { return view->ConclusionPage(); }
    // Reads the file with a new document, so it reports what was saved and not what the window
    // holds.
    QString StoredConclusion()
    {
        TPresCardDocument doc;
        EXPECT_TRUE(doc.LoadPresCard(path));
        return doc.Header.Report;
    }
    // Closes the card window the way the frame's close box does.
    TCloseAction CloseWindow()
    {
        // Starts as caNone, the result that means the window stays open; only FormClose can turn
        // it into caFree.
        TCloseAction action = caNone;
        view->FormClose(nullptr, action);
        return action;
    }

    QTemporaryDir dir;
    QString path;
    QPointer<TPressureViewForm> view;
    int answer = AppMessageBox::mrYes;
    QStringList questions;
    AppMessageBox::THook previousHook;
};

} // namespace

TEST_F(PresConclusionTest, TextTypedInTheEditorIsSavedWhenTheWindowClosesWithYes)
{
    EXPECT_EQ(Page()->ReportText(), QStringLiteral("Старое заключение"));
    EXPECT_FALSE(view->IsCardModified());
    view->OpenReportEditor();
    // A QPointer turns null when the editor is destroyed, which is how the tests see its end.
    QPointer<TReportEditForm> editor = Page()->ReportEditor;
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->Text(), QStringLiteral("Старое заключение"));
    // While the editor is open it owns the text, so neither typing on the page nor a generated
    // conclusion may compete with it.
    EXPECT_FALSE(Page()->ReportEdit->isEnabled());
    EXPECT_FALSE(Page()->GenerateAutoReport->isEnabled());
    editor->Memo1->moveCursor(QTextCursor::End);
    editor->Memo1->insertPlainText(QStringLiteral("\nАД в норме."));
    // The modified flag of the editor alone makes the card count as modified.
    EXPECT_FALSE(Page()->ReportEdit->document()->isModified());
    EXPECT_TRUE(view->IsCardModified());

    EXPECT_EQ(CloseWindow(), caFree);
    EXPECT_EQ(questions.size(), 1);
    // The editor is deleted later, by an event. No event loop runs here, so deferred deletions are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor);
    EXPECT_EQ(StoredConclusion(), QStringLiteral("Старое заключение\nАД в норме."));
}

TEST_F(PresConclusionTest, AnsweringNoDiscardsTheTypedText)
{
    view->OpenReportEditor();
    Page()->ReportEditor->Memo1->insertPlainText(QStringLiteral("Черновик "));
    // Closing still succeeds after No; only the file shows that the draft was dropped.
    answer = AppMessageBox::mrNo;
    EXPECT_EQ(CloseWindow(), caFree);
    EXPECT_EQ(StoredConclusion(), QStringLiteral("Старое заключение"));
}

TEST_F(PresConclusionTest, CancelLeavesTheEditorOpenWithItsText)
{
    view->OpenReportEditor();
    QPointer<TReportEditForm> editor = Page()->ReportEditor;
    ASSERT_TRUE(editor);
    editor->Memo1->insertPlainText(QStringLiteral("Черновик "));
    answer = AppMessageBox::mrCancel;
    EXPECT_EQ(CloseWindow(), caNone);
    EXPECT_EQ(questions.size(), 1);
    // Delivers any deletion that was wrongly scheduled, so that an editor still alive afterwards
    // really was kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(editor);
    EXPECT_EQ(Page()->ReportEditor.data(), editor.data());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->IsModified());
    EXPECT_TRUE(editor->Text().startsWith(QStringLiteral("Черновик ")));
    EXPECT_FALSE(Page()->ReportEdit->isEnabled());
    EXPECT_EQ(StoredConclusion(), QStringLiteral("Старое заключение"));
}

TEST_F(PresConclusionTest, SaveWhileTheEditorIsOpenWritesTheEditorsText)
{
    view->OpenReportEditor();
    QPointer<TReportEditForm> editor = Page()->ReportEditor;
    editor->Memo1->setPlainText(QStringLiteral("Новое"));
    // setPlainText() loads text without marking it as edited, so the flag is raised by hand to
    // stand for typing.
    editor->SetModified(true);
    ASSERT_EQ(view->SavePresCard(), 0);
    EXPECT_EQ(StoredConclusion(), QStringLiteral("Новое"));
    // Still open, nothing left unsaved.
    EXPECT_TRUE(editor);
    // Saving has to clear the editor's own flag, since that flag alone makes the card count as
    // modified.
    EXPECT_FALSE(editor->IsModified());
    EXPECT_FALSE(view->IsCardModified());
}

TEST_F(PresConclusionTest, SecondOpenBringsBackTheSameEditor)
{
    view->OpenReportEditor();
    QPointer<TReportEditForm> first = Page()->ReportEditor;
    // Differs from the page's text, so a second open that copied the page again would be noticed.
    first->Memo1->setPlainText(QStringLiteral("не копируется заново"));
    first->showMinimized();
    view->OpenReportEditor();
    EXPECT_EQ(Page()->ReportEditor.data(), first.data());
    // The second open has to restore the minimized window, not merely find it.
    EXPECT_FALSE(first->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(first->size(), QSize(640, 240));
    EXPECT_EQ(first->Text(), QStringLiteral("не копируется заново"));
}

TEST_F(PresConclusionTest, ClosingTheEditorHandsTheTextBackAndReenablesThePage)
{
    view->OpenReportEditor();
    QPointer<TReportEditForm> editor = Page()->ReportEditor;
    editor->Memo1->setPlainText(QStringLiteral("Итог"));
    editor->SetModified(true);
    editor->close();
    // The page lets go of the editor as soon as it closes, though the object itself lives until
    // the deferred deletion below.
    EXPECT_FALSE(Page()->ReportEditor);
    EXPECT_EQ(Page()->ReportText(), QStringLiteral("Итог"));
    // The unsaved state moves to the page's memo along with the text; otherwise the card would
    // look saved once the editor is gone.
    EXPECT_TRUE(Page()->ReportEdit->document()->isModified());
    EXPECT_TRUE(Page()->ReportEdit->isEnabled());
    EXPECT_TRUE(Page()->GenerateAutoReport->isEnabled());
    EXPECT_TRUE(view->IsCardModified());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor);
}
