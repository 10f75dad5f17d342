#pragma once
// The correlation page's data: the table of counts, coefficients, deviations
// and regression equations for the whole exam, the day and the night, and for
// each of them the scatter points, the axis ranges, the point of the means and
// the visible pieces of both regression lines.
#include "bpdata/PresExam.h"

#include <QPointF>
#include <QString>
#include <vector>

struct TPresCorrelationTable {
    static constexpr int ColCount = 4;
    static constexpr int RowCount = 7;
    QString Cells[RowCount][ColCount];
};

struct TPresCorrelationChart {
    std::vector<QPointF> Points;
    double XMin = 80, XMax = 120, YMin = 80, YMax = 120;
    bool HasCenter = false;
    QPointF Center;
    // Y on X, and X on Y, each ending on the axis box.
    bool HasLine1 = false, HasLine2 = false;
    QPointF Line1[2], Line2[2];
};

// "<deviation> / <mean>" of the values (population deviation with 2
// decimals, mean rounded half away from zero); `none` when there are none.
QString CorrelationDeviationText(const std::vector<double> &values, const QString &none);

// Fills the table and the charts of intervals 1 (whole), 2 (day), 3 (night).
void FillCorrelationTable(const TPresExam &exam, int paramX, int paramY, TPresCorrelationTable &table,
                          TPresCorrelationChart (&charts)[3]);
