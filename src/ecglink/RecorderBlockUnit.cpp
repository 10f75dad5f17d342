/*
 * Sorts the pieces of one recorder block into the recorder streams. StoreBlock walks the block's
 * table of offsets and sizes, checks each piece against the block and stores it by the rule of its
 * stream: appended, repacked, or put at a fixed place. PrepareStreams must run once before the
 * first block, because FR items are written into a table that it lays out.
 */
#include "RecorderBlockUnit.h"

#include <algorithm>
#include <cstring>

namespace RecorderBlock {

namespace {

// In the order of the block's table; EntryName's list must keep the same order.
constexpr int kStreamOf[EntryCount] = {TRecorderStreams::HRN, TRecorderStreams::ARN, TRecorderStreams::STN,
                                       TRecorderStreams::GRN, TRecorderStreams::RRN, TRecorderStreams::FRN,
                                       TRecorderStreams::SGN, TRecorderStreams::INF};

uint32_t Le32(const char *p)
{
    const auto *u = reinterpret_cast<const uint8_t *>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

void PutAt(QByteArray &stream, qint64 at, const char *data, qint64 size)
{
    // The gap is filled with zeros: 4 bytes put at 16 in a 10-byte stream make it 20 long, with 10
    // to 15 zero.
    if (stream.size() < at + size)
        stream.resize(at + size, '\0');
    std::memcpy(stream.data() + at, data, size_t(size));
}

void StoreRr(QByteArray &stream, const char *data, uint64_t size)
{
    // Short intervals travel as value and class; long ones keep the
    // recorder's four-byte escaped form.
    for (uint64_t at = 0; at + RrnItem <= size; at += RrnItem) {
        const auto *e = reinterpret_cast<const uint8_t *>(data + at);
        const int value = e[2] | e[3] << 8;
        // 254 is stored in two bytes, the value and e[1]; 255 and above, such as 300, keep all
        // four. An incomplete item at the end is dropped by the loop.
        if (value < 255) {
            stream.append(char(value));
            stream.append(char(e[1]));
        } else {
            stream.append(data + at, RrnItem);
        }
    }
}

void StoreFr(QByteArray &stream, const char *data, uint64_t size)
{
    for (uint64_t at = 0; at + FrnItem <= size; at += FrnItem) {
        const uint32_t slot = Le32(data + at);
        // A numbered slot is overwritten when it comes again, in whatever order slots arrive.
        // Other numbers go to the end, behind the prepared table.
        if (slot < uint32_t(FrnSlots))
            PutAt(stream, qint64(slot) * FrnSlotSize, data + at + 4, FrnSlotSize);
        else
            stream.append(data + at + 4, FrnSlotSize);
    }
}

} // namespace

TEntry Entry(const QByteArray &block, int directoryOffset, int k)
{
    // Eight bytes per entry, offset then size: with the table at 20, entry 2 starts at 36. Nothing
    // is checked here, so the caller must know that the table is inside the block.
    const char *p = block.constData() + directoryOffset + 8 * k;
    return {Le32(p), Le32(p + 4)};
}

QString EntryName(int k)
{
    static const char *const names[EntryCount] = {"HR", "AR", "AST", "GR", "RR", "FR", "SG", "INF"};
    return k >= 0 && k < EntryCount ? QString::fromLatin1(names[k]) : QString();
}

QString DamagedTableText(int entry, int block)
{
    const QString text = QStringLiteral("Таблица данных повреждена");
    if (entry < 0 || block < 0)
        return text;
    return text + QStringLiteral(" (") + EntryName(entry) + QStringLiteral(" / блок ") + QString::number(block)
           + QLatin1Char(')');
}

int EntryStream(int k) { return kStreamOf[k]; }

void PrepareStreams(TRecorderStreams &streams)
{
    streams.Clear();
    streams[TRecorderStreams::FRN] = QByteArray(FrnSlots * FrnSlotSize, '\0');
}

int StoreBlock(const QByteArray &block, int directoryOffset, uint64_t limit, TRecorderStreams &streams)
{
    limit = std::min<uint64_t>(limit, uint64_t(block.size()));
    for (int k = 0; k < EntryCount; ++k) {
        const TEntry e = Entry(block, directoryOffset, k);
        // Skipped before the range check, so the offset of an empty entry does not matter.
        if (e.Size == 0)
            continue;
        // Added in 64 bits: in 32 bits, offset 0xFFFFFFFF with size 2 would wrap to 1 and pass.
        // Entries before the bad one are already stored.
        if (uint64_t(e.Offset) + e.Size > limit)
            return k;
        const char *data = block.constData() + e.Offset;
        QByteArray &stream = streams[kStreamOf[k]];
        switch (kStreamOf[k]) {
        case TRecorderStreams::RRN: StoreRr(stream, data, e.Size); break;
        case TRecorderStreams::FRN: StoreFr(stream, data, e.Size); break;
        // The recorder keeps one SG record and rewrites it: the last wins,
        // a shorter one over a longer one leaves its tail.
        case TRecorderStreams::SGN: PutAt(stream, 0, data, e.Size); break;
        default: stream.append(data, qsizetype(e.Size)); break;
        }
    }
    return -1;
}

} // namespace RecorderBlock
