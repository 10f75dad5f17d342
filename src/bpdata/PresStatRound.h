#pragma once
// Rounding shared by the exam model and the statistics units (not a public face).
#include "Common/CommonUnit.h"

#include <climits>

// RoundHalfAway, then to int. Card values can push a statistic beyond the int
// range; it saturates instead of overflowing.
inline int RoundToIntSaturated(double x)
{
    const double r = RoundHalfAway(x);
    if (!(r > static_cast<double>(INT_MIN)))
        return (r == r) ? INT_MIN : 0;
    if (!(r < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(r);
}

// Whole minutes of a time or a time span given in days, halves away from zero.
// The day fraction is taken to the millisecond first: 59 min 30 s stored as a
// fraction of a day must count as 59.5, not as 59.4999999. Kept as a double
// so that a damaged card time cannot overflow an int.
inline double WholeMinutes(double days)
{
    return RoundHalfAway(RoundHalfAway(days * 86400000.0) / 60000.0);
}
