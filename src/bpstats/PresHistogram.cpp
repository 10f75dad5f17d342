/*
 * Sorts the analysed values of one parameter into classes of 10 and turns the counts into bar
 * outlines, marks and an axis range. BuildHistogramChart picks interval, colour and bar offsets
 * for the span and runs FillHistogramSeries once, or twice for day beside night. Both runs widen
 * the same range, which must start inverted at 1000 and 0: a maximum still at 0 tells
 * AdjustHistogramRange that nothing was counted. The labels come separately from
 * GetHistogramLabels.
 */
#include "PresHistogram.h"

#include "PresPageText.h"
#include "bpdata/PresStatistics.h"

#include <algorithm>

const QColor kHistogramWholeColor(160, 255, 160);
const QColor kHistogramDayColor(255, 255, 160);
const QColor kHistogramNightColor(192, 192, 192);

namespace {

bool Counts(const TPresExam &exam, const TAdExamRecord *r, int interval)
{
    if (!TPresExam::IsAnalysed(r))
        return false;
    switch (interval) {
    case aikWholeExam:
        return true;
    case aikDay:
        return exam.IsDayTime(r->GetEffectiveTime());
    case aikNight:
        return exam.IsNightTime(r->GetEffectiveTime());
    default:
        return false;
    }
}

QString ExtremeText(int param, const TAdExamRecord *r, const QString &unit, const QString &noValue)
{
    if (!r)
        return noValue;
    return QString::number(TPresExam::GetRecordParam(param, r)) + QLatin1Char(' ') + unit + QStringLiteral(" (") +
           QString::number(r->Data.Day) + QStringLiteral("д) ") + PresTimeText(r->GetEffectiveTime());
}

} // namespace

void FillHistogramSeries(const TPresExam &exam, THistogramSeries &series, int interval, int param,
                         int &rangeMin, int &rangeMax, double leftOffset, double rightOffset)
{
    TAdExamRecord *maxRecord = nullptr;
    FindMaxRecord(exam, param, interval, maxRecord);
    if (!maxRecord)
        return;
    // The cap only limits the number of classes. A maximum of 1200 gives 100 classes, and the
    // record itself is skipped in the loop below.
    const int largest = std::min(TPresExam::GetRecordParam(param, maxRecord), kHistogramMaxValue - 1);
    // Must precede the class count: -25 would give -1 classes, which becomes a huge vector size.
    if (largest < 0)
        return;
    const int classes = largest / 10 + 1;
    std::vector<int> counts(size_t(classes), 0);
    int total = 0;
    for (const auto &r : exam.RecordList) {
        if (!Counts(exam, r.get(), interval))
            continue;
        const int v = TPresExam::GetRecordParam(param, r.get());
        // Negative values need their own test, because -5 / 10 truncates to 0 and would land in
        // the first class.
        if (v < 0 || v >= kHistogramMaxValue || v / 10 >= classes)
            continue;
        ++counts[size_t(v / 10)];
        ++total;
    }
    // Protects the division by total and the two scans below, which have no bounds check and rely
    // on at least one occupied class.
    if (total == 0)
        return;
    int firstClass = 0, lastClass = classes - 1;
    while (counts[size_t(firstClass)] == 0)
        ++firstClass;
    while (counts[size_t(lastClass)] == 0)
        --lastClass;
    // With classes 3 to 17 occupied, the range is widened to cover 30 to 180.
    rangeMin = std::min(rangeMin, 10 * firstClass);
    rangeMax = std::max(rangeMax, 10 * lastClass + 10);
    // Outlines begin at class 0 even when the first occupied class is higher; empty classes become
    // bars of zero height. For class 12 with offsets -4.75 and 0 the centre is 125, the bar runs
    // from 120.25 to 125 and the mark sits at 122.625.
    for (int k = 0; k <= lastClass; ++k) {
        const double percent = counts[size_t(k)] * 100.0 / total;
        const double c = 10.0 * k + 5;
        series.Area.insert(series.Area.end(), {QPointF(c + leftOffset, 0), QPointF(c + leftOffset, percent),
                                               QPointF(c + rightOffset, percent), QPointF(c + rightOffset, 0)});
        if (counts[size_t(k)])
            series.Marks.emplace_back(c + (leftOffset + rightOffset) / 2, percent);
    }
}

void AdjustHistogramRange(int &rangeMin, int &rangeMax, int minWidth, int defaultMin, int defaultMax)
{
    // Any filled series raises the maximum to at least 10, so 0 can only mean an empty chart.
    if (rangeMax == 0) {
        rangeMin = defaultMin;
        rangeMax = defaultMax;
        return;
    }
    // Widening alternates, lower end first: 110 to 130 with a minimum width of 40 becomes 100 to
    // 130, then 100 to 140. Once the lower end reaches 0, only the upper end still moves.
    while (rangeMax - rangeMin < minWidth) {
        rangeMin = std::max(rangeMin - 10, 0);
        if (rangeMax - rangeMin >= minWidth)
            break;
        rangeMax += 10;
    }
}

int HistogramLabelInterval(int spanItem)
{
    return spanItem == 1 ? aikDay : spanItem == 2 ? aikNight : aikWholeExam;
}

THistogramLabels GetHistogramLabels(const TPresExam &exam, int param, int interval, const QString &unit,
                                    const QString &noValue)
{
    THistogramLabels labels;
    int mean = 0, count = 0;
    CalcMean(exam, param, interval, mean, count);
    labels.Mean = count ? QString::number(mean) + QLatin1Char(' ') + unit : noValue;
    TAdExamRecord *r = nullptr;
    FindMaxRecord(exam, param, interval, r);
    labels.Max = ExtremeText(param, r, unit, noValue);
    // Cleared so that the maximum's record cannot stand in for a missing minimum.
    r = nullptr;
    FindMinRecord(exam, param, interval, r);
    labels.Min = ExtremeText(param, r, unit, noValue);
    return labels;
}

THistogramChartData BuildHistogramChart(const TPresExam &exam, int param, int spanItem)
{
    THistogramChartData d;
    d.SecondActive = spanItem == 0;
    d.RangeMin = 1000;
    d.RangeMax = 0;
    switch (spanItem) {
    case 0:
        d.Colors[0] = kHistogramDayColor;
        d.Colors[1] = kHistogramNightColor;
        // Day takes the left half of each class and night the right half. Percentages refer to
        // each interval's own total, so the two series are comparable even with far fewer night
        // records.
        FillHistogramSeries(exam, d.Series[0], aikDay, param, d.RangeMin, d.RangeMax, -4.75, 0);
        FillHistogramSeries(exam, d.Series[1], aikNight, param, d.RangeMin, d.RangeMax, 0, 4.75);
        break;
    case 1:
        d.Colors[0] = kHistogramDayColor;
        FillHistogramSeries(exam, d.Series[0], aikDay, param, d.RangeMin, d.RangeMax, -4.75, 4.75);
        break;
    case 2:
        d.Colors[0] = kHistogramNightColor;
        FillHistogramSeries(exam, d.Series[0], aikNight, param, d.RangeMin, d.RangeMax, -4.75, 4.75);
        break;
    case 3:
        d.Colors[0] = kHistogramWholeColor;
        FillHistogramSeries(exam, d.Series[0], aikWholeExam, param, d.RangeMin, d.RangeMax, -4.75, 4.75);
        break;
    default:
        break;
    }
    AdjustHistogramRange(d.RangeMin, d.RangeMax, 40, 80, 120);
    return d;
}
