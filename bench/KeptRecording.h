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

inline QString KeptV6Recording(const QString &name, uint32_t id, int channels, int rate, int64_t seconds)
{
    const QString p = QDir::temp().filePath(name);
    TRawData probe;
    if (probe.Load(p, 120) == 0 && probe.GetSampleCount() == seconds * rate && probe.GetChannelCount() == channels)
        return p;
    if (!RawRecordingWriter::WriteV6File(p, id, channels, rate, seconds))
        std::abort();
    return p;
}
