#pragma once
// Builds the memory card's calculated-data file ("VornCalcData.dat") in both
// of its layouts from recorder content, in the recorder's own item forms:
// 32 KB blocks (version 1, also a Bluetooth read-out's block payloads) or
// chunks whose payloads join into data blocks (version 256). Any field can
// be spoilt by editing the entries or the bytes afterwards.
#include "RecorderImage.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace CalcDataWriter {

// One block's entries in directory order: HR, AR, AST, GR, RR, FR, SG, INF.
using TEntries = std::array<QByteArray, 8>;
enum { HR = 0, AR, AST, GR, RR, FR, SG, INF };

// RR items (byte 0, class, 16-bit value), as the recorder stores them.
QByteArray RrItems(const std::vector<RecorderImage::TRrEntry> &rr);
// One FR item: the slot number and the 1,024-byte page.
QByteArray FrItem(uint32_t slot, const QByteArray &page);

// The content spread over `blocks` blocks, every stream in order; the SG
// record goes whole into the first and the last block. Importing the
// blocks gives back content.Streams() (the content needs six fragments).
std::vector<TEntries> SplitContent(const RecorderImage::TRecorderContent &content, int blocks);

// A 32,768-byte block: "VORN", version, id, the directory at 20, then the
// entries; empty when they do not fit.
QByteArray Block(uint32_t id, const TEntries &entries, uint32_t version = 1);
// A data block of the chunk layout: length − 16, 12 bytes, the directory at
// 16, the entries (offsets from its start).
QByteArray DataBlock(const TEntries &entries);
// Chunks are those of the full recording (RawRecordingWriter::Chunk).

// Whole files, each followed by an empty block or chunk where the
// recorder's card has unused space.
QByteArray BlockFile(uint32_t id, const std::vector<TEntries> &blocks);
QByteArray ChunkFile(uint32_t id, const std::vector<TEntries> &blocks, uint32_t chunkSize = 8192);
// The same from data blocks as they are (spoilt ones too).
QByteArray ChunkFileOf(uint32_t id, const std::vector<QByteArray> &dataBlocks, uint32_t chunkSize = 8192);
// One data block as its first chunk and its continuation chunks.
QByteArray DataChunks(uint32_t id, const QByteArray &dataBlock, uint32_t chunkSize = 8192);

} // namespace CalcDataWriter
