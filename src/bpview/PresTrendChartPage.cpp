/*
 * Builds two stacked time charts, pressure above and the Hr curve below, and loads both from one
 * prepared data set. The constructor creates the charts and their series once; FillTrendCharts
 * then empties and reloads them for an exam and gives both the same time range. Value labels and
 * the legend are not series: they are painted after each draw by the OnAfterDraw callbacks, which
 * read the charts and series as they stand.
 */
#include "PresTrendChartPage.h"

#include "PresTrendCopy.h"
#include "PresTrendData.h"
#include "PresTrendPainters.h"
#include "charts/ChartSeries.h"
#include "charts/ChartText.h"
#include "charts/VornChart.h"

#include <QVBoxLayout>

namespace {

// A curve's colour is given twice, when its series is created and again with each point loaded, so
// both uses share these constants.
const QColor kSadColor(240, 0, 0);
const QColor kMeanColor(0, 192, 0);
const QColor kDadColor(0, 0, 255);
const QColor kLinkColor(192, 192, 192);
const QColor kBadColor(192, 0, 0);
const QColor kDropColor(64, 64, 255);
const QColor kHrColor(128, 0, 0);
const QColor kSadLimitColor(255, 0, 0);
const QColor kDadLimitColor(0, 0, 255);

// Appends without clearing: a second load would add to the points already there, which is why
// FillTrendCharts empties the series first.
void Load(TChartLineSeries *s, const std::vector<TTrendPoint> &points, const QColor &color)
{
    for (const TTrendPoint &p : points)
        s->AddXY(p.X, p.Y, color);
}

} // namespace

using namespace PresTrendLook;

TPresTrendChartPage::TPresTrendChartPage(QWidget *parent) : QWidget(parent)
{
    CreateChartExam();
    CreateChartHr();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The stretch factors give the upper chart about three quarters of the height.
    layout->addWidget(ChartExam, 3);
    layout->addWidget(ChartHr, 1);
}

TPresTrendChartPage::~TPresTrendChartPage() = default;

void TPresTrendChartPage::CreateChartExam()
{
    ChartExam = TrendChart(this, 10);
    ChartExam->setObjectName(QStringLiteral("ChartExam"));
    // Room above the plot area for the painted legend.
    ChartExam->axisRect()->setMinimumMargins(QMargins(0, 24, 0, 0));
    ChartExam->setMinimumHeight(160);
    // Marks first, so the curves' points stay on top of them.
    SeriesExamDays = Arrows(ChartExam, Qt::black, Qt::DotLine);
    SeriesExamLink = Arrows(ChartExam, kLinkColor, Qt::SolidLine);
    SeriesExamSadHyper = LimitLine(ChartExam, kSadLimitColor);
    SeriesExamSadHypo = LimitLine(ChartExam, kSadLimitColor);
    SeriesExamDadHyper = LimitLine(ChartExam, kDadLimitColor);
    SeriesExamDadHypo = LimitLine(ChartExam, kDadLimitColor);
    SeriesExamSad = Curve(ChartExam, kSadColor);
    SeriesExamSrad = Curve(ChartExam, kMeanColor);
    SeriesExamDad = Curve(ChartExam, kDadColor);
    SeriesExamBad = Marks(ChartExam, kBadColor, QColor(128, 0, 0));
    SeriesExamDrop = Marks(ChartExam, kDropColor, QColor(0, 0, 255));
    // Created last and so drawn over the curves, by the same order rule as above. FillTrendCharts
    // clears this series but puts nothing into it.
    SeriesExamCurr = Arrows(ChartExam, Qt::magenta, Qt::SolidLine, 3);
    ChartExam->OnAfterDraw = [this](QCPPainter *p) { ChartExamAfterDraw(p); };
}

void TPresTrendChartPage::CreateChartHr()
{
    ChartHr = TrendChart(this, 5);
    ChartHr->setObjectName(QStringLiteral("ChartHr"));
    SeriesHrDays = Arrows(ChartHr, Qt::black, Qt::DotLine);
    SeriesHrGraph = Curve(ChartHr, kHrColor);
    SeriesHrCurr = Arrows(ChartHr, Qt::magenta, Qt::SolidLine, 3);
    ChartHr->OnAfterDraw = [this](QCPPainter *p) { ChartHrAfterDraw(p); };
}

// Adds the line to whatever the series holds, so a caller that wants to replace a line has to
// clear the series first. FillTrendCharts does not go through here; its limit points come ready
// from BuildTrendData.
void TPresTrendChartPage::FillLimitLineSeries(TChartLineSeries *series, const TPresExam &exam,
                                              const TPresLimits &limits, double from, double to,
                                              const QColor &color)
{
    std::vector<TTrendPoint> points;
    AppendTrendLimitLine(points, exam.AnalyseParams, limits, from, to);
    Load(series, points, color);
}

void TPresTrendChartPage::FillTrendCharts(const TPresExam &exam)
{
    // The two lists together name every series of both charts. A new series has to be added to one
    // of them, or its old points would stay when another exam is loaded.
    for (TChartLineSeries *s : {SeriesExamDad, SeriesExamSrad, SeriesExamSad, SeriesExamBad, SeriesExamDrop,
                                SeriesExamSadHyper, SeriesExamSadHypo, SeriesExamDadHyper, SeriesExamDadHypo,
                                SeriesHrGraph})
        s->Clear();
    // SeriesExamCurr and SeriesHrCurr are emptied too and get nothing back below, so their marks
    // have to be set again after a fill.
    for (TChartArrowSeries *s : {SeriesExamLink, SeriesExamCurr, SeriesExamDays, SeriesHrCurr, SeriesHrDays})
        s->Clear();
    // Set on each fill, so a time format changed in between does not last beyond the next exam.
    ChartExam->SetTimeAxisFormat(ChartExam->TimeAxis(), QStringLiteral("hh:mm"));
    ChartHr->SetTimeAxisFormat(ChartHr->TimeAxis(), QStringLiteral("hh:mm"));

    const TPresTrendData data = BuildTrendData(exam);
    Load(SeriesExamSad, data.Sad, kSadColor);
    Load(SeriesExamSrad, data.Mean, kMeanColor);
    Load(SeriesExamDad, data.Dad, kDadColor);
    // A link has two end points of its own, so it cannot go through Load, which adds single
    // points.
    for (const TTrendArrow &a : data.Link)
        SeriesExamLink->AddArrow(a.X0, a.Y0, a.X1, a.Y1, kLinkColor);
    Load(SeriesHrGraph, data.Hr, kHrColor);
    Load(SeriesExamBad, data.Bad, kBadColor);
    Load(SeriesExamDrop, data.Drop, kDropColor);
    Load(SeriesExamSadHyper, data.SadHyper, kSadLimitColor);
    Load(SeriesExamSadHypo, data.SadHypo, kSadLimitColor);
    Load(SeriesExamDadHyper, data.DadHyper, kDadLimitColor);
    Load(SeriesExamDadHypo, data.DadHypo, kDadLimitColor);
    for (double t : data.DayMarks) {
        // Both ends share the time t, which makes the line vertical. The span from -1000 to 1000
        // is meant to reach past the visible values; the explicit axis limits below keep it from
        // stretching the scale.
        SeriesExamDays->AddArrow(t, -1000, t, 1000, Qt::black);
        SeriesHrDays->AddArrow(t, -1000, t, 1000, Qt::black);
    }
    ChartExam->SetAxisLimits(ChartExam->ValueAxis(), data.ExamMin, data.ExamMax);
    ChartHr->SetAxisLimits(ChartHr->ValueAxis(), data.HrMin, data.HrMax);
    // Both charts get the same time limits, so they cover the same stretch of the exam even where
    // one has fewer points.
    ChartExam->SetAxisLimits(ChartExam->TimeAxis(), data.TimeMin, data.TimeMax);
    ChartHr->SetAxisLimits(ChartHr->TimeAxis(), data.TimeMin, data.TimeMax);
    // A chart not on screen yet draws when it is first laid out.
    for (TVornChart *chart : {ChartExam, ChartHr})
        if (chart->isVisible())
            chart->replot();
}

void TPresTrendChartPage::ChartExamGetLegendRect()
{
    // The legend takes the width of the plot and y from 4 to 19, 16 pixels that fit in the
    // 24-pixel margin kept free in CreateChartExam. A QRect made of two points includes both
    // corners, hence the - 1: a plot at left 50 with width 600 gives x from 50 to 649.
    const QRect plot = ChartExam->PlotRect();
    TrendLegendRect = QRect(QPoint(plot.left(), 4), QPoint(plot.left() + plot.width() - 1, 19));
}

void TPresTrendChartPage::ChartExamAfterDraw(QCPPainter *painter)
{
    PaintPressureChartLabels(*painter, *ChartExam, *SeriesExamSrad, *SeriesExamDays, true);
    // Worked out on each draw, as the plot area moves when the chart is resized; DrawBoxLegend
    // below needs the fresh rectangle.
    ChartExamGetLegendRect();
    QFont f = ChartExam->font();
    f.setPointSize(8);
    painter->setFont(f);
    // The box colours are written out here and do not follow the curve constants: the first box is
    // 255, 0, 0 while kSadColor is 240, 0, 0. A changed curve colour has to be carried over by
    // hand.
    ChartText::DrawBoxLegend(*painter, TrendLegendRect,
                             {{QStringLiteral("САД"), QColor(255, 0, 0)},
                              {QStringLiteral("СрАД"), QColor(0, 255, 0)},
                              {QStringLiteral("ДАД"), QColor(0, 0, 255)},
                              {QStringLiteral("ЧП"), QColor(128, 0, 0)}});
}

void TPresTrendChartPage::ChartHrAfterDraw(QCPPainter *painter)
{
    // Only labels are painted here; the box with the colour of this curve, 128, 0, 0, is the last
    // one in the legend of the upper chart.
    PaintHrChartLabels(*painter, *ChartHr, *SeriesHrGraph);
}
