// The one body-position rule of the blood-pressure measurements and the ECG
// recording, around each of its thresholds.
#include "BodyPositionCases.h"
#include "Common/BodyPosition.h"

#include <gtest/gtest.h>

TEST(BodyPosition, ThresholdsFromBothSides)
{
    for (const auto &c : BodyPositionCases::kCases)
        EXPECT_EQ(ClassifyBodyPosition(c.A, c.B, c.C), c.Position) << c.What;
}
