#pragma once
// Histograms of SAD, DAD and heart rate over the analysed measurements of an
// exam: classes of 10 units, each class's share of the span's measurements as
// a bar, and the labels with mean, maximum and minimum. Shared by the
// histogram page and the hidden print histograms.
#include "bpdata/PresExam.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <vector>

// Values outside 0 .. 999 are no blood pressure or heart rate: they are left
// out of the classes, which therefore number at most 100.
constexpr int kHistogramMaxValue = 1000;

struct THistogramSeries {
    // Four corners per class, empty classes included: (c + left, 0),
    // (c + left, percent), (c + right, percent), (c + right, 0).
    std::vector<QPointF> Area;
    // One mark per non-empty class at the bar's middle and its percent.
    std::vector<QPointF> Marks;
};

// One interval of one parameter into `series` (left untouched when nothing
// counts); the shared range is widened to the occupied classes.
void FillHistogramSeries(const TPresExam &exam, THistogramSeries &series, int interval, int param,
                         int &rangeMin, int &rangeMax, double leftOffset, double rightOffset);
// Default range when empty, else widened by tens to at least `minWidth`.
void AdjustHistogramRange(int &rangeMin, int &rangeMax, int minWidth, int defaultMin, int defaultMax);

// Interval of the labels for a span item (0 day + night, 1 day, 2 night,
// 3 whole exam).
int HistogramLabelInterval(int spanItem);

struct THistogramLabels {
    QString Mean, Max, Min;
};
THistogramLabels GetHistogramLabels(const TPresExam &exam, int param, int interval, const QString &unit,
                                    const QString &noValue);

struct THistogramChartData {
    THistogramSeries Series[2];
    QColor Colors[2];
    bool SecondActive = false;
    int RangeMin = 0, RangeMax = 0;
};
THistogramChartData BuildHistogramChart(const TPresExam &exam, int param, int spanItem);

extern const QColor kHistogramWholeColor; // RGB 160, 255, 160
extern const QColor kHistogramDayColor;   // RGB 255, 255, 160
extern const QColor kHistogramNightColor; // silver
