// Opening a day-long raw recording the way the full-ECG frame does it
// (TRawData::Load, then PrepareView), for the three recordings users open most:
// V4 200 Hz, V6 3 leads 200 Hz and V6 12 leads 500 Hz. The files are written
// by the test writer into the temporary folder once and kept between runs
// (the last also in 4 KiB chunks, the smallest);
// each open starts with the file in the page cache, and `cat` of the same file
// is measured alongside for scale. Counters: MB/s over the file, the memory the
// open recording holds (resident set growth), how often progress was told, and
// the whole open and its index pass against one read of the file from the
// page cache. The same open, and the other passes over a whole recording (a
// digest, the copy beside a card), also from a share with latency, beside
// `cat` through the same share.
#include "fullecg/RawUnit.h"

#include "KeptRecording.h"
#include "PageCacheRead.h"
#include "ResidentMemory.h"
#include "RawRecordingWriter.h"
#include "ShareReads.h"
#include "SlowShareMount.h"

#include "ecglink/RecordCopy.h"
#include "platform/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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

// Seconds since `t0`.
double Since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double CatSeconds(const QString &path)
{
    const auto t0 = std::chrono::steady_clock::now();
    Cat(path);
    return Since(t0);
}

// A plain loop of 1 MiB reads that tells the system nothing: how the index
// pass read the file before it told the system it reads it through.
double PlainLoopSeconds(const QString &path)
{
    return ReadThroughSeconds(path, [](int64_t) { return std::make_unique<TRawFileReads>(); });
}

// The recording at `local` seen through a share that waits the benchmark's
// second argument in microseconds before each answer, at `path`; null, and
// the benchmark marked, where no share can be mounted.
std::unique_ptr<TSlowShare> ShareOf(benchmark::State &state, const QString &local, QString &path)
{
    auto share = std::make_unique<TSlowShare>(QFileInfo(local).path(), std::chrono::microseconds(state.range(1)));
    if (!share->Error.isEmpty()) {
        state.SkipWithError(share->Error.toStdString().c_str());
        return nullptr;
    }
    path = share->Path(QFileInfo(local).fileName());
    return share;
}

// The open as above, of a recording on a share that answers each read
// request after the second argument's microseconds (a real mount, see
// SlowShareMount.h), beside `cat` of the same file through the same share in
// the same run and a plain loop of 1 MiB reads. Counters: those times, the
// index pass alone, and the open and the index pass over `cat`.
void BM_OpenOnASlowShare(benchmark::State &state)
{
    const QString local = RecordingPath(int(state.range(0)));
    QString path;
    const auto share = ShareOf(state, local, path);
    if (!share)
        return;
    double cat = 0, loop = 0, index = 0, open = 0;
    for (auto _ : state) {
        cat += CatSeconds(path);
        loop += PlainLoopSeconds(path);
        TRawData raw;
        const auto t0 = std::chrono::steady_clock::now();
        if (raw.Load(path, 120) != 0) {
            state.SkipWithError("load failed");
            return;
        }
        index += Since(t0);
        raw.PrepareView();
        const double s = Since(t0);
        open += s;
        state.SetIterationTime(s);
        benchmark::DoNotOptimize(raw.GetOverviewValue(0, 12345));
    }
    const double n = double(state.iterations());
    state.SetBytesProcessed(state.iterations() * QFileInfo(local).size());
    state.counters["cat_ms"] = cat * 1000 / n;
    state.counters["plain_1MiB_loop_ms"] = loop * 1000 / n;
    state.counters["index_ms"] = index * 1000 / n;
    state.counters["x_cat"] = open / cat;
    state.counters["x_cat_index"] = index / cat;
    state.counters["x_cat_plain_loop"] = loop / cat;
    state.SetLabel(kRecordings[state.range(0)].Name);
}
BENCHMARK(BM_OpenOnASlowShare)
    ->Args({2, 2000})
    ->Args({0, 2000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseManualTime();

// The other passes over a whole recording on such a share, beside `cat` of
// it in the same run: its digest (as a card's identity is taken) and its
// copy beside a card (written to memory, so that the share's side is what is
// measured). Counters: the times and each over `cat`.
void BM_WholeFilePassesOnASlowShare(benchmark::State &state)
{
    const QString local = RecordingPath(int(state.range(0)));
    QString path;
    const auto share = ShareOf(state, local, path);
    if (!share)
        return;
    QTemporaryDir into(QStringLiteral("/dev/shm/vorn_bench_copy_XXXXXX"));
    QByteArray buffer;
    double cat = 0, digest = 0, copy = 0;
    for (auto _ : state) {
        cat += CatSeconds(path);
        auto t0 = std::chrono::steady_clock::now();
        if (FileIdentity::Take(path, true).Digest.isEmpty()) {
            state.SkipWithError("no digest");
            return;
        }
        digest += Since(t0);
        t0 = std::chrono::steady_clock::now();
        const RecordCopy::TResult r =
            RecordCopy::CopyRecord(path, into.filePath(QStringLiteral("copy.raw")), QString(), QString(), {}, buffer);
        if (r.Result != 0) {
            state.SkipWithError("copy failed");
            return;
        }
        copy += Since(t0);
        state.SetIterationTime(digest + copy);
    }
    state.counters["cat_ms"] = cat * 1000 / double(state.iterations());
    state.counters["digest_ms"] = digest * 1000 / double(state.iterations());
    state.counters["copy_ms"] = copy * 1000 / double(state.iterations());
    state.counters["x_cat_digest"] = digest / cat;
    state.counters["x_cat_copy"] = copy / cat;
    state.SetLabel(kRecordings[state.range(0)].Name);
}
BENCHMARK(BM_WholeFilePassesOnASlowShare)
    ->Args({1, 2000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseManualTime();

} // namespace
