#pragma once
// Classification of an exam statistic against its norm: the text shown next
// to the figure ("Нормальное (100...130)") and the word alone ("Нормальное").
// The means of SAD and DAD are judged against the card's own norms, every
// other statistic against fixed limits.
#include "PresAnalyseParams.h"

#include <QString>

// value: the statistic, already rounded by the caller. code: 1 mean SAD,
// 2 mean DAD, 17/18 time index of SAD/DAD, 19/20 standard deviation of
// SAD/DAD, 21 mean pulse pressure, 22/23 morning surge of SAD/DAD, 24/25 speed
// of the morning rise of SAD/DAD. interval: 1 whole exam, 2 day, 3 night.
// Empty for a code or interval the statistic does not use.
QString GetNormText(const TPresAnalyseParams &params, int value, int code, int interval);
// GetNormText cut before its first "(" and trimmed.
QString GetNormWord(const TPresAnalyseParams &params, int value, int code, int interval);
QString GetMeanNormText(int value, int interval, const TPresStatNorm &norm);
