// Repainting the full-ECG page must cost alike for a short and a long
// recording: the strip reads only its span, the mini rows only overview
// values. Each case sits next to one plain fill of an image of the same size.
#include "ImageFillBaseline.h"
#include "fullecg/FullEcgPainter.h"
#include "fullecg/FullEcgView.h"
#include "fullecg/RawUnit.h"

#include "RawRecordingWriter.h"

#include <QDir>
#include "BenchApp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace {

constexpr int kChannels = 3;
constexpr int kRate = 1000;
constexpr int kWidth = 1820;  // 1920 less the scale column
constexpr int kStrip = 640;   // 65 % of the page's height, less the tool strip
constexpr int kMini = 360;

// Recordings written once and kept between runs.
TRawData &Recording(int64_t seconds, int rate = kRate)
{
    BenchApp();
    static std::map<std::pair<int64_t, int>, std::unique_ptr<TRawData>> cache;
    auto &slot = cache[{seconds, rate}];
    if (!slot) {
        const QString p = QDir::temp().filePath(rate == kRate
                                                    ? QStringLiteral("vorn_bench_fullecg_paint_%1s.raw").arg(seconds)
                                                    : QStringLiteral("vorn_bench_fullecg_paint_%1s_%2hz.raw")
                                                          .arg(seconds)
                                                          .arg(rate));
        slot = std::make_unique<TRawData>();
        if (slot->Load(p, 120) != 0 || slot->GetSampleCount() != seconds * rate) {
            if (!RawRecordingWriter::WriteV6File(p, 0xBE7C5, kChannels, rate, seconds) || slot->Load(p, 120) != 0)
                std::abort();
        }
        slot->PrepareView();
    }
    return *slot;
}

FullEcg::TFullEcgView ViewOf(TRawData &raw)
{
    FullEcg::TFullEcgView v;
    v.SampleRate = raw.GetSampleRate();
    v.SampleCount = raw.GetSampleCount();
    v.MainWidth = kWidth;
    v.MiniWidth = kWidth - 100;
    v.MiniHeight = kMini;
    v.SetMiniMode(v.FitMiniMode());
    return v;
}

// args: recording seconds, 0 start / 1 end, sampling rate
void BM_PaintPage(benchmark::State &state)
{
    TRawData &raw = Recording(state.range(0), int(state.range(2)));
    FullEcg::TFullEcgView v = ViewOf(raw);
    v.SetMainPosition(state.range(1) ? v.SampleCount : 0);
    QImage strip(kWidth, kStrip, QImage::Format_RGB16);
    QImage mini(kWidth - 100, kMini, QImage::Format_RGB16);
    QImage overview(kWidth, 18, QImage::Format_RGB16);
    FullEcg::TMainStripOptions o;
    for (auto _ : state) {
        FullEcg::PaintMainStrip(strip, raw, v, o);
        FullEcg::PaintOverview(overview, v, 10, 0);
        FullEcg::PaintMiniRows(mini, raw, v, 7, {});
        benchmark::DoNotOptimize(strip.constBits());
    }
}
BENCHMARK(BM_PaintPage)
    ->Args({2 * 3600, 0, kRate})
    ->Args({2 * 3600, 1, kRate})
    ->Args({24 * 3600, 0, kRate})
    ->Args({24 * 3600, 1, kRate})
    // The highest rate: eight times the samples in the same span.
    ->Args({2 * 3600, 0, 8000})
    ->Args({2 * 3600, 1, 8000})
    ->Unit(benchmark::kMillisecond);

void BM_FillOnly(benchmark::State &state)
{
    FillImageOfSize(state, QSize(1920, 1080), QImage::Format_RGB16);
}
BENCHMARK(BM_FillOnly)->Unit(benchmark::kMillisecond);

// One step of an overview drag: the strip moves far, both views repaint.
void BM_OverviewDragStep(benchmark::State &state)
{
    TRawData &raw = Recording(2 * 3600);
    FullEcg::TFullEcgView v = ViewOf(raw);
    QImage strip(kWidth, kStrip, QImage::Format_RGB16);
    QImage mini(kWidth - 100, kMini, QImage::Format_RGB16);
    FullEcg::TMainStripOptions o;
    int x = 0;
    for (auto _ : state) {
        x = (x + 97) % kWidth;
        v.SetMainPosition(v.OverviewPosition(x, kWidth));
        FullEcg::PaintMainStrip(strip, raw, v, o);
        FullEcg::PaintMiniRows(mini, raw, v, 7, {});
    }
}
BENCHMARK(BM_OverviewDragStep)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The page's two big boxes apart, on the long recording at its end.
void BM_PaintStripOnly(benchmark::State &state)
{
    TRawData &raw = Recording(24 * 3600);
    FullEcg::TFullEcgView v = ViewOf(raw);
    v.SetMainPosition(v.SampleCount);
    QImage strip(kWidth, kStrip, QImage::Format_RGB16);
    FullEcg::TMainStripOptions o;
    o.ShowTimeGrid = state.range(0) != 0;
    for (auto _ : state)
        FullEcg::PaintMainStrip(strip, raw, v, o);
}
BENCHMARK(BM_PaintStripOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PaintMiniOnly(benchmark::State &state)
{
    TRawData &raw = Recording(24 * 3600);
    FullEcg::TFullEcgView v = ViewOf(raw);
    v.SetMainPosition(v.SampleCount);
    QImage mini(kWidth - 100, kMini, QImage::Format_RGB16);
    for (auto _ : state)
        FullEcg::PaintMiniRows(mini, raw, v, 7, {});
}
BENCHMARK(BM_PaintMiniOnly)->Unit(benchmark::kMillisecond);

} // namespace
