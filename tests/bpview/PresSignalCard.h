#pragma once
// An RT22M card whose measurements carry recorded signals shaped like a real
// deflation: the cuff pumped up, then held in 2-second steps 10 mmHg apart,
// each step framed by begin and end marks, with pulses, Korotkoff tones
// between SAD and DAD, and one envelope point per step (except the first).
#include "BpCardBuilder.h"

#include <QString>
#include <memory>

class TPressureViewForm;

namespace PresSignalCard {

// Record order after loading.
constexpr int kFullIndex = 0;        // every channel
constexpr int kPressureOnlyIndex = 1; // pressure and pulsations only
constexpr int kFailedIndex = 2;      // every channel, both methods failed
constexpr int kNoSignalIndex = 3;    // no channel, no envelope
constexpr int kEventIndex = 4;

constexpr int kRate = 50;     // pressure, pulsations, marks and envelope
constexpr int kKorRate = 200; // Korotkoff tones
constexpr int kSteps = 14;    // first step at 175 mmHg, 10 mmHg apart
constexpr int kFirstStepAt = 5; // seconds

// Step k runs from kFirstStepAt + 2k seconds; its marks lie at +0.2 s and
// +1.8 s.
double StepBegin(int k);
double StepEnd(int k);
double StepPressure(int k);

// The channels of one measurement: every one, or only pressure,
// pulsations, marks and envelope.
std::vector<BpChannel> Channels(bool pressureOnly);
BpCardBuilder Build();
std::unique_ptr<TPressureViewForm> OpenWindow(QString &path);

} // namespace PresSignalCard
