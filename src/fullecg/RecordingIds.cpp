#include "RecordingIds.h"

#include "RawFormat.h"
#include "VoiceRecordUnit.h"

#include <QFile>

#include <unistd.h>

namespace RecordingIds {

namespace {

// Magic, block kind and id: the first twelve bytes of every block.
constexpr int kHead = 12;

bool ReadHead(int fd, uint8_t (&head)[kHead])
{
    return fd >= 0 && ::pread(fd, head, kHead, 0) == kHead && RawFormat::U32(head) == RawFormat::kMagic;
}

} // namespace

std::optional<uint32_t> OfRaw(int fd)
{
    uint8_t head[kHead];
    if (!ReadHead(fd, head))
        return std::nullopt;
    return RawFormat::U32(head + 8);
}

std::optional<uint32_t> OfRaw(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return OfRaw(f.handle());
}

bool VoiceOf(int fd, uint32_t recordingId)
{
    uint8_t head[kHead];
    return ReadHead(fd, head) && RawFormat::U32(head + 4) == kVoiceNoteBlock && RawFormat::U32(head + 8) == recordingId;
}

} // namespace RecordingIds
