#pragma once
// CRC-16 (CRC-16/IBM-3740) protects the requests sent to the recorders;
// CRC-32 (CRC-32/ISO-HDLC, as in zip) protects replies, card data nodes,
// live-stream frames and voice-note blocks.
#include <QByteArray>
#include <cstdint>
#include <vector>

uint16_t Crc16Ccitt(const void *data, int32_t count);
uint32_t Crc32(const void *data, int32_t count);
// CRC-32 of the first `count` bytes; a count beyond the vector is clamped.
uint32_t Crc32OfVector(const std::vector<uint8_t> &bytes, int32_t count);
inline uint32_t Crc32(const QByteArray &bytes)
{
    return Crc32(bytes.constData(), static_cast<int32_t>(bytes.size()));
}
