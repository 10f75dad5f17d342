#pragma once
// Analysis parameters and control measurements of one blood-pressure exam, as
// the card stores them. The part up to MorningIntervals is the per-patient-
// category preset part that the settings can replace as a whole; the block
// starts with the settings' group norms in their order.
#include "Common/PresNorms.h"
#include <cstdint>

struct TPresVerifyMeasure {
    int32_t Number = 0; // 1-based measurement number, 0 = none chosen
    int32_t OscSad = 0;
    int32_t OscDad = 0;
    int32_t KorSad = 0;
    int32_t KorDad = 0;
    int32_t DocSad = 0;
    int32_t DocDad = 0;

    bool operator==(const TPresVerifyMeasure &) const = default;
};

struct TPresSpecInterval {
    double Begin = 0; // time of day only
    double End = 0;
    int32_t Interval = 0; // minutes

    bool operator==(const TPresSpecInterval &) const = default;
};

struct TPresMorningInterval {
    double Begin = 0;
    double End = 0;

    bool operator==(const TPresMorningInterval &) const = default;
};

struct TPresAnalyseParams {
    TPresLimits AutoRejectSad;
    TPresLimits AutoRejectDad;
    TPresLimits AutoRejectPad;
    TPresLimits AutoRejectHr;
    TPresLimits NormalHyperSad;
    TPresLimits NormalHyperDad;
    TPresLimits NormalHypoSad;
    TPresLimits NormalHypoDad;
    TPresStatNorm StatSadDay;
    TPresStatNorm StatSadNight;
    TPresStatNorm StatSadAll;
    TPresStatNorm StatDadDay;
    TPresStatNorm StatDadNight;
    TPresStatNorm StatDadAll;
    TPresStatNorm DiagramSad;
    TPresStatNorm DiagramDad;
    int32_t AdaptationTime = 0; // minutes
    int32_t AverageMethod = 0;  // 0 arithmetic, other time-weighted
    int32_t CosinorMethod = 0;  // 0 24 h, other 24 + 12 h
    int32_t WhiteCoatFirst = 0; // minutes
    int32_t WhiteCoatLast = 0;  // minutes
    double DayBegin = 0;        // time of day only
    int32_t DayInterval = 0;    // minutes
    double NightBegin = 0;      // time of day only
    int32_t NightInterval = 0;  // minutes
    TPresSpecInterval SpecIntervals[8];
    TPresMorningInterval MorningIntervals[2];

    int32_t OscCorrection = 0;
    int32_t OscSadOffset = 0;
    int32_t OscDadOffset = 0;
    int32_t KorCorrection = 0;
    int32_t KorSadOffset = 0;
    int32_t KorDadOffset = 0;
    int32_t DecompressionOffset = 0;
    TPresVerifyMeasure VerifyBefore[3];
    TPresVerifyMeasure VerifyAfter[3];

    bool operator==(const TPresAnalyseParams &) const = default;
};
