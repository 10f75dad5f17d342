/*
 * Turns an exam's record list into plain numbers for the charts. BuildTrendData first collects the
 * analysed measurements, then sorts the remaining ones into failed and excluded. The time range
 * comes from the first and last record, so the list must be in time order. Limit lines and day
 * marks need that range and therefore come after it, and the limit lines may still raise the top
 * of the pressure axis. An early return leaves the later fields at their defaults.
 */
#include "PresTrendData.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsFailed(const TAdExamRecord *r)
{
    return TPresExam::IsMeasurement(r) && !TPresExam::IsSuccessful(r);
}

// Integer division cuts toward zero, so only non-negative values need the 9 added: 171 gives 18,
// 170 gives 17, and -15 gives -1.
int CeilDiv10(int v)
{
    return v >= 0 ? (v + 9) / 10 : -((-v) / 10);
}

} // namespace

// Leaves 10 to 19 units free above the value: 170 gives 180, 171 gives 190.
int TrendPressureAxisTop(int value)
{
    // Integer arithmetic: 170 * 0.1 in doubles is a hair above 17 and would
    // round 170 up to 190.
    return (CeilDiv10(value) + 1) * 10;
}

// Tests each minute of the day and keeps only the corners. A value of 120 up to minute 419, 140
// from 420 to 1379 and 120 afterwards gives (0,120), (420,120), (420,140), (1380,140), (1380,120),
// (1439,120).
std::vector<std::pair<int, int>> TrendLimitBreakPoints(const TPresAnalyseParams &params, const TPresLimits &limits)
{
    const int nightBegin = MinuteOfDay(params.NightBegin);
    // The night ends one minute before the day begins: 07:00 gives 419, and midnight gives -1,
    // which wraps to 1439.
    int nightEnd = MinuteOfDay(params.DayBegin) - 1;
    if (nightEnd < 0)
        nightEnd += 1440;
    const int s1b = MinuteOfDay(params.SpecIntervals[0].Begin), s1e = MinuteOfDay(params.SpecIntervals[0].End);
    const int s2b = MinuteOfDay(params.SpecIntervals[1].Begin), s2e = MinuteOfDay(params.SpecIntervals[1].End);
    // Later checks overwrite earlier ones, so the first special interval beats the second, which
    // beats night, which beats day. A special interval with equal begin and end is ignored.
    auto valueAt = [&](int i) {
        int v = limits.Day;
        if (TPresExam::IsMinuteInRange(i, nightBegin, nightEnd))
            v = limits.Night;
        if (s2b != s2e && TPresExam::IsMinuteInRange(i, s2b, s2e))
            v = limits.Spec2;
        if (s1b != s1e && TPresExam::IsMinuteInRange(i, s1b, s1e))
            v = limits.Spec1;
        return v;
    };
    std::vector<std::pair<int, int>> points;
    int prev = valueAt(0);
    points.emplace_back(0, prev);
    for (int i = 1; i < 1440; ++i) {
        const int v = valueAt(i);
        if (v != prev) {
            points.emplace_back(i, prev);
            points.emplace_back(i, v);
        } else if (i == 1439) {
            // Closes the line at the last minute, so a limit that is constant all day still has
            // two points. A change at 1439 has already added its own points there.
            points.emplace_back(1439, v);
        }
        prev = v;
    }
    return points;
}

void AppendTrendLimitLine(std::vector<TTrendPoint> &points, const TPresAnalyseParams &params,
                          const TPresLimits &limits, double from, double to)
{
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    const auto breaks = TrendLimitBreakPoints(params, limits);
    const double firstDay = std::floor(from);
    // For 10.3 to 12.6 the loop runs over days 9 to 13. The second bound stops it when `to` is
    // absurdly far away.
    const double stop = std::min(std::floor(to) + 2, firstDay + kTrendMaxDays + 1);
    for (double d = firstDay - 1; d < stop; d += 1)
        for (const auto &[minute, value] : breaks)
            points.push_back({d + minute / 1440.0, double(value)});
}

TPresTrendData BuildTrendData(const TPresExam &exam)
{
    TPresTrendData out;
    // These seeds count only when no record is analysed; the axes then come out as 30 to 120 and 0
    // to 180.
    double hrMin = 75, hrMax = 75;
    int pressureMax = 170;
    bool firstAnalysed = true;
    for (const auto &rec : exam.RecordList) {
        const TAdExamRecord *r = rec.get();
        if (!TPresExam::IsAnalysed(r))
            continue;
        const double t = r->GetEffectiveTime();
        const int sad = TPresExam::GetRecordParam(apkSad, r);
        const int mean = TPresExam::GetRecordParam(apkMean, r);
        const int dad = TPresExam::GetRecordParam(apkDad, r);
        const int hr = TPresExam::GetRecordParam(apkHeartRate, r);
        if (firstAnalysed) {
            hrMin = hrMax = hr;
            firstAnalysed = false;
        }
        out.Sad.push_back({t, double(sad)});
        out.Mean.push_back({t, double(mean)});
        out.Dad.push_back({t, double(dad)});
        out.Link.push_back({t, double(dad), t, double(sad)});
        out.Hr.push_back({t, double(hr)});
        hrMin = std::min(hrMin, double(hr));
        hrMax = std::max(hrMax, double(hr));
        pressureMax = std::max({pressureMax, sad, mean, dad});
    }
    out.ExamMin = 0;
    out.ExamMax = TrendPressureAxisTop(pressureMax);
    for (const auto &rec : exam.RecordList) {
        const TAdExamRecord *r = rec.get();
        if (!TPresExam::IsMeasurement(r) || TPresExam::IsAnalysed(r))
            continue;
        (IsFailed(r) ? out.Bad : out.Drop).push_back({r->GetEffectiveTime(), 5.0});
    }
    // The range 30 to 120 only ever widens: a lowest rate of 35 moves the bottom to 25, a highest
    // of 130 moves the top to 140.
    out.HrMin = std::min(hrMin - 10, 30.0);
    out.HrMax = std::max(hrMax + 10, 120.0);
    if (exam.RecordList.empty())
        return out;

    const double first = exam.RecordList.front()->GetEffectiveTime();
    const double last = exam.RecordList.back()->GetEffectiveTime();
    // 2 % of the span, at most 30 minutes: 24 hours give 28.8 minutes, 48 hours reach the cap.
    const double margin = std::min((last - first) * 0.02, 1.0 / 48);
    out.TimeMin = first - margin;
    out.TimeMax = last + margin;

    const TPresAnalyseParams &p = exam.AnalyseParams;
    AppendTrendLimitLine(out.SadHyper, p, p.NormalHyperSad, out.TimeMin, out.TimeMax);
    AppendTrendLimitLine(out.SadHypo, p, p.NormalHypoSad, out.TimeMin, out.TimeMax);
    AppendTrendLimitLine(out.DadHyper, p, p.NormalHyperDad, out.TimeMin, out.TimeMax);
    AppendTrendLimitLine(out.DadHypo, p, p.NormalHypoDad, out.TimeMin, out.TimeMax);
    int top = 0;
    bool any = false;
    for (const auto *line : {&out.SadHyper, &out.SadHypo, &out.DadHyper, &out.DadHypo})
        for (const TTrendPoint &pt : *line) {
            top = any ? std::max(top, int(pt.Y)) : int(pt.Y);
            any = true;
        }
    // Limits can only raise the top. With readings up to 170, a limit of 180 lifts it from 180 to
    // 190.
    if (any && TrendPressureAxisTop(top) > out.ExamMax)
        out.ExamMax = TrendPressureAxisTop(top);

    const TAdExamRecord *firstMeasurement = exam.GetFirstMeasurement();
    if (!firstMeasurement)
        return out;
    // The marks cover the whole plot area, also the strips outside the axis'
    // share.
    const double whole = (out.TimeMax - out.TimeMin) * 100.0 / (kTrendAxisEnd - kTrendAxisStart);
    // The axis covers 96 % of the plot, so a range of one day leaves about 30 minutes visible on
    // each side.
    const double leftEdge = out.TimeMin - whole * kTrendAxisStart / 100.0;
    const double rightEdge = out.TimeMax + whole * (100.0 - kTrendAxisEnd) / 100.0;
    const double t0 = firstMeasurement->GetEffectiveTime();
    const double days = std::ceil(rightEdge - t0);
    // The finite check and the clamp must precede the cast, since converting NaN or a huge double
    // to int is undefined.
    const int n = std::isfinite(days) ? int(std::clamp(days, 0.0, double(kTrendMaxDays))) : 0;
    // Starts at 1, so the first measurement itself gets no mark. The count was rounded up, so the
    // last candidate can lie past the right edge: 2.3 days give three candidates and two marks.
    for (int i = 1; i <= n; ++i) {
        const double t = t0 + i;
        if (leftEdge <= t && t <= rightEdge)
            out.DayMarks.push_back(t);
    }
    return out;
}
