// The printed "Отчет" after the doctor moved the ST points and pressed
// "Пересчитать данные по ST": the ST extremes it prints are the recomputed
// ones, as the card window's "Отчет" and "Таблица ST" pages show them.
#include "../cardview/CardViewTestCards.h"
#include "TestApp.h"
#include "Common/AppMessageBox.h"
#include "Common/GraphControlUnit.h"
#include "card/EcgCard.h"
#include "cardview/AverageStPanel.h"
#include "cardview/CardObject.h"
#include "cardview/CardViewUnit.h"
#include "cardview/ReportSummary.h"
#include "cardview/StPage.h"
#include "ecgprint/CardPrintFormUnit.h"
#include "ecgprint/CardViewReportSource.h"
#include "report/Report.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// Loads a card with ST complexes, moves one ST point by keyboard, recomputes, and then requires
// the same four extremes in the summary table, in the report data accessor and in the text of the
// first printed sheet.
TEST(CardWindowStRecalcPrint, PrintedReportCarriesTheRecomputedStExtremes)
{
    TestApp::EnsureApp();
    // The hook answers message boxes with OK, so the recalculation and the print can't stop at a
    // dialog waiting for a user.
    AppMessageBox::SetHook([](const AppMessageBox::TRequest &) { return int(AppMessageBox::mrOk); });
    LegacyCardWriter night(180, QDate(2024, 3, 21), QTime(23, 30));
    // The sibling data comes from the ST card writer, because the recalculation needs the
    // complexes that HasStComplexes() checks for below.
    night.Siblings = CardViewTest::StCardWriter(180).Siblings;
    const QString path = CardViewTest::WriteLegacy(night, QStringLiteral("print_st_recalc.ecg"));
    ASSERT_FALSE(path.isEmpty());
    auto view = std::make_unique<TCardView>(nullptr, path, nullptr, false, false);
    ASSERT_TRUE(view->HasStComplexes());
    view->resize(1200, 800);
    QApplication::processEvents();
    auto stCell = [&view](int row, int column) {
        QString c[4];
        view->Summary().Tables[TReportSummary::StTable].GetRow(row, c[0], c[1], c[2], c[3]);
        return c[column];
    };
    const QString loadedMax = stCell(2, 0);

    view->ShowStTab();
    view->StPage()->CheckBoxAverageSt->setChecked(true);
    TAverageStPanel *panel = view->StPage()->AverageStPanel;
    // The key clicks go to the current average complex, so it takes the focus first; six Left
    // presses then move the point.
    panel->AverageStCurrent->setFocus();
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(panel->AverageStCurrent, Qt::Key_Left);
    panel->SpeedButton7b->click();
    // Row 2 holds the maxima and row 3 the minima; column 0 belongs to ST1 and column 2 to ST2.
    const QString max1 = stCell(2, 0), min1 = stCell(3, 0), max2 = stCell(2, 2), min2 = stCell(3, 2);
    // Without a changed value the later checks would also pass on a report that still prints the
    // loaded extremes.
    ASSERT_NE(max1, loadedMax) << "the moved point gives another extreme";
    // The report data accessor reads the same cells.
    EXPECT_EQ(view->CardObject()->GetSt1MaxLevel(), max1);
    EXPECT_EQ(view->CardObject()->GetSt2MinLevel(), min2);

    int printed = 0;
    // The runner builds the form and reads its preview itself; the counter shows that PrintCard()
    // reached it exactly once.
    TCardView::SetPrintFormRunner([&](TCardView *v) {
        ++printed;
        TCardPrintForm form(v, v, std::make_unique<TCardViewReportSource>(v));
        form.FormShow();
        const QString sheet = form.PartReport(0)->PreviewPages().Sheet(0).PlainText();
        for (const QString &cell : {max1, min1, max2, min2})
            EXPECT_TRUE(sheet.contains(cell)) << cell.toStdString();
    });
    view->PrintCard();
    // The runner captures locals by reference and is held statically, so it has to be cleared
    // before the test returns.
    TCardView::SetPrintFormRunner({});
    EXPECT_EQ(printed, 1);
    AppMessageBox::SetHook({});
}
