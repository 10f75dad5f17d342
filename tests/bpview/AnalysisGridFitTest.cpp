// Numbers in the analysis tables are never shown with a cut start: a text
// wider than its column starts at the column's left and ends in "…", value
// columns are at least as wide as their widest value, and a grid narrower
// than its columns scrolls sideways. The page-level check opens a week's card
// whose mornings fall and rise fast, in an 800-pixel window.
#include "PresViewCard.h"
#include "TestApp.h"
#include "TextPaintRecorder.h"
#include "WaitFor.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/StringGridUnit.h"
#include "Common/TextTableUnit.h"
#include "bpview/PresGridPaint.h"
#include "bpview/PresMorningPage.h"
#include "bpview/PressureViewFormUnit.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

const QChar kEllipsis(0x2026);

// What a cell painter drew for one line, checked against the cell's text: the
// whole text inside the cell, or its start inside the cell ending in "…".
void ExpectStartKept(const TTextPaintRecorder::TText &drawn, const QString &text, const QRect &cell)
{
    SCOPED_TRACE(testing::Message() << "text \"" << text.toStdString() << "\" drawn \"" << drawn.Text.toStdString()
                                    << "\" at " << drawn.At.x() << " in " << cell.left() << ".."
                                    << cell.left() + cell.width());
    EXPECT_GE(drawn.At.x(), cell.left());
    EXPECT_LE(drawn.At.x() + drawn.Width, cell.left() + cell.width() + 0.5);
    if (drawn.Text != text) {
        ASSERT_TRUE(drawn.Text.endsWith(kEllipsis));
        EXPECT_TRUE(text.startsWith(drawn.Text.chopped(1)));
    }
}

TAnalysisTableStyle PlainStyle()
{
    TAnalysisTableStyle s;
    s.FixedColor = QColor(232, 192, 224);
    return s;
}

} // namespace

// Negative and three-digit values, a header line and a name, in columns too
// narrow for them and in one wide enough; the wide one keeps the centred place.
TEST(AnalysisGridPaint, TextWiderThanItsColumnKeepsItsStartAndEndsInAnEllipsis)
{
    TestApp::EnsureApp();
    const TAnalysisTableStyle style = PlainStyle();
    TStringGrid grid;
    grid.setFont(MakeVornFont(QStringLiteral("MS Sans Serif"), 0, 11));
    grid.SetColCount(2);
    grid.SetRowCount(2);
    grid.SetFixedRows(1);
    const QFontMetrics metrics(grid.font());
    struct TCase {
        QString Text;
        int Col, Row, Width;
        bool Fits;
    };
    const TCase cases[] = {
        {QStringLiteral("−24,0 (−48,0) (07:30)"), 1, 1, 50, false},
        {QStringLiteral("−25,7"), 1, 1, metrics.horizontalAdvance(QStringLiteral("−25,7")) - 3, false},
        {QStringLiteral("138 Пограничное (131...140)"), 1, 1, 70, false},
        {QStringLiteral("138 Пограничное (131...140)"), 0, 1, 70, false},
        {QStringLiteral("−24,0"), 1, 1, 200, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        grid.SetCells(c.Col, c.Row, c.Text);
        const QRect cell(100, 40, c.Width, c.Row == 0 ? 48 : 16);
        TTextPaintRecorder recorder;
        {
            QPainter painter(&recorder);
            painter.setFont(grid.font());
            PaintAnalysisCell(&grid, painter, c.Col, c.Row, cell, c.Row == 0 ? gdFixed : 0, style);
        }
        const std::vector<TTextPaintRecorder::TText> drawn = recorder.Lines();
        const QStringList lines = c.Text.split(QLatin1Char('\n'));
        ASSERT_EQ(drawn.size(), size_t(lines.size()));
        for (size_t i = 0; i < drawn.size(); ++i)
            ExpectStartKept(drawn[i], lines[int(i)], cell);
        if (c.Fits) {
            EXPECT_EQ(drawn[0].Text, c.Text);
            EXPECT_EQ(int(drawn[0].At.x()), (100 + 100 + c.Width) / 2 - metrics.horizontalAdvance(c.Text) / 2);
        } else if (c.Row > 0) {
            EXPECT_TRUE(drawn[0].Text.endsWith(kEllipsis));
        }
    }
}

// The shared text table (the pressure-load tables, the ECG report's tables)
// follows the same rule.
TEST(AnalysisGridPaint, TextTableKeepsTheStartOfATextWiderThanItsCell)
{
    TestApp::EnsureApp();
    TTextTable table;
    table.SetColCount(2);
    table.SetRowCount(2);
    table.SetColWidths(1, 30);
    table.SetCells(1, 1, QStringLiteral("−138,5"));
    table.resize(200, 60);
    TTextPaintRecorder recorder;
    table.render(&recorder);
    const QRect cell(100, 20, 30, 20);
    bool seen = false;
    for (const TTextPaintRecorder::TText &line : recorder.Lines()) {
        if (line.At.x() >= 200 || !QStringLiteral("−138,5").startsWith(line.Text.left(1)))
            continue;
        seen = true;
        ExpectStartKept(line, QStringLiteral("−138,5"), cell);
        EXPECT_TRUE(line.Text.endsWith(kEllipsis));
    }
    EXPECT_TRUE(seen);
}

// Fitting gives every value column its widest value; when the columns then
// need more than the grid has, the grid scrolls sideways and its height keeps
// room for the scroll bar below the rows.
TEST(AnalysisGridFit, ValueColumnsHoldTheirWidestValueAndScrollWhenTheGridIsNarrow)
{
    TestApp::EnsureApp();
    const TAnalysisTableStyle style = PlainStyle();
    QWidget holder;
    TStringGrid *grid = CreateAnalysisGrid(&holder, QStringLiteral("Grid"), 4, 3, 60, style);
    grid->SetColWidths(0, 100);
    const QString wide = QStringLiteral("−24,0 (−48,0) (07:30)");
    grid->SetCells(2, 1, wide);
    grid->SetCells(1, 2, QStringLiteral("138"));
    grid->SetCells(3, 2, QStringLiteral("−5,2"));
    const QFontMetrics metrics(grid->font());
    const int need = metrics.horizontalAdvance(wide);
    holder.show();

    // Room for all: the wide column takes what it needs, the others share
    // the rest, and together they fill the grid.
    grid->resize(600, 100);
    FitGridColumns(grid, 1, 0);
    FitGridHeight(grid);
    EXPECT_GE(grid->ColWidths(2), need);
    EXPECT_NEAR(grid->ColWidths(1), grid->ColWidths(3), 1);
    EXPECT_EQ(grid->ContentWidth(), grid->ClientWidth());
    QApplication::processEvents();
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());

    // Too narrow: each column keeps its value whole and the grid scrolls.
    grid->resize(180, 100);
    FitGridColumns(grid, 1, 0);
    FitGridHeight(grid);
    EXPECT_GE(grid->ColWidths(2), need);
    EXPECT_GE(grid->ColWidths(1), metrics.horizontalAdvance(QStringLiteral("138")));
    EXPECT_GT(grid->ContentWidth(), grid->ClientWidth());
    ASSERT_TRUE(TestWait::WaitFor([grid] { return grid->horizontalScrollBar()->isVisible(); }));
    EXPECT_GE(grid->viewport()->height(), grid->ContentHeight()) << "every row shows above the scroll bar";
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    const QRect last = grid->CellRect(3, 2);
    EXPECT_LE(last.left() + last.width(), grid->ClientWidth()) << "scrolled to the end the last column shows";
}

namespace {

// A KX40 card of seven days, measured every 30 minutes: the pressure climbs
// steeply in the first morning hours and drops as fast in the later ones, so
// the morning rates run to two digits with either sign.
BpCardBuilder WeekCard()
{
    BpCardBuilder b = BpCardBuilder::Kx40Card();
    const QDateTime start(QDate(2026, 3, 2), QTime(0, 0));
    for (int i = 0; i < 48 * 7; ++i) {
        const QDateTime when = start.addSecs(i * 1800);
        const int minute = when.time().hour() * 60 + when.time().minute();
        int sad = 118, dad = 76;
        if (minute >= 4 * 60 && minute < 7 * 60)
            sad += (minute - 4 * 60) / 3, dad += (minute - 4 * 60) / 5;
        else if (minute >= 7 * 60 && minute < 10 * 60)
            sad += (10 * 60 - minute) / 3, dad += (10 * 60 - minute) / 5;
        sad += (i * 7) % 11;
        b.Records.push_back(BpCardBuilder::Measurement(when, sad, dad, 60 + i % 13));
    }
    return b;
}

// Paints every cell of a grid through its own cell painter and checks each
// line it drew.
void ExpectEveryValueWhole(TStringGrid *grid)
{
    TTextPaintRecorder recorder;
    for (int row = grid->FixedRows(); row < grid->RowCount(); ++row)
        for (int col = 1; col < grid->ColCount(); ++col) {
            const QString text = grid->Cells(col, row);
            if (text.isEmpty())
                continue;
            recorder.Clear();
            const QRect cell = grid->CellRect(col, row);
            {
                QPainter painter(&recorder);
                painter.setFont(grid->font());
                grid->OnDrawCell(grid, painter, col, row, cell, 0);
            }
            const std::vector<TTextPaintRecorder::TText> drawn = recorder.Lines();
            ASSERT_EQ(drawn.size(), 1u) << text.toStdString();
            EXPECT_EQ(drawn[0].Text, text) << "column " << col << " row " << row;
            ExpectStartKept(drawn[0], text, cell);
        }
}

// Paints every header cell of a grid through its own cell painter: each
// shows its whole text, inside the cell's width and height.
void ExpectEveryHeaderWhole(TStringGrid *grid)
{
    TTextPaintRecorder recorder;
    for (int col = 0; col < grid->ColCount(); ++col) {
        const QString text = grid->Cells(col, 0);
        recorder.Clear();
        const QRect cell = grid->CellRect(col, 0);
        {
            QPainter painter(&recorder);
            painter.setFont(grid->font());
            grid->OnDrawCell(grid, painter, col, 0, cell, gdFixed);
        }
        const QFontMetrics metrics(grid->font());
        QStringList shown;
        for (const TTextPaintRecorder::TText &line : recorder.Lines()) {
            SCOPED_TRACE(testing::Message() << "column " << col << " line \"" << line.Text.toStdString() << "\"");
            EXPECT_FALSE(line.Text.endsWith(kEllipsis));
            EXPECT_GE(line.At.x(), cell.left());
            EXPECT_LE(line.At.x() + line.Width, cell.left() + cell.width() + 0.5);
            EXPECT_GE(line.At.y() - metrics.ascent(), cell.top());
            EXPECT_LE(line.At.y() + metrics.descent(), cell.top() + cell.height());
            shown << line.Text;
        }
        EXPECT_EQ(shown.join(QString()).remove(QLatin1Char(' ')).toStdString(),
                  QString(text).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')).toStdString())
            << "column " << col;
    }
}

} // namespace

// A header wider than its column breaks between its words and shows whole
// in a row tall enough for its lines; the interval's times stay whole.
TEST(AnalysisGridPaint, AHeaderWiderThanItsColumnBreaksBetweenWords)
{
    TestApp::EnsureApp();
    const TAnalysisTableStyle style = PlainStyle();
    QWidget holder;
    TStringGrid *grid = CreateAnalysisGrid(&holder, QStringLiteral("Grid"), 3, 2, 60, style);
    const QString sup = QStringLiteral("СУП,\nмм рт.ст./час\n04:00 - 08:00");
    const QString fast = QStringLiteral("МаксСУЧ,\nмм рт.ст. в час\n(скорость в час)\n04:00 - 10:00");
    grid->SetCells(1, 0, sup);
    grid->SetCells(2, 0, fast);
    grid->SetCells(1, 1, QStringLiteral("12"));
    grid->SetCells(2, 1, QStringLiteral("3,1"));
    grid->SetColWidths(0, 40);
    const QFontMetrics metrics(grid->font());
    holder.show();
    // Room for the headers' widest words: each column as wide as its own,
    // the headers breaking between words only.
    const int words = metrics.horizontalAdvance(QStringLiteral("рт.ст./час")) +
                      metrics.horizontalAdvance(QStringLiteral("(скорость")) + 40 + 2 * grid->frameWidth() + 12;
    grid->resize(words, 200);
    FitGridColumns(grid, 1, 0);
    EXPECT_GE(grid->ColWidths(1), metrics.horizontalAdvance(QStringLiteral("рт.ст./час")));
    EXPECT_LT(grid->ColWidths(1), metrics.horizontalAdvance(QStringLiteral("мм рт.ст./час")));
    const QStringList lines = HeaderCellLines(metrics, sup, grid->ColWidths(1), false);
    EXPECT_TRUE(lines.contains(QStringLiteral("рт.ст./час"))) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("04:00")) || lines.contains(QStringLiteral("04:00 -")))
        << lines.join('|').toStdString();
    grid->SetRowHeights(0, HeaderRowHeight(grid, style, 0));
    ExpectEveryHeaderWhole(grid);
    // Narrower still: the values decide, a word wider than its column goes
    // on in pieces, and the header still shows whole.
    grid->resize(110, 200);
    FitGridColumns(grid, 1, 0);
    EXPECT_LT(grid->ColWidths(1), metrics.horizontalAdvance(QStringLiteral("рт.ст./час")));
    grid->SetRowHeights(0, HeaderRowHeight(grid, style, 0));
    ExpectEveryHeaderWhole(grid);
    // With room, every header keeps its own lines.
    grid->resize(900, 200);
    FitGridColumns(grid, 1, 0);
    EXPECT_GE(grid->ColWidths(2), metrics.horizontalAdvance(QStringLiteral("мм рт.ст. в час")));
    EXPECT_EQ(HeaderCellLines(metrics, fast, grid->ColWidths(2), false), fast.split(QLatin1Char('\n')));
    grid->SetRowHeights(0, HeaderRowHeight(grid, style, 0));
    ExpectEveryHeaderWhole(grid);
}

TEST(AnalysisGridFit, WeekCardMorningTableShowsEveryRateWholeInASmallWindow)
{
    QString path;
    auto view = PresViewCard::OpenWindow(WeekCard(), path);
    // As wide as a small screen's window: shared evenly, the columns would be
    // narrower than the hourly rates.
    view->resize(800, 600);
    view->show();
    auto *morning = view->findChild<TPresMorningPage *>();
    ASSERT_NE(morning, nullptr);
    view->PageControlCommon()->setCurrentWidget(view->PageControlAnalyseTypes());
    view->PageControlAnalyseTypes()->setCurrentWidget(morning);
    ASSERT_TRUE(TestWait::WaitFor([morning] { return morning->isVisible(); }));
    QApplication::processEvents();
    TStringGrid *grid = morning->StringGridMorningDynamic();
    ASSERT_GE(grid->RowCount(), 15); // two rows a day
    bool negative = false;
    for (int row = 1; row < grid->RowCount(); ++row)
        negative = negative || grid->Cells(8, row).startsWith(QChar(0x2212)) || grid->Cells(8, row).startsWith('-');
    ASSERT_TRUE(negative) << grid->Cells(8, 1).toStdString();
    ExpectEveryValueWhole(grid);
    ExpectEveryHeaderWhole(grid);
}
