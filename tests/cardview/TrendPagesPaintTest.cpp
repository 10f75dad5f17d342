// The ST trends, the arrhythmia chart and the intervals graph painted into
// images and checked at pixels whose positions follow from the layout rules:
// threshold zones, bar colours by the minute's own parity, the cut first
// arrhythmia bar, the tinted RR span over whole minute cells.
#include "cardview/ArrhythmiaPainter.h"
#include "cardview/GraphPrimitives.h"
#include "cardview/IntervalsPainter.h"
#include "cardview/StTrendPainter.h"

#include "TestApp.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QRgb Rgb(uint32_t bgr)
{
    return GraphPaint::Bgr(bgr).rgb();
}

constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kMagenta = 0xFFFF00FFu;

// An ST box 476 x 202: trend area (38, 1, 400, 200), zero row 100, 98 pixels
// for the full scale.
struct TStRig {
    TStTrendData Data;
    TStTrendView View;
    QImage Image{476, 202, QImage::Format_RGB32};
    QImage Scratch;
    GraphPaint::TLevelAreas Areas = GraphPaint::ComputeLevelGraphAreas(476, 202, false);

    TStRig()
    {
        TestApp::EnsureApp();
        Data.MinuteSt[0].assign(60, 0);
        Data.MinuteSt[1].assign(60, 0);
        Data.StScale = 200;
    }
    void Paint(int lead = 0)
    {
        Image.fill(kMagenta);
        QPainter p(&Image);
        StTrendPaint::PaintStBox(p, Scratch, Image.width(), Image.height(), Areas, Data, View, lead);
    }
    QRgb Trend(int x, int y) const { return Image.pixel(38 + x, 1 + y); }
    // Row of a level with the trend's factor: 98 pixels per full scale.
    int Row(int microvolts) const { return 100 - static_cast<int>(microvolts * (98.0 / Data.StScale)); }
};

} // namespace

TEST(StTrend, ThresholdZonesLieBeyondTheThresholdRows)
{
    const struct {
        int Rise, Drop, DeviceScale;
    } cases[] = {{133, 123, 20}, {138, 118, 20}, {131, 126, 40}, {128, 123, 20}};
    for (const auto &c : cases) {
        TStRig rig;
        rig.Data.RiseThreshold = c.Rise;
        rig.Data.DropThreshold = c.Drop;
        rig.Data.DeviceScale = c.DeviceScale;
        rig.Paint();
        const int r = rig.Row((c.Rise - 128) * c.DeviceScale);
        const int q = rig.Row((c.Drop - 128) * c.DeviceScale);
        // Column 1 is never a level-line dot and the trend lies on the zero row.
        if (r > 0) {
            EXPECT_EQ(rig.Trend(1, r - 1), Rgb(0xC0C0FF)) << c.Rise;
        }
        if (r < 100) {
            EXPECT_EQ(rig.Trend(1, r), kWhite) << c.Rise;
        }
        EXPECT_EQ(rig.Trend(1, q), Rgb(0xC0C0FF)) << c.Drop;
        EXPECT_EQ(rig.Trend(1, q - 1), kWhite) << c.Drop;
        EXPECT_EQ(rig.Trend(1, 199), Rgb(0xC0C0FF));
        if (c.Rise == 128) { // a 0 µV rise threshold tints the whole upper half
            EXPECT_EQ(rig.Trend(1, 99), Rgb(0xC0C0FF));
        }
    }
}

TEST(StTrend, BarsKeepEvenMinutesGreenWithAnOddFirstMinute)
{
    TStRig rig;
    rig.Data.MinuteSt[0][2] = 100;  // even: green, up from the zero row
    rig.Data.MinuteSt[0][3] = -100; // odd: lime, down from it
    rig.View.StDrawMode = 2;
    rig.View.Minutes.Zoom = 4;
    rig.View.Minutes.FirstMinute = 1;
    rig.Paint();
    // Minute 2 is cell 1 (x 4..7), minute 3 cell 2 (x 8..11).
    const int up = rig.Row(100), down = rig.Row(-100);
    EXPECT_EQ(rig.Trend(5, up), Rgb(0x008000));
    EXPECT_EQ(rig.Trend(5, 100), Rgb(0x008000));
    EXPECT_NE(rig.Trend(5, up - 1), Rgb(0x008000));
    EXPECT_EQ(rig.Trend(9, down), Rgb(0x00FF00));
    EXPECT_EQ(rig.Trend(9, 101), Rgb(0x00FF00));
    EXPECT_NE(rig.Trend(9, down + 1), Rgb(0x00FF00));

    // One pixel per minute: a line from the zero row to the level.
    rig.View.Minutes.Zoom = 1;
    rig.View.Minutes.FirstMinute = 0;
    rig.Paint();
    for (int y = up; y <= 100; ++y)
        ASSERT_EQ(rig.Trend(2, y), Rgb(0x008000)) << y;
    EXPECT_NE(rig.Trend(2, up - 1), Rgb(0x008000));

    // Line mode: through the middles of the minute cells.
    rig.View.StDrawMode = 1;
    rig.View.Minutes.Zoom = 4;
    rig.Paint();
    EXPECT_EQ(rig.Trend(2 * 4 + 2, up), Rgb(0x008000));
    EXPECT_EQ(rig.Trend(3 * 4 + 2, down), Rgb(0x008000));
    EXPECT_EQ(rig.Trend(4 * 4 + 2, 100), Rgb(0x008000));
    EXPECT_NE(rig.Trend(2 * 4 + 2, up - 1), Rgb(0x008000));
}

TEST(StTrend, CursorLineAndLevelLinesFollowTheView)
{
    TStRig rig;
    rig.View.Minutes.CursorShown = true;
    rig.View.Minutes.CursorMinute = 30;
    rig.View.Minutes.Zoom = 4;
    rig.View.Minutes.FirstMinute = 5;
    rig.Paint(1);
    const int x = (30 - 5) * 4 + 2;
    EXPECT_EQ(rig.Trend(x, 60), Rgb(0x800000));
    EXPECT_EQ(rig.Trend(x, 61), Rgb(0x800000));
    EXPECT_NE(rig.Trend(x, 62), Rgb(0x800000));

    // Level lines: complemented dots every fourth pixel at zero row +- k l s.
    const int t = QFontMetrics(GraphPaint::AxisFont()).height();
    const int n = static_cast<int>(100 / (t * 1.25));
    const int s = StTrendPaint::ScaleStep(n, 200);
    const int row = 100 + static_cast<int>(98.0 / 200 * s);
    ASSERT_LT(row, 199);
    EXPECT_EQ(rig.Trend(4, row), 0xFF000000u | (~rig.Trend(5, row) & 0x00FFFFFFu));
    EXPECT_EQ(rig.Trend(6, row), rig.Trend(5, row));
}

TEST(StTrend, HugeFullScaleEndsTheLevelWalk)
{
    // Past the largest step a level line can fall on the zero row; the walk
    // must still end.
    TStRig rig;
    rig.Data.StScale = 1000000;
    rig.Paint();
    EXPECT_EQ(rig.Trend(300, 100), GraphPaint::Bgr(0x808080).rgb());
    EXPECT_EQ(rig.Trend(301, 100), GraphPaint::Bgr(0x808080).rgb());
    QImage scale(36, 200, QImage::Format_RGB32);
    QImage scratch;
    QPainter p(&scale);
    StTrendPaint::DrawStScale(p, scratch, {0, 0, 36, 200}, 1000000);
    p.end();
    EXPECT_EQ(scale.pixel(0, 0), kWhite);
}

TEST(StTrend, ScaleStepsAndALowScaleAreaLeftUntouched)
{
    EXPECT_EQ(StTrendPaint::ScaleStep(5, 100), 20);
    EXPECT_EQ(StTrendPaint::ScaleStep(1, 100), 100);
    EXPECT_EQ(StTrendPaint::ScaleStep(3, 3000), 1000);
    EXPECT_EQ(StTrendPaint::ScaleStep(1, 5000), 2000);

    TestApp::EnsureApp();
    QImage img(40, 16, QImage::Format_RGB32);
    img.fill(kMagenta);
    QImage scratch;
    QPainter p(&img);
    StTrendPaint::DrawStScale(p, scratch, {2, 2, 36, 12}, 100);
    p.end();
    EXPECT_EQ(img.pixel(10, 8), kMagenta);
}

namespace {

// Arrhythmia box 476 x 243: chart (38, 1, 400, 220), time axis below.
struct TArithmRig {
    TArrhythmiaChartData Data;
    TArrhythmiaChartView View;
    QImage Image{476, 243, QImage::Format_RGB32};
    QImage Scratch;
    GraphPaint::TLevelAreas Areas = GraphPaint::ComputeLevelGraphAreas(476, 243, true);

    TArithmRig()
    {
        TestApp::EnsureApp();
        Data.ShownCounts.resize(24);
        Data.MinuteCount = 120;
        for (int p = 0; p < 24; ++p)
            Data.ShownCounts[p].Count[2] = static_cast<uint8_t>(2 + p % 3);
        View.Class = 2;
        View.ClassCaption = QStringLiteral("SVPB");
        View.BarsMode = true;
    }
    void Paint()
    {
        Image.fill(kMagenta);
        QPainter p(&Image);
        ArrhythmiaPaint::PaintBoxArithmPaint(p, Scratch, Image.width(), Image.height(), Areas, Data, View);
    }
    QRgb Chart(int x, int y) const { return Image.pixel(38 + x, 1 + y); }
};

} // namespace

TEST(ArrhythmiaChart, AreasOfTheSharedLayout)
{
    const GraphPaint::TLevelAreas a = GraphPaint::ComputeLevelGraphAreas(500, 300, true);
    auto eq = [](const TGraphArea &r, int l, int t, int w, int h) {
        return r.Left == l && r.Top == t && r.Width == w && r.Height == h;
    };
    EXPECT_TRUE(eq(a[GraphPaint::LvGraph], 38, 1, 424, 277));
    EXPECT_TRUE(eq(a[GraphPaint::LvLeftScale], 1, 1, 36, 277));
    EXPECT_TRUE(eq(a[GraphPaint::LvRightScale], 463, 1, 36, 277));
    EXPECT_TRUE(eq(a[GraphPaint::LvTimeAxis], 38, 279, 424, 20));
    // 38 pixels or less: a right scale of W - 2 and no graph.
    const GraphPaint::TLevelAreas narrow = GraphPaint::ComputeLevelGraphAreas(30, 100, false);
    EXPECT_EQ(narrow[GraphPaint::LvRightScale].Width, 28);
    EXPECT_EQ(narrow[GraphPaint::LvGraph].Width, 0);
}

TEST(ArrhythmiaChart, FirstBarIsCutAndBarsAlternateByPeriod)
{
    TArithmRig rig;
    rig.View.Minutes.Zoom = 2;
    rig.View.Minutes.FirstMinute = 3; // period 0 starts at x = -6
    rig.Paint();
    const int h = 220;
    const double k = 218.0 / 4; // largest count 4
    const int K = static_cast<int>(k * 65536);
    auto top = [&](int count) { return h - ((count * K) >> 16); };
    // Period 0 (even, green) covers x 0..3, period 1 (odd, pink) x 4..13.
    EXPECT_EQ(rig.Chart(1, h - 1), Rgb(0x008000));
    EXPECT_EQ(rig.Chart(3, top(2)), Rgb(0x008000));
    EXPECT_EQ(rig.Chart(3, top(2) - 1), kWhite);
    EXPECT_EQ(rig.Chart(5, h - 1), Rgb(0xF08080));
    EXPECT_EQ(rig.Chart(13, top(3)), Rgb(0xF08080));
    EXPECT_EQ(rig.Chart(14, h - 1), Rgb(0x008000));
    // The chart ends with the last period: 24 periods end at x = 234.
    EXPECT_EQ(rig.Chart(235, h - 1), kWhite);
}

TEST(ArrhythmiaChart, NothingRecordedAndNoClass)
{
    TArithmRig rig;
    rig.View.Class = 5; // no counts
    rig.Paint();
    for (int x = 0; x < 400; x += 7)
        ASSERT_EQ(rig.Chart(x, 219), kWhite) << x;
    // The note sits under the caption.
    bool text = false;
    const int t = QFontMetrics(GraphPaint::AxisFont()).height();
    for (int x = 6; x < 120 && !text; ++x)
        for (int y = t + 2; y < 2 * t + 2; ++y)
            text = text || rig.Chart(x, y) != kWhite;
    EXPECT_TRUE(text);

    rig.View.Class = -1;
    rig.Paint();
    for (int y = 0; y < 220; y += 5)
        for (int x = 0; x < 400; x += 9)
            ASSERT_EQ(rig.Chart(x, y), kWhite);
}

namespace {

struct TIntRig {
    TIntervalsGraphData Data;
    TIntervalsGraphView View;
    QImage Image{476, 236, QImage::Format_RGB32};
    QImage Scratch;

    TIntRig()
    {
        TestApp::EnsureApp();
        Data.MinuteHr.assign(60, 80);
        Data.MinHr = 60;
        Data.MaxHr = 120;
        Data.RrMinutes = {2, 2, 3, 5, 5, 7, 9};
        View.Zoom = 4;
        View.Areas = ComputeHrTrendAreas(476, 236);
    }
    void Paint()
    {
        Image.fill(kMagenta);
        QPainter p(&Image);
        IntervalsPaint::PaintBoxIntPaint(p, Scratch, Image.width(), Image.height(), Data, View);
    }
    QRgb Graph(int x, int y) const { return Image.pixel(38 + x, 1 + y); }
};

} // namespace

TEST(IntervalsGraph, TintedSpanCoversWholeMinuteCells)
{
    TIntRig rig;
    const struct {
        int First, Visible, FromMinute, ToMinute;
    } cases[] = {{1, 4, 2, 5}, {5, 10, 7, 9}, {0, 1, 2, 2}};
    for (const auto &c : cases) {
        rig.View.FirstRr = c.First;
        rig.View.VisibleRrCount = c.Visible;
        rig.View.CurrentRr = 99; // none
        rig.Paint();
        const int left = c.FromMinute * 4, right = (c.ToMinute + 1) * 4;
        const int y = 5; // far above the 80 bpm trace, on no level line
        EXPECT_EQ(rig.Graph(left - 1, y), kWhite) << c.First;
        EXPECT_EQ(rig.Graph(left + 1, y), Rgb(0xFFD0D0)) << c.First;
        EXPECT_EQ(rig.Graph(right - 1, y), Rgb(0xFFD0D0)) << c.First;
        EXPECT_EQ(rig.Graph(right + 1, y), kWhite) << c.First;
    }
}

TEST(IntervalsGraph, CurrentRrDashesAndNoRrDrawsNothing)
{
    TIntRig rig;
    rig.View.FirstRr = 0;
    rig.View.VisibleRrCount = 2;
    rig.View.CurrentRr = 3; // minute 5
    rig.Paint();
    const int x = 5 * 4 + 2;
    EXPECT_EQ(rig.Graph(x, 4), qRgb(0, 0, 0));
    EXPECT_EQ(rig.Graph(x, 5), qRgb(0, 0, 0));
    EXPECT_EQ(rig.Graph(x, 6), qRgb(128, 128, 128));
    EXPECT_EQ(rig.Graph(x, 7), qRgb(128, 128, 128));

    rig.Data.RrMinutes.clear();
    rig.Paint();
    EXPECT_EQ(rig.Image.pixel(0, 0), kMagenta);
    EXPECT_EQ(rig.Image.pixel(200, 100), kMagenta);
}
