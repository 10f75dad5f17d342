/*
 * Correlates two chosen parameters and shows the result as a table and three scatter charts. A
 * click in either button group, or the prsCorrelation refresh step, leads to FillCorrelationTable,
 * which passes both choices and the form's card to the calculation and loads what comes back into
 * the grid and the charts. Each chart's centre is kept in its TScatter, since it is painted by
 * hand after the chart has drawn itself. Charts and buttons have no layout and are placed by
 * Panel47Resize.
 */
#include "PresCorrelationPage.h"

#include "PresGridPaint.h"
#include "PresPageParts.h"
#include "PressureViewFormUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpdata/PresCorrelation.h"
#include "bpstats/PresCorrelationView.h"
#include "charts/ChartSeries.h"
#include "charts/ChartText.h"
#include "charts/VornChart.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kFixedColor(232, 192, 224);
const QColor kLine1Color(64, 64, 255);
const QColor kLine2Color(0, 192, 0);

// Made once and shared. The colour rule leaves column 0 and the other rows black.
const TAnalysisTableStyle &CorrelationStyle()
{
    static const TAnalysisTableStyle style = [] {
        TAnalysisTableStyle s;
        s.FixedColor = kFixedColor;
        // The regression rows take the colours of their lines.
        s.TextColor = [](int col, int row) {
            // These shades are close to kLine1Color and kLine2Color but are separate values, so a
            // change of a line's colour must be repeated here.
            if (col >= 1 && row == 5)
                return QColor(0, 0, 255);
            if (col >= 1 && row == 6)
                return QColor(0, 160, 0);
            return QColor(Qt::black);
        };
        return s;
    }();
    return style;
}

// The place in this list is the button's index, and GetCorrelateParamX and GetCorrelateParamY
// report the pressed button by that same index.
const char *const kParamCaptions[6] = {"САД", "ДАД", "СрАД", "ПАД", "ЧП", "ИДП"};

} // namespace

TPresCorrelationPage::TPresCorrelationPage(TPressureViewForm *form) : m_form(form)
{
    QVBoxLayout *layout = CreatePageLayout(this, QStringLiteral("Корреляция"));
    StringGridCorrelatTable = CreateAnalysisGrid(this, QStringLiteral("StringGridCorrelatTable"),
                                                 TPresCorrelationTable::ColCount, TPresCorrelationTable::RowCount,
                                                 100, CorrelationStyle());
    StringGridCorrelatTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(StringGridCorrelatTable);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    m_panel43 = new QWidget(this);
    m_panel43->setFixedWidth(180);
    m_panel47 = new QWidget(this);
    body->addWidget(m_panel43);
    body->addWidget(m_panel47, 1);
    layout->addLayout(body, 1);

    GroupX = new QButtonGroup(this);
    GroupY = new QButtonGroup(this);
    for (int i = 0; i < 6; ++i) {
        const QString caption = QString::fromUtf8(kParamCaptions[i]);
        m_x[i] = new QToolButton(m_panel47);
        m_y[i] = new QToolButton(m_panel43);
        // One body sets up the X and the Y button of a parameter. The number in the object name
        // and the group id both count from 1, while m_x and m_y count from 0.
        for (auto [b, group, name] : {std::tuple{m_x[i], GroupX, "SpeedButtonXCorrType"},
                                      std::tuple{m_y[i], GroupY, "SpeedButtonYCorrType"}}) {
            b->setText(caption);
            b->setCheckable(true);
            b->setAutoRaise(false);
            b->setFixedSize(44, 20);
            b->setObjectName(QString::fromLatin1(name) + QString::number(i + 1));
            group->addButton(b, i + 1);
        }
    }
    GroupX->setExclusive(true);
    GroupY->setExclusive(true);
    // The page starts with the first parameter on X and the fifth on Y, "САД" against "ЧП". The
    // groups report clicks and not setChecked, so this choice alone calculates nothing.
    m_x[0]->setChecked(true);
    m_y[4]->setChecked(true);
    connect(GroupX, &QButtonGroup::idClicked, this, [this] { RecalcCorrelatePage(); });
    connect(GroupY, &QButtonGroup::idClicked, this, [this] { RecalcCorrelatePage(); });

    CreateChart(Charts[0], QStringLiteral("ChartCorrelateAll"));
    CreateChart(Charts[1], QStringLiteral("ChartCorrelateDay"));
    CreateChart(Charts[2], QStringLiteral("ChartCorrelateNight"));
}

// The chart's time axis serves here as a plain X axis for the first parameter. The limits 80 to
// 120 are just a starting range until FillCorrelationTable sets those of the data.
void TPresCorrelationPage::CreateChart(TScatter &s, const QString &name)
{
    s.Chart = new TVornChart(m_panel47);
    s.Chart->setObjectName(name);
    for (QCPAxis *axis : {s.Chart->TimeAxis(), s.Chart->ValueAxis()}) {
        s.Chart->SetAxisShare(axis, 2, 98);
        s.Chart->SetValueIncrement(axis, 10);
        s.Chart->SetAxisLimits(axis, 80, 120);
    }
    // The strip of 16 pixels above the plot leaves room for the name of Y, which
    // PaintCorrelationAxes draws at y = 1.
    s.Chart->axisRect()->setMinimumMargins(QMargins(0, 16, 0, 16));
    s.Points = new TChartLineSeries(s.Chart->TimeAxis(), s.Chart->ValueAxis());
    s.Points->SetLineVisible(false);
    s.Points->SetPointer(cpSquare, 1, QColor(0, 0, 128));
    s.Line1 = new TChartLineSeries(s.Chart->TimeAxis(), s.Chart->ValueAxis());
    s.Line1->SetLinePen(Qt::SolidLine, 2);
    s.Line2 = new TChartLineSeries(s.Chart->TimeAxis(), s.Chart->ValueAxis());
    s.Line2->SetLinePen(Qt::SolidLine, 2);
    // The handler keeps a reference to s and runs at each later drawing, so s must outlive this
    // call. The elements of Charts do, being members of the page; a local TScatter would not.
    s.Chart->OnAfterDraw = [this, &s](QCPPainter *p) {
        PaintCenter(*p, s);
        PaintCorrelationAxes(*p, *s.Chart);
    };
}

void TPresCorrelationPage::RefreshStep(TPresRefreshStep step, bool)
{
    if (step == prsCorrelation)
        FillCorrelationTable();
}

// Collects the state of the six buttons in caption order and leaves it to the free function
// GetCorrelateParam to turn that into a parameter number.
int TPresCorrelationPage::GetCorrelateParamX() const
{
    bool down[6];
    for (int i = 0; i < 6; ++i)
        down[i] = m_x[i]->isChecked();
    return GetCorrelateParam(down);
}

int TPresCorrelationPage::GetCorrelateParamY() const
{
    bool down[6];
    for (int i = 0; i < 6; ++i)
        down[i] = m_y[i]->isChecked();
    return GetCorrelateParam(down);
}

// The calculation has the same name as this method, hence the leading :: on its call. It fills the
// whole table and the data of all three charts in one go, in the order of Charts.
void TPresCorrelationPage::FillCorrelationTable()
{
    TPresCorrelationTable table;
    TPresCorrelationChart data[3];
    ::FillCorrelationTable(*m_form->Card(), GetCorrelateParamX(), GetCorrelateParamY(), table, data);
    for (int row = 0; row < TPresCorrelationTable::RowCount; ++row)
        for (int col = 0; col < TPresCorrelationTable::ColCount; ++col)
            StringGridCorrelatTable->SetCells(col, row, table.Cells[row][col]);
    for (int i = 0; i < 3; ++i) {
        TScatter &s = Charts[i];
        const TPresCorrelationChart &d = data[i];
        // AddXY appends, so the series are emptied first; otherwise the points of the previous
        // choice would stay on the chart.
        s.Points->Clear();
        s.Line1->Clear();
        s.Line2->Clear();
        for (const QPointF &p : d.Points)
            s.Points->AddXY(p.x(), p.y(), QColor(192, 192, 192));
        s.Chart->SetAxisLimits(s.Chart->TimeAxis(), d.XMin, d.XMax);
        s.Chart->SetAxisLimits(s.Chart->ValueAxis(), d.YMin, d.YMax);
        s.HasCenter = d.HasCenter;
        s.Center = d.Center;
        // Without a regression line the series simply stays empty after Clear.
        if (d.HasLine1)
            for (const QPointF &p : d.Line1)
                s.Line1->AddXY(p.x(), p.y(), kLine1Color);
        if (d.HasLine2)
            for (const QPointF &p : d.Line2)
                s.Line2->AddXY(p.x(), p.y(), kLine2Color);
        // A hidden chart gets its data but is not drawn here.
        if (s.Chart->isVisible())
            s.Chart->replot();
    }
    PanelCorrelatTableResize();
}

// Draws two dotted lines from the point of the means, one to the left edge and one down to the
// bottom, so that both means can be read off the axes. The pixel position is worked out at each
// drawing and so follows the current limits and size.
void TPresCorrelationPage::PaintCenter(QPainter &p, const TScatter &s) const
{
    if (!s.HasCenter)
        return;
    const QRect plot = s.Chart->PlotRect();
    const double x = TVornChart::ValueToPixel(s.Chart->TimeAxis(), s.Center.x());
    const double y = TVornChart::ValueToPixel(s.Chart->ValueAxis(), s.Center.y());
    p.save();
    p.setPen(QPen(Qt::blue, 1, Qt::DotLine));
    p.drawLine(QPointF(plot.left(), y), QPointF(x, y));
    p.drawLine(QPointF(x, y), QPointF(x, plot.bottom()));
    p.restore();
}

void TPresCorrelationPage::PaintCorrelationAxes(QPainter &p, const TVornChart &chart) const
{
    p.save();
    QFont f = chart.font();
    f.setPointSize(8);
    p.setFont(f);
    p.setPen(Qt::black);
    const QString y = GetParamAxisTitle(GetCorrelateParamY());
    const QString x = GetParamAxisTitle(GetCorrelateParamX());
    const QRect plot = chart.PlotRect();
    ChartText::DrawTopLeft(p, plot.left() + 2, 1, y);
    // Aligned to the right edge by its own width: with the plot ending at 300 and a text 50 wide
    // it starts at 248. Unlike the name of Y, this one lies inside the plot.
    ChartText::DrawTopLeft(p, plot.right() - ChartText::TextWidth(p, x) - 2,
                           plot.bottom() - ChartText::TextHeight(p, x) - 1, x);
    p.restore();
}

void TPresCorrelationPage::PanelCorrelatTableResize()
{
    TStringGrid *g = StringGridCorrelatTable;
    g->SetRowHeights(0, 2 * g->DefaultRowHeight());
    g->SetColWidths(0, 180);
    FitGridColumns(g, 1, 0);
    FitGridHeight(g);
    // The same width as the table's first column, so the charts begin about where the data columns
    // do.
    m_panel43->setFixedWidth(180);
}

// The charts are squares, limited by a third of the width or by the height less 30 pixels for the
// X buttons. A panel 608 by 300 gives w = 200 and side = 200, with charts at x = 2, 204 and 406.
// At a height of 150 the side shrinks to 120, but the charts keep their distance of 202.
void TPresCorrelationPage::Panel47Resize()
{
    const int width = m_panel47->width();
    const int w = width < 9 ? 0 : (width - 8) / 3;
    const int side = std::max(0, std::min(w, m_panel47->height() - 30));
    int left = 2;
    for (TScatter &s : Charts) {
        s.Chart->setGeometry(left, 0, side, side);
        left += w + 2;
    }
    const int top = side + 4;
    // 46 is the button's width of 44 plus a gap of 2.
    for (int i = 0; i < 6; ++i)
        m_x[i]->move(2 + i * 46, top);
    // The Y buttons line up from the bottom of the charts upwards.
    int y = side - 20;
    // With side = 200 the buttons stand at 180, 158 and so on up to 70; positions above the top
    // are held at 0. The heights are measured in m_panel47, where the charts are, but the buttons
    // belong to m_panel43, so the difference between the two panels is added.
    for (int i = 0; i < 6; ++i, y -= 22)
        m_y[i]->move(m_panel43->width() - 48, std::max(0, y) + m_panel47->y() - m_panel43->y());
}

// A page can be shown again without a change of size, so the placing is done here as well as in
// resizeEvent.
void TPresCorrelationPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    PanelCorrelatTableResize();
    Panel47Resize();
}

void TPresCorrelationPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    PanelCorrelatTableResize();
    Panel47Resize();
}
