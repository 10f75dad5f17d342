#pragma once
// The two sentences about corrections that the automatic conclusion and the
// printed report both state: whether the recorder's values were corrected by
// the control measurements, and whether the doctor edited measured values.
#include "AdExamRecord.h"

#include <QString>

struct TPresAnalyseParams;

// True when a measurement's current values differ from those first read from
// the recorder in any of the nine values the measurement table marks with
// "*" (oscillometric SAD, mean, DAD, rate, error; Korotkoff SAD, DAD, rate,
// error). Exclusions, times and events do not count.
bool HasExpertCorrections(const TAdRecordList &records);
QString ExpertCorrectionText(const TAdRecordList &records);
QString ExpertCorrectionText(bool corrected);

// Either correction switch (oscillometric or Korotkoff) being on counts.
QString ControlCorrectionText(const TPresAnalyseParams &params);
