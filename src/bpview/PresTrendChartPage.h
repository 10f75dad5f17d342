#pragma once
// The "Тренды" tab of the blood-pressure card window: the pressure chart
// ChartExam (SAD, mean, DAD, their link marks, failed and excluded marks,
// norm-limit lines, day marks, painted legend) and the heart-rate chart
// ChartHr below it. FillTrendCharts rebuilds both from the exam; the window
// calls it on every refresh.
#include <QRect>
#include <QWidget>

class QCPPainter;
class QColor;
class TPresExam;
class TVornChart;
class TChartLineSeries;
class TChartArrowSeries;
struct TPresLimits;

class TPresTrendChartPage : public QWidget {
    Q_OBJECT
public:
    explicit TPresTrendChartPage(QWidget *parent = nullptr);
    ~TPresTrendChartPage() override;

    // Rebuilds every series and axis range of both charts from the record
    // list and analysis parameters of `exam`, then redraws.
    void FillTrendCharts(const TPresExam &exam);
    // Appends the step line of one norm limit over from..to (and a day each
    // side) to `series`, every point in `color`.
    static void FillLimitLineSeries(TChartLineSeries *series, const TPresExam &exam, const TPresLimits &limits,
                                    double from, double to, const QColor &color);

    TVornChart *ChartExam = nullptr;
    TVornChart *ChartHr = nullptr;

    TChartLineSeries *SeriesExamSad = nullptr;
    TChartLineSeries *SeriesExamSrad = nullptr;
    TChartLineSeries *SeriesExamDad = nullptr;
    TChartArrowSeries *SeriesExamLink = nullptr;
    TChartLineSeries *SeriesExamBad = nullptr;
    TChartLineSeries *SeriesExamDrop = nullptr;
    TChartLineSeries *SeriesExamSadHyper = nullptr;
    TChartLineSeries *SeriesExamSadHypo = nullptr;
    TChartLineSeries *SeriesExamDadHyper = nullptr;
    TChartLineSeries *SeriesExamDadHypo = nullptr;
    TChartArrowSeries *SeriesExamDays = nullptr;
    TChartArrowSeries *SeriesExamCurr = nullptr;

    TChartLineSeries *SeriesHrGraph = nullptr;
    TChartArrowSeries *SeriesHrDays = nullptr;
    TChartArrowSeries *SeriesHrCurr = nullptr;

    // Legend rectangle of ChartExam from its last draw, chart pixels.
    QRect TrendLegendRect;

private:
    void CreateChartExam();
    void CreateChartHr();
    void ChartExamGetLegendRect();
    void ChartExamAfterDraw(QCPPainter *painter);
    void ChartHrAfterDraw(QCPPainter *painter);
};
