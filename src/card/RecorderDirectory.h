#pragma once
// The recorder's data directory: 16 entries of 6 bytes, reached through the
// word at address 0x7FFC, each naming one memory area by bank and 16-bit
// address. Shared by the memory-dump reader and the recorder read-out so that
// both apply the same bounds to areas that come from outside.
#include "RecorderStreams.h"

#include <QByteArray>
#include <array>
#include <cstdint>

struct TRecorderArea
{
    int StartBank = 0;
    int EndBank = 0;
    int StartAddress = 0;
    int EndAddress = 0;
    qint64 Offset = 0; // into the memory image
    qint64 Length = 0; // may be negative for a damaged entry
};

class TRecorderDirectory
{
public:
    static constexpr qint64 ImageSize = 0x200000;
    static constexpr int AddressWordOffset = 0x7FFC;
    static constexpr int MaxEntries = 16;
    static constexpr int EntrySize = 6;
    static constexpr int Size = MaxEntries * EntrySize;
    static constexpr int HeartRateEntry = TRecorderStreams::HRN;

    // Image offset of a recorder address: addresses with bit 15 set lie in
    // the 32 KB window of their bank.
    static qint64 AreaOffset(int bank, int address);
    static qint64 AreaLength(int startBank, int endBank, int startAddress, int endAddress);

    // Takes the 96 directory bytes; entries end at the first one whose bank
    // byte is 0xFF (at most 16).
    void Parse(const uint8_t *bytes);
    // Reads the directory address at 0x7FFC of a full image and parses the
    // directory there. False when the image is not a full image.
    bool ParseImage(const QByteArray &image);

    int EntryCount() const { return Count; }
    const TRecorderArea &Entry(int i) const { return Entries[static_cast<size_t>(i)]; }
    const std::array<uint8_t, Size> &Bytes() const { return Raw; }
    int DirectoryAddress() const { return Address; }

    // Entry 4 (heart rate) is present and not empty.
    bool HasHeartRateArea() const;
    // Some entry holds data.
    bool HasAnyData() const;
    // The recorders' consistency rule: the entries that are entry 6 or lie in
    // banked memory (start bank <= end bank, both addresses >= 0x8000) must
    // number exactly 7. A valid INF area in banked memory thus fails it.
    int ConsistentEntryCount() const;
    bool IsConsistent() const { return ConsistentEntryCount() == 7; }
    // Area i lies wholly inside the image with a sane extent.
    bool AreaInsideImage(int i) const;
    // The first `count` entries (as far as the directory goes) are inside.
    bool AreasInsideImage(int count) const;

    // Copies areas 0..7 (as far as the directory goes) into the streams; the
    // caller has checked them with AreasInsideImage(8).
    void CutStreams(const QByteArray &image, TRecorderStreams &streams) const;

private:
    std::array<uint8_t, Size> Raw{};
    std::array<TRecorderArea, MaxEntries> Entries{};
    int Count = 0;
    int Address = 0;
};
