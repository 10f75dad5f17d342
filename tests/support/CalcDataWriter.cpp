/*
 * Turns recorder content into the bytes of a calculated-data file. SplitContent slices the streams
 * into one set of entries per block, and Directory writes the table of lengths and offsets both
 * layouts share. Block then pads a set to a fixed 32 KB, while DataBlock leaves it at its own
 * length for DataChunks to cut up.
 */
#include "CalcDataWriter.h"

#include "RawRecordingWriter.h"

namespace CalcDataWriter {

namespace {

QByteArray Le32(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

// The entries after a directory at `directoryAt`; offsets from the start.
QByteArray Directory(const TEntries &entries, int directoryAt, QByteArray &body)
{
    QByteArray table;
    // Eight entries of 8 bytes make the 64-byte table. With the directory at 20, the first entry
    // lies at 84; an empty one gets offset 0 and takes no room.
    int at = directoryAt + 64;
    for (const QByteArray &p : entries) {
        table += Le32(uint32_t(p.size())) + Le32(p.isEmpty() ? 0 : uint32_t(at));
        body += p;
        at += int(p.size());
    }
    return table;
}

// Cuts `bytes` into `parts` runs of whole `item`-byte items.
std::vector<QByteArray> Cut(const QByteArray &bytes, int parts, int item)
{
    std::vector<QByteArray> out(static_cast<size_t>(parts));
    // Ten items in four parts are cut at 0, 2, 5 and 7, giving 2, 3, 2 and 3. Bytes short of a
    // whole item at the end are dropped.
    const qsizetype items = bytes.size() / item;
    for (int i = 0; i < parts; ++i) {
        const qsizetype from = items * i / parts, to = items * (i + 1) / parts;
        out[size_t(i)] = bytes.mid(from * item, (to - from) * item);
    }
    return out;
}

} // namespace

QByteArray RrItems(const std::vector<RecorderImage::TRrEntry> &rr)
{
    QByteArray out;
    for (const RecorderImage::TRrEntry &e : rr) {
        out.append(char(0xFF));
        out.append(char(e.Code));
        out.append(char(e.Value & 0xFF));
        out.append(char((e.Value >> 8) & 0xFF));
    }
    return out;
}

QByteArray FrItem(uint32_t slot, const QByteArray &page)
{
    // A short page is filled with zeros and a long one cut, so an item is always 1,028 bytes.
    return Le32(slot) + page.leftJustified(1024, '\0', true);
}

// `blocks` must be at least 1, since the first and last block are written unconditionally.
std::vector<TEntries> SplitContent(const RecorderImage::TRecorderContent &content, int blocks)
{
    const TRecorderStreams s = content.Streams();
    QByteArray fr;
    const QByteArray frn = s[TRecorderStreams::FRN];
    for (qsizetype i = 0; i * 1024 < frn.size(); ++i)
        fr += FrItem(uint32_t(i), frn.mid(i * 1024, 1024));
    // Listed in the order of the enum. Widths 4 and 1,028 keep an RR or FR item from being split
    // between blocks.
    const std::vector<QByteArray> cut[8] = {
        Cut(s[TRecorderStreams::HRN], blocks, 1), Cut(s[TRecorderStreams::ARN], blocks, 1),
        Cut(s[TRecorderStreams::STN], blocks, 1), Cut(s[TRecorderStreams::GRN], blocks, 1),
        Cut(RrItems(content.Rr), blocks, 4),      Cut(fr, blocks, 1028),
        {},                                       Cut(s[TRecorderStreams::INF], blocks, 1)};
    std::vector<TEntries> out(static_cast<size_t>(blocks));
    for (int b = 0; b < blocks; ++b)
        for (int k = 0; k < 8; ++k)
            if (k != SG)
                out[size_t(b)][size_t(k)] = cut[k][size_t(b)];
    out.front()[SG] = s[TRecorderStreams::SGN];
    out.back()[SG] = s[TRecorderStreams::SGN];
    return out;
}

QByteArray Block(uint32_t id, const TEntries &entries, uint32_t version)
{
    QByteArray head = "VORN" + Le32(version) + Le32(id) + QByteArray(8, '\0');
    QByteArray body;
    head += Directory(entries, 20, body);
    head += body;
    // leftJustified would not shorten an oversized block. The entries have 32,768 − 84 = 32,684
    // bytes of room.
    if (head.size() > 0x8000)
        return {};
    return head.leftJustified(0x8000, '\0');
}

QByteArray DataBlock(const TEntries &entries)
{
    QByteArray body;
    QByteArray table = Directory(entries, 16, body);
    // With 100 bytes of entries the block is 180 bytes long and its first field holds 164.
    const uint32_t length = uint32_t(16 + 64 + body.size());
    return Le32(length - 16) + QByteArray(12, '\0') + table + body;
}

QByteArray BlockFile(uint32_t id, const std::vector<TEntries> &blocks)
{
    QByteArray out;
    for (const TEntries &p : blocks)
        out += Block(id, p);
    return out + QByteArray(0x8000, '\0');
}

QByteArray DataChunks(uint32_t id, const QByteArray &dataBlock, uint32_t chunkSize)
{
    using RawRecordingWriter::Chunk;
    QByteArray out;
    // Each chunk gives up 24 bytes, so `chunkSize` must be larger or the loop would not advance.
    // At 8,192, a block of 20,000 bytes becomes pieces of 8,168, 8,168 and 3,664.
    const int room = int(chunkSize) - 24;
    for (qsizetype at = 0; at < dataBlock.size(); at += room)
        out += Chunk(at == 0 ? 0x500 : 0x600, id, dataBlock.mid(at, room), chunkSize);
    return out;
}

QByteArray ChunkFileOf(uint32_t id, const std::vector<QByteArray> &dataBlocks, uint32_t chunkSize)
{
    QByteArray out = RawRecordingWriter::Chunk(256, id, "exam header", 4096);
    for (const QByteArray &data : dataBlocks)
        out += DataChunks(id, data, chunkSize);
    // The card's file keeps at least one 32 KB of room.
    return (out + QByteArray(4096, '\0')).leftJustified(0x8000, '\0');
}

QByteArray ChunkFile(uint32_t id, const std::vector<TEntries> &blocks, uint32_t chunkSize)
{
    std::vector<QByteArray> data;
    for (const TEntries &p : blocks)
        data.push_back(DataBlock(p));
    return ChunkFileOf(id, data, chunkSize);
}

} // namespace CalcDataWriter
