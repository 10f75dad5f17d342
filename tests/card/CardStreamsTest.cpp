// Decoding of the recorder's streams: RR intervals with their elapsed clock,
// beat waveforms, averaged complexes and the fragment times.
#include "CardTestUtil.h"

#include <gtest/gtest.h>

#include <random>

using namespace CardTest;

namespace {
// Builds legacy cards whose streams hold bytes written by hand or encoded by LegacyCardWriter,
// loads them, and compares what the getters return with values worked out from those bytes. The RR
// tests go through WithRrn, which replaces a card's RR stream, and ExpectClock, which checks where
// an interval starts. Cut-off streams and indexes past the end are tried too: an incomplete entry
// or block is dropped, and a missing record reads as zeros. The stretch test computes its expected
// samples with InverseSumDiffTransform, which has a test of its own against a direct sum.
LegacyCardWriter WithRrn(const QByteArray &rrn)
{
    LegacyCardWriter w(10);
    w.Siblings[TEcgCard::StreamRrn] = rrn;
    return w;
}

// The start of an interval. Seconds have no field of their own: ms counts from the start of the
// minute, so 4 min 20 s is {0, 4, 20000}.
struct Clock {
    int hour, minute, ms;
};

void ExpectClock(const TRRInterval &r, Clock c)
{
    EXPECT_EQ(r.Hour, c.hour);
    EXPECT_EQ(r.Minute, c.minute);
    EXPECT_EQ(r.Millisecond, c.ms);
}
} // namespace

TEST(RrStream, EscapeAndTruncatedEntries)
{
    struct Case {
        QByteArray bytes;
        int count;
    };
    // An entry is a value byte in steps of 5 ms, then a code byte: 0x64 is 100, so 500 ms with
    // code 7. A value byte of 0xFF means that the value follows the code as two bytes, low one
    // first: 10 27 is 0x2710 = 10000, so 50000 ms with code 3. The lengths are passed explicitly
    // so that each case ends exactly where it is meant to be cut.
    const Case cases[] = {
        {QByteArray("\x64\x07\xFF\x03\x10\x27", 6), 2},
        {QByteArray("\x64\x07\xFF\x03\x10", 5), 1}, // escape without its whole value
        {QByteArray("\x64\x07\xFF\x03", 4), 1},     // escape with nothing after it
        {QByteArray("\x64\x07\x20", 3), 1},         // trailing odd byte
        {QByteArray("\x64", 1), 0},
    };
    for (const Case &c : cases) {
        auto card = Load(WithRrn(c.bytes));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->GetRrCount(), c.count) << c.bytes.toHex().constData();
    }
    auto card = Load(WithRrn(cases[0].bytes));
    const TRRInterval a = card->GetRrInterval(0);
    const TRRInterval b = card->GetRrInterval(1);
    EXPECT_EQ(a.Code, 7);
    EXPECT_EQ(a.RR, 500);
    ExpectClock(a, {0, 0, 0});
    EXPECT_EQ(b.Code, 3);
    EXPECT_EQ(b.RR, 50000);
    // An interval's clock is the sum of those before it, so the second starts at 500 ms, whatever
    // its own length.
    ExpectClock(b, {0, 0, 500});
    EXPECT_EQ(card->GetRrInterval(2).RR, 0);
    EXPECT_EQ(card->GetRrInterval(-1).RR, 0);
}

TEST(RrStream, ClockCarriesWholeMinutesAndHours)
{
    // A long pause must move every later interval by all the minutes it
    // spans, not by one.
    const QByteArray rrn = LegacyCardWriter::EncodeRrn({{30000, 1}, {30000, 1}, {200000, 2}, {1000, 3},
                                                         {300000, 4}, {300000, 4}, {300000, 4}, {300000, 4},
                                                         {300000, 4}, {300000, 4}, {300000, 4}, {300000, 4},
                                                         {300000, 4}, {300000, 4}, {300000, 4}, {300000, 4},
                                                         {1000, 5}});
    auto card = Load(WithRrn(rrn));
    ASSERT_TRUE(card);
    ASSERT_EQ(card->GetRrCount(), 17);
    ExpectClock(card->GetRrInterval(1), {0, 0, 30000});
    ExpectClock(card->GetRrInterval(2), {0, 1, 0});     // 60,000 ms is exactly minute 1
    ExpectClock(card->GetRrInterval(3), {0, 4, 20000}); // 200,000 ms later: three minutes on, 20,000 left
    ExpectClock(card->GetRrInterval(4), {0, 4, 21000});
    // Twelve pauses of five minutes: an hour later.
    ExpectClock(card->GetRrInterval(16), {1, 4, 21000});
}

TEST(RrStream, FirstIntervalOfEveryMinuteSkipsEmptyMinutes)
{
    // Minute 0: intervals 0 and 1; minutes 1 and 2 have no interval start;
    // minute 3: intervals 2 and 3.
    const QByteArray rrn = LegacyCardWriter::EncodeRrn({{30000, 0}, {200000, 0}, {1000, 0}, {1000, 0}});
    auto card = Load(WithRrn(rrn));
    ASSERT_TRUE(card);
    // The intervals start at 0, 30,000, 230,000 and 231,000 ms, the last two within minute 3. A
    // minute in which none starts gives the next one that does, hence 2 for minutes 1 and 2.
    const int expected[] = {0, 2, 2, 2};
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ(card->GetMinuteFirstRr(m), expected[m]) << "minute " << m;
    // Past the last minute the answer is 0, the same as for minute 0, so the value alone does not
    // tell the two apart.
    EXPECT_EQ(card->GetMinuteFirstRr(4), 0);

    std::vector<std::pair<int, uint8_t>> steady(200, {1000, 0});
    card = Load(WithRrn(LegacyCardWriter::EncodeRrn(steady)));
    EXPECT_EQ(card->GetMinuteFirstRr(1), 60);
    EXPECT_EQ(card->GetMinuteFirstRr(3), 180);
}

TEST(RrStream, SwitchedOffLeavesRrAndGrnEmpty)
{
    LegacyCardWriter w = WithRrn(LegacyCardWriter::EncodeRrn({{800, 1}, {800, 1}}));
    w.Siblings[TEcgCard::StreamGrn] = QByteArray(256, '\x01');
    auto off = Load(w, false);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->GetRrCount(), 0);
    EXPECT_EQ(off->GetGrnCount(), 0);
    // Two intervals of 800 ms take two bytes each (800 / 5 = 160 fits the value byte).
    EXPECT_EQ(off->GetRrnStream().size(), 4); // still carried
    auto on = Load(w, true);
    EXPECT_EQ(on->GetRrCount(), 2);
    EXPECT_EQ(on->GetGrnCount(), 256);
}

TEST(InverseSumDiff, MatchesTheHaarSynthesis)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-128, 127);
    for (int n : {1, 2, 8, 64}) {
        int32_t c[64];
        for (int i = 0; i < n; ++i)
            c[i] = d(rng);
        int32_t x[64];
        // The transform works in place, so the coefficients are kept in c for the direct sum
        // below.
        std::copy(c, c + n, x);
        InverseSumDiffTransform(x, n);
        for (int s = 0; s < n; ++s) {
            // A sample is c[0] plus or minus one coefficient per level: plus in the first half of
            // that coefficient's block, minus in the second. For n = 8, sample 5 is c[0] - c[1] +
            // c[3] - c[6]. Nothing is scaled, and for n = 1 the loop does not run and the value
            // stays as it was.
            int32_t expect = c[0];
            for (int levelSize = 1; levelSize < n; levelSize *= 2) {
                const int block = n / levelSize;
                const int32_t coef = c[levelSize + s / block];
                expect += (s % block) < block / 2 ? coef : -coef;
            }
            ASSERT_EQ(x[s], expect) << "n " << n << " sample " << s;
        }
    }
}

TEST(GrnStream, BlocksAndMadeUpRamps)
{
    const QByteArray rrn = LegacyCardWriter::EncodeRrn({{800, 0}});
    LegacyCardWriter w = WithRrn(rrn);
    // 100 bytes fall short of one 128-byte block, so no records come out at all, not even the
    // ramps.
    w.Siblings[TEcgCard::StreamGrn] = QByteArray(100, '\x05');
    auto card = Load(w);
    EXPECT_EQ(card->GetGrnCount(), 0);

    QByteArray block(128, '\0');
    // The first two bytes are the record's head and do not enter the samples; signed coefficients
    // follow, alternating between leads A and B. Coefficient 1 alone gives +3 over the first half
    // of lead A and -3 over the second.
    block[0] = '\x11';
    block[1] = '\x22';
    block[2] = '\x03'; // coefficient 1 of lead A
    block[3] = '\xFE'; // coefficient 1 of lead B, -2
    w.Siblings[TEcgCard::StreamGrn] = block + QByteArray(60, '\x7F'); // a partial second block
    card = Load(w);
    // One whole block already gives 256 records. Those without a block stay zero, except the last
    // two, which hold ramps between -30 and 30 that do not come from the stream.
    ASSERT_EQ(card->GetGrnCount(), 256);
    const TGRSpectrum g0 = card->GetGrnRecord(0);
    EXPECT_EQ(g0.Head[0], 0x11);
    EXPECT_EQ(g0.Head[1], 0x22);
    EXPECT_EQ(g0.A[0], 3);
    EXPECT_EQ(g0.A[63], -3);
    EXPECT_EQ(g0.B[0], -2);
    EXPECT_EQ(g0.B[63], 2);
    const TGRSpectrum g1 = card->GetGrnRecord(1);
    EXPECT_EQ(g1.A[0], 0);
    EXPECT_EQ(g1.A[40], 0);
    const TGRSpectrum g254 = card->GetGrnRecord(254);
    const TGRSpectrum g255 = card->GetGrnRecord(255);
    EXPECT_EQ(g254.A[0], -30);
    EXPECT_EQ(g254.A[63], 30);
    EXPECT_EQ(g254.B[0], -30);
    EXPECT_EQ(g255.A[0], 30);
    EXPECT_EQ(g255.A[63], -30);
    EXPECT_EQ(card->GetGrnRecord(256).A[0], 0);
}

TEST(StnStream, DecodesStretchesAndMarksEveryComplex)
{
    LegacyCardWriter w(10);
    w.Siblings[TEcgCard::StreamStn] = LegacyCardWriter::StnBlock(0, 0) + LegacyCardWriter::StnBlock(-3, 4, {{1, 0}})
        + QByteArray(63, '\x01'); // a partial block is ignored
    auto card = Load(w);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->GetDeviceScale(), 20);
    ASSERT_EQ(card->GetStComplexCount(), 2);

    const TSTSpectrum zero = card->GetStComplex(0);
    for (int i = 0; i < 78; ++i) {
        ASSERT_EQ(zero.A[i], 0) << i;
        ASSERT_EQ(zero.B[i], 0) << i;
    }
    // The last two positions are fixed marks of -1000 and 1000 on both leads, present even in a
    // complex whose samples are all zero.
    EXPECT_EQ(zero.A[78], -1000);
    EXPECT_EQ(zero.A[79], 1000);
    EXPECT_EQ(zero.B[78], -1000);
    EXPECT_EQ(zero.B[79], 1000);

    const TSTSpectrum c = card->GetStComplex(1);
    EXPECT_EQ(c.Level[0], -3);
    EXPECT_EQ(c.Level[1], 4);
    // Coefficient 1 = 1 times the scale of 20 gives 20 for samples 0 to 31 and -20 from 32 on.
    // Position 31 lies between the two, and (20 + -20) / 2 = 0.
    for (int i = 0; i <= 30; ++i)
        EXPECT_EQ(c.A[i], 20) << i;
    EXPECT_EQ(c.A[31], 0); // smoothed between 20 and -20
    for (int i = 32; i <= 77; ++i)
        EXPECT_EQ(c.A[i], -20) << i;
    EXPECT_EQ(c.A[78], -1000);
    EXPECT_EQ(c.B[40], 0);

    // The limits match the marks, not the samples, which stay within 20 of zero here.
    EXPECT_EQ(card->GetStComplexMin1(), -1000);
    EXPECT_EQ(card->GetStComplexMax1(), 1000);
    EXPECT_EQ(card->GetStComplexMid1(), 0);
    EXPECT_EQ(card->GetStComplex(2).A[78], 0);
}

TEST(StnStream, StretchPlacesTheLastQuarterOnEverySecondPosition)
{
    // Coefficients that make a ramp-like beat whose samples all differ.
    std::vector<std::pair<int8_t, int8_t>> coeffs;
    for (int j = 1; j <= 30; ++j)
        coeffs.push_back({static_cast<int8_t>(j * 3 - 40), static_cast<int8_t>(j)});
    LegacyCardWriter w(10);
    w.Header.DeviceScale = 40;
    const QByteArray block = LegacyCardWriter::StnBlock(0, 0, coeffs);
    w.Siblings[TEcgCard::StreamStn] = block;
    auto card = Load(w);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->GetDeviceScale(), 40);

    int32_t x[64] = {};
    // Lead A's coefficient j is byte 2 * j of the block, taken as signed; the bytes at 0 and 1 are
    // the levels, so x[0] stays 0.
    for (int j = 1; j <= 30; ++j)
        x[j] = static_cast<int8_t>(block[2 * j]);
    InverseSumDiffTransform(x, 64);
    for (int32_t &v : x)
        v *= 40;
    const TSTSpectrum c = card->GetStComplex(0);
    // Up to position 48 the even positions keep the sample of the same number; the odd samples
    // there are dropped and replaced by averages.
    for (int i = 0; i < 50; i += 2)
        EXPECT_EQ(c.A[i], x[i]) << i;
    // From here the samples are spread out: position 50 takes x[48], 52 takes x[49], and so on to
    // 76 with x[61]. Since x[48] also stands at 48, the average at 49 equals it too.
    for (int r = 49; r <= 62; ++r)
        EXPECT_EQ(c.A[2 * r - 48], x[r - 1]) << r;
    for (int i = 1; i <= 75; i += 2)
        EXPECT_EQ(c.A[i], (c.A[i - 1] + c.A[i + 1]) / 2) << i;
    // Position 78 held x[62] when 77 was smoothed, before the marks replaced it.
    EXPECT_EQ(c.A[77], (c.A[76] + x[62]) / 2);

    // Changing the recorder model rescales the same stream.
    card->SetDeviceScale(20);
    // The scale is kept in the card's main stream, so a changed model is part of what a save
    // writes.
    EXPECT_EQ(static_cast<uint8_t>(card->GetMainStream()[1281]), 20);
    card->RebuildStComplexes();
    // x was multiplied by 40, so half of it is the same sample at a scale of 20.
    EXPECT_EQ(card->GetStComplex(0).A[0], x[0] / 2);
    EXPECT_TRUE(card->IsModified());
}

TEST(FragmentTimes, RefinedOnlyByThePageOfTheSameIndex)
{
    LegacyCardWriter w(120);
    for (int i = 0; i < 10; ++i)
        w.Fragments.push_back(LegacyCardWriter::MakeFragment(i / 3, 10 + i, static_cast<uint8_t>(i)));
    QByteArray frn;
    // Page 2 carries minute 59 where its fragment has 12, so it must not refine that fragment, nor
    // keep pages 3 and 4 from refining theirs.
    for (int i = 0; i < 5; ++i)
        frn += LegacyCardWriter::FrnPage(i / 3, i == 2 ? 59 : 10 + i, static_cast<uint16_t>(100 * (i + 1)));
    frn += QByteArray(1000, '\0'); // partial page
    w.Siblings[TEcgCard::StreamFrn] = frn;
    auto card = Load(w);
    ASSERT_TRUE(card);
    ASSERT_EQ(card->GetFragmentCount(), 10);
    EXPECT_EQ(card->HasFragmentPages(), 1);
    for (int i = 0; i < 10; ++i) {
        const TFragmentTime t = card->GetFragmentTime(i);
        EXPECT_EQ(t.Hour, i / 3);
        EXPECT_EQ(t.Minute, 10 + i);
        const bool refined = i < 5 && i != 2;
        EXPECT_EQ(t.Flags, refined ? 1 : 0) << i;
        // The page's count is in steps of 5 ms: page 4 holds 500, which gives 2500 ms. Fragments
        // with no matching page keep 0 and no flag.
        EXPECT_EQ(t.Millisecond, refined ? 500 * (i + 1) : 0) << i;
    }
    // A real fragment 10 would be in hour 10 / 3 = 3, so hour 0 shows the empty record.
    EXPECT_EQ(card->GetFragmentTime(10).Hour, 0);

    w.Siblings.erase(TEcgCard::StreamFrn);
    card = Load(w);
    EXPECT_EQ(card->HasFragmentPages(), 0);
}
