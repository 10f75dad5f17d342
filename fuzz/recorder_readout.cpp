// What the read-out takes from a recorder: the directory it then reads and
// cuts by, and the Bluetooth blocks it appends to the streams. Accepted
// directories must only name areas inside the image; stored blocks must
// only take bytes of their own payload.
#include "ecglink/ReadDeviceThreadUnit.h"

#include <QByteArray>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (mode & 1) {
        if (size < size_t(TRecorderDirectory::Size))
            return 0;
        TRecorderDirectory dir;
        dir.Parse(data);
        if (!ReadDevice::DirectoryAcceptable(dir, ReadDevice::ComPiece))
            return 0;
        const qint64 pieces = ReadDevice::PieceCount(dir, ReadDevice::ComPiece);
        if (pieces <= 0)
            __builtin_trap();
        QByteArray image(ReadDevice::ImageSize, '\0');
        std::memcpy(image.data() + 0x7F00, data, TRecorderDirectory::Size);
        TRecorderStreams streams;
        dir.CutStreams(image, streams);
        for (int i = 0; i < TRecorderStreams::Count; ++i)
            if (streams[i].size() > ReadDevice::ImageSize)
                __builtin_trap();
        return 0;
    }
    // Blocks split at 0xFE 0xFE pairs, stored one after another.
    TRecorderStreams streams;
    streams[TRecorderStreams::FRN] = QByteArray(ReadDevice::FrnPages * 1024, '\0');
    uint32_t id = 0;
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    uint32_t block = 0;
    for (const QByteArray &payload : all.split('\xFE')) {
        if (!ReadDevice::StoreBthBlock(payload, block++, streams, id))
            break;
    }
    return 0;
}
