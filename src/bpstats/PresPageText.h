#pragma once
// Number and time texts of the analysis pages: fixed-point decimals with the
// system locale's separator (no grouping), and clock times written as "hh:nn"
// by name rather than through any process-wide format.
#include <QString>

// `value` with `decimals` places, "12,5" under a comma locale.
QString PresFixedText(double value, int decimals);
// Hours and minutes of the time of day of a TDateTime, "07:30".
QString PresTimeText(double dateTime);
