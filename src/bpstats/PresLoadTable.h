#pragma once
// The two pressure-load tables of a blood-pressure exam (above the
// hypertension limits, below the hypotension limits): limits, area, normalised
// area, time and measurement indices of SAD and DAD for the whole exam, the
// day, the night and the two special intervals, as the texts the window shows
// and the printed report reads back. The hyper fill also publishes the time
// indices of day and night to the report and the automatic conclusion.
#include "PresValueList.h"
#include "bpdata/PresExam.h"

#include <QString>

struct TPresLoadTable {
    static constexpr int ColCount = 6;
    static constexpr int RowCount = 11;
    QString Cells[RowCount][ColCount];
};

// Parameter a row reports: 0 header, 1 SAD, 2 DAD.
int PressureLoadRowKind(int row);

void FillPressureLoadHyperTable(const TPresExam &exam, TPresLoadTable &table, TPresValueList &printValues,
                                TPresValueList &conclusionValues);
void FillPressureLoadHypoTable(const TPresExam &exam, TPresLoadTable &table);
