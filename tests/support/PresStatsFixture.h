#pragma once
// Exams built in memory for the statistics tests and benchmarks: measurements
// at given times with given values, the day from 07:00 and the night from
// 23:00, special intervals off.
#include "bpdata/PresExam.h"

namespace PresStatsFixture {

// TDateTime of day `day` (0 = 2026-03-02) at hh:mm:ss.
double At(int day, int h, int m, double s = 0);
double TimeOfDay(int h, int m);

// Fresh exam with the day/night split above and all limits 0.
void Reset(TPresExam &exam);

// Appends an oscillometric measurement (mode 0) at effective time `t`; the list
// must be filled in time order. Mean defaults to dad + (sad - dad) / 3.
TAdExamRecord *AddMeasurement(TPresExam &exam, double t, int sad, int dad = 80, int hr = 70,
                              int mean = -1);
TAdExamRecord *AddEvent(TPresExam &exam, double t);

} // namespace PresStatsFixture
