#pragma once
// The yardstick the paint benchmarks report beside their own figures:
// filling one image of the same size and format, allocated once.
#include <QImage>
#include <benchmark/benchmark.h>

inline void FillImageOfSize(benchmark::State &state, QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    for (auto _ : state) {
        image.fill(Qt::white);
        benchmark::DoNotOptimize(image.constBits());
    }
}
