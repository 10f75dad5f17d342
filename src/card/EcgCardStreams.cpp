// Decoders of the recorder's streams: RR intervals (RRN), beat waveforms
// (GRN), averaged complexes (STN) and the fragment times refined from FRN.
// None of them reports an error: short or truncated streams simply give
// fewer records, and every read is bounded by the bytes actually present.
#include "EcgCard.h"

#include <algorithm>
#include <cstring>

using namespace EcgCardLayout;

void InverseSumDiffTransform(int32_t *c, int n)
{
    if (!c || n < 1 || n > 64 || (n & (n - 1)) != 0)
        return;
    int32_t w[64] = {};
    w[0] = c[0];
    // Coefficients run coarse to fine: 1 for the whole length, 2 for the
    // halves, 4 for the quarters... Each goes to the start of the second half
    // of the block it describes.
    for (int levelSize = 1; levelSize < n; levelSize *= 2) {
        const int block = n / levelSize;
        for (int j = 0; j < levelSize; ++j)
            w[j * block + block / 2] = c[levelSize + j];
    }
    for (int h = n / 2; h >= 1; h /= 2) {
        for (int p = 0; p < n; p += 2 * h) {
            const int32_t a = w[p];
            const int32_t b = w[p + h];
            // Unsigned arithmetic keeps the wrap-around of 32-bit integers defined.
            w[p] = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
            w[p + h] = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
        }
    }
    std::memcpy(c, w, sizeof(int32_t) * static_cast<size_t>(n));
}

void TEcgCard::ParseRrStream()
{
    FRr.clear();
    FMinuteFirstRr.clear();
    const QByteArray &s = FStreams[StreamRrn];
    if (!FUseRrn || s.isEmpty())
        return;
    const auto *p = reinterpret_cast<const uint8_t *>(s.constData());
    const qsizetype size = s.size();
    FRr.reserve(static_cast<size_t>(size / 2));

    int32_t hour = 0, minute = 0, ms = 0;
    qsizetype pos = 0;
    while (size - pos >= 2) {
        int32_t value = p[pos];
        const uint8_t code = p[pos + 1];
        pos += 2;
        if (value == 255) {
            // Escape: the real value follows as a little-endian 16-bit number.
            if (size - pos < 2)
                break;
            value = GetU16(p + pos);
            pos += 2;
        }
        TRRInterval r;
        r.Code = code;
        r.RR = value * 5;
        r.Hour = hour;
        r.Minute = minute;
        r.Millisecond = ms;
        FRr.push_back(r);

        // Full carry: an interval may span several minutes (a long pause
        // reaches 327,675 ms), so the clock is carried by division.
        // (Divisions only when a minute is complete: this runs once a beat.)
        ms += r.RR;
        if (ms >= 60000) {
            minute += ms / 60000;
            ms %= 60000;
            if (minute >= 60) {
                hour += minute / 60;
                minute %= 60;
            }
        }
    }

    // A minute in which no interval starts points at the next interval that
    // does, so a jump to any minute lands at or after it.
    int32_t m = 0;
    for (size_t i = 0; i < FRr.size() && m < MaxMinutes; ++i) {
        const int64_t start = static_cast<int64_t>(FRr[i].Hour) * 60 + FRr[i].Minute;
        while (m <= start && m < MaxMinutes) {
            FMinuteFirstRr.push_back(static_cast<int32_t>(i));
            ++m;
        }
    }
}

void TEcgCard::ParseGrnStream()
{
    FGrn.clear();
    const QByteArray &s = FStreams[StreamGrn];
    if (FRr.empty() || s.size() < GrnBlockSize)
        return;
    const int blocks = static_cast<int>(std::min<qsizetype>(s.size() / GrnBlockSize, MaxGrnBlocks));
    const auto *p = reinterpret_cast<const uint8_t *>(s.constData());

    auto decode = [](const uint8_t *block) {
        TGRSpectrum g;
        g.Head[0] = block[0];
        g.Head[1] = block[1];
        g.A[0] = g.B[0] = 0;
        for (int i = 1; i < 64; ++i) {
            g.A[i] = static_cast<int8_t>(block[2 * i]);
            g.B[i] = static_cast<int8_t>(block[2 * i + 1]);
        }
        InverseSumDiffTransform(g.A, 64);
        InverseSumDiffTransform(g.B, 64);
        return g;
    };

    FGrn.assign(GrnRecordCount, TGRSpectrum{});
    for (int k = 0; k < blocks; ++k)
        FGrn[k] = decode(p + static_cast<qsizetype>(k) * GrnBlockSize);
    // Codes 254 and 255 get fixed made-up waveforms (a falling and a rising ramp).
    uint8_t made[GrnBlockSize];
    for (int k = 254; k <= 255; ++k) {
        std::memset(made, 0, sizeof made);
        std::memset(made + 2, static_cast<uint8_t>(static_cast<int8_t>(k == 254 ? -5 : 5)), GrnBlockSize - 2);
        FGrn[k] = decode(made);
    }
}

void TEcgCard::ParseStnStream()
{
    const TEcgCardHeader *h = Header();
    FDeviceScale = (h && h->DeviceScale == 40) ? 40 : 20;
    const QByteArray &s = FStreams[StreamStn];
    const int blocks = static_cast<int>(std::min<qsizetype>(s.size() / StnBlockSize, MaxMinutes));
    if (blocks == 0)
        return;
    if (FStComplexes.size() != static_cast<size_t>(MaxMinutes))
        FStComplexes.assign(MaxMinutes, TSTSpectrum{});
    const auto *p = reinterpret_cast<const uint8_t *>(s.constData());

    // Stretches the 64 decoded samples to 80: the last quarter of the beat is
    // spread over twice the positions, with midpoints between, then the odd
    // positions are smoothed. Positions 78 and 79 carry fixed marks.
    auto stretch = [](int32_t *y) {
        for (int r = 63; r >= 49; --r) {
            y[2 * r - 47] = (y[r] + y[r - 1]) / 2;
            y[2 * r - 48] = y[r - 1];
        }
        for (int i = 1; i <= 77; i += 2)
            y[i] = (y[i - 1] + y[i + 1]) / 2;
        y[78] = -1000;
        y[79] = 1000;
    };

    FStComplexCount = 0;
    for (int m = 0; m < blocks; ++m) {
        const uint8_t *block = p + static_cast<qsizetype>(m) * StnBlockSize;
        TSTSpectrum &cx = FStComplexes[m];
        std::fill(std::begin(cx.A), std::end(cx.A), 0);
        std::fill(std::begin(cx.B), std::end(cx.B), 0);
        for (int j = 1; j <= 30; ++j) {
            cx.A[j] = static_cast<int8_t>(block[2 * j]);
            cx.B[j] = static_cast<int8_t>(block[2 * j + 1]);
        }
        InverseSumDiffTransform(cx.A, 64);
        InverseSumDiffTransform(cx.B, 64);
        for (int i = 0; i < 64; ++i) {
            cx.A[i] *= FDeviceScale;
            cx.B[i] *= FDeviceScale;
        }
        stretch(cx.A);
        stretch(cx.B);
        cx.Level[0] = static_cast<int8_t>(block[0]);
        cx.Level[1] = static_cast<int8_t>(block[1]);
        ++FStComplexCount;
    }

    FStMin1 = FStMax1 = FStComplexes[0].A[0];
    FStMin2 = FStMax2 = FStComplexes[0].B[0];
    for (int m = 0; m < blocks; ++m) {
        const TSTSpectrum &cx = FStComplexes[m];
        for (int i = 0; i < 80; ++i) {
            FStMin1 = std::min(FStMin1, cx.A[i]);
            FStMax1 = std::max(FStMax1, cx.A[i]);
            FStMin2 = std::min(FStMin2, cx.B[i]);
            FStMax2 = std::max(FStMax2, cx.B[i]);
        }
    }
    FStMid1 = (FStMax1 + FStMin1) / 2;
    FStMid2 = (FStMax2 + FStMin2) / 2;
}

void TEcgCard::BuildFragmentTimes()
{
    FFragmentTimes.fill(TFragmentTime{});
    FFragmentPagesFound = 0;
    const int count = static_cast<int>(std::min<size_t>(FFragments.size(), MaxFragments));
    for (int i = 0; i < count; ++i) {
        FFragmentTimes[i].Hour = FFragments[i].Hour[0];
        FFragmentTimes[i].Minute = FFragments[i].Minute[0];
    }
    const QByteArray &s = FStreams[StreamFrn];
    if (s.isEmpty())
        return;
    const int pages = static_cast<int>(std::min<qsizetype>(s.size() / DevFragSize, MaxFragments));
    // Page i belongs to fragment i only; there is no search.
    for (int i = 0; i < std::min(count, pages); ++i) {
        TDevFrag page;
        std::memcpy(&page, s.constData() + static_cast<qsizetype>(i) * DevFragSize, sizeof page);
        TFragmentTime &t = FFragmentTimes[i];
        if (page.Hour == t.Hour && page.Minute == t.Minute) {
            t.Millisecond = 5 * GetU16(page.Position);
            t.Flags |= 1;
            FFragmentPagesFound = 1;
        }
    }
}
