// The statistics a full refresh of the blood-pressure window recomputes, over
// a 7-day exam of 700 measurements: rejection pass, the statistics table with
// its residual rows, the pressure-load tables and bands, the correlation page
// and the classification texts. Nothing is cached between calls, so this is
// what one refresh costs.
#include "bpdata/PresCorrelation.h"
#include "bpdata/PresLoad.h"
#include "bpdata/PresNormText.h"
#include "bpdata/PresRejection.h"
#include "bpstats/PresCosinorView.h"
#include "bpstats/PresHistogram.h"
#include "bpstats/PresLoadTable.h"
#include "bpstats/PresMorning.h"
#include "bpstats/PresNightDip.h"
#include "bpstats/PresResidual.h"
#include "bpdata/PresStatistics.h"
#include "PresStatsFixture.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// Fills the exam with the same made-up data on every call, so runs can be compared. Only the
// averaging method varies, taken from the benchmark's argument.
void BuildExam(TPresExam &exam, int averageMethod)
{
    using namespace PresStatsFixture;
    Reset(exam);
    TPresAnalyseParams &p = exam.AnalyseParams;
    p.AverageMethod = averageMethod;
    p.CosinorMethod = 1;
    p.AdaptationTime = 30;
    p.AutoRejectSad = {70, 260, 0, 0, 0, 0};
    p.AutoRejectDad = {40, 150, 0, 0, 0, 0};
    p.AutoRejectPad = {10, 150, 0, 0, 0, 0};
    p.AutoRejectHr = {35, 180, 0, 0, 0, 0};
    p.NormalHyperSad = {0, 0, 140, 120, 135, 135};
    p.NormalHyperDad = {0, 0, 90, 80, 85, 85};
    p.NormalHypoSad = {0, 0, 100, 90, 95, 95};
    p.NormalHypoDad = {0, 0, 60, 50, 55, 55};
    p.SpecIntervals[0] = {TimeOfDay(6, 0), TimeOfDay(10, 0), 0};
    // This interval runs past midnight, the one before it stays within a day, so the statistics
    // meet both cases.
    p.SpecIntervals[1] = {TimeOfDay(22, 0), TimeOfDay(2, 0), 0};
    p.StatSadDay = {100, 135, 140};
    p.StatSadNight = {90, 120, 125};
    // 700 measurements over 7 days: one every 14.4 minutes.
    for (int i = 0; i < 700; ++i) {
        // Hours since the first measurement: 0.24 h is 14.4 minutes, and 700 of them make 168 h.
        // At counts in days, hence h / 24 below.
        const double h = i * 0.24;
        // A daily wave with its top about 7.6 hours after the start, plus a repeatable scatter of
        // -10 to 10 in place of random numbers. SAD stays within 100 to 150, DAD within 63 to 93.
        const int sad = int(std::lround(125 + 15 * std::cos(2 * M_PI * h / 24 - 2) + (i * 37) % 21 - 10));
        const int dad = int(std::lround(78 + 9 * std::cos(2 * M_PI * h / 24 - 2) + (i * 17) % 13 - 6));
        TAdExamRecord *r = AddMeasurement(exam, At(0, 9, 0) + h / 24, sad, dad, 60 + (i * 11) % 30);
        // Marks 14 records with an error and 10 others with an exclusion reason. The two never
        // meet on one record: the first have i ending in 7, the second in 9.
        if (i % 50 == 7)
            r->Data.Error = 3;
        if (i % 70 == 9)
            r->ExcludeReason = 1;
    }
}

// One pass over everything the window's statistics need. The results are handed to DoNotOptimize
// or dropped, as only the time counts.
void Refresh(TPresExam &exam)
{
    // Comes first, so that all the figures below are taken from the exam as the rejection pass
    // left it.
    ApplyAutoRejection(exam);
    const int cosinor = exam.AnalyseParams.CosinorMethod;
    // Statistics table: six parameters, five intervals.
    for (int param = 1; param <= 6; ++param) {
        for (int kind = 1; kind <= 5; ++kind) {
            // CalcMeanValue has to run before CalcStdDev, which takes its unrounded mean; the
            // integer mean of CalcMean goes to GetNormText.
            double meanValue = 0;
            int mean = 0, count = 0, sd = 0, var = 0;
            bool ok = false;
            CalcMeanValue(exam, param, kind, meanValue, count);
            CalcMean(exam, param, kind, mean, count);
            TAdExamRecord *max = nullptr, *min = nullptr;
            FindMaxRecord(exam, param, kind, max);
            FindMinRecord(exam, param, kind, min);
            CalcStdDev(exam, param, kind, meanValue, sd, ok);
            CalcSuccessiveVar(exam, param, kind, var, ok);
            benchmark::DoNotOptimize(GetNormText(exam.AnalyseParams, mean, param, kind));
            benchmark::DoNotOptimize(max);
            benchmark::DoNotOptimize(min);
        }
        const QString empty = QStringLiteral("---");
        // BuildExam sets CosinorMethod to 1, so both benchmark arguments take the 24x12 row here.
        benchmark::DoNotOptimize(cosinor ? FillVar3Row24x12(exam, param, empty)
                                         : FillVar3Row24(exam, param, empty));
    }
    // Pressure-load tables and bands of SAD and DAD.
    for (int param = 1; param <= 2; ++param) {
        for (int kind = 1; kind <= 3; ++kind) {
            double v = 0;
            int n = 0;
            CalcTimeIndexHyper(exam, param, kind, v, n);
            // Load figures have parameter numbers of their own in GetNormText: 17 for SAD and 18
            // for DAD. The text has to be made here, before the next call overwrites v.
            benchmark::DoNotOptimize(GetNormText(exam.AnalyseParams, int(v), 16 + param, kind));
            CalcTimeIndexHypo(exam, param, kind, v, n);
            CalcMeasureIndexHyper(exam, param, kind, v, n);
            CalcMeasureIndexHypo(exam, param, kind, v, n);
            CalcAreaIndexHyper(exam, param, kind, v, n);
            CalcAreaIndexHypo(exam, param, kind, v, n);
            benchmark::DoNotOptimize(v);
        }
        std::vector<TAdBandPoint> band;
        FillHyperLimitSeries(exam, param, band);
        FillHypoLimitSeries(exam, param, band);
        benchmark::DoNotOptimize(band.data());
    }
    // Correlation page: SAD against DAD for the whole exam, day and night.
    for (int kind = 1; kind <= 3; ++kind) {
        double r = 0, mx = 0, my = 0, sx = 0, sy = 0, a = 0, b = 0;
        bool ok = false;
        int n = 0;
        CalcCorrelation(exam, apkSad, apkDad, kind, r, ok);
        std::vector<double> x, y;
        exam.CollectParamValues(apkSad, kind, x);
        exam.CollectParamValues(apkDad, kind, y);
        // The means come first because the deviations below are computed around them.
        CalcVectorMean(x, mx, ok);
        CalcVectorMean(y, my, ok);
        CalcVectorStdDev(x, mx, sx, ok);
        CalcVectorStdDev(y, my, sy, ok);
        CalcRegression(x, y, a, b, ok);
        // Built between the two fits, since the second one, with x and y swapped, overwrites a and
        // b.
        benchmark::DoNotOptimize(FormatRegressionEquation(apkSad, apkDad, a, b, false));
        CalcRegression(y, x, a, b, ok);
        std::vector<QPointF> points;
        FillCorrelationSeries(exam, apkSad, apkDad, kind, points);
        CalcSuccessfulMean(exam, apkSad, kind, mx, n);
        benchmark::DoNotOptimize(points.data());
    }
}

// The exam is built once, outside the timing. From the second iteration on, the rejection pass
// works on an exam it has already been over.
void BM_FullStatisticsRefresh(benchmark::State &state)
{
    TPresExam exam;
    BuildExam(exam, static_cast<int>(state.range(0)));
    for (auto _ : state)
        Refresh(exam);
}

// The data of the histogram, night-dip, morning, both pressure-load and the
// cosinor pages, as one refresh recomputes them, without any widget.
void AnalysisPagesRefresh(const TPresExam &exam, const TCosinorPoints (&points)[4], double from, double to)
{
    // Local, so each refresh starts with empty lists. The night-dip, morning and hyper-load tables
    // share pv; the hypo-load table takes neither list.
    TPresValueList pv, cv;
    for (int param : {int(apkSad), int(apkDad), int(apkHeartRate)})
        for (int span = 0; span < 4; ++span) {
            // Three parameters by four spans give twelve charts. The chart takes the span index
            // itself, the labels the interval that HistogramLabelInterval makes of it.
            benchmark::DoNotOptimize(BuildHistogramChart(exam, param, span));
            benchmark::DoNotOptimize(
                GetHistogramLabels(exam, param, HistogramLabelInterval(span), QStringLiteral("мм.рт.ст."),
                                   QStringLiteral("---")));
        }
    TPresNightDipTable night;
    FillNightDipTable(exam, night, pv, cv);
    TStringMatrix morning;
    FillMorningTable(exam, morning, pv);
    TPresLoadTable load;
    FillPressureLoadHyperTable(exam, load, pv, cv);
    FillPressureLoadHypoTable(exam, load);
    TPresCosinorView cosinor;
    BuildCosinorView(exam, points, from, to, cosinor);
    benchmark::DoNotOptimize(cosinor.Curves24[0].data());
}

// Rejection, day numbering and the cosinor points are prepared before the loop, so unlike in
// BM_FullStatisticsRefresh the rejection pass is not part of the time.
void BM_AnalysisPagesRefresh(benchmark::State &state)
{
    TPresExam exam;
    BuildExam(exam, static_cast<int>(state.range(0)));
    exam.AnalyseParams.MorningIntervals[0] = {PresStatsFixture::TimeOfDay(4, 0), PresStatsFixture::TimeOfDay(10, 0)};
    exam.AnalyseParams.MorningIntervals[1] = {PresStatsFixture::TimeOfDay(6, 0), PresStatsFixture::TimeOfDay(9, 0)};
    // Has to precede the collecting of points, which asks IsAnalysed about each record.
    ApplyAutoRejection(exam);
    exam.NumberRecordDays();
    // The cosinor page fits the points the trend charts show.
    TCosinorPoints points[4];
    // The order fixes which curve is which: points[0] is SAD, [1] the mean pressure, [2] DAD and
    // [3] the heart rate, and BuildCosinorView gets them by position alone.
    const int params[4] = {apkSad, apkMean, apkDad, apkHeartRate};
    for (const auto &r : exam.RecordList)
        if (TPresExam::IsAnalysed(r.get()))
            for (int i = 0; i < 4; ++i)
                points[i].emplace_back(r->GetEffectiveTime(), TPresExam::GetRecordParam(params[i], r.get()));
    // Widens the range by 0.05 of a day, 72 minutes, at each end. front() and back() need a list
    // that is not empty, which BuildExam provides.
    const double from = exam.RecordList.front()->GetEffectiveTime() - 0.05;
    const double to = exam.RecordList.back()->GetEffectiveTime() + 0.05;
    for (auto _ : state)
        AnalysisPagesRefresh(exam, points, from, to);
}

} // namespace

// 0: arithmetic means; 1: time-weighted means over the minute grid.
BENCHMARK(BM_FullStatisticsRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The argument has the same meaning as above and reaches AverageMethod through state.range(0).
BENCHMARK(BM_AnalysisPagesRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
