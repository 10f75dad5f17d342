// Raw recording access on a day-long recording (V6, 3 channels, 1000 Hz,
// about 460 MB): 10-second windows at random places as the viewer jumps
// around, one sequential pass as the overview is built, and, for scale, the
// time `cat` needs to read the same file from the page cache.
#include "fullecg/RawUnit.h"

#include "KeptRecording.h"
#include "PageCacheRead.h"
#include "RawRecordingWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdlib>
#include <random>

namespace {

constexpr int kChannels = 3;
constexpr int kRate = 1000;
constexpr int64_t kSeconds = 24 * 3600;

// Written once and kept between runs; rewritten when missing or of another size.
const QString &RecordingPath()
{
    static const QString path =
        KeptV6Recording(QStringLiteral("vorn_bench_fullecg_v6_24h.raw"), 0xBE7C4, kChannels, kRate, kSeconds);
    return path;
}

void CatFile();

// Loads the recording with the file in the page cache; false (and the
// benchmark marked failed) when it does not load.
bool LoadWarm(TRawData &raw, benchmark::State &state)
{
    CatFile();
    if (raw.Load(RecordingPath(), 120) == 0)
        return true;
    state.SkipWithError("load failed");
    return false;
}

void CatFile()
{
    const std::string cmd = "cat '" + RecordingPath().toStdString() + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0)
        std::abort();
}

void BM_CatFromPageCache(benchmark::State &state)
{
    CatFile(); // warm the cache
    for (auto _ : state)
        CatFile();
    state.SetBytesProcessed(state.iterations() * QFileInfo(RecordingPath()).size());
}
BENCHMARK(BM_CatFromPageCache)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same read inside this process, without starting `cat`: the yardstick of BM_Open.
void BM_ReadFromPageCache(benchmark::State &state)
{
    PageCacheReadSeconds(RecordingPath()); // warm the cache
    for (auto _ : state)
        state.SetIterationTime(PageCacheReadSeconds(RecordingPath()));
    state.SetBytesProcessed(state.iterations() * QFileInfo(RecordingPath()).size());
}
BENCHMARK(BM_ReadFromPageCache)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Opening as the viewer does: index, then overview and battery minutes.
// x_page_cache_read: this time over one read of the file from the page
// cache, measured in the same run just before.
void BM_Open(benchmark::State &state)
{
    const double read = BestPageCacheReadSeconds(RecordingPath());
    double open = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TRawData raw;
        if (raw.Load(RecordingPath(), 120) != 0) {
            state.SkipWithError("load failed");
            return;
        }
        raw.PrepareView();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        open += s;
        benchmark::DoNotOptimize(raw.GetOverviewValue(0, 12345));
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(RecordingPath()).size());
    state.counters["page_cache_read_ms"] = read * 1000;
    state.counters["x_page_cache_read"] = open / double(state.iterations()) / read;
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_LoadIndex(benchmark::State &state)
{
    CatFile();
    for (auto _ : state) {
        TRawData raw;
        if (raw.Load(RecordingPath(), 120) != 0)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(raw.GetSampleCount());
    }
}
BENCHMARK(BM_LoadIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 windows of 10 s × 3 channels at random positions.
void BM_RandomTenSecondWindows(benchmark::State &state)
{
    TRawData raw;
    if (!LoadWarm(raw, state))
        return;
    const int64_t span = 10 * kRate;
    std::mt19937_64 rng(17);
    std::uniform_int_distribution<int64_t> pos(0, raw.GetSampleCount() - span);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int w = 0; w < 1000; ++w) {
            const int64_t p = pos(rng);
            for (int c = 0; c < kChannels; ++c)
                for (int64_t i = p; i < p + span; ++i)
                    sum += raw.GetSample(c, i);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["windows/s"] =
        benchmark::Counter(double(state.iterations()) * 1000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RandomTenSecondWindows)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every sample of every channel once, in order.
void BM_SequentialPass(benchmark::State &state)
{
    TRawData raw;
    if (!LoadWarm(raw, state))
        return;
    const int64_t count = raw.GetSampleCount();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t i = 0; i < count; ++i)
            for (int c = 0; c < kChannels; ++c)
                sum += raw.GetSample(c, i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(RecordingPath()).size());
}
BENCHMARK(BM_SequentialPass)->Unit(benchmark::kMillisecond)->Iterations(2);

// The viewer's own sequential pass: overview and battery minutes.
void BM_PrepareView(benchmark::State &state)
{
    TRawData raw;
    if (!LoadWarm(raw, state))
        return;
    for (auto _ : state)
        raw.PrepareView();
    state.SetBytesProcessed(state.iterations() * QFileInfo(RecordingPath()).size());
}
BENCHMARK(BM_PrepareView)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
