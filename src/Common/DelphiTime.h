#pragma once
// Card files store points in time as the classic "TDateTime" double: whole
// days since 1899-12-30 plus the fraction of the day. These two functions are
// the only place that knows the epoch.
#include <QDateTime>

namespace DelphiTime {

// Local (naive) date and time to days since 1899-12-30. Milliseconds are kept.
double FromDateTime(const QDateTime &dt);
// The reverse; the result is rounded to the nearest millisecond. Values outside
// the years 1..9999 give an invalid QDateTime.
QDateTime ToDateTime(double value);
// The date and the time of day of the same value, as stored: no local time
// is looked up (a card's start is a wall-clock reading, and a listing of a
// folder asks for thousands of them at once). Invalid where ToDateTime is.
QDate ToDate(double value);
QTime ToTime(double value);

double FromDate(const QDate &d);
double FromTime(const QTime &t); // fraction of a day

} // namespace DelphiTime
