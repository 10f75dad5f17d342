// Repainting the averaged-ST list across a 3840-pixel view (30 columns of
// both leads, each redrawn in full) next to one fill of an image of the same
// size.
#include "ImageFillBaseline.h"
#include "cardview/AverageStPainter.h"

#include "BenchApp.h"
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 3840, kHeight = 300;

QGuiApplication &App()
{
    return BenchApp();
}

void AverageStList(benchmark::State &state)
{
    App();
    TAverageStScene s;
    s.Complex = [](int minute) {
        TSTSpectrum c;
        for (int i = 0; i < 80; ++i) {
            c.A[i] = ((i * 37 + minute) % 40 - 20) * 50;
            c.B[i] = ((i * 23 + minute) % 30 - 15) * 50;
        }
        return c;
    };
    s.Selected = [](int minute) { return minute % 3 == 0; };
    s.MinuteText = [](int minute) { return QString::number(minute); };
    s.CurrentMinute = 600;
    s.ListColumnCount = AverageSt::ListCellCount(kWidth);
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&target);
        AverageStPaint::AverageStListPaint(p, kWidth, kHeight, s);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(AverageStList)->Unit(benchmark::kMillisecond);

void ImageFill(benchmark::State &state)
{
    App();
    FillImageOfSize(state, QSize(kWidth, kHeight));
}
BENCHMARK(ImageFill)->Unit(benchmark::kMillisecond);

} // namespace
