#pragma once
// The printed values of one correlation pair: the nineteen "pres_corr_" keys
// the report prints under the pair's three charts.
class TPresExam;
class TPresValueList;

// X index in the high byte, Y index in the low one; valid when both are at
// most 5 (parameter code = index + 1).
bool IsPresCorrPairValid(int pairCode);
// Clears `values` and writes the pair's keys; "-" for a statistic that
// cannot be computed, and for all but the record counts of an invalid pair.
void FillCorrelationReportValues(const TPresExam &exam, int pairCode, TPresValueList &values);
