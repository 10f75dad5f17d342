// Chart painting at 1920 x 400: the trend chart of a 7-day exam with 700
// measurements (curves, links, limit lines, day marks, labels and legend) and
// a single 100,000-point line, each next to one plain fill of an image of the
// same size, the floor any repaint pays.
#include "ImageFillBaseline.h"
#include "bpview/PresTrendChartPage.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"
#include "PresStatsFixture.h"
#include "TestApp.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

const QSize kSize(1920, 400);

// Fills the exam from scratch: Reset comes first, then the limits, then 700 measurements in time
// order.
void BuildExam(TPresExam &exam)
{
    using namespace PresStatsFixture;
    Reset(exam);
    exam.AnalyseParams.NormalHyperSad = {0, 0, 140, 120, 0, 0};
    exam.AnalyseParams.NormalHypoSad = {0, 0, 100, 90, 0, 0};
    exam.AnalyseParams.NormalHyperDad = {0, 0, 90, 80, 0, 0};
    exam.AnalyseParams.NormalHypoDad = {0, 0, 60, 50, 0, 0};
    const double t0 = At(0, 9, 40);
    for (int i = 0; i < 700; ++i) {
        // The step is 0.01 of a day, or 14.4 minutes, giving 100 measurements a day; the last lies
        // 6.99 days after t0.
        const double t = t0 + i * 7.0 / 700;
        // Only the fraction of t enters the sine, so the wave repeats each day. The first value
        // stays within 110 to 146 and the second within 72 to 92, around the limits set above.
        const double phase = std::sin((t - std::floor(t)) * 2 * M_PI);
        TAdExamRecord *r = AddMeasurement(exam, t, 125 + int(15 * phase) + i % 7, 80 + int(8 * phase) + i % 5,
                                          70 + int(10 * phase));
        // Marks i = 0, 37, up to 666, which is 19 of the 700 measurements.
        if (i % 37 == 0)
            r->Data.Error = 2;
    }
}

// The painter is local, so painting has ended by the time the caller reads the image's bits.
void Paint(TVornChart &chart, QImage &image)
{
    QCPPainter painter(&image);
    chart.toPainter(&painter, image.width(), image.height());
}

void BM_TrendChart7Days(benchmark::State &state)
{
    // Qt needs the application object before any widget is made.
    TestApp::EnsureApp();
    TPresExam exam;
    BuildExam(exam);
    TPresTrendChartPage page;
    // Filled once outside the loop, so only painting is timed; BM_TrendChartFill7Days times the
    // filling.
    page.FillTrendCharts(exam);
    QImage image(kSize, QImage::Format_RGB32);
    for (auto _ : state) {
        Paint(*page.ChartExam, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TrendChart7Days)->Unit(benchmark::kMillisecond);

void BM_TrendChartFill7Days(benchmark::State &state)
{
    TestApp::EnsureApp();
    TPresExam exam;
    BuildExam(exam);
    TPresTrendChartPage page;
    for (auto _ : state)
        page.FillTrendCharts(exam);
}
BENCHMARK(BM_TrendChartFill7Days)->Unit(benchmark::kMillisecond);

void BM_Line100k(benchmark::State &state)
{
    TestApp::EnsureApp();
    TVornChart chart;
    auto *line = new TChartLineSeries(chart.TimeAxis(), chart.ValueAxis());
    // The remainder adds a jitter of -10 to 10 to the sine, so values stay within 40 to 160,
    // inside the axis below. The product peaks near 792 million and still fits an int.
    for (int i = 0; i < 100000; ++i)
        line->AddXY(i, 100 + 50 * std::sin(i * 0.001) + (i * 7919 % 21) - 10, QColor(0, 0, 255));
    // Every point is in view, about 52 to each pixel column of the 1920.
    chart.SetAxisLimits(chart.TimeAxis(), 0, 99999);
    chart.SetAxisLimits(chart.ValueAxis(), 0, 200);
    QImage image(kSize, QImage::Format_RGB32);
    for (auto _ : state) {
        Paint(chart, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Line100k)->Unit(benchmark::kMillisecond);

void BM_ImageFill(benchmark::State &state)
{
    FillImageOfSize(state, kSize);
}
BENCHMARK(BM_ImageFill)->Unit(benchmark::kMillisecond);

} // namespace
