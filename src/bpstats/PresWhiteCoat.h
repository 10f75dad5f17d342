#pragma once
// The white-coat comparison: daytime measurements outside the medical setting
// against those of the two clinic intervals (the first minutes after the first
// measurement and the last minutes before the last one). Every successful
// measurement takes part, excluded ones included; failed ones never do.
#include "bpdata/PresExam.h"

#include <QString>

struct TPresWhiteCoatTable {
    static constexpr int ColCount = 3;
    static constexpr int RowCount = 11;
    QString Cells[RowCount][ColCount];
};

// The clinic intervals of the exam: [T1, P] and [R, T2], each used when its
// minutes are not 0. Valid is false when the list holds no measurement.
struct TPresWhiteCoatIntervals {
    bool Valid = false;
    bool FirstUsed = false, LastUsed = false;
    double T1 = 0, P = 0, R = 0, T2 = 0;
};
TPresWhiteCoatIntervals GetWhiteCoatIntervals(const TPresExam &exam);

// Means (rounded half away) and counts of the two sets; the mean is 0 for an
// empty set.
void CalcOutsideMean(const TPresExam &exam, int param, bool firstUsed, bool lastUsed, double p, double r,
                     int &mean, int &count);
void CalcClinicMean(const TPresExam &exam, int param, bool firstUsed, bool lastUsed, double p, double r,
                    int &mean, int &count);
// The member with the largest (smallest) value, the earliest on ties; null
// for an empty set.
void FindOutsideMaxRecord(const TPresExam &exam, int param, bool firstUsed, bool lastUsed, double p, double r,
                          TAdExamRecord *&record);
void FindOutsideMinRecord(const TPresExam &exam, int param, bool firstUsed, bool lastUsed, double p, double r,
                          TAdExamRecord *&record);
void FindClinicMaxRecord(const TPresExam &exam, int param, bool firstUsed, bool lastUsed, double p, double r,
                         TAdExamRecord *&record);
void FindClinicMinRecord(const TPresExam &exam, int param, bool firstUsed, bool lastUsed, double p, double r,
                         TAdExamRecord *&record);

// Rewrites every cell; returns the intervals the bands show.
TPresWhiteCoatIntervals FillWhiteCoatTable(const TPresExam &exam, TPresWhiteCoatTable &table);
