/*
 * Tells whose recording a file is from its first twelve bytes: ReadHead accepts them only when all
 * twelve were read and begin with the magic, and the public functions then take the block kind at
 * byte 4 and the id at byte 8.
 */
#include "RecordingIds.h"

#include "RawFormat.h"
#include "VoiceRecordUnit.h"

#include <QFile>

namespace RecordingIds {

namespace {

// Magic, block kind and id: the first twelve bytes of every block.
constexpr int kHead = 12;

bool ReadHead(int fd, uint8_t (&head)[kHead], TRawFileReads &reads = TRawFileReads::Plain())
{
    return fd >= 0 && reads.ReadFull(fd, 0, head, kHead) == kHead && RawFormat::U32(head) == RawFormat::kMagic;
}

} // namespace

std::optional<uint32_t> OfRaw(int fd, TRawFileReads &reads)
{
    uint8_t head[kHead];
    if (!ReadHead(fd, head, reads))
        return std::nullopt;
    return RawFormat::U32(head + 8);
}

std::optional<uint32_t> OfRaw(const QString &path, TRawFileReads &reads)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The descriptor belongs to f, which closes it on return.
    return OfRaw(f.handle(), reads);
}

bool VoiceOf(int fd, uint32_t recordingId)
{
    uint8_t head[kHead];
    return ReadHead(fd, head) && RawFormat::U32(head + 4) == kVoiceNoteBlock && RawFormat::U32(head + 8) == recordingId;
}

} // namespace RecordingIds
