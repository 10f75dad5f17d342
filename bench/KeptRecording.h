#pragma once
// Big raw recordings for the benchmarks are written into the temporary
// folder once and kept between runs; a file that is missing, or does not
// load as the recording asked for, is written again.
#include "fullecg/RawUnit.h"

#include "RawRecordingWriter.h"

#include <QDir>
#include <QString>

#include <cstdint>
#include <cstdlib>

inline QString KeptV6Recording(const QString &name, uint32_t id, int channels, int rate, int64_t seconds,
                               uint32_t chunkSize = 65536)
{
    const QString p = QDir::temp().filePath(name);
    TRawData probe;
    if (probe.Load(p, 120) == 0 && probe.GetSampleCount() == seconds * rate && probe.GetChannelCount() == channels &&
        probe.GetBlocks().size() > 1 && probe.GetBlocks()[1].Size == chunkSize)
        return p;
    if (!RawRecordingWriter::WriteV6File(p, id, channels, rate, seconds, chunkSize))
        std::abort();
    return p;
}

// The two-day 12-lead recording (V6, 500 Hz, about 1.2 GB) that the full-ECG
// opening benchmarks share.
inline QString KeptTwoDay12LeadRecording()
{
    return KeptV6Recording(QStringLiteral("vorn_bench_frameopen_v6_12ch_500hz_48h.raw"), 0x48A6, 12, 500,
                           48 * 3600);
}
