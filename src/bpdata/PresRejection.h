#pragma once
// Automatic rejection: marks measurements whose values are implausible under
// the card's rejection limits, or that fall inside the adaptation period, with
// the bits of TAdAutoExclusion. Runs at every full recalculation, before any
// statistic is read.
#include "PresExam.h"

// Gives every record a fresh AutoExclusion; changes nothing else. Events and
// failed measurements end with 0.
void ApplyAutoRejection(TPresExam &exam);
