// Raw ECG recording reader: any bytes as a recording file, then loading (the
// recording handed from the loading reader to another), sample access across
// the recording, the overview built by the load and built again by reading
// the file (the same), and sample access again once the file has been cut
// short under the loaded recording (the runs it can no longer give kept in
// order, none taken for a file that stopped answering).
#include "fullecg/RawUnit.h"

#include "TestFiles.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = QStringLiteral("/dev/shm/fuzz_raw_recording_%1").arg(qint64(getpid()));
    if (!TestFiles::WriteBytes(path, QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size))))
        return 0;
    // Loaded by one reader and shown by another, as the full-ECG frame opens
    // a recording on a thread of its own.
    TRawData loaded;
    if (loaded.Load(path, 60) != 0)
        return 0;
    TRawData raw;
    raw.TakeRecording(loaded);
    if (loaded.IsLoaded() || !raw.IsLoaded())
        __builtin_trap();
    const int64_t count = raw.GetSampleCount();
    if (count <= 0 || raw.GetChannelCount() <= 0)
        __builtin_trap();
    const int64_t probes[] = {0, count - 1, count / 2, count / 3, count - 2, count, count + 5, -1};
    for (int64_t i : probes) {
        for (int c = -1; c <= raw.GetChannelCount(); ++c)
            raw.GetSample(c, i);
        raw.GetVbatSample(i);
        for (int a = -1; a <= 3; ++a)
            raw.GetAccelSample(a, i);
    }
    // The summaries the load built from what its index pass read; a pause,
    // however long, costs them nothing, so every recording that loads is
    // walked. Built again by reading the file, they must come out the same.
    const int64_t columns = count / std::max(raw.GetSampleRate() / 100, 1);
    const int64_t cols[] = {int64_t(-1), int64_t(0), columns / 3, columns / 2, columns - 1, columns};
    const auto summaries = [&] {
        std::vector<int32_t> values;
        for (int64_t col : cols)
            for (int c = -1; c <= raw.GetChannelCount(); ++c)
                values.push_back(raw.GetOverviewValue(c, col));
        for (int32_t m = 0; m < raw.GetBatLevelCount(); ++m)
            values.insert(values.end(), {raw.GetBatLevelAverage(m), raw.GetBatLevelMin(m), raw.GetBatLevelMax(m)});
        return values;
    };
    raw.PrepareView();
    const std::vector<int32_t> seen = summaries();
    raw.PrepareView();
    if (seen != summaries())
        __builtin_trap();
    // Nothing changed the file: every read gave what the index promised.
    if (raw.GetUnreadableFrom() != -1)
        __builtin_trap();
    // Cut to half while loaded: what is left reads, the rest reads as zeros,
    // and the first sample lost lies inside the recording.
    if (truncate(path.toLocal8Bit().constData(), off_t(size / 2)) != 0)
        return 0;
    for (int64_t i : probes)
        for (int c = 0; c < raw.GetChannelCount(); ++c)
            raw.GetSample(c, i);
    raw.GetAccelSample(0, count / 2);
    if (raw.GetUnreadableFrom() < -1 || raw.GetUnreadableFrom() >= count)
        __builtin_trap();
    // The runs found lie inside the recording, in order, none touching another.
    int64_t end = -2;
    for (const TRawData::TUnreadableRun &run : raw.GetUnreadableRuns()) {
        if (run.First <= end + 1 || run.Last < run.First || run.Last >= count)
            __builtin_trap();
        end = run.Last;
    }
    // Nothing answered with a failure: a file cut short is not an unreachable one.
    if (raw.GetUnreachableFrom() != -1)
        __builtin_trap();
    return 0;
}
