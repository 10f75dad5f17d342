// The live test: decoding 50 MB of framed stream dense in delimiters and
// escapes next to CRC-32 alone over the same bytes, and painting three bands
// of 32,768 samples at 1920 × 900 next to one fill of an image that size.
#include "ImageFillBaseline.h"
#include "ecglink/ProbaGraphUnit.h"
#include "ecglink/ProbaStreamUnit.h"
#include "Common/CrcUnit.h"

#include "ProbaStreamBuilder.h"

#include "BenchApp.h"
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kStreamBytes = 50 * 1024 * 1024;

QGuiApplication &App()
{
    return BenchApp();
}

// ECG packets whose samples are mostly 0x7E and 0x7D, so nearly every
// sample travels escaped.
const QByteArray &DenseStream()
{
    static const QByteArray stream = [] {
        QByteArray samples;
        for (int i = 0; i < 3 * 80; ++i)
            samples += char(i % 3 == 2 ? 0x80 : (i & 1 ? 0x7E : 0x7D));
        const QByteArray frame = ProbaStream::Frame(ProbaStream::EcgPayload(200, 5, 3, 80, samples));
        QByteArray s(1, char(0x7E));
        while (s.size() < kStreamBytes)
            s += frame;
        return s;
    }();
    return stream;
}

void DecodeFramedStream(benchmark::State &state)
{
    const QByteArray &stream = DenseStream();
    const auto *bytes = reinterpret_cast<const uint8_t *>(stream.constData());
    for (auto _ : state) {
        TProbaDecoder decoder;
        TFifo in(ProbaFifoSize);
        for (qsizetype at = 0; at < stream.size();) {
            // The buffer holds a megabyte at most, as on the line.
            const qsizetype n = std::min<qsizetype>(ProbaFifoSize / 2, stream.size() - at);
            for (qsizetype i = 0; i < n; ++i)
                in.Push(bytes[at + i]);
            at += n;
            while (in.HasData())
                decoder.DecodeFrames(in);
        }
        benchmark::DoNotOptimize(decoder.Rings.ProbaEcgIndex);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(DecodeFramedStream)->Unit(benchmark::kMillisecond);

void Crc32OfTheSameBytes(benchmark::State &state)
{
    const QByteArray &stream = DenseStream();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32(stream));
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(Crc32OfTheSameBytes)->Unit(benchmark::kMillisecond);

constexpr int kWidth = 1920, kHeight = 900;

void PaintThreeBands(benchmark::State &state)
{
    App();
    TProbaGraph graph;
    TProbaView view;
    view.PortKind = 3;
    view.HZoom = 0; // the whole ring is on screen
    view.AccelAvailable = true;
    ProbaBandLayout(3, kWidth, kHeight, view.Bands);
    TProbaRings rings;
    for (int i = 0; i < ProbaRingSize; ++i)
        rings.PutEcg((i % 200) * 10 - 1000, (i % 37) * 40, -(i % 91) * 20);
    rings.PutBattery(1300);
    for (int k = 0; k < 8; ++k)
        view.Labels.push_back({k % 2, 1 + k % 3, 40 * k, 40 * k + 160, 10 * k, 300 * k});
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&target);
        benchmark::DoNotOptimize(graph.Paint(p, view, rings));
    }
}
BENCHMARK(PaintThreeBands)->Unit(benchmark::kMillisecond);

void FillOneImage(benchmark::State &state)
{
    App();
    FillImageOfSize(state, QSize(kWidth, kHeight));
}
BENCHMARK(FillOneImage)->Unit(benchmark::kMillisecond);

} // namespace
