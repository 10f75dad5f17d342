#pragma once
// Rounding shared by the statistics units of this folder (not a public face).
#include "CommonUnit.h"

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
