// Decoders of the recorder's streams: RR intervals (RRN), beat waveforms
// (GRN), averaged complexes (STN) and the fragment times refined from FRN.
// None of them reports an error: short or truncated streams simply give
// fewer records, and every read is bounded by the bytes actually present.
#include "EcgCard.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace EcgCardLayout;

void InverseSumDiffTransform(int32_t *c, int n)
{
    if (!c || n < 1 || n > 64 || (n & (n - 1)) != 0)
        return;
    // Coefficients run coarse to fine: 1 for the whole length, 2 for the
    // halves, 4 for the quarters... Level by level, the value a of a block
    // and its coefficient d give the values of its two halves, a + d and
    // a - d, so the values of the finest level are the samples in order.
    // Unsigned arithmetic keeps the wrap-around of 32-bit integers defined.
    uint32_t one[64], other[64];
    uint32_t *values = one, *next = other;
    values[0] = static_cast<uint32_t>(c[0]);
    for (int level = 1; level < n; level *= 2) {
        for (int j = 0; j < level; ++j) {
            const uint32_t d = static_cast<uint32_t>(c[level + j]);
            next[2 * j] = values[j] + d;
            next[2 * j + 1] = values[j] - d;
        }
        std::swap(values, next);
    }
    for (int i = 0; i < n; ++i)
        c[i] = static_cast<int32_t>(values[i]);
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
    FMinuteFirstRr.reserve(static_cast<size_t>(MaxMinutes));

    int32_t hour = 0, minute = 0, ms = 0;
    int32_t m = 0; // the first minute not yet given its first interval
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
        // A minute in which no interval starts points at the next interval
        // that does, so a jump to any minute lands at or after it.
        const int64_t start = static_cast<int64_t>(hour) * 60 + minute;
        while (m <= start && m < MaxMinutes) {
            FMinuteFirstRr.push_back(static_cast<int32_t>(FRr.size()));
            ++m;
        }
        const int32_t rr = value * 5;
        FRr.push_back(TRRInterval{code, rr, hour, minute, ms});

        // Full carry: an interval may span several minutes (a long pause
        // reaches 327,675 ms), so the clock is carried by division.
        // (Divisions only when a minute is complete: this runs once a beat.)
        ms += rr;
        if (ms >= 60000) {
            minute += ms / 60000;
            ms %= 60000;
            if (minute >= 60) {
                hour += minute / 60;
                minute %= 60;
            }
        }
    }
}

void TEcgCard::NoteRecordingLength()
{
    constexpr int64_t DayMs = int64_t(MaxMinutes) * 60000;
    FRecordedLength = 0;
    FRunsPastDay = false;

    // The beats say how long the recording ran, whether or not the window
    // decodes them: the clock of the RR stream, walked as its decoder walks
    // it. A recording stopped a moment past midnight closes its per-minute
    // streams with a block of that part minute, made by no beat; only a beat
    // that begins at 24:00:00 or later is a beat the day does not show.
    const QByteArray &rrn = FStreams[StreamRrn];
    const auto *p = reinterpret_cast<const uint8_t *>(rrn.constData());
    const qsizetype size = rrn.size();
    int64_t elapsed = 0, lastBeat = -1;
    for (qsizetype pos = 0; size - pos >= 2;) {
        int32_t value = p[pos];
        pos += 2;
        if (value == 255) {
            if (size - pos < 2)
                break;
            value = GetU16(p + pos);
            pos += 2;
        }
        lastBeat = elapsed;
        elapsed += int64_t(value) * 5;
    }
    if (lastBeat >= 0) {
        FRunsPastDay = lastBeat >= DayMs;
        FRecordedLength = elapsed;
        return;
    }

    // A card without beats has only its per-minute values. The recorder's
    // heart rate has a byte a minute, 0 for a minute without beats; an
    // averaged complex counts unless that rate says its minute had none.
    const QByteArray &hrn = FStreams[StreamHrn];
    int64_t last = -1;
    for (qsizetype i = hrn.size() - 1; i >= MaxMinutes && last < 0; --i)
        if (hrn.at(i) != 0)
            last = i;
    for (qsizetype i = FStreams[StreamStn].size() / StnBlockSize - 1; i > last && i >= MaxMinutes; --i)
        if (i >= hrn.size() || hrn.at(i) != 0) {
            last = i;
            break;
        }
    if (last >= MaxMinutes) {
        FRunsPastDay = true;
        FRecordedLength = (last + 1) * 60000;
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
    // As many records as the stream has minutes: a card of two hours does
    // not clear a whole day's records at every load.
    FStComplexes.assign(size_t(blocks), TSTSpectrum{});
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

    // Kept in locals: stores to the members would be taken as stores into
    // the complexes and keep the loop from running in vector registers.
    int32_t min1 = FStComplexes[0].A[0], max1 = min1;
    int32_t min2 = FStComplexes[0].B[0], max2 = min2;
    for (int m = 0; m < blocks; ++m) {
        const TSTSpectrum &cx = FStComplexes[m];
        for (int i = 0; i < 80; ++i) {
            min1 = std::min(min1, cx.A[i]);
            max1 = std::max(max1, cx.A[i]);
            min2 = std::min(min2, cx.B[i]);
            max2 = std::max(max2, cx.B[i]);
        }
    }
    FStMin1 = min1;
    FStMax1 = max1;
    FStMin2 = min2;
    FStMax2 = max2;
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
