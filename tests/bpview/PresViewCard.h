#pragma once
// A day-and-night blood-pressure card for the card-window tests: RT22M
// measurements every 30 minutes with Korotkoff values, one failed, one excluded
// by hand, one outside the rejection limits, and one event.
#include "BpCardBuilder.h"

namespace PresViewCard {

// Record order after loading (time order): the failed measurement, the
// excluded one, the rejected one and the event sit at these list indexes.
constexpr int kFailedIndex = 3;
constexpr int kExcludedIndex = 5;
constexpr int kRejectedIndex = 7;
constexpr int kEventIndex = 9;

BpCardBuilder Build();

} // namespace PresViewCard
