#pragma once
// Accelerometer readings (as the sensor reports them, before negation) and the
// body position each gives, for every caller of ClassifyBodyPosition.
#include <array>

namespace BodyPositionCases {

struct TCase
{
    const char *What;
    int A, B, C;
    int Position;
};

// No integer reading makes a ratio exactly 0.923 or 0.707, so the thresholds
// are checked from both sides with the nearest readings.
inline constexpr std::array<TCase, 13> kCases = {{
    {"all axes 0", 0, 0, 0, 7},
    {"Y up, X and Z beside it", -300, -1000, 200, 0},
    {"vertical just above 0.923", -382, -924, 0, 0},
    {"vertical just below 0.923", -385, -923, 0, 3},
    {"vertical just above 0.707", -706, -708, 0, 3},
    {"vertical just below 0.707, Z ahead", 0, -707, -708, 6},
    {"head down", 0, 1000, 0, 8},
    {"lateral just above 0.707", -708, 0, -706, 4},
    {"lateral just below 0.707", -706, 0, -708, 6},
    {"other side", 1000, 0, 0, 5},
    {"sagittal just below 0.707 either way", -706, 0, 708, 7},
    {"Z reading positive", 0, 0, 1000, 7},
    {"Z reading negative", 0, 0, -1000, 6},
}};

} // namespace BodyPositionCases
