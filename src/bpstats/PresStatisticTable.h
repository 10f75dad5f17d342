#pragma once
// The statistics table of a blood-pressure exam: for the whole exam, the day,
// the night and the two special intervals, the counts, means, extremes and
// the three variabilities of the six parameters, as the texts the window's
// grid shows and the printed report reads back. The same fill publishes the
// figures the report and the automatic conclusion look up by key.
#include "PresValueList.h"
#include "bpdata/PresExam.h"

#include <QString>

// The text of a cell or report value that has no value.
inline const QString PresEmptyCellText = QStringLiteral("---");

struct TPresStatTable {
    static constexpr int ColCount = 6;
    static constexpr int RowCount = 38;
    QString Cells[RowCount][ColCount];

    QString Cell(int col, int row) const
    {
        return col >= 0 && col < ColCount && row >= 0 && row < RowCount ? Cells[row][col] : QString();
    }
};

// Rewrites every cell of `table` and the statistics keys of both lists.
void FillStatisticTable(const TPresExam &exam, TPresStatTable &table, TPresValueList &printValues,
                        TPresValueList &conclusionValues);

// Column 0 title of a row (1..37) and the header of a column (0..5).
QString StatisticRowTitle(int row);
QString StatisticColumnHeader(const TPresAnalyseParams &params, int col);
