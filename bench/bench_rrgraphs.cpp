// Repainting the intervals page's beat-by-beat graphs: the rhythmogram of
// 150,000 intervals at its smallest zoom (every interval of a day visible in
// 16-interval columns) and the rows of the full RR table that a 1920-pixel
// view shows, each next to one fill of an image of the same size.
#include "ImageFillBaseline.h"
#include "cardview/GraphPrimitives.h"
#include "cardview/RrPainter.h"

#include "BenchApp.h"
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 1920, kHeight = 300, kRowHeight = 32;

QGuiApplication &App()
{
    return BenchApp();
}

const TRrGraphData &Day()
{
    static const TRrGraphData data = [] {
        App();
        TRrGraphData d;
        int elapsed = 0;
        for (int i = 0; i < 150000; ++i) {
            TRRInterval r;
            r.RR = 560 + (i * 37) % 400;
            r.Code = i % 211 == 0 ? 255 : static_cast<uint8_t>(i % 5);
            r.Hour = elapsed / 3600000;
            r.Minute = elapsed / 60000 % 60;
            r.Millisecond = elapsed % 60000;
            elapsed += r.RR;
            d.Intervals.push_back(r);
        }
        return d;
    }();
    return data;
}

void Rhythmogram(benchmark::State &state)
{
    const TRrGraphData &d = Day();
    TRrGraphView v;
    v.Zoom = 16;
    v.RrCursorVisible = true;
    v.CurrentRrInterval = 20000;
    v.RrAreas = GraphPaint::ComputeLevelGraphAreas(kWidth, kHeight, true);
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    QImage bitmap;
    for (auto _ : state) {
        QPainter p(&target);
        RrPaint::PaintBoxRRPaint(p, bitmap, kWidth, kHeight, d, v);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(Rhythmogram)->Unit(benchmark::kMillisecond);

void FullTableRows(benchmark::State &state)
{
    const TRrGraphData &d = Day();
    const int w = kWidth - 80 - 2;
    QImage row(w, kRowHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        for (int r = 0; r < 1000 / kRowHeight; ++r)
            RrPaint::PaintFullRrRow(row, Qt::white, r * w, r * w + w - 1, d, true);
        benchmark::DoNotOptimize(row.constBits());
    }
}
BENCHMARK(FullTableRows)->Unit(benchmark::kMillisecond);

void ImageFill(benchmark::State &state)
{
    App();
    FillImageOfSize(state, QSize(kWidth, int(state.range(0))));
}
BENCHMARK(ImageFill)->Arg(kHeight)->Arg(1000 / kRowHeight * kRowHeight)->Unit(benchmark::kMillisecond);

} // namespace
