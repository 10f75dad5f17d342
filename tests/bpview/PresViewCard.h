#pragma once
// A day-and-night blood-pressure card for the card-window tests: RT22M
// measurements every 30 minutes with Korotkoff values, one failed, one excluded
// by hand, one outside the rejection limits, and one event.
#include "BpCardBuilder.h"

#include <QString>

#include <memory>

class TPressureViewForm;

namespace PresViewCard {

// Record order after loading (time order): the failed measurement, the
// excluded one, the rejected one and the event sit at these list indexes.
constexpr int kFailedIndex = 3;
constexpr int kExcludedIndex = 5;
constexpr int kRejectedIndex = 7;
constexpr int kEventIndex = 9;

BpCardBuilder Build();

// The card written to the scratch folder (its path into `path`) and opened in
// a 1400 x 900 card window with the default table columns.
std::unique_ptr<TPressureViewForm> OpenWindow(QString &path);
// The same for any card.
std::unique_ptr<TPressureViewForm> OpenWindow(const BpCardBuilder &card, QString &path);

} // namespace PresViewCard
