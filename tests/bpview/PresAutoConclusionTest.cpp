// The automatic conclusion from the card window: the question before the
// doctor's text is replaced, the wizard's outcome in the memo and the card,
// and the A4 sheet the conclusion is written on.
#include "bpdata/PresCardDocument.h"
#include "bpdialogs/PresAutoReportFormUnit.h"
#include "bpview/PresConclusionPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "Common/AppMessageBox.h"

#include "ModalDriver.h"
#include "PresViewCard.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Every test gets a fresh card window. While it runs, message boxes are answered through the hook:
// their text goes to `questions` and the box returns `answer`, so a test sets `answer` before the
// click and counts the questions after it.
class PresAutoConclusionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = PresViewCard::OpenWindow(path);
        ASSERT_FALSE(view->IsLoadFailed());
        // The hook is shared by the whole program and captures `this`, so the one it displaces is
        // kept and put back in TearDown, before the fixture is gone.
        previousHook = AppMessageBox::SetHook([this](const AppMessageBox::TRequest &r) {
            questions << r.Text;
            return answer;
        });
    }
    void TearDown() override { AppMessageBox::SetHook(previousHook); }

    QString Memo() const { return view->ReportEdit()->toPlainText(); }
    // Runs the button with the wizard answered by `act`.
    void Generate(std::function<void(TPresAutoReportForm *)> act)
    {
        // The handler has to be registered before the click: the wizard runs modally inside
        // click(), which returns only once the wizard has been answered.
        ModalDriver::OnNext<TPresAutoReportForm>(std::move(act));
        view->ConclusionPage()->GenerateAutoReport->click();
    }
    // Three steps carry the wizard through to its end; stopping earlier leaves it unfinished,
    // which the cancel test relies on.
    static void Finish(TPresAutoReportForm *wizard)
    {
        wizard->StepNext();
        wizard->StepNext();
        wizard->StepNext();
    }

    QString path;
    std::unique_ptr<TPressureViewForm> view;
    int answer = AppMessageBox::mrYes;
    QStringList questions;
    AppMessageBox::THook previousHook;
};

} // namespace

TEST_F(PresAutoConclusionTest, BlankMemoIsReplacedWithoutAQuestionAndTheCardKeepsTheText)
{
    // Spaces and a line break alone count as an empty conclusion, so there is nothing to ask
    // about.
    view->ReportEdit()->setPlainText(QStringLiteral("  \n "));
    // With the flag down here, the modified card below can only come from the generated text.
    view->ReportEdit()->document()->setModified(false);
    Generate(Finish);
    EXPECT_TRUE(questions.isEmpty());
    const QString text = Memo();
    EXPECT_TRUE(text.startsWith(QStringLiteral("1. Мониторирование проведено в госпитальных условиях")));
    // Paragraph 3 carries the classification words the statistics wrote.
    const QString dayDad = view->ConclusionValues.Value(QStringLiteral("exam_stat_day_aver_dad_desc"));
    const QString daySad = view->ConclusionValues.Value(QStringLiteral("exam_stat_day_aver_sad_desc"));
    // Without these two checks, empty words would still form a sentence that the text could match.
    ASSERT_FALSE(daySad.isEmpty());
    ASSERT_FALSE(dayDad.isEmpty());
    // The values keep their own letter case, while the sentence uses them in lower case.
    EXPECT_TRUE(text.contains(QStringLiteral("\n         Среднее САД - ") + daySad.toLower() + QStringLiteral(", ДАД - ")
                              + dayDad.toLower() + QStringLiteral(".\n")));
    EXPECT_FALSE(view->ConclusionValues.Value(QStringLiteral("exam_stat_night_fall_sad_desc")).isEmpty());
    EXPECT_TRUE(view->IsCardModified());

    // Zero means the card was written; the file is then read by a separate document, so the
    // window's memory cannot hide a loss.
    ASSERT_EQ(view->SavePresCard(), 0);
    TPresCardDocument reloaded;
    ASSERT_TRUE(reloaded.LoadPresCard(path));
    EXPECT_EQ(reloaded.Header.Report, text);
}

TEST_F(PresAutoConclusionTest, NoOrCancelKeepTextAndModifiedState)
{
    // SetReportText loads text without counting as an edit, which the next line makes sure of.
    view->ConclusionPage()->SetReportText(QStringLiteral("Заключение врача"));
    ASSERT_FALSE(view->IsCardModified());
    answer = AppMessageBox::mrNo;
    // No wizard handler is registered here: the answer No has to end the click before any wizard
    // opens.
    view->ConclusionPage()->GenerateAutoReport->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.at(0), QStringLiteral("Текст заключения будет заменен.\nВы действительно хотите продолжить?"));
    EXPECT_EQ(Memo(), QStringLiteral("Заключение врача"));

    answer = AppMessageBox::mrYes;
    // Emptied so that the check after the cancel proves this run filled the values again.
    view->ConclusionValues.Clear();
    Generate([](TPresAutoReportForm *wizard) {
        wizard->StepNext();
        wizard->ButtonCancel->click();
    });
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(Memo(), QStringLiteral("Заключение врача"));
    EXPECT_FALSE(view->IsCardModified());
    // The settings were written before the wizard opened and stay.
    EXPECT_FALSE(view->ConclusionValues.Value(QStringLiteral("exam_stat_modify_exist")).isEmpty());

    Generate(Finish);
    EXPECT_TRUE(Memo().startsWith(QStringLiteral("1. ")));
    EXPECT_TRUE(view->IsCardModified());
    // The replacement is an edit of its own: undo brings the old text back.
    view->ReportEdit()->undo();
    EXPECT_EQ(Memo(), QStringLiteral("Заключение врача"));
}

TEST_F(PresAutoConclusionTest, SettingsEditedSinceTheRefreshReachTheText)
{
    // Changed after the window has computed its values, so the new name reaches the text only if
    // generating reads the header anew.
    view->Card()->Header.DeviceName = QStringLiteral("РТ-22М №5");
    Generate(Finish);
    EXPECT_TRUE(Memo().contains(QStringLiteral("\n2. Для проведения исследования применён регистратор \"РТ-22М №5\".\n")));
}

TEST(PresReportPage, A4SheetCentredOrPanelWide)
{
    // An A4 sheet is 210 mm wide: 210 / 25.4 * 96 = 793.7, cut to 793 pixels, and 992 at 120 dpi.
    // A wide panel centres it, (1001 - 793) / 2 = 104; a narrow one gives its width less 4 pixels
    // on each side, 500 - 8 = 492.
    const struct {
        int dpi, width, height;
        QRect page;
        // Follows the sheet's left edge but stays at 8 or more: at width 802 the sheet starts at 4
        // and the button at 8.
        int buttonLeft;
    } cases[] = {
        {96, 1001, 600, QRect(104, 4, 793, 592), 104},
        {96, 801, 600, QRect(4, 4, 793, 592), 8}, // 793 is not below 801 - 8
        {96, 802, 600, QRect(4, 4, 793, 592), 8},
        {96, 500, 300, QRect(4, 4, 492, 292), 8},
        {120, 1200, 800, QRect(104, 4, 992, 792), 104},
        {96, 8, 8, QRect(4, 4, 0, 0), 8},
    };
    for (const auto &c : cases) {
        const TReportPageLayout l = ReportPageLayout(c.dpi, c.width, c.height);
        EXPECT_EQ(l.Page, c.page) << c.dpi << " " << c.width;
        EXPECT_EQ(l.ButtonLeft, c.buttonLeft) << c.dpi << " " << c.width;
    }
}

TEST_F(PresAutoConclusionTest, TheSheetOnThePageIsA4Wide)
{
    TPresConclusionPage *page = view->ConclusionPage();
    view->show();
    page->PanelReportEdit->resize(1000, 500);
    // Called directly, so the result does not depend on when the resize event is delivered.
    view->PanelReportEditResize();
    // The pixel numbers below hold only at 96 dpi.
    ASSERT_EQ(page->PanelReportEdit->logicalDpiX(), 96);
    // (1000 - 793) / 2 = 103.5, cut to 103; the height is 500 less 4 pixels above and below.
    EXPECT_EQ(page->PanelReportPage->geometry(), QRect(103, 4, 793, 492));
    EXPECT_EQ(page->GenerateAutoReport->x(), 103);
    page->PanelReportEdit->resize(600, 500);
    view->PanelReportEditResize();
    EXPECT_EQ(page->PanelReportPage->geometry(), QRect(4, 4, 592, 492));
    EXPECT_EQ(page->GenerateAutoReport->x(), 8);
}
