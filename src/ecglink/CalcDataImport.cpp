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

constexpr int kBlockDirectory = 20;
constexpr int kDataBlockDirectory = 16;
constexpr int kDataBlockMin = kDataBlockDirectory + RecorderBlock::DirectorySize;

uint32_t Le32(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int Percent(qint64 done, qint64 total) { return int(std::lround(100.0 * double(done) / double(total))); }

bool Cancelled(const THooks &hooks) { return hooks.Cancelled && hooks.Cancelled(); }
void Idle(const THooks &hooks)
{
    if (hooks.Idle)
        hooks.Idle();
}
void Progress(const THooks &hooks, int percent)
{
    if (hooks.Progress)
        hooks.Progress(percent);
}

// Checks the eight entries of block `b` against its limit before the
// mapping writes them; the first that does not fit names the error.
bool StoreChecked(const QByteArray &block, int directoryOffset, uint64_t limit, int b, TRecorderStreams &streams,
                  TResult &r)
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
    return RecorderBlock::StoreBlock(block, directoryOffset, limit, streams) < 0;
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
    const QByteArray head = f.read(16);
    if (head.size() < 16) {
        r.ErrorText = readFailed;
        return r;
    }
    if (!head.startsWith("VORN")) {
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
        if (!block.startsWith("VORN") || Le32(block, 4) != MemoryCard::BlockLayout || Le32(block, 8) != r.MeasurementId)
            break;
        if (!StoreChecked(block, kBlockDirectory, BlockSize, i, streams, r))
            return r;
    }
    r.Result = 0;
    return r;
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
};

TChunkHead ParseChunkHead(const QByteArray &h)
{
    return {h.startsWith("VORN"), Le32(h, 4), Le32(h, 8), Le32(h, 12), Le32(h, 16)};
}

enum class TGather {
    Failed,    // the header chunk is wrong (error text set)
    Ended,     // the data ended
    Refused,   // the last data block grew past what it may hold
    Cancelled, // the user stopped the reading
};

// The length a data block being gathered may reach: its own length field
// + 16 once that has arrived, never more than a 24 h recording can fill.
qint64 DataBlockLimit(const QByteArray &block)
{
    const qint64 most = MaxDataBlockLength();
    if (block.size() < 4)
        return most;
    return std::min<qint64>(qint64(Le32(block, 0)) + 16, most);
}

// The data blocks of the chunk layout, joined from their chunks. A block
// that grows past its limit is not gathered further: it is invalid, and so
// everything after it would be dropped.
TGather GatherDataBlocks(QFile &f, std::vector<QByteArray> &blocks, TResult &r, const THooks &hooks)
{
    const QString headerFailed = QStringLiteral("Ошибка при чтении заголовка");
    QByteArray h = f.read(ChunkHeader);
    if (h.size() < ChunkHeader) {
        r.ErrorText = headerFailed;
        return TGather::Failed;
    }
    const TChunkHead head = ParseChunkHead(h);
    if (!head.Magic || head.Type != HeaderChunk) {
        r.ErrorText = QStringLiteral("Данный файл не является измерением ВОРН");
        return TGather::Failed;
    }
    if (head.Size < uint32_t(MinChunk) || head.Size > uint32_t(MaxChunk)) {
        r.ErrorText = QStringLiteral("Неверный размер блока заголовка");
        return TGather::Failed;
    }
    if (head.Payload == 0) {
        r.ErrorText = QStringLiteral("Неверный размер блока данных");
        return TGather::Failed;
    }
    if (head.Payload > head.Size - ChunkHeader) {
        r.ErrorText = QStringLiteral("Ошибка в структуре заголовка");
        return TGather::Failed;
    }
    QByteArray rest(MaxChunk, '\0');
    const qint64 headRest = head.Size - ChunkHeader;
    if (f.read(rest.data(), headRest) != headRest) {
        r.ErrorText = QStringLiteral("Ошибка при чтении данных");
        return TGather::Failed;
    }
    r.MeasurementId = head.Id;

    for (bool first = true;; first = false) {
        Idle(hooks);
        if (Cancelled(hooks))
            return TGather::Cancelled;
        h = f.read(ChunkHeader);
        // A file the recorder wrote to its last chunk ends there.
        if (h.isEmpty() && f.atEnd())
            return TGather::Ended;
        if (h.size() < ChunkHeader) {
            r.ErrorText = headerFailed;
            return TGather::Failed;
        }
        const TChunkHead c = ParseChunkHead(h);
        if (!c.Magic || (c.Type != FirstDataChunk && c.Type != NextDataChunk) || c.Id != r.MeasurementId
            || !c.SizesFit() || (first && c.Type == NextDataChunk))
            return TGather::Ended;
        if (c.Type == FirstDataChunk && blocks.size() >= size_t(MaxBlocks))
            return TGather::Ended;
        const qint64 chunkRest = c.Size - ChunkHeader;
        if (f.read(rest.data(), chunkRest) != chunkRest)
            return TGather::Ended;
        if (c.Type == FirstDataChunk)
            blocks.emplace_back();
        QByteArray &block = blocks.back();
        if (block.size() + qint64(c.Payload) > DataBlockLimit(block))
            return TGather::Refused;
        block.append(rest.constData(), c.Payload);
        if (block.size() > DataBlockLimit(block))
            return TGather::Refused;
    }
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
    std::vector<QByteArray> blocks;
    const TGather gathered = GatherDataBlocks(f, blocks, r, hooks);
    if (gathered == TGather::Failed)
        return r;
    if (gathered == TGather::Cancelled) {
        r.Result = -1;
        return r;
    }
    // A data block states its own length; from the first one that does not
    // agree with it on, nothing is trusted.
    const size_t checked = gathered == TGather::Refused ? blocks.size() - 1 : blocks.size();
    size_t valid = 0;
    while (valid < checked) {
        const QByteArray &b = blocks[valid];
        if (b.size() < kDataBlockMin || uint64_t(Le32(b, 0)) + 16 != uint64_t(b.size()))
            break;
        ++valid;
    }
    const bool damaged = valid < blocks.size();
    blocks.resize(valid);
    if (blocks.empty()) {
        r.ErrorText = QStringLiteral("Отсутствуют данные измерения");
        return r;
    }
    RecorderBlock::PrepareStreams(streams);
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (Cancelled(hooks)) {
            r.Result = -1;
            return r;
        }
        Progress(hooks, Percent(qint64(b), qint64(blocks.size())));
        if (!StoreChecked(blocks[b], kDataBlockDirectory, uint64_t(blocks[b].size()), int(b), streams, r))
            return r;
    }
    // The card is still made from the blocks before the damage, but the
    // user must learn that its streams stop there.
    if (damaged)
        r.DamagedFromBlock = int(valid) + 1;
    r.Result = 0;
    return r;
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

qint64 MaxDataBlockLength()
{
    return kDataBlockMin + TRecorderDirectory::ImageSize;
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
