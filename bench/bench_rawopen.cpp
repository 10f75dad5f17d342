// Opening a day-long raw recording the way the full-ECG frame does it
// (TRawData::Load, then PrepareView), for the three recordings users open most:
// V4 200 Hz, V6 3 leads 200 Hz and V6 12 leads 500 Hz. The files are written
// by the test writer into the temporary folder once and kept between runs
// (the last also in 4 KiB chunks, the smallest);
// each open starts with the file in the page cache, and `cat` of the same file
// is measured alongside for scale. Counters: MB/s over the file, the memory the
// open recording holds (resident set growth), how often progress was told, and
// the whole open and its index pass against one read of the file from the
// page cache.
#include "fullecg/RawUnit.h"

#include "KeptRecording.h"
#include "PageCacheRead.h"
#include "ResidentMemory.h"
#include "RawRecordingWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

namespace {

constexpr int64_t kDay = 24 * 3600;

struct TRecording
{
    const char *Name;
    int Format;   // 1 V4 200 Hz, 4 V6
    int Channels;
    int Rate;
    uint32_t ChunkSize;
};

// The last is the third in the smallest chunks a recorder writes: its index
// pass must cost no more than in the largest.
constexpr TRecording kRecordings[] = {
    {"vorn_bench_open_v4_200hz_24h.raw", 1, 3, 200, 0},
    {"vorn_bench_open_v6_3ch_200hz_24h.raw", 4, 3, 200, 65536},
    {"vorn_bench_open_v6_12ch_500hz_24h.raw", 4, 12, 500, 65536},
    {"vorn_bench_open_v6_12ch_500hz_24h_4k.raw", 4, 12, 500, 4096},
};

// Written once; rewritten when missing or not the expected day of signal.
QString RecordingPath(int which)
{
    const TRecording &r = kRecordings[which];
    if (r.Format != 1)
        return KeptV6Recording(QString::fromLatin1(r.Name), 0x24A6, r.Channels, r.Rate, kDay, r.ChunkSize);
    const QString p = QDir::temp().filePath(QString::fromLatin1(r.Name));
    TRawData probe;
    if (probe.Load(p, 120) == 0 && probe.GetSampleCount() == kDay * r.Rate && probe.GetChannelCount() == r.Channels)
        return p;
    if (!RawRecordingWriter::WriteV4File(p, 0x24A4, false, kDay))
        std::abort();
    return p;
}

void Cat(const QString &path)
{
    const std::string cmd = "cat '" + path.toStdString() + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0)
        std::abort();
}

// Processor time of the whole process (every thread), in seconds.
double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_CatRecording(benchmark::State &state)
{
    const QString path = RecordingPath(int(state.range(0)));
    Cat(path);
    for (auto _ : state)
        Cat(path);
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
    state.SetLabel(kRecordings[state.range(0)].Name);
}
BENCHMARK(BM_CatRecording)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenRecording(benchmark::State &state)
{
    const QString path = RecordingPath(int(state.range(0)));
    Cat(path);
    int64_t held = 0;
    int64_t reports = 0;
    double loadSeconds = 0;
    const double read = BestPageCacheReadSeconds(path);
    double openSeconds = 0;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        const int64_t before = ResidentBytes();
        TRawData raw;
        raw.SetProgressHandler([&reports](int64_t, int64_t) { ++reports; });
        const auto t0 = std::chrono::steady_clock::now();
        if (raw.Load(path, 120) != 0) {
            state.SkipWithError("load failed");
            return;
        }
        loadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        raw.PrepareView();
        openSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        held = ResidentBytes() - before;
        benchmark::DoNotOptimize(raw.GetOverviewValue(0, 12345));
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
    state.counters["held_MB"] = double(held) / (1024 * 1024);
    state.counters["progress_reports"] = double(reports) / double(state.iterations());
    state.counters["index_ms"] = loadSeconds * 1000 / double(state.iterations());
    // Over one read of the file from the page cache in this run (the yardstick).
    state.counters["page_cache_read_ms"] = read * 1000;
    state.counters["x_page_cache_read"] = openSeconds / double(state.iterations()) / read;
    // The index pass alone: one pass over the file, so about one read of it.
    state.counters["x_page_cache_read_index"] = loadSeconds / double(state.iterations()) / read;
    state.counters["all_threads_cpu_ms"] = (ProcessCpuSeconds() - cpuBefore) * 1000 / double(state.iterations());
    state.SetLabel(kRecordings[state.range(0)].Name);
}
BENCHMARK(BM_OpenRecording)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
