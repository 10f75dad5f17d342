/*
 * Shows the pressure load as two tables and three stacked trend charts. The table values are
 * computed by global functions from the window's card, copied into the grid controls and laid out
 * again. The charts compute nothing: they copy series and axes from the trend page and, for the
 * two pressures, shade the areas between curve and limits. RefreshStep picks the part to refill,
 * and the trend page has to be up to date before its series are copied.
 */
#include "PresLoadPage.h"

#include "PresPageParts.h"
#include "PresTrendChartPage.h"
#include "PresTrendCopy.h"
#include "PresTrendPainters.h"
#include "PressureViewFormUnit.h"
#include "Common/TextTableUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpstats/PresLoadTable.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"

#include <QFontMetrics>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

using namespace PresTrendLook;

namespace {

// Row 0 returns early and keeps the colour the table passed in. Below it, rows of kind 1 are
// reddish and the others bluish, with a darker shade in the label column 0.
void CellColor(int col, int row, QColor &color)
{
    if (row < 1)
        return;
    const bool sad = PressureLoadRowKind(row) == 1;
    if (col == 0)
        color = sad ? QColor(208, 192, 192) : QColor(192, 192, 208);
    else
        color = sad ? QColor(255, 240, 240) : QColor(240, 240, 255);
}

// The table data is indexed by row first, the control by column first. CreateTable sizes the
// control with the same two constants, so each cell has its place.
void ShowTable(TTextTable *t, const TPresLoadTable &table)
{
    for (int row = 0; row < TPresLoadTable::RowCount; ++row)
        for (int col = 0; col < TPresLoadTable::ColCount; ++col)
            t->SetCells(col, row, table.Cells[row][col]);
}

// The area series take plain points, so the X and Y of the line's own points are copied out. An
// empty line gives an empty vector.
std::vector<QPointF> Points(const TChartLineSeries &s)
{
    std::vector<QPointF> v;
    v.reserve(s.Points().size());
    for (const auto &p : s.Points())
        v.emplace_back(p.X, p.Y);
    return v;
}

QLabel *BoldLabel(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

TPresLoadPage::TPresLoadPage(TPressureViewForm *form) : m_form(form)
{
    QVBoxLayout *layout = CreatePageLayout(this, QStringLiteral("Нагрузка давлением"));
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter, 1);

    auto *left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("Panel21"));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(8, 8, 8, 8);
    leftLayout->addWidget(BoldLabel(left, QStringLiteral("Нагрузка повышенным давлением (эпизоды гипертонии)")));
    TableLoadPresHyper = CreateTable(QStringLiteral("TableLoadPresHyper"));
    leftLayout->addWidget(TableLoadPresHyper);
    leftLayout->addSpacing(8);
    leftLayout->addWidget(BoldLabel(left, QStringLiteral("Нагрузка гипотензией")));
    TableLoadPresHypo = CreateTable(QStringLiteral("TableLoadPresHypo"));
    leftLayout->addWidget(TableLoadPresHypo);
    leftLayout->addStretch();

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(2);
    ChartStressSad = CreateStressChart(QStringLiteral("ChartStressSad"), QStringLiteral("Систол. АД"), 10, true,
                                       StressSad);
    ChartStressDad = CreateStressChart(QStringLiteral("ChartStressDad"), QStringLiteral("Диастол. АД"), 10, true,
                                       StressDad);
    ChartStressHr = CreateStressChart(QStringLiteral("ChartStressHr"), QStringLiteral("Пульс"), 5, false, StressHr);
    for (TVornChart *c : {ChartStressSad, ChartStressDad, ChartStressHr})
        rightLayout->addWidget(c, 1);
    // StressSad is read at each paint, not when the handler is set, and its Graph and Days are
    // dereferenced; CreateStressChart has filled both by now. Only the top chart gets these
    // labels.
    ChartStressSad->OnAfterDraw = [this](QCPPainter *p) {
        PaintPressureChartLabels(*p, *ChartStressSad, *StressSad.Graph, *StressSad.Days, false);
    };
    // 500 fits the left panel exactly: a table is at least 484 wide, plus margins of 8 on both
    // sides. The stretch factor gives extra window width to the charts.
    splitter->setSizes({500, 600});
    splitter->setStretchFactor(1, 1);
}

TTextTable *TPresLoadPage::CreateTable(const QString &name)
{
    auto *t = new TTextTable(this);
    t->setObjectName(name);
    t->SetColCount(TPresLoadTable::ColCount);
    t->SetRowCount(TPresLoadTable::RowCount);
    t->SetFixedCols(1);
    t->SetFixedRows(1);
    t->SetCellColor(Qt::white);
    t->SetFixedColor(QColor(192, 192, 192));
    t->SetDefaultColWidth(64);
    t->SetDefaultRowHeight(17);
    t->Loaded();
    t->setFixedHeight(188);
    t->setMinimumWidth(484);
    t->OnGetCellColor = [](TTextTable *, int32_t col, int32_t row, QColor &color) { CellColor(col, row, color); };
    // Column widths are computed from the table's width, so each resize lays the table out anew.
    t->OnResize = [this, t](TGraphCustomControl *) { TableLoadPresResize(t); };
    return t;
}

// Without limits, Up, Down, Hyper and Hypo of the series struct stay null, as for the pulse;
// FillStressCharts relies on that. The series are created from back to front, areas first and
// curve last, because QCustomPlot draws plottables of one layer in the order they were added.
TVornChart *TPresLoadPage::CreateStressChart(const QString &name, const QString &title, double increment,
                                             bool limits, TStressSeries &s)
{
    TVornChart *chart = TrendChart(this, increment);
    chart->setObjectName(name);
    chart->ValueAxis()->setLabel(title);
    chart->axisRect()->setMargins(QMargins(56, 0, 24, 0));
    if (limits) {
        s.Up = new TChartAreaSeries(chart->TimeAxis(), chart->ValueAxis());
        s.Down = new TChartAreaSeries(chart->TimeAxis(), chart->ValueAxis());
        // Down is the area for values under the lower limit; Up keeps the default side.
        s.Down->SetAbove(false);
    }
    s.Days = Arrows(chart, Qt::black, Qt::DotLine);
    if (limits) {
        s.Hyper = LimitLine(chart, Qt::black);
        s.Hypo = LimitLine(chart, Qt::black);
    }
    s.Graph = Curve(chart, QColor(128, 0, 0));
    return chart;
}

// Other steps are ignored. For prsTrendCharts the trend page must have refilled its series first,
// since they are copied as they stand at this moment.
void TPresLoadPage::RefreshStep(TPresRefreshStep step, bool)
{
    if (step == prsPressureLoadHyper)
        FillPressureLoadHyperTable();
    else if (step == prsPressureLoadHypo)
        FillPressureLoadHypoTable();
    else if (step == prsTrendCharts)
        FillStressCharts(*m_form->TrendPage());
}

void TPresLoadPage::FillPressureLoadHyperTable()
{
    // The leading :: calls the global function; without it the name would resolve to this method.
    // The resize comes last because column 0 is measured from the new texts.
    TPresLoadTable table;
    ::FillPressureLoadHyperTable(*m_form->Card(), table, m_form->PrintValues, m_form->ConclusionValues);
    ShowTable(TableLoadPresHyper, table);
    TableLoadPresResize(TableLoadPresHyper);
}

void TPresLoadPage::FillPressureLoadHypoTable()
{
    TPresLoadTable table;
    ::FillPressureLoadHypoTable(*m_form->Card(), table);
    ShowTable(TableLoadPresHypo, table);
    TableLoadPresResize(TableLoadPresHypo);
}

// Column 0 gets the width of its longest text plus 16, row 0 a height of 18, and the other columns
// and rows share the rest without a gap.
void TPresLoadPage::TableLoadPresResize(TTextTable *t)
{
    const QFontMetrics metrics(t->font());
    int label = 0;
    for (int row = 0; row < t->RowCount(); ++row)
        label = std::max(label, metrics.horizontalAdvance(t->GetCells(0, row)));
    t->SetColWidths(0, label + 16);
    t->SetRowHeights(0, 18);
    // Each column takes an equal part of what is still free, so rounding leaves no strip at the
    // edge: 100 pixels over three columns give 33, 33 and 34. The divisor ends at 1 and is never
    // 0. A table narrower than its labels yields widths of 0, not negative ones.
    int freeWidth = std::max(t->width() - t->GetColWidths(0), 0);
    for (int col = 1, left = t->ColCount() - 1; col < t->ColCount(); ++col, --left) {
        const int w = freeWidth / left;
        t->SetColWidths(col, w);
        freeWidth -= w;
    }
    // Same division for the heights: of the fixed 188 pixels, 170 remain for the rows under the
    // header.
    int freeHeight = std::max(t->height() - t->GetRowHeights(0), 0);
    for (int row = 1, left = t->RowCount() - 1; row < t->RowCount(); ++row, --left) {
        const int h = freeHeight / left;
        t->SetRowHeights(row, h);
        freeHeight -= h;
    }
    for (int row = 0; row < t->RowCount(); ++row)
        t->SetCellsAlign(0, row, {caLeft, caVCenter});
    t->SetCellMargin(QMargins(4, 0, 0, 0));
}

void TPresLoadPage::FillStressCharts(const TPresTrendChartPage &t)
{
    struct TCopy {
        TStressSeries &S;
        const TChartLineSeries *Graph, *Hyper, *Hypo;
        const TChartArrowSeries *Days;
        QColor GraphColor, LoadColor;
        TVornChart *Chart;
        const TVornChart *Axes;
    };
    // Null limits mark the pulse, which keeps the colours it was copied with. Both pressures come
    // from the same source chart and share its day arrows.
    const TCopy copies[3] = {
        {StressSad, t.SeriesExamSad, t.SeriesExamSadHyper, t.SeriesExamSadHypo, t.SeriesExamDays,
         QColor(192, 0, 0), QColor(255, 64, 64), ChartStressSad, t.ChartExam},
        {StressDad, t.SeriesExamDad, t.SeriesExamDadHyper, t.SeriesExamDadHypo, t.SeriesExamDays,
         QColor(0, 0, 192), QColor(64, 64, 255), ChartStressDad, t.ChartExam},
        {StressHr, t.SeriesHrGraph, nullptr, nullptr, t.SeriesHrDays, QColor(), QColor(), ChartStressHr, t.ChartHr},
    };
    for (const TCopy &c : copies) {
        c.S.Graph->CopyFrom(*c.Graph);
        c.S.Days->CopyFrom(*c.Days);
        // Colours are set after copying, so that they apply to the copied points. Both areas use
        // the same curve and differ in the limit: Up is bounded by the upper one, Down by the
        // lower one.
        if (c.Hyper) {
            c.S.Hyper->CopyFrom(*c.Hyper);
            c.S.Hypo->CopyFrom(*c.Hypo);
            c.S.Graph->SetAllColors(c.GraphColor);
            c.S.Hyper->SetAllColors(Qt::black);
            c.S.Hypo->SetAllColors(Qt::black);
            const std::vector<QPointF> curve = Points(*c.Graph);
            c.S.Up->SetCurve(curve);
            c.S.Up->SetLimit(Points(*c.Hyper));
            c.S.Up->SetFill(c.LoadColor);
            c.S.Down->SetCurve(curve);
            c.S.Down->SetLimit(Points(*c.Hypo));
            c.S.Down->SetFill(c.LoadColor);
        }
        CopyAxes(c.Chart, c.Axes);
        // A chart on a hidden page takes the new data but is not replotted here.
        if (c.Chart->isVisible())
            c.Chart->replot();
    }
}
