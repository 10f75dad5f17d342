#include "CrcUnit.h"

#include <algorithm>
#include <array>
#include <libdeflate.h>

namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table()
{
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t r = static_cast<uint16_t>(i << 8);
        for (int k = 0; k < 8; ++k)
            r = (r & 0x8000) ? static_cast<uint16_t>((r << 1) ^ 0x1021) : static_cast<uint16_t>(r << 1);
        t[i] = r;
    }
    return t;
}

constexpr auto kCrc16 = MakeCrc16Table();

} // namespace

uint16_t Crc16Ccitt(const void *data, int32_t count)
{
    uint16_t reg = 0xFFFF;
    const auto *p = static_cast<const uint8_t *>(data);
    for (int32_t i = 0; i < count; ++i)
        reg = static_cast<uint16_t>(kCrc16[(p[i] ^ (reg >> 8)) & 0xFF] ^ (reg << 8));
    return reg;
}

uint32_t Crc32(const void *data, int32_t count)
{
    // libdeflate's CRC-32 is the same polynomial and register; it folds with
    // the processor's carry-less multiply, so the megabytes of a card cost a
    // small part of their load.
    if (count <= 0)
        return 0;
    return libdeflate_crc32(0, data, static_cast<size_t>(count));
}

uint32_t Crc32OfVector(const std::vector<uint8_t> &bytes, int32_t count)
{
    const auto n = std::min<int64_t>(count, static_cast<int64_t>(bytes.size()));
    return Crc32(bytes.data(), static_cast<int32_t>(n));
}
