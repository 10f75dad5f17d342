/*
 * Sets two time intervals of one exam side by side in a table and works out what the mouse grabs
 * and where a drag would put the bounds. InitCompareIntervals supplies the limits and starting
 * bounds, and the two change functions keep later edits inside those limits and in order. Times
 * are in days, and the four bounds lie flat as begin/end pairs, so interval k starts at index 2 *
 * (k - 1).
 */
#include "PresCompare.h"

#include "PresPageText.h"
#include "bpdata/PresStatistics.h"

#include <QDate>
#include <cmath>

#include "Common/DelphiTime.h"

namespace {

const QString kNone = QStringLiteral("---");
constexpr double kMinute = 1.0 / 1440.0;

QString DateText(double t)
{
    return DelphiTime::ToDateTime(t).date().toString(QStringLiteral("dd-MM-yyyy"));
}

QString BoundText(double t)
{
    return DateText(t) + QLatin1Char(' ') + PresTimeText(t);
}

} // namespace

TPresCompareIntervals InitCompareIntervals(const TPresExam &exam)
{
    TPresCompareIntervals w;
    const TAdExamRecord *first = exam.GetFirstMeasurement();
    const TAdExamRecord *last = exam.GetLastMeasurement();
    if (!first || !last)
        return w;
    w.Active = true;
    w.MinTime = first->GetEffectiveTime() - 10 * kMinute;
    w.MaxTime = last->GetEffectiveTime() + 10 * kMinute;
    // For measurements from 10:00 to 10:00 the next day this gives 9:50-10:50 and 9:10-10:10. The
    // min and max matter for short exams: with 20 minutes between first and last measurement the
    // whole range is 40 minutes, and both intervals cover all of it.
    w.Bounds[pcbBegin1] = w.MinTime;
    w.Bounds[pcbEnd1] = std::min(w.MinTime + 60 * kMinute, w.MaxTime);
    w.Bounds[pcbBegin2] = std::max(w.MaxTime - 60 * kMinute, w.MinTime);
    w.Bounds[pcbEnd2] = w.MaxTime;
    return w;
}

void InitCompareTable(TPresCompareTable &table)
{
    for (int row = 0; row < TPresCompareTable::RowCount; ++row)
        table.Cells[row][0] = PresIntervalRowName(row);
    table.Cells[0][1] = QStringLiteral("Интервал 1");
    table.Cells[0][2] = QStringLiteral("Интервал 2");
    ClearCompareValues(table);
}

void ClearCompareValues(TPresCompareTable &table)
{
    for (int row = 1; row < TPresCompareTable::RowCount; ++row)
        table.Cells[row][1] = table.Cells[row][2] = kNone;
}

void FillCompareValues(const TPresExam &exam, const double (&bounds)[4], TPresCompareTable &table)
{
    const int params[3] = {apkSad, apkDad, apkHeartRate};
    for (int col = 1; col <= 2; ++col) {
        const double b = bounds[2 * (col - 1)], e = bounds[2 * (col - 1) + 1];
        auto &c = table.Cells;
        c[0][col] = QStringLiteral("Интервал ") + QString::number(col) + QStringLiteral("\nот ") + BoundText(b) +
                    QStringLiteral(" до ") + BoundText(e);
        const int n = exam.CountAnalysedInRange(b, e);
        c[1][col] = n ? QString::number(n) : kNone;
        // Parameter i owns rows 2 + i (mean), 5 + i (maximum) and 8 + i (minimum), so apkDad with
        // i = 1 fills rows 3, 6 and 9; the row names must keep this order.
        for (int i = 0; i < 3; ++i) {
            int mean = 0, count = 0;
            CalcMeanInRange(exam, params[i], b, e, mean, count);
            // A mean of minutes interpolated between measurements outside
            // the interval is no value of it.
            c[2 + i][col] = count && n ? QString::number(mean) : kNone;
            TAdExamRecord *r = nullptr;
            FindMaxRecordInRange(exam, params[i], b, e, r);
            c[5 + i][col] = PresExtremeText(params[i], r);
            // Cleared so that the maximum's record cannot appear in the minimum row if the next
            // search sets nothing.
            r = nullptr;
            FindMinRecordInRange(exam, params[i], b, e, r);
            c[8 + i][col] = PresExtremeText(params[i], r);
        }
    }
}

bool ClampCompareTime(double &value, double minTime, double maxTime)
{
    if (value < minTime) {
        value = minTime;
        return true;
    }
    if (value > maxTime) {
        value = maxTime;
        return true;
    }
    return false;
}

void CompareBeginChanged(TPresCompareIntervals &w, int interval, double begin)
{
    double *b = &w.Bounds[2 * (interval - 1)];
    // Clamped before the order test, so the other bound can only be pulled to a value inside the
    // limits. Begin 11:30 on 10:00-11:00 leaves the zero-length interval 11:30-11:30.
    ClampCompareTime(begin, w.MinTime, w.MaxTime);
    b[0] = begin;
    if (b[0] > b[1])
        b[1] = b[0];
}

void CompareEndChanged(TPresCompareIntervals &w, int interval, double end)
{
    double *b = &w.Bounds[2 * (interval - 1)];
    ClampCompareTime(end, w.MinTime, w.MaxTime);
    b[1] = end;
    if (b[1] < b[0])
        b[0] = b[1];
}

bool CompareHitTest(const double (&pixels)[4], double x, int &interval, int &part)
{
    static const int kBoundInterval[4] = {1, 1, 2, 2};
    static const int kBoundPart[4] = {pcpBegin, pcpEnd, pcpBegin, pcpEnd};
    // All bounds are tried before any band, and the first match wins: with pixels 100, 160, 158,
    // 220 a press at 159 takes end 1, although begin 2 is just as near.
    for (int i = 0; i < 4; ++i)
        if (std::fabs(x - pixels[i]) <= 4) {
            interval = kBoundInterval[i];
            part = kBoundPart[i];
            return true;
        }
    for (int i = 0; i < 2; ++i)
        if (pixels[2 * i] <= x && x <= pixels[2 * i + 1]) {
            interval = i + 1;
            part = pcpWhole;
            return true;
        }
    interval = 0;
    part = pcpNone;
    return false;
}

void CompareDragBounds(int part, double startBegin, double startEnd, double valueAtX, double valueAtPress,
                       double &newBegin, double &newEnd)
{
    newBegin = startBegin;
    newEnd = startEnd;
    if (part == pcpBegin)
        newBegin = valueAtX;
    else if (part == pcpEnd)
        newEnd = valueAtX;
    else if (part == pcpWhole) {
        // The shift is applied to the press-time bounds, so repeated mouse moves do not add up.
        // Pressing at 10:30 in 10:00-11:00 and moving to 10:45 gives 10:15-11:15. Limits and order
        // are not applied here.
        const double d = valueAtX - valueAtPress;
        newBegin = startBegin + d;
        newEnd = startEnd + d;
    }
}
