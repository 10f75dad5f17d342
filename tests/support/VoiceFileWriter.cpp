/*
 * Assembles voice-note blocks in memory, with numbers written low byte first. Note and audio
 * helpers fill in a block specification, and one shared function turns it into a 24-byte header,
 * the data and padding. A note block's data is its 20-byte descriptor followed by the first audio.
 */
#include "VoiceFileWriter.h"

#include "Common/CrcUnit.h"

namespace VoiceFileWriter {

namespace {

void PutU32(QByteArray &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

QByteArray Descriptor(const TNoteFormat &f)
{
    QByteArray d;
    PutU32(d, f.Kind);
    d.append(char(f.Day));
    d.append(char(f.Month));
    d.append(char(f.Year & 0xFF));
    d.append(char(f.Year >> 8));
    d.append(char(f.Second));
    d.append(char(f.Minute));
    d.append(char(f.Hour));
    d.append('\0');
    d.append(char(f.FormatTag & 0xFF));
    d.append(char(f.FormatTag >> 8));
    d.append(char(f.Channels));
    d.append(char(f.Bits));
    PutU32(d, f.Rate);
    return d;
}

QByteArray Block(const TBlockSpec &s)
{
    // 24 is the header: four bytes of magic and five 32-bit numbers. A shorter Magic is not padded
    // and moves every field after it.
    const uint32_t blockSize = s.BlockSize ? s.BlockSize : uint32_t(24 + s.Data.size());
    QByteArray out = s.Magic.left(4);
    PutU32(out, s.Kind);
    PutU32(out, s.Id);
    PutU32(out, blockSize);
    PutU32(out, s.DataSizeOverride >= 0 ? uint32_t(s.DataSizeOverride) : uint32_t(s.Data.size()));
    // Flipping the lowest bit makes the checksum differ from the right one whatever the data is.
    PutU32(out, Crc32(s.Data) ^ (s.BadCrc ? 1u : 0u));
    out += s.Data;
    // A block size of 64 with 30 data bytes adds 10 filler bytes; one smaller than the content
    // cuts nothing off.
    if (out.size() < qsizetype(blockSize))
        out.append(QByteArray(qsizetype(blockSize) - out.size(), '\xEE'));
    return out;
}

QByteArray NoteBlock(uint32_t id, const TNoteFormat &format, const QByteArray &firstAudio, uint32_t blockSize)
{
    TBlockSpec s;
    s.Kind = 0x300;
    s.Id = id;
    s.Data = Descriptor(format) + firstAudio;
    s.BlockSize = blockSize;
    return Block(s);
}

QByteArray AudioBlock(uint32_t id, const QByteArray &audio, uint32_t blockSize)
{
    TBlockSpec s;
    s.Id = id;
    s.Data = audio;
    s.BlockSize = blockSize;
    return Block(s);
}

QByteArray TestAudio(int bytes, int seed)
{
    QByteArray a(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        a[i] = static_cast<char>((i * 7 + seed * 31 + (i >> 4)) & 0xFF);
    return a;
}

} // namespace VoiceFileWriter
