#pragma once
// Byte-level rules shared by the raw recording loaders and the sample window:
// little-endian fields, the chunk header, the value decoders and the failure
// that the loaders raise and catch inside one operation.
#include <QString>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace RawFormat {

// The loaders and readers raise this and turn it into the error text at the end
// of the same operation; an empty text is a legitimate detail.
struct TRawFailure
{
    QString Text;
};
[[noreturn]] inline void Fail(const QString &text = QString())
{
    throw TRawFailure{text};
}

// The reader's word for a file that holds no recording it can show.
inline QString NotRawText() { return QStringLiteral("Файл не является полной записью"); }

constexpr uint32_t kMagic = 0x4E524F56; // "VORN" read as a little-endian u32
constexpr uint32_t kTextChunk = 256;
constexpr uint32_t kDataChunk = 512;
constexpr int32_t kChunkHeader = 24;
constexpr uint32_t kMinChunk = 4096;
constexpr uint32_t kMaxChunk = 65536;
// Sample indexes are handed out as unsigned 32-bit values; a file that claims
// more samples (a pause of centuries in a damaged event chunk) is refused.
constexpr int64_t kMaxSampleCount = 0xFFFFFFFFLL;
// No recorder records for more than a week; a file whose clock or data runs
// past that from its start is damaged, and honouring it would cost memory and
// time in proportion to a span nobody recorded.
constexpr int64_t kMaxSpanSeconds = 7 * 24 * 3600;

inline uint32_t U32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int16_t S16(const uint8_t *p)
{
    return static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8);
}

// The k-th of the 12-bit codes packed two to three bytes from p.
inline int32_t Packed12(const uint8_t *p, int32_t k)
{
    const uint8_t *b = p + (k / 2) * 3;
    if (k % 2 == 0)
        return b[0] + 256 * (b[1] & 0x0F);
    return (b[1] >> 4) + 16 * b[2];
}

// Decoded values are kept in 16 bits; a scale from the header can push them
// past that, and a clipped trace is far less misleading than a flipped one.
inline int16_t Saturate16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

// V4 and V5: the code is the whole signed word, truncated division.
inline int64_t EcgTrunc(int32_t code, int32_t range) { return int64_t(code - 2048) * range / 4096; }
// V6: a 12-bit code, rounded toward minus infinity (an arithmetic shift is
// exactly that for the power-of-two divisor, and this runs for every sample).
inline int64_t EcgFloor(int32_t code, int32_t range) { return (int64_t(code - 2048) * range) >> 12; }
inline int64_t Accel(int32_t code, int32_t range) { return int64_t(code - 2048) * range / 4096; }
inline int64_t Vbat(int32_t code, int32_t range) { return int64_t(code) * range / 4095; }

// The four limb leads of a 12-lead recording that are sums of the other two
// (I, aVR, aVL, aVF from II and III): their overview values are kept as
// small differences from what II and III predict, half a byte each.
constexpr int32_t kLimbLeads[4] = {0, 3, 4, 5};
inline int32_t PredictLimbLead(int32_t k, int32_t ii, int32_t iii)
{
    switch (k) {
    case 0: return ii - iii;        // I = II − III
    case 1: return -ii + iii / 2;   // aVR = −II + III / 2
    case 2: return -iii + ii / 2;   // aVL = −III + II / 2
    default: return (ii + iii) / 2; // aVF
    }
}
// The half byte that says "the value is in the exceptions".
constexpr uint8_t kLimbEscape = 8;

// Bytes of packed codes in one V6 frame of `codes` codes (two codes to three bytes).
inline int64_t PackedBytes(int64_t codes) { return (codes * 3 + 1) / 2; }

} // namespace RawFormat
