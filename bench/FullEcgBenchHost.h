#pragma once
// The card a full-ECG page is shown for in the benchmarks: an exam that
// started at 10:00, with no RR intervals of its own.
#include "fullecg/FullEcgFrameUnit.h"

class TFullEcgBenchHost : public TFullEcgHost
{
public:
    int GetExamStartHour() const override { return 10; }
    int GetExamStartMinute() const override { return 0; }
    std::vector<int32_t> GetRrLengths() const override { return {}; }
};
