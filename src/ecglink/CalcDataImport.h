#pragma once
// Reading the memory card's calculated-data file ("VornCalcData.dat") into
// the eight recorder streams, as a read-out of the recorder fills them. Two
// layouts: whole 32 KB blocks (version 1), or chunks of 4..64 KB whose
// payloads join into data blocks (version 256). Both end their data where a
// header stops matching and hand every block to the recorder's block mapping.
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

// Called once per block: `Cancelled` first (true stops the reading with
// −1), then `Progress` with the percentage, where the dialog lets its
// pending events run. While the chunk layout gathers its data blocks, `Idle`
// runs once per chunk, then `Cancelled`: the progress stays, the user can
// still stop a long file.
struct THooks
{
    std::function<bool()> Cancelled;
    std::function<void(int percent)> Progress;
    std::function<void()> Idle;
};

struct TResult
{
    int Result = 1; // 0 read, 1 error, −1 cancelled
    QString ErrorText;
    uint32_t MeasurementId = 0;
    // Chunk layout read with result 0: the invalid data block (counted from
    // 1) that ended the data after valid ones, whose streams are therefore
    // short; 0 when the data ended cleanly.
    int DamagedFromBlock = 0;
};

// The longest data block a 24 h recording can fill: the whole of the
// recorder's calculated data behind the block's length field and directory.
// A longer one is damaged, whatever its length field says.
qint64 MaxDataBlockLength();

TResult ReadBlockLayout(const QString &fileName, TRecorderStreams &streams, const THooks &hooks);
TResult ReadChunkLayout(const QString &fileName, TRecorderStreams &streams, const THooks &hooks);
// The layout the file is valid in, read; "Неизвестный формат файла" when
// it is valid in neither.
TResult ReadCalcDataFile(const QString &fileName, TRecorderStreams &streams, const THooks &hooks);

} // namespace CalcData
