#pragma once
// The diagram page's data: how the analysed measurements of a span divide
// into below, within and above a normal range, as pie slices, with the mean,
// maximum and minimum labels. The printed report's pies count the same way.
#include "PresHistogram.h"
#include "bpdata/PresExam.h"

#include <QColor>
#include <QString>
#include <vector>

struct TPresStatNorm;

// Analysed measurements of interval kind 1, 2 or 3 (any other counts nothing).
// Both limits belong to the normal range; with low > high nothing is within.
void CountByLimits(const TPresExam &exam, int param, int interval, int low, int high, int &below, int &above,
                   int &within, int &total);

// Interval kind of a span list item: 0 whole exam, 1 day, any other night.
int DiagramIntervalKind(int spanItem);

struct TPresDiagramSlice {
    int Count = 0;
    QColor Color;
    QString Label;
};

struct TPresDiagramData {
    THistogramLabels Labels; // "---" when the span is empty
    std::vector<TPresDiagramSlice> Slices; // only the non-empty ones, below/within/above
    int Total = 0;
};

// One half of the page: `norm` is the range stored in the card.
TPresDiagramData BuildDiagram(const TPresExam &exam, int param, int spanItem, const TPresStatNorm &norm);
