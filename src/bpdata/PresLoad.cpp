/*
 * Weighs a parameter's curve against limits that change with the time of day. The time and area
 * indices add up slots of one minute grid, while the measurement index counts the analysed records
 * themselves; all of them take only strict excess as load. The chart bands follow a separate path:
 * records become straight pieces, the pieces are cut by the minute map and then at the limit, and
 * each result gives a pair of points. Nothing is kept between calls, and the record list has to be
 * in time order for the pieces to run forwards.
 */
#include "PresLoad.h"

#include "PresStatRound.h"
#include "PresStatistics.h"

namespace {

constexpr double MinutesPerDay = 1440.0;
// A curve piece is walked minute by minute to find where the interval changes.
// A damaged record time (year 9999) would make that walk billions of minutes
// long; no real piece between two measurements spans a year.
constexpr int64_t MaxWalkMinutes = 366 * 1440;

// total counts the slots inside the interval and beyond those strictly past the limit, so beyond
// cannot exceed total. area sums the distance past the limit, one slot standing for one minute.
struct GridLoad {
    int total = 0;
    int beyond = 0;
    double area = 0;
};

double LimitAt(const TPresExam &exam, int param, bool hyper, double t)
{
    return hyper ? exam.GetHyperLimit(param, t) : exam.GetHypoLimit(param, t);
}

GridLoad LoadOverGrid(const TPresExam &exam, int param, int kind, bool hyper)
{
    GridLoad load;
    // Slots are picked by time alone, so without this test an interval holding no analysed
    // measurement could still collect minutes from the grid.
    if (!HasAnalysedMeasurement(exam, kind))
        return load;
    ForEachMinuteSlot(exam, param, [&](int, double t, double v) {
        if (!exam.IsInInterval(kind, t))
            return;
        // The limit is looked up for each slot because it follows the time of day. A value equal
        // to it counts in total only. Three slots at 145 against 140 give beyond 3 and area 15.
        const double limit = LimitAt(exam, param, hyper, t);
        ++load.total;
        if (hyper && v > limit) {
            ++load.beyond;
            load.area += v - limit;
        } else if (!hyper && v < limit) {
            ++load.beyond;
            load.area += limit - v;
        }
    });
    return load;
}

// With nothing counted beyond is 0 as well, so the divisor of 1 yields 0 percent instead of a
// division by zero.
double Percent(int beyond, int total)
{
    return beyond * 100.0 / (total < 2 ? 1 : total);
}

// Each analysed record weighs the same, however long the gap to its neighbours.
void MeasureIndex(const TPresExam &exam, int param, int kind, bool hyper, double &percent, int &count)
{
    int total = 0;
    int beyond = 0;
    for (const auto &r : exam.RecordList) {
        const double t = r->GetEffectiveTime();
        if (!TPresExam::IsAnalysed(r.get()) || !exam.IsInInterval(kind, t))
            continue;
        ++total;
        const int v = TPresExam::GetRecordParam(param, r.get());
        const double limit = LimitAt(exam, param, hyper, t);
        if (hyper ? v > limit : v < limit)
            ++beyond;
    }
    percent = Percent(beyond, total);
    count = total;
}

void FillLimitSeries(const TPresExam &exam, int param, bool hyper, std::vector<TAdBandPoint> &points)
{
    std::vector<TAdSegment> segments;
    BuildLimitSegments(exam, param, hyper, segments);
    points.clear();
    points.reserve(segments.size() * 2);
    for (const TAdSegment &s : segments) {
        const double a = s.StartValue;
        const double b = s.EndValue;
        const double l = s.Limit;
        // BuildLimitSegments leaves no piece on both sides of its limit, so the two ends decide
        // for the whole piece. One end may touch the limit, as after a cut at a crossing; a piece
        // lying flat on it encloses no area and stays unfilled.
        const bool filled = hyper ? (a >= l && b >= l && (a > l || b > l))
                                  : (a <= l && b <= l && (a < l || b < l));
        if (filled) {
            // High carries the curve and Low the limit in both series, so on the hypotension side
            // High is the smaller number.
            points.push_back({s.StartTime, a, l, true});
            points.push_back({s.EndTime, b, l, true});
        } else {
            points.push_back({s.StartTime, a, a, false});
            points.push_back({s.EndTime, b, b, false});
        }
    }
}

} // namespace

void CalcTimeIndexHyper(const TPresExam &exam, int param, int kind, double &percent, int &minutes)
{
    const GridLoad load = LoadOverGrid(exam, param, kind, true);
    percent = Percent(load.beyond, load.total);
    minutes = load.total;
}

void CalcTimeIndexHypo(const TPresExam &exam, int param, int kind, double &percent, int &minutes)
{
    const GridLoad load = LoadOverGrid(exam, param, kind, false);
    percent = Percent(load.beyond, load.total);
    minutes = load.total;
}

void CalcMeasureIndexHyper(const TPresExam &exam, int param, int kind, double &percent, int &count)
{
    MeasureIndex(exam, param, kind, true, percent, count);
}

void CalcMeasureIndexHypo(const TPresExam &exam, int param, int kind, double &percent, int &count)
{
    MeasureIndex(exam, param, kind, false, percent, count);
}

// The minutes equal those of CalcTimeIndexHyper for the same arguments, as both use the same grid
// pass; area is a plain sum and is not divided by them.
void CalcAreaIndexHyper(const TPresExam &exam, int param, int kind, double &area, int &minutes)
{
    const GridLoad load = LoadOverGrid(exam, param, kind, true);
    area = load.area;
    minutes = load.total;
}

void CalcAreaIndexHypo(const TPresExam &exam, int param, int kind, double &area, int &minutes)
{
    const GridLoad load = LoadOverGrid(exam, param, kind, false);
    area = load.area;
    minutes = load.total;
}

void BuildMinuteIntervalMap(const TPresExam &exam, std::vector<int> &map)
{
    // Each minute goes through the exam's own interval tests, so the map
    // cannot drift from the limit choice and the interval statistics.
    map.assign(1440, aikDay);
    for (int i = 0; i < 1440; ++i) {
        const double t = i / MinutesPerDay;
        int code = aikDay;
        // Later tests overwrite earlier ones, which gives the precedence: a minute that is both
        // night and special 1 ends up as 4.
        if (exam.IsNightTime(t))
            code = aikNight;
        if (exam.IsSpec2Time(t))
            code = aikSpec2;
        if (exam.IsSpec1Time(t))
            code = aikSpec1;
        map[static_cast<size_t>(i)] = code;
    }
}

void BuildLimitSegments(const TPresExam &exam, int param, bool hyper, std::vector<TAdSegment> &segments)
{
    // 1. Straight pieces between successive analysed measurements.
    std::vector<TAdSegment> raw;
    const TAdExamRecord *prev = nullptr;
    int analysed = 0;
    for (const auto &r : exam.RecordList) {
        if (!TPresExam::IsAnalysed(r.get()))
            continue;
        ++analysed;
        if (prev) {
            const double tp = prev->GetEffectiveTime();
            // The piece starts with the limit in force at its earlier end; the next step replaces
            // it where the interval changes.
            raw.push_back({double(TPresExam::GetRecordParam(param, prev)), tp,
                           double(TPresExam::GetRecordParam(param, r.get())), r->GetEffectiveTime(),
                           LimitAt(exam, param, hyper, tp)});
        }
        prev = r.get();
    }
    // A lone measurement has no partner, so it becomes a piece of zero length. prev is set here
    // because analysed is 1.
    if (raw.empty() && analysed == 1) {
        const double t = prev->GetEffectiveTime();
        const double v = TPresExam::GetRecordParam(param, prev);
        raw.push_back({v, t, v, t, LimitAt(exam, param, hyper, t)});
    }

    // 2, 3. Cut each piece at the first minute of every new interval code; the
    // later part takes the limit in force at the cut.
    std::vector<int> map;
    BuildMinuteIntervalMap(exam, map);
    std::vector<TAdSegment> byInterval;
    byInterval.reserve(raw.size());
    // s is a copy because each cut moves its start forward; what remains after the last cut is
    // pushed at the end.
    for (TAdSegment s : raw) {
        const double e = WholeMinutes(s.EndTime - s.StartTime);
        // Change per minute over the original piece. It stays valid after a cut, because the parts
        // lie on the same line.
        const double slope = (s.EndValue - s.StartValue) / (e < 2 ? 1 : e);
        int64_t steps = -1; // a piece running backwards in time has no minutes to walk
        if (e >= 0)
            steps = e > double(MaxWalkMinutes) ? MaxWalkMinutes : static_cast<int64_t>(e);
        double v = s.StartValue;
        double tau = s.StartTime;
        int m = MinuteOfDay(s.StartTime);
        int code = map[static_cast<size_t>(m)];
        // At k = 0 the minute still has the starting code, so nothing is cut there. For a piece
        // from 22:58 at 130 to 23:08 at 150 with night starting at 23:00, slope is 2 and the cut
        // falls at k = 2, with value 134.
        for (int64_t k = 0; k <= steps; ++k) {
            if (map[static_cast<size_t>(m)] != code) {
                code = map[static_cast<size_t>(m)];
                byInterval.push_back({s.StartValue, s.StartTime, v, tau, s.Limit});
                s.StartValue = v;
                s.StartTime = tau;
                s.Limit = LimitAt(exam, param, hyper, tau);
            }
            v += slope;
            tau += 1.0 / MinutesPerDay;
            // m wraps at midnight while tau runs on into the next date, so a piece across midnight
            // stays in step with the map.
            if (++m == 1440)
                m = 0;
        }
        byInterval.push_back(s);
    }

    // 4. Cut where the curve crosses its limit strictly, so every piece lies on
    // one side of it.
    segments.clear();
    segments.reserve(byInterval.size() * 2);
    for (const TAdSegment &s : byInterval) {
        const double l = s.Limit;
        const double a = s.StartValue;
        const double b = s.EndValue;
        // The strict comparisons leave a piece that merely touches the limit whole. From 130 at
        // 10:00 to 150 at 10:20 with limit 140, tc is 10:10 and both halves meet at exactly 140.
        if ((a < l && l < b) || (a > l && l > b)) {
            const double tc = s.StartTime + (s.EndTime - s.StartTime) * (l - a) / (b == a ? 1 : b - a);
            segments.push_back({a, s.StartTime, l, tc, l});
            segments.push_back({l, tc, b, s.EndTime, l});
        } else {
            segments.push_back(s);
        }
    }
}

void FillHyperLimitSeries(const TPresExam &exam, int param, std::vector<TAdBandPoint> &points)
{
    FillLimitSeries(exam, param, true, points);
}

void FillHypoLimitSeries(const TPresExam &exam, int param, std::vector<TAdBandPoint> &points)
{
    FillLimitSeries(exam, param, false, points);
}
