// Per-minute series derived from the decoded streams and the header: heart
// rate and its extremes, ST levels, and the marked day or night period.
#include "EcgCard.h"

#include "Common/DelphiTime.h"

#include <algorithm>
#include <cstdlib>

using namespace EcgCardLayout;

void TEcgCard::BuildMinuteHrFromHeader()
{
    FMinuteCount = 0;
    FMinuteHr.assign(MaxMinutes, 0);
    const TEcgCardHeader *h = Header();
    if (!h)
        return;
    // The recorder's mean RR per minute in 10-ms units; the first 0 ends it.
    for (int m = 0; m < MaxMinutes && h->MinuteRr[m] != 0; ++m) {
        FMinuteHr[m] = std::min(6000 / h->MinuteRr[m], 255);
        FMinuteCount = m + 1;
    }
}

void TEcgCard::ClassifyRrIntervals()
{
    FMinuteHr.assign(MaxMinutes, 0);
    // 64-bit throughout: a crafted stream of long or merged intervals would
    // otherwise overflow the sums; real recordings never come near that.
    int64_t n = 800;     // running mean RR
    int64_t e = 800;     // previous accepted interval
    int64_t b = 800;     // interval (or merged intervals) under judgement
    int64_t pending = 0; // flagged short intervals waiting to be merged
    int32_t hold = 0;
    uint8_t prevCode = 0;
    int64_t elapsed = 0;
    float sum = 0;
    int32_t beats = 0;
    int32_t k = 0;

    // Without branches: whether the mean moves up or down follows the beats
    // themselves, which no predictor guesses (masks, since a compiler turns
    // a plain choice back into a jump).
    auto moveToward = [&n](int64_t target, int64_t step) {
        const int64_t up = -static_cast<int64_t>(n < target);
        const int64_t down = -static_cast<int64_t>(n > target);
        n += (step & up) - (step & down);
    };

    const size_t count = FRr.size();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = FRr[i].Code;
        const int64_t hlen = FRr[i].RR;
        elapsed += hlen;
        const bool flagged = c == 255 || prevCode == 255;
        const int64_t L = 8 * n / 10;
        const int64_t U = 12 * n / 10;
        const bool aloneNormal = L <= hlen && hlen <= U;

        bool judged = true;
        bool normal = false;
        if (pending != 0) {
            pending += hlen;
            if (flagged) {
                judged = false;
            } else {
                b = pending;
                pending = 0;
                normal = (L < b && b < U) || (2 * n <= b && b <= 2 * n + 100 && aloneNormal);
            }
        } else if (flagged && hlen < L) {
            pending = hlen;
            judged = false;
        } else {
            b = hlen;
            normal = aloneNormal;
        }

        if (judged) {
            e = std::max<int64_t>(e, 11);
            // The ratio 100 * b / e (b >= 0, e > 0) compared by products: a
            // division by a variable costs more than the rest of the beat.
            const int64_t b100 = 100 * b;
            const bool above80 = b100 >= 81 * e;
            if (hold == 0) {
                if (!flagged) {
                    if ((above80 && b100 < 190 * e) || normal)
                        moveToward(b, n / 64 + 5);
                } else if (normal && above80 && b100 < 150 * e) {
                    moveToward(b, 5);
                }
            }
            if (flagged)
                hold = 1;
            else if (hold > 0)
                --hold;
        }

        // The interval that crosses a minute boundary counts in the next
        // minute, and the last interval's own beat is never emitted: the
        // recorder's per-minute figures are made this way.
        if (elapsed > 60000 || i + 1 == count) {
            elapsed -= 60000;
            if (k < MaxMinutes) {
                // Zero-length intervals in a damaged stream can drive the mean
                // to zero or below; the rate still stays within 0..255.
                const float mean = beats == 0 ? 1.0f : sum / static_cast<float>(beats);
                FMinuteHr[k] = mean >= 255.0f ? 255 : (mean > 0.0f ? static_cast<int32_t>(mean) : 0);
                ++k;
            }
            sum = 0;
            beats = 0;
        }
        if (n != 0)
            sum += 60000.0f / static_cast<float>(n);
        ++beats;
        if (pending == 0)
            e = b;
        prevCode = c;
    }
    FMinuteCount = k;
}

void TEcgCard::FindHrExtremes()
{
    FHrMin = FHrMax = FHrMinMinute = FHrMaxMinute = 0;
    if (FMinuteCount <= 0)
        return;
    FHrMin = FHrMax = FMinuteHr[0];
    for (int m = 1; m < FMinuteCount; ++m) {
        if (FMinuteHr[m] < FHrMin) {
            FHrMin = FMinuteHr[m];
            FHrMinMinute = m;
        }
        if (FMinuteHr[m] > FHrMax) {
            FHrMax = FMinuteHr[m];
            FHrMaxMinute = m;
        }
    }
}

void TEcgCard::BuildStLevels()
{
    FStLevel[0].assign(MaxMinutes, 0);
    FStLevel[1].assign(MaxMinutes, 0);
    FStLevelRange = 0;
    const TEcgCardHeader *h = Header();
    if (h) {
        const int minutes = std::min(FMinuteCount, MaxMinutes);
        for (int m = 0; m < minutes; ++m) {
            FStLevel[0][m] = FDeviceScale * (h->StLead1[2 * m] - 128);
            FStLevel[1][m] = FDeviceScale * (h->StLead2[2 * m] - 128);
            FStLevelRange = std::max({FStLevelRange, std::abs(FStLevel[0][m]), std::abs(FStLevel[1][m])});
        }
    }
    if (FStLevelRange == 0)
        FStLevelRange = 100;
}

void TEcgCard::FindDayNightBounds()
{
    const int c = FMinuteCount - 1;
    if (FPeriodStored) {
        int first = FPeriodBegin;
        int last = FPeriodEnd;
        first = std::min(first, c);
        last = std::max(std::min(last, c), first);
        SetMarkedPeriod(first, last, FPeriodDay);
        return;
    }

    FPeriodStored = 1;
    const QTime start = DelphiTime::ToTime(FExamStart);
    const int startHour = start.isValid() ? start.hour() : 0;
    const int startMinute = start.isValid() ? start.minute() : 0;
    auto hourOf = [&](int i) { return (startHour + (startMinute + i) / 60) % 24; };

    int at22 = -1, at7 = -1;
    for (int i = 0; i <= c && (at22 < 0 || at7 < 0); ++i) {
        const int hour = hourOf(i);
        if (hour == 22 && at22 < 0)
            at22 = i;
        if (hour == 7 && at7 < 0)
            at7 = i;
    }
    if (at22 >= 0 && at7 >= 0) {
        if (at22 < at7)
            SetMarkedPeriod(at22, at7, 0);
        else
            SetMarkedPeriod(at7, at22, 1);
    } else if (at22 >= 0) {
        SetMarkedPeriod(at22, c, 0);
    } else if (at7 >= 0) {
        SetMarkedPeriod(0, at7, 0);
    } else if (c >= 0 && (hourOf(c) < 7 || hourOf(c) > 21)) {
        SetMarkedPeriod(0, c, 0);
    } else {
        SetMarkedPeriod(c, c, 0);
    }
}

void TEcgCard::SetMarkedPeriod(int first, int last, int day)
{
    // A period over the whole recording is shortened by its last minute; with
    // fewer than two minutes that would leave no valid minute at all, and the
    // bounds are used as minute indexes and stored as unsigned 16-bit values.
    if (FMinuteCount >= 2 && first == 0 && last == FMinuteCount - 1)
        last -= 1;
    const int top = std::max(FMinuteCount - 1, 0);
    first = std::clamp(first, 0, top);
    last = std::clamp(last, first, top);
    FPeriodBegin = first;
    FPeriodEnd = last;
    FPeriodDay = day;
}
