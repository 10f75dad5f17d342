#pragma once
// The night-dip table of a blood-pressure exam: for SAD and DAD the day and
// night means, the degree of the nocturnal fall and its class, and the
// night-dip values of the printed report and of the automatic conclusion.
#include "PresValueList.h"
#include "bpdata/PresExam.h"

#include <QString>

struct TPresNightDipTable {
    static constexpr int ColCount = 4;
    static constexpr int RowCount = 3;
    QString Cells[RowCount][ColCount];
};

// Degree of the fall in percent from the two rounded means: 100 x (day -
// night) / day, the day mean taken as 1 when below 1. Worked on the integers
// so that the class bounds are exact (108 over 120 gives 10.0).
double NightDipDegree(int dayMean, int nightMean);
// 0 night-peakers (v < 0), 1 non-dippers (0 <= v < 10), 2 dippers
// (10 <= v <= 20), 3 over-dippers (v > 20).
int NightDipClass(double degree);
QString NightDipClassText(int cls);
QString NightDipNote(int cls);
QString NightDipDescription(int cls);

// Rewrites every cell and the eight night-dip keys of both lists.
void FillNightDipTable(const TPresExam &exam, TPresNightDipTable &table, TPresValueList &printValues,
                       TPresValueList &conclusionValues);
