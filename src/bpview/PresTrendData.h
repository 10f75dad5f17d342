#pragma once
// What the trend charts of a blood-pressure exam show, worked out without
// any widget: the curves of the analysed measurements, the marks of failed
// and excluded ones, the norm-limit step lines, the marks at every full 24
// hours after the first measurement and the axis ranges. The trend page maps
// it onto its chart series; tests check it as numbers.
#include "bpdata/PresExam.h"

#include <utility>
#include <vector>

struct TTrendPoint {
    double X = 0;
    double Y = 0;
};

struct TTrendArrow {
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// Share of the plot area the trend charts' axes cover (percent).
constexpr double kTrendAxisStart = 2;
constexpr double kTrendAxisEnd = 98;
// Day-driven loops over card times stop this many days after their start: a
// corrupt record time (year 9999) would otherwise draw millions of days.
constexpr int kTrendMaxDays = 366;

struct TPresTrendData {
    std::vector<TTrendPoint> Sad, Mean, Dad, Hr;
    std::vector<TTrendArrow> Link; // DAD to SAD of each analysed measurement
    std::vector<TTrendPoint> Bad, Drop; // at height 5
    std::vector<TTrendPoint> SadHyper, SadHypo, DadHyper, DadHypo;
    std::vector<double> DayMarks; // times of the marks
    double ExamMin = 0, ExamMax = 180;
    double HrMin = 30, HrMax = 120;
    double TimeMin = 1.0 / 3, TimeMax = 0.5; // 08:00 .. 12:00 of day 0
};

// The step line of one norm limit over one day: (minute, value) break
// points, two at every minute where the value changes.
std::vector<std::pair<int, int>> TrendLimitBreakPoints(const TPresAnalyseParams &params, const TPresLimits &limits);
// The limit's break points repeated over every calendar day from the day
// before `from` to the day after `to` (at most kTrendMaxDays + 1 days),
// appended to `points`.
void AppendTrendLimitLine(std::vector<TTrendPoint> &points, const TPresAnalyseParams &params,
                          const TPresLimits &limits, double from, double to);
// (ceil(value / 10) + 1) * 10: the top of a pressure axis over `value`.
int TrendPressureAxisTop(int value);

TPresTrendData BuildTrendData(const TPresExam &exam);
