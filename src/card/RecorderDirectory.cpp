/*
 * Decodes the recorder's directory into areas with image offsets and lengths, and copies those
 * areas out of a full image. Parsing keeps damaged entries as they stand and the checks judge them
 * afterwards, so a parse must come before the checks and the cut.
 */
#include "RecorderDirectory.h"

#include <cstring>

qint64 TRecorderDirectory::AreaOffset(int bank, int address)
{
    // Bank 1, address 0xC000 gives 0x14000. Parsed banks end at 31, so the highest offset is
    // 0x107FFF.
    if (address >= 0x8000)
        return static_cast<qint64>(address) + static_cast<qint64>(bank) * 0x8000;
    return address;
}

qint64 TRecorderDirectory::AreaLength(int s, int e, int a, int z)
{
    // The end address is not counted. Within one bank an end before the start gives a negative
    // length.
    if (s == e)
        return static_cast<qint64>(z) - a;
    // From bank 1, 0xC000 to bank 3, 0x9000: 0x4000 + 0x8000 + 0x1000 = 0xD000. An end of 0xFFFF
    // counts its own byte too. Reversed banks skip the loop and give 0.
    qint64 len = 0;
    for (int b = s; b <= e; ++b) {
        if (b == s)
            len += 0x10000 - static_cast<qint64>(a);
        else if (b == e)
            len += static_cast<qint64>(z) - 0x8000 + (z == 0xFFFF ? 1 : 0);
        else
            len += 0x8000;
    }
    return len;
}

void TRecorderDirectory::Parse(const uint8_t *bytes)
{
    std::memcpy(Raw.data(), bytes, Size);
    Count = 0;
    for (int i = 0; i < MaxEntries; ++i) {
        const uint8_t *e = Raw.data() + i * EntrySize;
        if (e[0] == 0xFF || e[1] == 0xFF)
            break;
        // Bytes 08 18 00 C0 00 90 read as banks 1 to 3, addresses 0xC000 and 0x9000, low byte
        // first. Entries past Count keep older values, so readers must stop at Count.
        TRecorderArea &a = Entries[static_cast<size_t>(i)];
        a.StartBank = e[0] >> 3;
        a.EndBank = e[1] >> 3;
        a.StartAddress = e[2] | (e[3] << 8);
        a.EndAddress = e[4] | (e[5] << 8);
        a.Offset = AreaOffset(a.StartBank, a.StartAddress);
        a.Length = AreaLength(a.StartBank, a.EndBank, a.StartAddress, a.EndAddress);
        ++Count;
    }
}

bool TRecorderDirectory::ParseImage(const QByteArray &image)
{
    if (image.size() < ImageSize)
        return false;
    const auto *img = reinterpret_cast<const uint8_t *>(image.constData());
    Address = img[AddressWordOffset] | (img[AddressWordOffset + 1] << 8);
    // A 16-bit address plus 96 bytes always lies inside the 2 MB image.
    Parse(img + Address);
    return true;
}

bool TRecorderDirectory::HasHeartRateArea() const
{
    // A negative length passes here; AreaInsideImage refuses it.
    return HeartRateEntry < Count && Entries[HeartRateEntry].Length != 0;
}

bool TRecorderDirectory::HasAnyData() const
{
    for (int i = 0; i < Count; ++i)
        if (Entries[static_cast<size_t>(i)].Length > 0)
            return true;
    return false;
}

int TRecorderDirectory::ConsistentEntryCount() const
{
    int n = 0;
    for (int i = 0; i < Count; ++i) {
        const TRecorderArea &a = Entries[static_cast<size_t>(i)];
        if (i == TRecorderStreams::SGN ||
            (a.StartBank <= a.EndBank && a.StartAddress >= 0x8000 && a.EndAddress >= 0x8000))
            ++n;
    }
    return n;
}

bool TRecorderDirectory::AreaInsideImage(int i) const
{
    if (i < 0 || i >= Count)
        return false;
    const TRecorderArea &a = Entries[static_cast<size_t>(i)];
    // Needs its own test: reversed banks have length 0 and would pass the checks below.
    if (a.StartBank > a.EndBank)
        return false;
    if (a.StartBank == a.EndBank && a.EndAddress < a.StartAddress)
        return false;
    if (a.Length < 0 || a.Offset < 0)
        return false;
    return a.Offset + a.Length <= ImageSize;
}

bool TRecorderDirectory::AreasInsideImage(int count) const
{
    for (int i = 0; i < count && i < Count; ++i)
        if (!AreaInsideImage(i))
            return false;
    return true;
}

void TRecorderDirectory::CutStreams(const QByteArray &image, TRecorderStreams &streams) const
{
    for (int i = 0; i < TRecorderStreams::Count; ++i) {
        streams[i].clear();
        // A missing or refused area leaves its stream empty. A negative length must not reach mid,
        // which would take it as "up to the end".
        if (i >= Count || !AreaInsideImage(i) || image.size() < ImageSize)
            continue;
        const TRecorderArea &a = Entries[static_cast<size_t>(i)];
        streams[i] = image.mid(a.Offset, a.Length);
    }
}
