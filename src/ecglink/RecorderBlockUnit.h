#pragma once
// The recorder's own minute-block format, as it hands it over a Bluetooth
// read-out and writes it to its memory card: a directory of eight
// (size, offset) entries in the order HR, AR, AST, GR, RR, FR, SG, INF, each
// naming a stretch of the block that goes into one of the eight streams. Both
// roads fill the streams through this one mapping.
#include "card/RecorderStreams.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace RecorderBlock {

constexpr int EntryCount = 8;
constexpr int DirectorySize = 64;
// Zero pages the fragment stream starts with: slots 0..5 are written in place.
constexpr int FrnSlots = 6;
constexpr int FrnSlotSize = 1024;
constexpr int FrnItem = 4 + FrnSlotSize;
constexpr int RrnItem = 4;

struct TEntry
{
    uint32_t Size = 0;
    uint32_t Offset = 0;
};

// The directory entry `k` (0..7) read at `directoryOffset` of `block`; the
// caller has checked that the directory lies inside it.
TEntry Entry(const QByteArray &block, int directoryOffset, int k);
// "HR", "AR", "AST", "GR", "RR", "FR", "SG", "INF".
QString EntryName(int k);
// "Таблица данных повреждена", naming the entry and block when given:
// "Таблица данных повреждена (FR / блок 3)".
QString DamagedTableText(int entry = -1, int block = -1);
// The stream an entry fills.
int EntryStream(int k);

// The streams before the first block: all empty but the fragment stream,
// which holds its six empty slots.
void PrepareStreams(TRecorderStreams &streams);

// Writes the entries of one block into the streams, in directory order.
// An entry must lie inside the first `limit` bytes of the block (and inside
// the block itself); the index of the first one that does not is returned
// (entries before it are written), -1 when all were written. RR and FR take
// only whole items inside their entry.
int StoreBlock(const QByteArray &block, int directoryOffset, uint64_t limit, TRecorderStreams &streams);

} // namespace RecorderBlock
