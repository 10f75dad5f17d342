#pragma once
// The exam settings the automatic conclusion needs besides the statistics:
// method, sleep, device, measurement intervals, cuff, arm and whether the
// doctor corrected the data. Written at the end of every refresh of the card
// window.
#include "bpdata/PresCardDocument.h"
#include "bpstats/PresValueList.h"

// "1 ч. 30 мин.", "30 мин.", "1 ч."; empty for 0 (the key is then absent).
QString FormatIntervalMinutes(int minutes);
void SetConclusionValues(const TPresCardDocument &card, TPresValueList &values);
