#pragma once
// The page "Гистограмма" of the statistics tab: SAD, DAD and heart-rate
// histograms over the span the combo box chooses, with the mean, maximum and
// minimum of each parameter. The bar filling and the caption painter serve
// the print histograms too.
#include "PresViewPage.h"

#include <QRect>
#include <QWidget>

class QComboBox;
class QLabel;
class QPainter;
class TVornChart;
class TChartSeries;
class TChartBarSeries;
class TPressureViewForm;
struct THistogramSeries;

class TPresHistogramPage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresHistogramPage(TPressureViewForm *form);
    void RefreshStep(TPresRefreshStep step, bool full) override;

    void FillHistogramPage();

    // Bars of one histogram series: one per non-empty class, the class's
    // share as its height and label.
    static void FillHistogramBars(TChartBarSeries *bars, const THistogramSeries &series, const QColor &color,
                                  double leftOffset, double rightOffset);
    // A caption right-aligned at the top right corner of the chart's full
    // plot area, black, 8 points.
    static void PaintChartCaptions(QPainter &p, const TVornChart &chart, const TChartSeries &series,
                                   const QString &text);

    QComboBox *ComboBoxGistogramTimeSpan = nullptr;
    struct TParamView {
        TVornChart *Chart = nullptr;
        TChartBarSeries *Area1 = nullptr, *Area2 = nullptr;
        QLabel *Mean = nullptr, *Max = nullptr, *Min = nullptr;
    };
    TParamView Sad, Dad, Hr;
    QRect HistogramLegendRect;

private:
    QWidget *CreateParam(TParamView &v, const QString &name, const QString &prefix, const QString &caption);
    void FillHistogramChart(int param, TParamView &v, int spanItem);

    TPressureViewForm *m_form;
};
