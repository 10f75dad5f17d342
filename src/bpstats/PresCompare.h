#pragma once
// Comparison of two freely chosen intervals of an exam: the default intervals
// (first and last hour), the bounds kept within ten minutes of the first and
// last measurement and in order, the table of both intervals, and the mouse
// side of dragging a bound or a whole interval on the trend charts (hit test
// and new bounds), all in plain values the page feeds from its pickers.
#include "bpdata/PresExam.h"

#include <QString>

struct TPresCompareTable {
    static constexpr int ColCount = 3;
    static constexpr int RowCount = 11;
    QString Cells[RowCount][ColCount];
};

enum TPresCompareBound { pcbBegin1 = 0, pcbEnd1 = 1, pcbBegin2 = 2, pcbEnd2 = 3 };
enum TPresComparePart { pcpNone = 0, pcpBegin = 1, pcpWhole = 2, pcpEnd = 3 };

struct TPresCompareIntervals {
    bool Active = false; // false: no measurement record, the page is inert
    double MinTime = 0, MaxTime = 0;
    double Bounds[4] = {0, 0, 0, 0}; // begin 1, end 1, begin 2, end 2
};

// Limits and the default intervals of the exam.
TPresCompareIntervals InitCompareIntervals(const TPresExam &exam);

// Row 0 ("Интервал 1"/"Интервал 2") and the row names, "---" in the values.
void InitCompareTable(TPresCompareTable &table);
void ClearCompareValues(TPresCompareTable &table);
// Headers and values of both intervals.
void FillCompareValues(const TPresExam &exam, const double (&bounds)[4], TPresCompareTable &table);

// `value` kept within min .. max; true when it had to be moved.
bool ClampCompareTime(double &value, double minTime, double maxTime);
// A typed or dragged begin (end) of interval 1 or 2: clamped, and the other
// bound of the interval moved along when the two would cross.
void CompareBeginChanged(TPresCompareIntervals &w, int interval, double begin);
void CompareEndChanged(TPresCompareIntervals &w, int interval, double end);

// What a press at pixel x grabs, given the bounds in pixels: a bound within
// 4 pixels (begin 1, end 1, begin 2, end 2 in that order), else a band it lies
// in (interval 1 first). False when it grabs nothing.
bool CompareHitTest(const double (&pixels)[4], double x, int &interval, int &part);
// New bounds of a drag from the press-time bounds: the value under the mouse
// for a bound, the whole interval shifted by the distance moved.
void CompareDragBounds(int part, double startBegin, double startEnd, double valueAtX, double valueAtPress,
                       double &newBegin, double &newEnd);
