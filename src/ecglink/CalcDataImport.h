#pragma once
// Reading the memory card's calculated-data file ("VornCalcData.dat") into
// the eight recorder streams, as a read-out of the recorder fills them. Two
// layouts: whole 32 KB blocks (version 1), or chunks of 4..64 KB whose
// payloads join into data blocks (version 256). Both end their data where a
// header stops matching and hand every block to the recorder's block mapping.
// Blocks of the measurement further on, a file cut inside a chunk or more
// data than a recorder can fill leave the streams short: the result names
// the block they stop before.
#include "card/RecorderStreams.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace CalcData {

constexpr int BlockSize = 0x8000;
constexpr int MaxBlocks = 1440;
constexpr int ChunkHeader = 24;
constexpr int MinChunk = 4096;
constexpr int MaxChunk = 65536;
constexpr uint32_t HeaderChunk = 256;
constexpr uint32_t FirstDataChunk = 0x500;
constexpr uint32_t NextDataChunk = 0x600;

// Called once per block while the blocks are stored, once per block slot
// searched behind the block layout's data, and once per chunk (or per
// megabyte searched) while the chunk layout's file is read:
// `Progress` with the percentage, where the dialog lets its pending events
// run, and `Cancelled` (true stops the reading with −1). Reading the file
// counts its bytes, storing counts the blocks.
struct THooks
{
    std::function<bool()> Cancelled;
    std::function<void(int percent)> Progress;
};

struct TResult
{
    int Result = 1; // 0 read, 1 error, −1 cancelled
    QString ErrorText;
    uint32_t MeasurementId = 0;
    // Read with result 0: the block (counted from 0, as the table error
    // counts them) from which on the file's data did not reach the streams:
    // a damaged block, a file cut short, more blocks behind the place the
    // data ended, or more data than a recorder can fill. −1 when the
    // streams hold all of it.
    int DamagedFromBlock = -1;
};

// "Данные карты памяти повреждены начиная с блока N: карта неполная".
QString DamagedCardText(int block);

// The longest data block a 24 h recording can fill: the whole of the
// recorder's calculated data behind the block's length field and directory.
// A longer one is damaged, whatever its length field says.
qint64 MaxDataBlockLength();
// The most calculated data one card takes in, gathered and stored alike:
// what the recorder's longest exam fills, with a wide margin. The block that
// would carry the card past it counts as damaged.
qint64 MaxCardData();

TResult ReadBlockLayout(const QString &fileName, TRecorderStreams &streams, const THooks &hooks);
TResult ReadChunkLayout(const QString &fileName, TRecorderStreams &streams, const THooks &hooks);
// The layout the file is valid in, read; "Неизвестный формат файла" when
// it is valid in neither.
TResult ReadCalcDataFile(const QString &fileName, TRecorderStreams &streams, const THooks &hooks);

} // namespace CalcData
