/*
 * Turns a three-axis reading into a position code by comparing each axis's share of the length
 * with fixed thresholds, vertical first.
 */
#include "BodyPosition.h"

#include <cmath>

int ClassifyBodyPosition(int a, int b, int c)
{
    const double u = -double(a);
    const double v = -double(b);
    const double w = -double(c);
    double full = std::sqrt(u * u + v * v + w * w);
    double plane = std::sqrt(u * u + w * w);
    // A reading of 0, 0, 0 divides by 1 instead, gives zero ratios and ends at 7.
    if (full == 0)
        full = 1;
    if (plane == 0)
        plane = 1;
    const double vertical = v / full;
    const double lateral = u / plane;
    const double sagittal = w / plane;
    if (vertical > 0.923)
        return 0;
    if (vertical > 0.707)
        return 3;
    if (vertical < -0.707)
        return 8;
    if (lateral > 0.707)
        return 4;
    if (lateral < -0.707)
        return 5;
    if (sagittal > 0.707)
        return 6;
    return 7;
}
