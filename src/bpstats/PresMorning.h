#pragma once
// Morning dynamics of a blood-pressure exam: per exam day, how SAD and DAD
// rise over the two morning intervals of the analysis parameters (largest and
// smallest value, size and speed of the rise, morning maximum against the
// night mean, largest successive-measurement index, largest change within an
// hour), as the rows of the morning table and the day's print values.
#include "PresValueList.h"
#include "StringMatrix.h"
#include "bpdata/PresExam.h"

#include <QString>

// Rows of the table and day-driven loops stop after this many days: a
// corrupt record date (year 9999) must not make millions of rows.
constexpr int kMorningMaxDays = 366;
constexpr int kMorningColCount = 9;

// Day number of the last measurement record, 0 without any.
int GetExamDayCount(const TPresExam &exam);

// Largest index (dSAD x HR x SAD / dt in minutes) over successive analysed
// measurements inside [begin, end], with the time of the later measurement.
void CalcMaxSuccessiveIndex(const TPresExam &exam, double begin, double end, int &sadIndex, int &dadIndex,
                            double &sadTime, double &dadTime, bool &found);
// Change of largest magnitude within any hour inside [begin, end] on the
// minute curve, its rate per hour and the time of the hour's last minute.
void CalcMaxHourlyChange(const TPresExam &exam, double begin, double end, double &sadChange,
                         double &dadChange, double &sadRate, double &dadRate, double &sadTime,
                         double &dadTime, bool &found);

// Column 0..8 of the SAD row `row` and the DAD row `row` + 1 for day `day`,
// and the day's eight print values (`empty` where a value has none, also
// when the whole day cannot be worked out).
void FillMorningDayRows(const TPresExam &exam, int day, TStringMatrix &grid, int row, const QString &empty,
                        TPresValueList &printValues);

// The header texts of the nine columns ("\n" between lines).
QStringList MorningHeaders(const TPresAnalyseParams &params);
// Number of day rows pairs the table shows: 1 .. kMorningMaxDays.
int MorningTableDays(const TPresExam &exam);
// Headers in row 0 and two rows per day, "---" where a value is missing.
void FillMorningTable(const TPresExam &exam, TStringMatrix &grid, TPresValueList &printValues);

// The band of morning interval 1 or 2 for the day of table row `row`: false
// when the row is a header, the card has no measurement or the interval
// does not run forwards within the day.
bool MorningBandRange(const TPresExam &exam, int row, int interval, double &from, double &to);
