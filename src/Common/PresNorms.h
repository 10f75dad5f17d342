#pragma once
// Blood-pressure norm records shared by the settings (one set per patient
// group) and by every exam's analysis parameters, into which a group's block is
// copied whole. Plain 32-bit integers in a fixed order: the order is the layout.
#include <cstdint>

// mmHg (beats per minute for the pulse rate). Auto-rejection records use Min
// and Max; normal-range records use Day, Night, Spec1 and Spec2.
struct TPresLimits {
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Day = 0;
    int32_t Night = 0;
    int32_t Spec1 = 0;
    int32_t Spec2 = 0;
    bool operator==(const TPresLimits &) const = default;
};

// Below NormMin lowered, NormMin..NormMax normal, up to LimitMax borderline,
// above LimitMax raised (mmHg).
struct TPresStatNorm {
    int32_t NormMin = 0;
    int32_t NormMax = 0;
    int32_t LimitMax = 0;
    bool operator==(const TPresStatNorm &) const = default;
};
