// Full-ECG navigation: the position setters, jumps, conversions and the
// mini span choice, as tables over a view with no window behind it.
#include "fullecg/FullEcgView.h"

#include <gtest/gtest.h>

using FullEcg::TFullEcgView;

namespace {

// Fields are written directly, so no setter has clamped or synchronised anything yet; a test that
// needs a position calls SetMainPosition itself.
TFullEcgView View(int rate, int64_t count, int mainWidth = 1000)
{
    TFullEcgView v;
    v.SampleRate = rate;
    v.SampleCount = count;
    v.MainWidth = mainWidth;
    v.MiniWidth = 800;
    v.MiniHeight = 320;
    return v;
}

} // namespace

TEST(FullEcgView, SetMainPositionClampsAndKeepsMiniRowsAroundTheStrip)
{
    struct TCase
    {
        int Rate;
        int64_t Count;
        int64_t Asked;
        // Last is inclusive. At 1000 Hz the strip holds 1000 * 1000 >> 7 = 7812 samples, so a
        // strip from 0 ends at 7811, and the last full screen of 100000 samples starts at 100000 -
        // 7812 = 92188. An empty recording gives 0 in all three, not -1.
        int64_t First, Last, Cursor;
    };
    // Width 1000 at "25" (128 px/s): 1000 * rate >> 7 samples visible.
    const TCase cases[] = {
        {1000, 0, 500, 0, 0, 0},                // empty recording
        {1000, 1, 500, 0, 0, 0},                // one sample
        {1000, 5000, 3000, 0, 4999, 3000},      // shorter than the strip: cursor follows, strip stays
        {1000, 100000, -5, 0, 7811, 0},
        {1000, 100000, 50000, 50000, 57811, 50000},
        {1000, 100000, 100000, 92188, 99999, 99999}, // to end: last full screen
        // Two days at 8,000 Hz: positions past 2^31.
        {8000, int64_t(48) * 3600 * 8000, int64_t(40) * 3600 * 8000, int64_t(40) * 3600 * 8000,
         int64_t(40) * 3600 * 8000 + 62499, int64_t(40) * 3600 * 8000},
    };
    for (const TCase &c : cases) {
        TFullEcgView v = View(c.Rate, c.Count);
        v.SetMainPosition(c.Asked);
        SCOPED_TRACE(testing::Message() << c.Rate << " Hz, " << c.Count << " samples, at " << c.Asked);
        EXPECT_EQ(v.FirstSample, c.First);
        EXPECT_EQ(v.LastSample, c.Last);
        EXPECT_EQ(v.CursorSample, c.Cursor);
        // The mini rows must cover the whole strip after each move, whatever was asked for; the
        // comparisons allow equality because an empty recording has both at 0.
        EXPECT_LE(v.MiniFirstSample, v.FirstSample);
        EXPECT_GE(v.MiniLastSample, v.LastSample);
    }
}

TEST(FullEcgView, MiniRowsMoveAloneUntilTheStripLeavesThem)
{
    TFullEcgView v = View(1000, 3600 * 1000);
    v.SetMiniMode(3);
    v.SetMainPosition(1200 * 1000);
    // Scrolling the mini rows leaves the strip where it was, even though 1200 s now lies before
    // the first row at 2000 s.
    v.SetMiniPosition(2000 * 1000);
    EXPECT_EQ(v.FirstSample, 1200 * 1000);
    EXPECT_EQ(v.MiniFirstSample, 2000 * 1000);
    // Even a one-sample move of the strip brings the rows back to it. They start at exactly sample
    // 1199999, not at a rounded row boundary.
    v.SetMainPosition(v.FirstSample - 1);
    EXPECT_EQ(v.MiniFirstSample, v.FirstSample);
}

TEST(FullEcgView, Conversions)
{
    TFullEcgView v = View(1000, 1000000);
    struct TCase
    {
        int Span;
        // PixelsBack is converted from Pixels, not from Samples, so it shows what rounding loses:
        // 7 samples at 128 px/s are 0.896 px, which becomes 0 and comes back as 0.
        int64_t Samples, Pixels, PixelsBack;
    };
    const TCase cases[] = {{0, 1000, 64, 1000}, {1, 1000, 128, 1000}, {3, 1000, 512, 1000}, {1, 7, 0, 0}};
    for (const TCase &c : cases) {
        v.SpanIndex = c.Span;
        EXPECT_EQ(v.SamplesToPixels(c.Samples), c.Pixels) << c.Span;
        EXPECT_EQ(v.PixelsToSamples(c.Pixels), c.PixelsBack) << c.Span;
    }
    TFullEcgView slow = View(333, 1000);
    EXPECT_EQ(slow.MsToSamples(1000), 333);
    EXPECT_EQ(slow.SamplesToMs(1), 3);  // 3.003 rounds down
    // -800 * 333 / 1000 is -266.4, and negative times are cut toward zero; rounding down would
    // give -267.
    EXPECT_EQ(slow.MsToSamples(-800), -266);
    // x * spr of an hour in one row at 8,000 Hz passes 2^31 without harm.
    TFullEcgView big = View(8000, int64_t(48) * 3600 * 8000);
    big.MiniMode = 5;
    big.MiniHeight = 32;
    // An hour at 8,000 Hz is 28,800,000 samples, which still fits 32 bits; multiplied by x = 799
    // it is 23,011,200,000, which does not.
    EXPECT_EQ(big.GetSamplesPerRow(), int64_t(3600) * 8000);
    EXPECT_GT(big.MiniRowsPosition(799, 0), 0);
}

TEST(FullEcgView, JumpsLandOnComputedSamples)
{
    struct TCase
    {
        const char *Name;
        int64_t Position;
        int64_t Expected;
    };
    TFullEcgView v = View(1000, int64_t(48) * 3600 * 1000);
    // Minute jumps put the minute in the middle of the strip: 7812 / 2 = 3906, so 2:30 starts at
    // 9000000 - 3906 = 8996094, and minute 0 would be negative and stops at 0.
    const int64_t half = v.GetVisibleSampleCount() / 2;
    const int64_t last = v.SampleCount - 1;
    // Jumps are limited to the recording's samples, not to the last full screen: 47:59:59 comes
    // back as 172799000 although a full strip must start by 172792188. Fragment jumps land 3620
    // samples early, so 2 s gives 2000 - 3620 and is held at 0.
    const TCase cases[] = {
        {"time", v.TimePosition(1, 2, 3, 4), 3723004},
        {"rr origin", v.TimePosition(0, 0, 0, -800), 0},
        {"fragment", v.FragmentPosition(1, 0, 10, 500), 3600000 + 10500 - 3620},
        {"early fragment", v.FragmentPosition(0, 0, 2, 0), 0},
        {"fragment hour 255", v.FragmentPosition(255, 59, 59, 999), last},
        {"minute", v.MinutePosition(2, 30), 9000000 - half},
        {"minute 0", v.MinutePosition(0, 0), 0},
        {"near the end", v.TimePosition(47, 59, 59, 0), 47 * 3600000 + 59 * 60000 + 59000},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(c.Position, c.Expected) << c.Name;
}

TEST(FullEcgView, NavigationBoxSteps)
{
    TFullEcgView v = View(500, 3600 * 500);
    v.SetMainPosition(100000);
    using namespace FullEcg;
    // At 500 Hz a second is 500 samples and a minute 30000. NavTarget only computes, so each row
    // starts from the same 100000.
    const std::pair<TNavBox, int64_t> cases[] = {
        {nbToStart, 0},           {nbMinDown, 100000 - 30000}, {nbSecDown, 99500},
        {nbSecUp, 100500},        {nbMinUp, 130000},           {nbToEnd, 3600 * 500},
    };
    for (const auto &c : cases)
        EXPECT_EQ(v.NavTarget(c.first), c.second) << c.first;
    // The "to end" target is the sample count, one past the last sample; SetMainPosition is what
    // brings the cursor back to a real sample.
    v.SetMainPosition(v.NavTarget(nbToEnd));
    EXPECT_EQ(v.CursorSample, v.SampleCount - 1);
    EXPECT_EQ(v.LastSample, v.SampleCount - 1);
}

TEST(FullEcgView, FitMiniModeChoosesTheNearestSpan)
{
    struct TCase
    {
        int Width, Height, RowHeight, Mode;
    };
    // The seconds noted here agree with whole rows * width * 2 / row height: 1000 / 32 gives 31
    // rows, and 31 * 900 * 2 / 32 is 1743. The leftover part of a row doesn't count.
    const TCase cases[] = {
        {800, 3200, 32, 5},  // 100 rows: 5000 s wanted, an hour is nearest
        {800, 320, 32, 3},   // 10 rows: 500 s, 10 minutes
        {600, 32, 32, 0},    // 1 row: 37 s
        {1000, 320, 128, 0}, // 2 rows of 128: 31 s
        {900, 1000, 32, 4},  // 31 rows: 1743 s
        {1440, 32, 32, 0},   // 90 s: 60 s and 120 s equally near, the first wins
    };
    for (const TCase &c : cases) {
        // The recording is one second long, yet spans up to an hour are expected: the choice
        // depends on the window's size, not on the recording's length.
        TFullEcgView v = View(1000, 1000);
        v.MiniWidth = c.Width;
        v.MiniHeight = c.Height;
        v.RowHeight = c.RowHeight;
        EXPECT_EQ(v.FitMiniMode(), c.Mode) << c.Width << " x " << c.Height << " rows of " << c.RowHeight;
    }
    // RowHeight keeps the view's own default here, and the answer must match the first table row,
    // which sets 32.
    TFullEcgView v = View(1000, 1000);
    v.MiniWidth = 800;
    v.MiniHeight = 3200;
    EXPECT_EQ(v.FitMiniMode(), 5);
}

TEST(FullEcgView, SettersClamp)
{
    TFullEcgView v = View(1000, 10000000);
    // Each pair is the value asked for and the value kept. Span indexes run from 0 to 3, amplitude
    // indexes from 0 to 4 and row heights from 32 to 128; out-of-range values go to the nearer
    // limit.
    const std::pair<int, int> spans[] = {{-3, 0}, {2, 2}, {9, 3}};
    for (const auto &c : spans) {
        v.SetSpanIndex(c.first);
        EXPECT_EQ(v.SpanIndex, c.second);
    }
    const std::pair<int, int> amps[] = {{-1, 0}, {3, 3}, {5, 4}};
    for (const auto &c : amps) {
        v.SetAmplitudeIndex(c.first);
        EXPECT_EQ(v.AmplitudeIndex, c.second);
    }
    const std::pair<int, int> heights[] = {{28, 32}, {36, 36}, {132, 128}};
    for (const auto &c : heights) {
        v.SetRowHeight(c.first);
        EXPECT_EQ(v.RowHeight, c.second);
    }
}

TEST(FullEcgView, MousePositions)
{
    TFullEcgView v = View(1000, 600000);
    v.SetMiniMode(3);
    v.SetMainPosition(0);
    EXPECT_EQ(v.OverviewPosition(400, 800), 300000);
    // A mouse dragged past either edge of the 800-pixel overview gives the last or the first
    // sample.
    EXPECT_EQ(v.OverviewPosition(900, 800), 599999);
    EXPECT_EQ(v.OverviewPosition(-5, 800), 0);
    const int64_t spr = v.GetSamplesPerRow();
    // In mode 3 a row is 10 minutes, here the whole 600000 samples, so row 2 (y = 69) lies past
    // the recording's end. The mini positions come back unclamped, unlike OverviewPosition.
    EXPECT_EQ(v.MiniHeaderPosition(2 * 32 + 5), 2 * spr);
    // The clicked sample goes to the middle of the strip, hence half a screen is taken off: 600000
    // + 300000 - 3906 = 896094.
    EXPECT_EQ(v.MiniRowsPosition(400, 32), spr + spr / 2 - v.GetVisibleSampleCount() / 2);
    TFullEcgView empty = View(1000, 0);
    EXPECT_EQ(empty.OverviewPosition(10, 800), 0);
}

TEST(FullEcgView, ClockText)
{
    EXPECT_EQ(FullEcg::ClockText(0), QStringLiteral("00:00:00"));
    // 86401 seconds wrap past midnight to 1. Negative seconds must wrap backwards too, which a
    // plain % would not do.
    EXPECT_EQ(FullEcg::ClockText(23 * 3600 + 59 * 60 + 59 + 2), QStringLiteral("00:00:01"));
    EXPECT_EQ(FullEcg::ClockText(-1), QStringLiteral("23:59:59"));
}

// The line for the stretches a changed file cannot give: one stretch as it
// was always said; many of them, also running to the recording's end, as the
// span they lie in.
TEST(FullEcgView, LostStretchesText)
{
    using FullEcg::TLostStretch;
    // 36000 seconds, so t reads as 10:00:00 and t + 300 as 10:05:00.
    const int64_t t = 10 * 3600;
    struct TCase
    {
        std::vector<TLostStretch> Stretches;
        const char *Line;
    };
    // The flag marks a stretch running to the recording's end, whose end time is then left out of
    // the text. With several stretches only the first start and the start of that final one are
    // named; those between are covered by the wording.
    const TCase cases[] = {
        {{{t + 5, t + 9, false}}, "Файл полной записи изменён на диске: с 10:00:05 по 10:00:09 запись показать нельзя."},
        {{{t + 5, t + 599, true}}, "Файл полной записи изменён на диске: начиная с 10:00:05 запись показать нельзя."},
        {{{t + 5, t + 9, false}, {t + 60, t + 61, false}, {t + 70, t + 71, false}, {t + 300, t + 599, true}},
         "Файл полной записи изменён на диске в нескольких местах начиная с 10:00:05: эти места записи и всё с "
         "10:05:00 до конца показать нельзя, остальное показано."},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FullEcg::RecordingChangedText(c.Stretches), QString::fromUtf8(c.Line));
}
