#include "CalcDataImport.h"

#include "MemoryCardFiles.h"
#include "RecorderBlockUnit.h"
#include "card/RecorderDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace CalcData {

namespace {

constexpr int kBlockHeader = 16;
constexpr int kBlockDirectory = 20;
constexpr int kDataBlockDirectory = 16;
constexpr int kDataBlockMin = kDataBlockDirectory + RecorderBlock::DirectorySize;
constexpr char kMagic[] = "VORN";
constexpr qsizetype kMagicSize = 4;
constexpr qint64 kSearchWindow = 1 << 20;

uint32_t Le32(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int Percent(qint64 done, qint64 total)
{
    return total <= 0 ? 0 : int(std::lround(100.0 * double(std::min(done, total)) / double(total)));
}

bool Cancelled(const THooks &hooks) { return hooks.Cancelled && hooks.Cancelled(); }
void Progress(const THooks &hooks, int percent)
{
    if (hooks.Progress)
        hooks.Progress(percent);
}

// Checks the eight entries of block `b` against its limit before the
// mapping writes them; the first that does not fit names the error.
bool TableFits(const QByteArray &block, int directoryOffset, uint64_t limit, int b, TResult &r)
{
    for (int k = 0; k < RecorderBlock::EntryCount; ++k) {
        const RecorderBlock::TEntry e = RecorderBlock::Entry(block, directoryOffset, k);
        if (e.Size == 0)
            continue;
        if (e.Offset >= limit || e.Size >= limit || uint64_t(e.Offset) + e.Size > limit) {
            r.ErrorText = RecorderBlock::DamagedTableText(k, b);
            return false;
        }
    }
    return true;
}

qint64 HeldBytes(const TRecorderStreams &streams)
{
    qint64 held = 0;
    for (const QByteArray &s : streams.Streams)
        held += s.size();
    return held;
}

// The most a block adds to the streams: its entries, the SG record only as
// far as it outgrows the one it is written over. Entries may overlap, so
// this is not bounded by the block's own length.
qint64 Growth(const QByteArray &block, int directoryOffset, const TRecorderStreams &streams)
{
    qint64 growth = 0;
    for (int k = 0; k < RecorderBlock::EntryCount; ++k) {
        const qint64 size = RecorderBlock::Entry(block, directoryOffset, k).Size;
        if (RecorderBlock::EntryStream(k) == TRecorderStreams::SGN)
            growth += std::max<qint64>(0, size - streams[TRecorderStreams::SGN].size());
        else
            growth += size;
    }
    return growth;
}

enum class TStore { Stored, Failed, TooMuch };

// Writes block `b` into the streams, unless its table is damaged (an error)
// or it would carry the streams past what any exam fills (the card's data
// then stops before it).
TStore StoreBlock(const QByteArray &block, int directoryOffset, int b, TRecorderStreams &streams, TResult &r)
{
    const uint64_t limit = uint64_t(block.size());
    if (!TableFits(block, directoryOffset, limit, b, r))
        return TStore::Failed;
    if (HeldBytes(streams) + Growth(block, directoryOffset, streams) > MaxCardData())
        return TStore::TooMuch;
    const int refused = RecorderBlock::StoreBlock(block, directoryOffset, limit, streams);
    if (refused < 0)
        return TStore::Stored;
    r.ErrorText = RecorderBlock::DamagedTableText(refused, b);
    return TStore::Failed;
}

// The end of a successful reading: data that stops before its first block
// leaves nothing to make a card of.
TResult Finished(TResult r)
{
    if (r.DamagedFromBlock == 0) {
        r.ErrorText = QStringLiteral("Отсутствуют данные измерения");
        r.DamagedFromBlock = -1;
        return r;
    }
    r.Result = 0;
    return r;
}

bool BlockMatches(const QByteArray &head, uint32_t id)
{
    return head.startsWith(kMagic) && Le32(head, 4) == MemoryCard::BlockLayout && Le32(head, 8) == id;
}

enum class TFollow { No, Yes, Cancelled };

// Whether a whole block of the measurement lies in one of the block slots
// `from` .. `to` − 1: then the data did not end where it stopped. A card
// takes no block past its 1,440th, so no search needs to look further,
// whatever the file holds behind; the search moves the progress on (in
// slots of the 1,440) and can be cancelled at every slot. Only the heads
// are read, without read-ahead.
TFollow BlockFollows(const QFile &file, int from, int to, uint32_t id, const THooks &hooks)
{
    QFile f(file.fileName());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return TFollow::No;
    for (int slot = from; slot < to && qint64(slot + 1) * BlockSize <= f.size(); ++slot) {
        Progress(hooks, Percent(slot, MaxBlocks));
        if (Cancelled(hooks))
            return TFollow::Cancelled;
        if (!f.seek(qint64(slot) * BlockSize))
            return TFollow::No;
        const QByteArray head = f.read(kBlockHeader);
        if (head.size() == kBlockHeader && BlockMatches(head, id))
            return TFollow::Yes;
    }
    return TFollow::No;
}

TResult BlockLayout(const QString &fileName, TRecorderStreams &streams, const THooks &hooks)
{
    TResult r;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        r.ErrorText = QStringLiteral("Невозможно открыть файл источник");
        return r;
    }
    const QString readFailed = QStringLiteral("Сбой при чтении данных из файла");
    const QByteArray head = f.read(kBlockHeader);
    if (head.size() < kBlockHeader) {
        r.ErrorText = readFailed;
        return r;
    }
    if (!head.startsWith(kMagic)) {
        r.ErrorText = QStringLiteral("Данный файл не является измерением ВОРН");
        return r;
    }
    if (Le32(head, 4) != MemoryCard::BlockLayout) {
        r.ErrorText = QStringLiteral("Данный файл не является картой ВОРН");
        return r;
    }
    r.MeasurementId = Le32(head, 8);
    if (!f.seek(0)) {
        r.ErrorText = readFailed;
        return r;
    }
    RecorderBlock::PrepareStreams(streams);
    QByteArray block(BlockSize, '\0');
    for (int i = 0; i < MaxBlocks; ++i) {
        if (Cancelled(hooks)) {
            r.Result = -1;
            return r;
        }
        Progress(hooks, Percent(i, MaxBlocks));
        if (f.read(block.data(), BlockSize) != BlockSize) {
            r.ErrorText = readFailed;
            return r;
        }
        if (!BlockMatches(block, r.MeasurementId)) {
            const TFollow follows = BlockFollows(f, i + 1, MaxBlocks, r.MeasurementId, hooks);
            if (follows == TFollow::Cancelled) {
                r.Result = -1;
                return r;
            }
            if (follows == TFollow::Yes)
                r.DamagedFromBlock = i;
            return Finished(r);
        }
        const TStore stored = StoreBlock(block, kBlockDirectory, i, streams, r);
        if (stored == TStore::Failed)
            return r;
        if (stored == TStore::TooMuch) {
            r.DamagedFromBlock = i;
            return Finished(r);
        }
    }
    // One more block of the measurement is more than a card holds.
    if (BlockFollows(f, MaxBlocks, MaxBlocks + 1, r.MeasurementId, {}) == TFollow::Yes)
        r.DamagedFromBlock = MaxBlocks;
    return Finished(r);
}

struct TChunkHead
{
    bool Magic = false;
    uint32_t Type = 0, Id = 0, Size = 0, Payload = 0;
    // Chunk size inside 4..64 KB and a payload of 1 .. size − 24.
    bool SizesFit() const
    {
        return Size >= uint32_t(MinChunk) && Size <= uint32_t(MaxChunk) && Payload != 0
               && Payload <= Size - ChunkHeader;
    }
    // A chunk of a data block of measurement `id` that can be read.
    bool DataOf(uint32_t id) const
    {
        return Magic && (Type == FirstDataChunk || Type == NextDataChunk) && Id == id && SizesFit();
    }
};

TChunkHead ParseChunkHead(const QByteArray &h)
{
    return {h.startsWith(kMagic), Le32(h, 4), Le32(h, 8), Le32(h, 12), Le32(h, 16)};
}

// The header chunk: its measurement id, or the error that ends the import.
bool ReadHeaderChunk(QFile &f, TResult &r)
{
    const QByteArray h = f.read(ChunkHeader);
    if (h.size() < ChunkHeader) {
        r.ErrorText = QStringLiteral("Ошибка при чтении заголовка");
        return false;
    }
    const TChunkHead head = ParseChunkHead(h);
    if (!head.Magic || head.Type != HeaderChunk) {
        r.ErrorText = QStringLiteral("Данный файл не является измерением ВОРН");
        return false;
    }
    if (head.Size < uint32_t(MinChunk) || head.Size > uint32_t(MaxChunk)) {
        r.ErrorText = QStringLiteral("Неверный размер блока заголовка");
        return false;
    }
    if (head.Payload == 0) {
        r.ErrorText = QStringLiteral("Неверный размер блока данных");
        return false;
    }
    if (head.Payload > head.Size - ChunkHeader) {
        r.ErrorText = QStringLiteral("Ошибка в структуре заголовка");
        return false;
    }
    const qint64 rest = head.Size - ChunkHeader;
    if (f.read(rest).size() != rest) {
        r.ErrorText = QStringLiteral("Ошибка при чтении данных");
        return false;
    }
    r.MeasurementId = head.Id;
    return true;
}

enum class TEnd {
    Clean,     // the file ended after a whole chunk, or where no chunk began
    Mismatch,  // at a chunk that belongs to no data block of the measurement
    CutHeader, // the file ended inside a chunk header
    CutChunk,  // the file ended inside a chunk
    Overgrown, // the last block grew past what it, or the card, may hold
    Cancelled,
};

struct TGathering
{
    std::vector<QByteArray> Blocks;
    TEnd End = TEnd::Clean;
    qint64 EndAt = 0; // where the chunk that ended the data begins
};

// The length a data block being gathered may reach: its own length field
// + 16 once that has arrived, never more than a 24 h recording can fill.
qint64 DataBlockLimit(const QByteArray &lead)
{
    const qint64 most = MaxDataBlockLength();
    if (lead.size() < 4)
        return most;
    return std::min<qint64>(qint64(Le32(lead, 0)) + 16, most);
}

bool ValidDataBlock(const QByteArray &b)
{
    return b.size() >= kDataBlockMin && uint64_t(Le32(b, 0)) + 16 == uint64_t(b.size());
}

// The data blocks of the chunk layout, joined from their chunks until a
// chunk does not continue them. A block that grows past its limit, or past
// what the card may take in, is not gathered further: it is the last one.
TGathering GatherDataBlocks(QFile &f, uint32_t id, const THooks &hooks)
{
    TGathering g;
    QByteArray rest(MaxChunk, '\0');
    qint64 gathered = 0;
    const qint64 fileSize = f.size();
    for (bool first = true;; first = false) {
        Progress(hooks, Percent(f.pos(), fileSize));
        if (Cancelled(hooks)) {
            g.End = TEnd::Cancelled;
            return g;
        }
        g.EndAt = f.pos();
        const QByteArray h = f.read(ChunkHeader);
        if (h.size() < ChunkHeader) {
            // A few bytes that do not begin as a chunk are no chunk cut short.
            const bool began = QByteArray(kMagic).startsWith(h.left(kMagicSize)) && (!h.isEmpty() || !f.atEnd());
            g.End = began ? TEnd::CutHeader : TEnd::Clean;
            return g;
        }
        const TChunkHead c = ParseChunkHead(h);
        if (!c.DataOf(id) || (first && c.Type == NextDataChunk)
            || (c.Type == FirstDataChunk && g.Blocks.size() >= size_t(MaxBlocks))) {
            g.End = TEnd::Mismatch;
            return g;
        }
        const qint64 chunkRest = c.Size - ChunkHeader;
        if (f.read(rest.data(), chunkRest) != chunkRest) {
            g.End = TEnd::CutChunk;
            return g;
        }
        if (c.Type == FirstDataChunk) {
            if (!g.Blocks.empty())
                g.Blocks.back().squeeze();
            g.Blocks.emplace_back();
        }
        QByteArray &block = g.Blocks.back();
        if (block.size() + qint64(c.Payload) > DataBlockLimit(block) || gathered + c.Payload > MaxCardData()) {
            g.End = TEnd::Overgrown;
            return g;
        }
        block.append(rest.constData(), c.Payload);
        gathered += c.Payload;
        if (block.size() > DataBlockLimit(block)) {
            g.End = TEnd::Overgrown;
            return g;
        }
    }
}

// Whether the chunks from `at` on, a first data chunk and its
// continuations, join into a valid data block of measurement `id`; `end`
// receives where they stopped. Only the lengths are kept, not the data.
bool ValidDataBlockAt(QFile &f, qint64 at, uint32_t id, qint64 &end)
{
    QByteArray lead;
    qint64 length = 0;
    for (bool first = true;; first = false) {
        end = at;
        if (!f.seek(at))
            break;
        const TChunkHead c = ParseChunkHead(f.read(ChunkHeader).leftJustified(ChunkHeader, '\0'));
        if (!c.DataOf(id) || c.Type != (first ? FirstDataChunk : NextDataChunk) || at + c.Size > f.size())
            break;
        if (lead.size() < 4)
            lead += f.read(std::min<qint64>(4 - lead.size(), c.Payload));
        length += c.Payload;
        at += c.Size;
        if (length > DataBlockLimit(lead)) {
            end = at;
            return false;
        }
    }
    return length >= kDataBlockMin && lead.size() == 4 && uint64_t(Le32(lead, 0)) + 16 == uint64_t(length);
}

// Whether a valid data block of measurement `id` begins anywhere in the
// file from `from` on, at whatever offset: the data did not end where it
// stopped then. Searched a megabyte at a time, each stretch once.
TFollow DataBlockFollows(QFile &f, qint64 from, uint32_t id, const THooks &hooks)
{
    const qint64 fileSize = f.size();
    for (qint64 at = from; at + ChunkHeader <= fileSize;) {
        Progress(hooks, Percent(at, fileSize));
        if (Cancelled(hooks))
            return TFollow::Cancelled;
        if (!f.seek(at))
            return TFollow::No;
        const QByteArray window = f.read(kSearchWindow);
        if (window.size() < ChunkHeader)
            return TFollow::No;
        // A magic across the window's end is found again in the next one.
        qint64 next = at + window.size() - (kMagicSize - 1);
        for (qsizetype hit = window.indexOf(kMagic); hit >= 0; hit = window.indexOf(kMagic, hit + 1)) {
            if (hit + ChunkHeader > window.size()) {
                next = at + hit;
                break;
            }
            const TChunkHead c = ParseChunkHead(window.mid(hit, ChunkHeader));
            if (!c.DataOf(id) || c.Type != FirstDataChunk)
                continue;
            qint64 end = 0;
            if (ValidDataBlockAt(f, at + hit, id, end))
                return TFollow::Yes;
            // The search goes on behind the chunks that block took, if any.
            if (end > at + hit) {
                next = end;
                break;
            }
        }
        at = std::max(next, at + 1);
    }
    return TFollow::No;
}

TResult ChunkLayout(const QString &fileName, TRecorderStreams &streams, const THooks &hooks)
{
    TResult r;
    const QFileInfo info(fileName);
    if (!info.exists()) {
        r.ErrorText = QStringLiteral("Файл не найден");
        return r;
    }
    if (info.size() < ChunkHeader) {
        r.ErrorText = QStringLiteral("Файл слишком маленький");
        return r;
    }
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        r.ErrorText = QStringLiteral("Невозможно открыть файл источник");
        return r;
    }
    if (!ReadHeaderChunk(f, r))
        return r;
    TGathering g = GatherDataBlocks(f, r.MeasurementId, hooks);
    if (g.End == TEnd::Cancelled) {
        r.Result = -1;
        return r;
    }
    // A data block states its own length; from the first one that does not
    // agree with it on, nothing is trusted.
    const size_t checked = g.End == TEnd::Overgrown ? g.Blocks.size() - 1 : g.Blocks.size();
    size_t valid = 0;
    while (valid < checked && ValidDataBlock(g.Blocks[valid]))
        ++valid;
    if (valid == 0) {
        r.ErrorText = g.End == TEnd::CutHeader ? QStringLiteral("Ошибка при чтении заголовка")
                                               : QStringLiteral("Отсутствуют данные измерения");
        return r;
    }
    bool whole = valid == g.Blocks.size() && (g.End == TEnd::Clean || g.End == TEnd::Mismatch);
    if (whole && g.End == TEnd::Mismatch) {
        const TFollow follows = DataBlockFollows(f, g.EndAt, r.MeasurementId, hooks);
        if (follows == TFollow::Cancelled) {
            r.Result = -1;
            return r;
        }
        whole = follows == TFollow::No;
    }
    int damagedFrom = whole ? -1 : int(valid);
    RecorderBlock::PrepareStreams(streams);
    for (size_t b = 0; b < valid; ++b) {
        if (Cancelled(hooks)) {
            r.Result = -1;
            return r;
        }
        Progress(hooks, Percent(qint64(b), qint64(valid)));
        const TStore stored = StoreBlock(g.Blocks[b], kDataBlockDirectory, int(b), streams, r);
        if (stored == TStore::Failed)
            return r;
        if (stored == TStore::TooMuch) {
            damagedFrom = int(b);
            break;
        }
        g.Blocks[b] = QByteArray();
    }
    r.DamagedFromBlock = damagedFrom;
    return Finished(r);
}

// Whatever else goes wrong while reading (memory for a large file) ends
// the reading as an error, never half-way as a success.
template <class F>
TResult Guarded(F &&read)
{
    try {
        return read();
    } catch (const std::bad_alloc &) {
        TResult r;
        r.ErrorText = QStringLiteral("Недостаточно памяти");
        return r;
    }
}

} // namespace

QString DamagedCardText(int block)
{
    return QStringLiteral("Данные карты памяти повреждены начиная с блока %1: карта неполная").arg(block);
}

qint64 MaxDataBlockLength()
{
    return kDataBlockMin + TRecorderDirectory::ImageSize;
}

// The recorder keeps all of an exam's calculated data in its 2 MB memory;
// on the card an RR interval takes at most twice its room there and each of
// the 1,440 blocks adds its head, so the longest exam brings under 5 MB.
qint64 MaxCardData()
{
    return 8 * TRecorderDirectory::ImageSize;
}

TResult ReadBlockLayout(const QString &fileName, TRecorderStreams &streams, const THooks &hooks)
{
    return Guarded([&] { return BlockLayout(fileName, streams, hooks); });
}

TResult ReadChunkLayout(const QString &fileName, TRecorderStreams &streams, const THooks &hooks)
{
    return Guarded([&] { return ChunkLayout(fileName, streams, hooks); });
}

TResult ReadCalcDataFile(const QString &fileName, TRecorderStreams &streams, const THooks &hooks)
{
    if (MemoryCard::CalcDataValid(fileName, MemoryCard::BlockLayout))
        return ReadBlockLayout(fileName, streams, hooks);
    if (MemoryCard::CalcDataValid(fileName, MemoryCard::ChunkLayout))
        return ReadChunkLayout(fileName, streams, hooks);
    TResult r;
    r.ErrorText = QStringLiteral("Неизвестный формат файла");
    return r;
}

} // namespace CalcData
