#pragma once
// The summary tables of the card window, which the "Отчет" page lays out and
// the printed reports read by row and column: heart rate (label, whole
// recording, day, night), ST extremes, a third table kept empty here, and the
// arrhythmia classes found.
#include "Common/CommonUnit.h"

#include <array>

class TEcgCard;
struct TCircadianStats;

struct TReportSummary {
    enum { HrTable = 0, StTable = 1, ThirdTable = 2, ArithmTable = 3 };
    std::array<TStringList4, 4> Tables;
};

// Refills all four tables from the card's shown arrhythmia counts, its
// per-minute series and the day and night statistics.
void BuildReportSummaryTables(const TEcgCard &card, const TCircadianStats &stats, TReportSummary &summary);

// Where a row of the arrhythmia table goes on the report page: a label per
// text at (X, Y); rows 0 and 1 carry a line below.
struct TSummaryLabel {
    int X = 0, Y = 0;
    QString Text;
    bool Bold = false;
};
struct TSummaryLayout {
    std::vector<TSummaryLabel> Labels;
    std::vector<int> BevelTops; // bevels at x 16, 450 x 4
    int Height = 0;
};
TSummaryLayout LayoutArrhythmiaSummary(const TStringList4 &table);
