#pragma once
// Builds recorder voice-note files block by block: note header blocks with
// their descriptor, audio blocks, each with the recorder's CRC-32, and any of
// their fields spoilt on request.
#include <QByteArray>

#include <cstdint>

namespace VoiceFileWriter {

struct TNoteFormat
{
    uint32_t Kind = 0;
    int Day = 5, Month = 3, Year = 2024;
    int Hour = 10, Minute = 15, Second = 30;
    uint16_t FormatTag = 1;
    uint8_t Channels = 1;
    uint8_t Bits = 8;
    uint32_t Rate = 8000;
};

QByteArray Descriptor(const TNoteFormat &format);

// One block. blockSize 0 means header plus data exactly; a non-zero crc
// replaces the computed one (to spoil it), as do the other overrides.
struct TBlockSpec
{
    uint32_t Kind = 0x400;
    uint32_t Id = 0x12345678;
    QByteArray Data;
    uint32_t BlockSize = 0;
    int64_t DataSizeOverride = -1;
    bool BadCrc = false;
    QByteArray Magic = "VORN";
};
QByteArray Block(const TBlockSpec &spec);

QByteArray NoteBlock(uint32_t id, const TNoteFormat &format, const QByteArray &firstAudio, uint32_t blockSize = 0);
QByteArray AudioBlock(uint32_t id, const QByteArray &audio, uint32_t blockSize = 0);

// Audio bytes with a recognisable pattern.
QByteArray TestAudio(int bytes, int seed = 0);

} // namespace VoiceFileWriter
