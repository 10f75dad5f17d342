// The memory-card road: importing a full calculated-data file (1,440 blocks,
// 24 hours of recorder content) in each layout, and copying a 2 GiB full
// recording beside a card; each next to reading the same bytes from the
// page cache, which bounds what any reader of that file can do.
#include "ecglink/CalcDataImport.h"
#include "ecglink/RecordCopy.h"

#include "CalcDataWriter.h"
#include "RecorderImage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// One temporary folder for the whole run, made on the first call; the day files, the recording and
// its copy all lie in it, and Qt deletes it with its contents when the static is destroyed at
// exit.
QTemporaryDir &Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// The day's file of a layout (0 blocks, 1 chunks), written once.
const QString &DayFile(int layout)
{
    static QString paths[2];
    QString &path = paths[layout];
    // An empty path means not written yet or failed to write, so a failed layout is tried again on
    // the next call and callers can test for empty.
    if (path.isEmpty()) {
        const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(1440, 640, 3);
        const auto blocks = CalcDataWriter::SplitContent(content, CalcData::MaxBlocks);
        const QByteArray bytes = layout == 0 ? CalcDataWriter::BlockFile(77, blocks)
                                             : CalcDataWriter::ChunkFile(77, blocks, 16384);
        path = Scratch().path() + (layout == 0 ? "/blocks.dat" : "/chunks.dat");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            path.clear();
    }
    return path;
}

// Reads the whole file in `chunk`-byte reads; its size, or -1.
qint64 ReadThrough(const QString &path, qint64 chunk)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    QByteArray buffer(chunk, '\0');
    qint64 total = 0, n = 0;
    // The last read may be short and still counts; the next one returns 0 and ends the loop.
    while ((n = f.read(buffer.data(), chunk)) > 0)
        total += n;
    return total;
}

void BM_ImportDayFile(benchmark::State &state)
{
    // Fetched before the timed loop, so generating and writing the file stays out of the
    // measurement.
    const QString &path = DayFile(int(state.range(0)));
    if (path.isEmpty()) {
        state.SkipWithError("no scratch file");
        return;
    }
    for (auto _ : state) {
        // Fresh streams each round, so every import starts from empty instead of adding to the
        // previous result.
        TRecorderStreams streams;
        const CalcData::TResult r = CalcData::ReadCalcDataFile(path, streams, {});
        if (r.Result != 0) {
            state.SkipWithError("import failed");
            break;
        }
        benchmark::DoNotOptimize(streams[TRecorderStreams::RRN].size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(path).size());
    state.SetLabel(state.range(0) == 0 ? "blocks" : "chunks of 16 KB");
}
BENCHMARK(BM_ImportDayFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PageCacheReadOfDayFile(benchmark::State &state)
{
    const QString &path = DayFile(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadThrough(path, CalcData::BlockSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(path).size());
}
BENCHMARK(BM_PageCacheReadOfDayFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- 2 GiB recording ------------------------------------------------------------

constexpr qint64 kRecording = qint64(2) << 30;

// The path is stored only after every write succeeded, so empty tells the caller that the file is
// not there in full; later calls return the stored path without writing.
const QString &Recording()
{
    static QString path;
    if (path.isEmpty()) {
        const QString p = Scratch().path() + "/VornRawData.dat";
        QFile f(p);
        QByteArray pattern(1 << 20, '\0');
        // i * 131 alone repeats every 256 bytes; the shift moves the pattern on by one every 512,
        // so byte 0 is 0 and byte 512 is 1 (67072 + 1, modulo 256).
        for (qsizetype i = 0; i < pattern.size(); ++i)
            pattern[i] = char(i * 131 + (i >> 9));
        bool ok = f.open(QIODevice::WriteOnly);
        // 2048 writes of 1 MiB; the first short one stops the loop.
        for (qint64 at = 0; ok && at < kRecording; at += pattern.size())
            ok = f.write(pattern) == pattern.size();
        if (ok)
            path = p;
    }
    return path;
}

void BM_CopyRecording2GiB(benchmark::State &state)
{
    if (Recording().isEmpty()) {
        state.SkipWithError("no room for the recording");
        return;
    }
    const QString dest = Scratch().path() + "/card.raw";
    QByteArray buffer;
    for (auto _ : state) {
        const RecordCopy::TResult r = RecordCopy::CopyRecord(Recording(), dest, {}, {}, {}, buffer);
        if (r.Result != 0) {
            state.SkipWithError("copy failed");
            break;
        }
        // Deleting the copy is not timed, and it makes each round create the file anew while the
        // folder never holds more than 4 GiB of recordings.
        state.PauseTiming();
        QFile::remove(dest);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecording);
}
// The fixed count keeps the library from repeating a 2 GiB copy at will; real time includes
// waiting for the disk, which CPU time would miss.
BENCHMARK(BM_CopyRecording2GiB)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageCacheReadOfRecording(benchmark::State &state)
{
    if (Recording().isEmpty()) {
        state.SkipWithError("no room for the recording");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadThrough(Recording(), RecordCopy::ChunkSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecording);
}
BENCHMARK(BM_PageCacheReadOfRecording)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
