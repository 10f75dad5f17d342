#pragma once
// The cosinor page of a blood-pressure exam without its charts: the table of
// exam means, mesors, amplitudes and acrophases of SAD, mean pressure, DAD
// and heart rate, and the fitted curves sampled every 15 minutes across the
// plot. Inputs are the measured points the page's charts show.
#include "bpdata/PresExam.h"

#include <QPointF>
#include <QString>
#include <vector>

struct TPresCosinorTable {
    static constexpr int ColCount = 7;
    static constexpr int RowCount = 5;
    QString Cells[RowCount][ColCount];
};

// Points of one parameter as (effective time, value) in list order.
using TCosinorPoints = std::vector<QPointF>;

// Headers, row titles, "---" in every value cell and the exam means in
// column 1 (SAD, mean pressure, DAD, heart rate).
void FillCosinorMeans(const TPresExam &exam, TPresCosinorTable &table);

// The fits need at least 4 points spanning 4 whole hours.
bool CosinorFitPossible(const TCosinorPoints &points);

// 24-hour model: cells col .. col + 2 of row (mesor, amplitude, acrophase
// time) and the curve over from .. to; false (cells untouched, curve empty)
// when the fit fails.
bool DrawCosinor24(TPresCosinorTable &table, int col, int row, const QString &unit, const TCosinorPoints &points,
                   double from, double to, std::vector<QPointF> &curve);
// 24 + 12-hour model: cells col, col + 1 (12-hour amplitude and acrophase).
bool DrawCosinor24x12(TPresCosinorTable &table, int col, int row, const QString &unit,
                      const TCosinorPoints &points, double from, double to, std::vector<QPointF> &curve);

// Clock time of the peak: the time of day of time0 - acrophase / (2 pi) x
// period / 24 (period 24 or 12 hours).
QString CosinorAcrophaseText(double time0, double acrophase, double periodHours);

// The whole table and the eight curves (24 h of SAD, mean, DAD, HR, then
// 24 + 12 h of the same; the latter only with `method24x12`).
struct TPresCosinorView {
    TPresCosinorTable Table;
    bool Fitted = false; // the gate passed
    std::vector<QPointF> Curves24[4];
    std::vector<QPointF> Curves24x12[4];
};
void BuildCosinorView(const TPresExam &exam, const TCosinorPoints (&points)[4], double from, double to,
                      TPresCosinorView &view);
