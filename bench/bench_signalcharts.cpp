// The signal charts of the blood-pressure window at 1920 x 400: plotting a
// 100,000-sample pulsation channel (coloured in step runs, with marks) and
// repainting it, and one nearest-point search over 60,000 samples as the
// Korotkoff editor runs it on every mouse move; each next to one plain fill
// of an image of the same size.
#include "bpdata/AdExamRecord.h"
#include "bpdata/PresSignalData.h"
#include "bpdialogs/KorSignalValueEditFormUnit.h"
#include "bpdialogs/PresSignalPlot.h"
#include "bpdialogs/SignalPlotChart.h"
#include "TestApp.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// At this width 100,000 samples come to about 52 for each pixel column.
const QSize kSize(1920, 400);

// 1,000 s at 100 Hz with a 2-second step every 2.5 s.
void BuildRecord(TAdExamRecord &r, int samples)
{
    r.Kind = adrMeasurement;
    TAdDataRecord &d = r.Data;
    // With one rate for all channels, a mark or bell position is also an index into the samples,
    // and 100 of them make a second.
    d.PulsationRate = d.PressureRate = d.MarkRate = d.BellRate = 100;
    for (int i = 0; i < samples; ++i) {
        // One wave takes about 78.5 samples, or 0.8 s. The pressure on the next line falls evenly
        // from 180 towards 30, whatever the sample count.
        d.Pulsation.push_back(float(2.5 * std::sin(i * 0.08)));
        d.Pressure.push_back(float(180.0 - i * 150.0 / samples));
    }
    // The condition keeps a step's closing mark inside the signal: with 100,000 samples the last
    // step starts at 99,750 and closes at 99,950.
    for (int at = 0; at + 200 < samples; at += 250) {
        d.Marks.push_back({1, at});
        // Five marks per step, at offsets 20, 60, 100, 140 and 180. The kind depends on the
        // absolute position: the step at 0 gets 3, 4, 3, 4, 3, while all five in the step at 250
        // get 4.
        for (int p = at + 20; p < at + 200; p += 40)
            d.Marks.push_back({p % 80 == 20 ? 3 : 4, p});
        // Added after the inner marks, which keeps the list in rising order of position.
        d.Marks.push_back({2, at + 200});
        TBellData b;
        b.Position = at;
        d.Bell.push_back(b);
    }
}

// Draws the chart straight into the image at the image's own size, so no window has to be shown.
void Paint(TVornChart &chart, QImage &image)
{
    QCPPainter painter(&image);
    chart.toPainter(&painter, image.width(), image.height());
}

void BM_SignalChartPlotAndPaint100k(benchmark::State &state)
{
    TestApp::EnsureApp();
    TAdExamRecord record;
    BuildRecord(record, 100000);
    TSignalPlotChart chart;
    const TSignalSeriesSet series = chart.CreateSignalSeries(QStringLiteral("SeriesSign"));
    QImage image(kSize, QImage::Format_RGB32);
    double battery = 1000;
    for (auto _ : state) {
        // The same series are refilled on each pass, so they are emptied first. The axes are
        // updated only after plotting, when the new points are there, and before painting.
        series.Clear();
        chart.SetAxesAutomatic();
        PlotSignalChannel(record, astPulsation, &chart, series, battery);
        chart.UpdateAutomaticAxes();
        Paint(chart, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SignalChartPlotAndPaint100k)->Unit(benchmark::kMillisecond);

void BM_SignalChartRepaint100k(benchmark::State &state)
{
    TestApp::EnsureApp();
    TAdExamRecord record;
    BuildRecord(record, 100000);
    TSignalPlotChart chart;
    const TSignalSeriesSet series = chart.CreateSignalSeries(QStringLiteral("SeriesSign"));
    double battery = 1000;
    // Plotted once outside the loop; the difference from the benchmark above is therefore the cost
    // of clearing, plotting and fitting the axes.
    PlotSignalChannel(record, astPulsation, &chart, series, battery);
    chart.UpdateAutomaticAxes();
    QImage image(kSize, QImage::Format_RGB32);
    for (auto _ : state) {
        Paint(chart, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SignalChartRepaint100k)->Unit(benchmark::kMillisecond);

void BM_NearestPoint60k(benchmark::State &state)
{
    TestApp::EnsureApp();
    TAdExamRecord record;
    BuildRecord(record, 60000);
    TSignalPlotChart chart;
    const TSignalSeriesSet series = chart.CreateSignalSeries(QStringLiteral("SeriesSign"));
    double battery = 1000;
    // This one searches the steadily falling pressure channel, not the pulsation.
    PlotSignalChannel(record, astPressure, &chart, series, battery);
    chart.UpdateAutomaticAxes();
    QImage image(kSize, QImage::Format_RGB32);
    Paint(chart, image); // lays the axes out at 1920 x 400
    int x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TKorSignalValueEditForm::FindNearestPoint(series.Graph1, 64 + x));
        // Steps of 37 modulo 1840 share no factor, so x runs through all 1840 values before
        // repeating, and the searched pixel stays within 64 to 1903.
        x = (x + 37) % 1840;
    }
}
BENCHMARK(BM_NearestPoint60k)->Unit(benchmark::kMicrosecond);

void BM_ImageFill1920x400(benchmark::State &state)
{
    QImage image(kSize, QImage::Format_RGB32);
    int c = 0;
    for (auto _ : state) {
        // The colour changes on each pass; the mask keeps the red part within 0 to 255 however
        // long the loop runs.
        image.fill(QColor(c & 255, 255, 255));
        benchmark::DoNotOptimize(image.constBits());
        ++c;
    }
}
BENCHMARK(BM_ImageFill1920x400)->Unit(benchmark::kMicrosecond);

} // namespace
