/*
 * Computes means, extremes and variability of one parameter over the analysed records of an exam.
 * Each statistic exists for a period given by kind, and means and extremes also for a time range;
 * both forms share a template and differ only in the test passed to it. Means come either from the
 * measurements themselves or from a curve resampled to one value a minute, as AverageMethod
 * selects. The exclusion marks must be up to date before a call, since they are not refreshed
 * here.
 */
#include "PresStatistics.h"

#include "PresStatRound.h"

#include <cmath>

namespace {

double Value(int param, const TAdExamRecord *record)
{
    return TPresExam::GetRecordParam(param, record);
}

double Average(double sum, int count)
{
    // With nothing accepted the sum is 0 and the divisor 1, so an empty selection has mean 0
    // rather than NaN. The count tells it apart from a real 0.
    return sum / (count < 2 ? 1 : count);
}

template <class Accept>
void ArithmeticMean(const TPresExam &exam, int param, Accept accept, double &mean, int &count)
{
    double sum = 0;
    int n = 0;
    for (const auto &r : exam.RecordList) {
        if (!TPresExam::IsAnalysed(r.get()) || !accept(r->GetEffectiveTime()))
            continue;
        sum += Value(param, r.get());
        ++n;
    }
    mean = Average(sum, n);
    count = n;
}

// Mean over the grid slots of the exam's curve; acceptSlot(g, t) decides which
// count.
template <class AcceptSlot>
void IntegralMean(const TPresExam &exam, int param, AcceptSlot acceptSlot, double &mean, int &count)
{
    double sum = 0;
    int n = 0;
    ForEachMinuteSlot(exam, param, [&](int g, double t, double v) {
        if (!acceptSlot(g, t))
            return;
        sum += v;
        ++n;
    });
    mean = Average(sum, n);
    count = n;
}

// On a tie the earliest record in the list stays, because better is a strict comparison. The
// result is null when nothing qualifies; otherwise it points to a record the exam still owns.
template <class Accept, class Better>
void FindExtreme(const TPresExam &exam, int param, Accept accept, Better better,
                 TAdExamRecord *&record)
{
    record = nullptr;
    double best = 0;
    for (const auto &r : exam.RecordList) {
        if (!TPresExam::IsAnalysed(r.get()) || !accept(r->GetEffectiveTime()))
            continue;
        const double v = Value(param, r.get());
        if (!record || better(v, best)) {
            record = r.get();
            best = v;
        }
    }
}

} // namespace

bool HasAnalysedMeasurement(const TPresExam &exam, int kind)
{
    int analysed = 0, total = 0;
    exam.CountAnalysedRecords(kind, analysed, total);
    return analysed > 0;
}

void ResampleToMinutes(const TPresExam &exam, int param, int first, std::vector<double> &grid,
                       int &last)
{
    const auto &list = exam.RecordList;
    // The grid must already have its full size, as it is not enlarged here. On a bad index or a
    // short grid both grid and last are left untouched.
    if (first < 0 || static_cast<size_t>(first) >= list.size()
        || grid.size() < static_cast<size_t>(PresMinuteGridSize))
        return;
    const TAdExamRecord *prev = list[static_cast<size_t>(first)].get();
    const double t0 = prev->GetEffectiveTime();
    for (size_t i = static_cast<size_t>(first); i < list.size(); ++i) {
        const TAdExamRecord *r = list[i].get();
        if (!TPresExam::IsAnalysed(r))
            continue;
        if (i == static_cast<size_t>(first)) {
            grid[0] = Value(param, r);
            last = 0;
            continue;
        }
        const double n = WholeMinutes(prev->GetEffectiveTime() - t0);
        const double s = WholeMinutes(r->GetEffectiveTime() - t0);
        // Once a segment starts beyond the grid, later ones do too, the list being sorted by time.
        if (n >= PresMinuteGridSize)
            break;
        if (n >= 0) { // the list is sorted by time; this only shields the grid
            const double u = Value(param, prev);
            const double w = Value(param, r);
            const double span = s - n;
            // From 120 to 130 over 10 minutes the step is 1, filling slots 1 to 10 with 121 to
            // 130; slot 0 was written before. Two readings in the same minute give span 0: the
            // loop writes nothing, but the next segment starts from the later value.
            const double step = (w - u) / (span < 2 ? 1 : span);
            double v = u + step;
            // The minute stays a double and is checked against the grid size before it becomes an
            // index, so a damaged time cannot overflow it.
            for (double m = n + 1; m <= s && m < PresMinuteGridSize; m += 1) {
                grid[static_cast<size_t>(m)] = v;
                last = static_cast<int>(m);
                v += step;
            }
        }
        prev = r;
    }
}

void CalcArithmeticMean(const TPresExam &exam, int param, int kind, double &mean, int &count)
{
    ArithmeticMean(exam, param, [&](double t) { return exam.IsInInterval(kind, t); }, mean, count);
}

void CalcArithmeticMeanInRange(const TPresExam &exam, int param, double t1, double t2,
                               double &mean, int &count)
{
    // Bounds and record times are rounded to the minute alike, so a reading at 10:00:20 still
    // belongs to a range ending at 10:00.
    const double m1 = WholeMinutes(t1);
    const double m2 = WholeMinutes(t2);
    ArithmeticMean(
        exam, param,
        [&](double t) {
            const double m = WholeMinutes(t);
            return m1 <= m && m <= m2;
        },
        mean, count);
}

void CalcIntegralMean(const TPresExam &exam, int param, int kind, double &mean, int &count)
{
    // Without this test, a period holding no analysed measurement could still get a mean from
    // curve slots drawn between measurements on either side of it.
    if (!HasAnalysedMeasurement(exam, kind)) {
        mean = 0;
        count = 0;
        return;
    }
    IntegralMean(exam, param, [&](int, double t) { return exam.IsInInterval(kind, t); }, mean,
                 count);
}

void CalcIntegralMeanInRange(const TPresExam &exam, int param, double t1, double t2,
                             double &mean, int &count)
{
    const double m1 = WholeMinutes(t1);
    const double m2 = WholeMinutes(t2);
    // round(T0 x 1440 + g) is the whole minute of T0 plus g.
    const int first = exam.FindFirstAnalysedRecord();
    const double base =
        first < 0 ? 0 : WholeMinutes(exam.RecordList[static_cast<size_t>(first)]->GetEffectiveTime());
    IntegralMean(
        exam, param,
        [&](int g, double) {
            // Adding the slot number to the rounded start keeps the slot on the same whole-minute
            // scale as the bounds.
            const double m = base + g;
            return m1 <= m && m <= m2;
        },
        mean, count);
}

// The meaning of count follows the method: accepted measurements for the arithmetic mean, minute
// slots for the integral one.
void CalcMeanValue(const TPresExam &exam, int param, int kind, double &mean, int &count)
{
    if (exam.AnalyseParams.AverageMethod == 0)
        CalcArithmeticMean(exam, param, kind, mean, count);
    else
        CalcIntegralMean(exam, param, kind, mean, count);
}

void CalcMean(const TPresExam &exam, int param, int kind, int &mean, int &count)
{
    double m = 0;
    CalcMeanValue(exam, param, kind, m, count);
    // Rounding happens once, after averaging; callers needing the fraction use CalcMeanValue.
    mean = RoundToIntSaturated(m);
}

void CalcMeanInRange(const TPresExam &exam, int param, double t1, double t2, int &mean, int &count)
{
    double m = 0;
    if (exam.AnalyseParams.AverageMethod == 0)
        CalcArithmeticMeanInRange(exam, param, t1, t2, m, count);
    else
        CalcIntegralMeanInRange(exam, param, t1, t2, m, count);
    mean = RoundToIntSaturated(m);
}

void FindMaxRecord(const TPresExam &exam, int param, int kind, TAdExamRecord *&record)
{
    FindExtreme(
        exam, param, [&](double t) { return exam.IsInInterval(kind, t); },
        [](double v, double best) { return v > best; }, record);
}

void FindMinRecord(const TPresExam &exam, int param, int kind, TAdExamRecord *&record)
{
    FindExtreme(
        exam, param, [&](double t) { return exam.IsInInterval(kind, t); },
        [](double v, double best) { return v < best; }, record);
}

void FindMaxRecordInRange(const TPresExam &exam, int param, double t1, double t2,
                          TAdExamRecord *&record)
{
    // The extremes compare exact times, without the minute rounding used for means: 10:00:20 lies
    // outside a range ending at 10:00.
    FindExtreme(
        exam, param, [&](double t) { return t1 <= t && t <= t2; },
        [](double v, double best) { return v > best; }, record);
}

void FindMinRecordInRange(const TPresExam &exam, int param, double t1, double t2,
                          TAdExamRecord *&record)
{
    FindExtreme(
        exam, param, [&](double t) { return t1 <= t && t <= t2; },
        [](double v, double best) { return v < best; }, record);
}

void AddSquaredDeviation(int param, const TAdExamRecord *record, double &sum, double mean,
                         int &count)
{
    const double d = Value(param, record) - mean;
    sum += d * d;
    ++count;
}

// The caller starts with previous null and passes records in time order. The first record only
// becomes previous, so n records yield n - 1 differences.
void AddSquaredDifference(int param, const TAdExamRecord *record,
                          const TAdExamRecord *&previous, double &sum, int &count)
{
    if (previous) {
        const double d = Value(param, record) - Value(param, previous);
        sum += d * d;
        ++count;
    }
    previous = record;
}

void CalcStdDev(const TPresExam &exam, int param, int kind, double mean, int &sd, bool &ok)
{
    double sum = 0;
    int n = 0;
    for (const auto &r : exam.RecordList)
        if (TPresExam::IsAnalysed(r.get()) && exam.IsInInterval(kind, r->GetEffectiveTime()))
            AddSquaredDeviation(param, r.get(), sum, mean, n);
    // At least two values are needed, which also keeps the divisor n - 1 above 0. For 118, 120,
    // 122 and mean 120 the sum is 8, and the root of 8 / 2 gives 2.
    ok = n >= 2;
    sd = ok ? RoundToIntSaturated(std::sqrt(sum * (1.0 / (n - 1)))) : 0;
}

void CalcSuccessiveVar(const TPresExam &exam, int param, int kind, int &value, bool &ok)
{
    double sum = 0;
    int k = 0;
    const TAdExamRecord *previous = nullptr;
    // Skipped records do not break the chain: each accepted value is compared with the last
    // accepted one before it, however far back it lies.
    for (const auto &r : exam.RecordList)
        if (TPresExam::IsAnalysed(r.get()) && exam.IsInInterval(kind, r->GetEffectiveTime()))
            AddSquaredDifference(param, r.get(), previous, sum, k);
    // Three differences, that is four accepted measurements, are the least that give a value;
    // below that the result is 0 with ok false.
    ok = k >= 3;
    value = ok ? RoundToIntSaturated(std::sqrt(sum * (1.0 / (k - 2)))) : 0;
}
