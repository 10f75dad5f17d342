#pragma once
// Time texts of the analysis pages: clock times written as "hh:nn" by name
// rather than through any process-wide format. Their numbers are FixedText's
// (Common/CommonUnit.h).
#include <QString>

class TAdExamRecord;

// Hours and minutes of the time of day of a TDateTime, "07:30".
QString PresTimeText(double dateTime);

// A measurement found as an extreme of one parameter: the value; for SAD and
// DAD "  ЧП=" and its heart rate; then "  (", its day, "д) " and its time.
// "---" without a record.
QString PresExtremeText(int param, const TAdExamRecord *record);
// Row names of the two-column interval tables (white coat, comparison):
// "Параметры", "Число измерений", the three means, maxima and minima.
constexpr int PresIntervalRowCount = 11;
QString PresIntervalRowName(int row);
