#pragma once
// Descriptive statistics of one blood-pressure parameter over one interval of
// an exam: means (arithmetic, or time-weighted over the minute grid),
// extremes, standard deviation and successive variability. All of them work on
// the analysed measurements of the exam, read the list and the analysis
// parameters at every call and keep nothing between calls.
//
// param is a TAdParamKind, kind a TAdIntervalKind; t1, t2 are TDateTime values
// on the effective-time scale. Out values are written in every case; an empty
// result is a mean of 0 with a count of 0, a null record or ok = false.
#include "PresExam.h"

#include <vector>

// Seven days of one-minute slots: the span the time-weighted statistics and the
// pressure-load indices cover from the first analysed measurement on.
constexpr int PresMinuteGridSize = 10080;

// Fills the caller's zero-filled grid of PresMinuteGridSize slots with the
// parameter's curve, linearly interpolated between analysed measurements,
// starting at the list index `first` (FindFirstAnalysedRecord, not -1). `last`
// is set to the highest slot written; the caller starts it at -1.
void ResampleToMinutes(const TPresExam &exam, int param, int first, std::vector<double> &grid,
                       int &last);

// Resamples the parameter and calls slot(g, t, value) for every written grid
// slot in order, t being the slot's time: the first analysed measurement's
// effective time plus g minutes. Nothing when no measurement is analysed.
template <class Slot>
void ForEachMinuteSlot(const TPresExam &exam, int param, Slot slot)
{
    const int first = exam.FindFirstAnalysedRecord();
    if (first < 0)
        return;
    std::vector<double> grid(PresMinuteGridSize, 0.0);
    int last = -1;
    ResampleToMinutes(exam, param, first, grid, last);
    const double t0 = exam.RecordList[static_cast<size_t>(first)]->GetEffectiveTime();
    for (int g = 0; g <= last; ++g)
        slot(g, t0 + g * (1.0 / 1440.0), grid[static_cast<size_t>(g)]);
}

// Whether an analysed measurement lies in the interval. The time-weighted
// statistics of an interval without one are empty (count 0): its minutes
// would only hold the line drawn across it between the measurements on
// either side (a night slept through without a measurement would get means,
// grades and a night-dip class of the day's values).
bool HasAnalysedMeasurement(const TPresExam &exam, int kind);

// Mean by the card's averaging method (0 arithmetic, other time-weighted);
// count is measurements or grid minutes accordingly; 0 without an analysed
// measurement in the interval either way.
void CalcMean(const TPresExam &exam, int param, int kind, int &mean, int &count);
void CalcMeanValue(const TPresExam &exam, int param, int kind, double &mean, int &count);
void CalcMeanInRange(const TPresExam &exam, int param, double t1, double t2, int &mean, int &count);

void CalcArithmeticMean(const TPresExam &exam, int param, int kind, double &mean, int &count);
void CalcIntegralMean(const TPresExam &exam, int param, int kind, double &mean, int &count);
// The two range forms compare whole minutes, round(t x 1440), both ends included.
void CalcArithmeticMeanInRange(const TPresExam &exam, int param, double t1, double t2,
                               double &mean, int &count);
void CalcIntegralMeanInRange(const TPresExam &exam, int param, double t1, double t2,
                             double &mean, int &count);

// Extremes over the analysed measurements of the interval, or of [t1, t2]
// compared as TDateTime values; the earliest wins a tie.
void FindMaxRecord(const TPresExam &exam, int param, int kind, TAdExamRecord *&record);
void FindMinRecord(const TPresExam &exam, int param, int kind, TAdExamRecord *&record);
void FindMaxRecordInRange(const TPresExam &exam, int param, double t1, double t2,
                          TAdExamRecord *&record);
void FindMinRecordInRange(const TPresExam &exam, int param, double t1, double t2,
                          TAdExamRecord *&record);

// Standard deviation around the given mean, divisor n - 1; ok needs two
// measurements.
void CalcStdDev(const TPresExam &exam, int param, int kind, double mean, int &sd, bool &ok);
// Variability of successive measurements: sqrt(sum of squared differences /
// (k - 2)) over k differences; ok needs k >= 3.
void CalcSuccessiveVar(const TPresExam &exam, int param, int kind, int &value, bool &ok);

// Accumulators of the two dispersion statistics.
void AddSquaredDeviation(int param, const TAdExamRecord *record, double &sum, double mean,
                         int &count);
void AddSquaredDifference(int param, const TAdExamRecord *record,
                          const TAdExamRecord *&previous, double &sum, int &count);
