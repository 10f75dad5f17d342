/*
 * Parses the recorder's voice-note file into a list of notes and later loads the audio of one of
 * them. Listing passes through a buffered scan that holds only a window of the file; it keeps each
 * note's header offset and audio size, but no audio. Loading opens the file anew, starts at that
 * offset, gathers the note's blocks and compares their total with the listed size. Both paths
 * accept a block by the same header and check-sum tests, so on an unchanged file they end a note
 * at the same block.
 */
#include "VoiceRecordUnit.h"

#include "RawFileReads.h"
#include "Common/CrcUnit.h"
#include "platform/SequentialReads.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr uint32_t kMagic = 0x4E524F56; // "VORN"
// Six little-endian 32-bit fields: magic, kind, id, block size, data size and check sum of the
// data.
constexpr int32_t kHeader = 24;
constexpr int32_t kDescriptor = 20;

uint32_t U32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct TVoiceBlock
{
    uint32_t Kind = 0;
    uint32_t Id = 0;
    uint32_t Size = 0;
    QByteArray Data;
};

// Reads the 24 header bytes at pos; false at the end of the file.
bool ReadVoiceHeader(QFile &file, int64_t pos, uint8_t (&head)[kHeader])
{
    return file.seek(pos) && file.read(reinterpret_cast<char *>(head), kHeader) == kHeader;
}

// Takes a block's header and checks it in the recorder's order: the block
// asked for, its size within bounds, its data within the block. The data's
// size and check sum are handed back for the data to be read.
bool TakeVoiceHeader(const uint8_t *head, uint32_t kind, uint32_t id, TVoiceBlock &block, uint32_t &dataSize,
                     uint32_t &crc)
{
    block.Kind = U32(head + 4);
    block.Id = U32(head + 8);
    block.Size = U32(head + 12);
    dataSize = U32(head + 16);
    crc = U32(head + 20);
    const bool note = kind == kVoiceNoteBlock;
    if (U32(head) != kMagic || block.Kind != kind || block.Id != id)
        return false;
    // 44 is header plus descriptor, 24 + 20. The lower bound also keeps the subtraction below from
    // wrapping and makes an accepted block move the reader forward by at least its header.
    if (block.Size < (note ? 44u : 24u) || block.Size > kVoiceMaxBlock)
        return false;
    // Data may fill less than the block: with a size of 100, up to 76 bytes pass, and readers step
    // by the block size, over whatever is left.
    return !((note && dataSize < uint32_t(kDescriptor)) || dataSize > block.Size - kHeader);
}

// Reads the block at pos and checks it; false for a bad block or the end of
// the file. The data buffer is sized only after the size fields have passed
// their bounds.
bool ReadVoiceBlock(QFile &file, int64_t pos, uint32_t kind, uint32_t id, TVoiceBlock &block)
{
    uint8_t head[kHeader];
    uint32_t dataSize = 0, crc = 0;
    if (!ReadVoiceHeader(file, pos, head) || !TakeVoiceHeader(head, kind, id, block, dataSize, crc))
        return false;
    block.Data.resize(static_cast<qsizetype>(dataSize));
    if (file.read(block.Data.data(), dataSize) != int64_t(dataSize))
        return false;
    return Crc32(block.Data) == crc;
}

// The file as the note list reads it: front to back, each byte once, in
// pieces of SequentialReads::kPiece. A block (at most kVoiceMaxBlock) is
// asked for whole; what lies before it is let go when the next piece comes.
class TVoiceScan
{
public:
    TVoiceScan(int fd, TRawFileReads &reads, const std::function<bool()> &stopped)
        : Fd(fd), Reads(reads), StopAsked(stopped)
    {
        struct stat st{};
        // If fstat fails the size stays 0, and the scan then yields nothing.
        Size = ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
    }

    // The `count` bytes at `pos`, valid until the next call, or null past the
    // end of the file, on a failed read and once stopped. `pos` never goes
    // back before the last call's.
    const uint8_t *At(int64_t pos, int64_t count)
    {
        if (pos < HeldFrom)
            return nullptr;
        while (HeldFrom + int64_t(Held.size()) < pos + count) {
            const int64_t next = HeldFrom + int64_t(Held.size());
            if (Ended || next >= Size)
                return nullptr;
            if (StopAsked && StopAsked()) {
                Stopped = Ended = true;
                return nullptr;
            }
            // Bytes before pos are let go first. If pos lies beyond all that is held, everything
            // goes and the loop reads on until it gets there. HeldFrom moves by the same amount,
            // so next remains the offset where the new bytes belong.
            const auto gone = size_t(std::min<int64_t>(pos - HeldFrom, int64_t(Held.size())));
            Held.erase(Held.begin(), Held.begin() + std::ptrdiff_t(gone));
            HeldFrom += int64_t(gone);
            const size_t kept = Held.size();
            const int64_t want = std::min<int64_t>(SequentialReads::kPiece, Size - next);
            Held.resize(kept + size_t(want));
            const int64_t got = std::max<int64_t>(Reads.ReadFull(Fd, next, Held.data() + kept, want), 0);
            Held.resize(kept + size_t(got));
            // A short or failed read ends the scan for good, though requests that lie within the
            // bytes already held are still served.
            Ended = got < want;
        }
        return Held.data() + (pos - HeldFrom);
    }

    bool Stopped = false;

private:
    int Fd;
    TRawFileReads &Reads;
    const std::function<bool()> &StopAsked;
    int64_t Size = 0;
    std::vector<uint8_t> Held; // the file's bytes from HeldFrom on
    int64_t HeldFrom = 0;
    bool Ended = false;
};

// ReadVoiceBlock over the scan.
bool ScanVoiceBlock(TVoiceScan &scan, int64_t pos, uint32_t kind, uint32_t id, TVoiceBlock &block)
{
    const uint8_t *head = scan.At(pos, kHeader);
    uint32_t dataSize = 0, crc = 0;
    if (!head || !TakeVoiceHeader(head, kind, id, block, dataSize, crc))
        return false;
    // This call may drop the bytes head points to; TakeVoiceHeader has already copied the fields
    // out.
    const uint8_t *data = scan.At(pos + kHeader, dataSize);
    if (!data)
        return false;
    block.Data = QByteArray(reinterpret_cast<const char *>(data), qsizetype(dataSize));
    return Crc32(block.Data) == crc;
}

// Ramps the start of the note up from silence, in place; sample widths other than 8 and 16 bits
// are left as they are. A rate below 20 gives n = 0, so the divisions by n are not reached.
void FadeIn(QByteArray &stream, const TAudioRecord &rec)
{
    const int bits = rec.BitsPerSample();
    if (bits != 8 && bits != 16)
        return;
    const int64_t channels = rec.Channels();
    const int64_t frameBytes = std::max<int64_t>(channels * (bits / 8), 1);
    const int64_t n = std::min<int64_t>(rec.SampleRate() / 20, stream.size() / frameBytes);
    auto *p = reinterpret_cast<uint8_t *>(stream.data());
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t c = 0; c < channels; ++c) {
            if (bits == 8) {
                uint8_t &s = p[i * frameBytes + c];
                // Unsigned samples rest at 128, so the ramp blends from there: n = 400, i = 200
                // and s = 200 give 100 + 64 = 164.
                s = static_cast<uint8_t>((s * i) / n + ((n - i) * 128) / n);
            } else {
                uint8_t *w = p + i * frameBytes + c * 2;
                // Signed samples rest at 0 and are only scaled: -1000 at i = 100 of 400 becomes
                // -250.
                const int64_t s = static_cast<int16_t>(uint16_t(w[0] | w[1] << 8));
                const auto v = static_cast<uint16_t>(static_cast<int16_t>((s * i) / n));
                w[0] = static_cast<uint8_t>(v & 0xFF);
                w[1] = static_cast<uint8_t>(v >> 8);
            }
        }
    }
}

} // namespace

uint32_t TAudioRecord::Kind() const
{
    return U32(Descriptor.data());
}

uint32_t TAudioRecord::SampleRate() const
{
    return U32(Descriptor.data() + 16);
}

int64_t TAudioRecord::BytesPerSecond() const
{
    return int64_t(Channels()) * (BitsPerSample() / 8) * SampleRate();
}

void ReadVoiceRecordFile(const QString &fileName, QString &ownerFileName, std::vector<TAudioRecord> &records)
{
    ReadVoiceRecordFile(fileName, ownerFileName, records, TRawFileReads::Plain(), {});
}

bool ReadVoiceRecordFile(const QString &fileName, QString &ownerFileName, std::vector<TAudioRecord> &records,
                         TRawFileReads &reads, const std::function<bool()> &stopped)
{
    records.clear();
    ownerFileName = fileName;
    const TFileDescriptor fd(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC));
    // True means not stopped, so a file that cannot be opened also returns it, with an empty list.
    if (fd.Get() < 0)
        return true;
    SequentialReads::ReadingThrough(fd.Get());
    TVoiceScan scan(fd.Get(), reads, stopped);
    const uint8_t *first = scan.At(0, kHeader);
    if (!first || U32(first) != kMagic || U32(first + 4) != kVoiceNoteBlock)
        return !scan.Stopped;
    // The first block's id holds for the whole file; a block with another id ends the list.
    const uint32_t id = U32(first + 8);
    int64_t pos = 0;
    bool headerExpected = true;
    TVoiceBlock block;
    for (;;) {
        if (headerExpected) {
            if (!ScanVoiceBlock(scan, pos, kVoiceNoteBlock, id, block))
                break;
            TAudioRecord rec;
            rec.MeasurementId = id;
            std::copy_n(reinterpret_cast<const uint8_t *>(block.Data.constData()), kDescriptor, rec.Descriptor.begin());
            rec.HeaderOffset = pos;
            rec.AudioSize = block.Data.size() - kDescriptor;
            // The note is listed as soon as its header block passes; if an audio block after it is
            // bad, it stays with the audio counted so far.
            records.push_back(rec);
            pos += block.Size;
            headerExpected = false;
            continue;
        }
        const uint8_t *head = scan.At(pos, kHeader);
        if (!head)
            break;
        if (U32(head + 4) == kVoiceNoteBlock) {
            // pos stays put: only the kind was looked at here, and the next round checks this
            // block in full as a note header.
            headerExpected = true;
            continue;
        }
        if (!ScanVoiceBlock(scan, pos, kVoiceAudioBlock, id, block))
            break;
        records.back().AudioSize += block.Data.size();
        pos += block.Size;
    }
    for (TAudioRecord &rec : records) {
        const int64_t bps = rec.BytesPerSecond();
        // Mono 16-bit at 8000 Hz makes 16000 bytes a second, so 40000 bytes last 2500 ms. A format
        // with less than a whole byte per sample has a byte rate of 0 and gets a duration of 0.
        const int64_t ms = bps == 0 ? 0 : rec.AudioSize * 1000 / bps;
        rec.Duration = static_cast<uint32_t>(std::min<int64_t>(ms, std::numeric_limits<uint32_t>::max()));
    }
    return !scan.Stopped;
}

int LoadVoiceRecordData(const QString &fileName, const std::vector<TAudioRecord> &records, QByteArray &stream,
                        int &currentNote, int index)
{
    currentNote = -1;
    stream.clear();
    if (index < 0 || size_t(index) >= records.size())
        return 1;
    const TAudioRecord &rec = records[size_t(index)];
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        TVoiceBlock block;
        int64_t pos = rec.HeaderOffset;
        if (ReadVoiceBlock(file, pos, kVoiceNoteBlock, rec.MeasurementId, block)) {
            stream.append(block.Data.constData() + kDescriptor, block.Data.size() - kDescriptor);
            pos += block.Size;
            // Ends at the next note's header, whose kind differs, as well as at a bad block or the
            // end of the file.
            while (ReadVoiceBlock(file, pos, kVoiceAudioBlock, rec.MeasurementId, block)) {
                stream.append(block.Data);
                pos += block.Size;
            }
        }
    }
    if (stream.size() != rec.AudioSize)
        return 2;
    FadeIn(stream, rec);
    currentNote = index;
    return 0;
}

QString VoiceFileForRaw(const QString &rawFileName)
{
    const QFileInfo info(rawFileName);
    if (info.fileName() == QLatin1String("VornRawData.dat"))
        return info.path() + QStringLiteral("/VornWaveData.dat");
    // Only the last suffix is replaced: "a.b.dat" becomes "a.b.wav".
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".wav");
}
