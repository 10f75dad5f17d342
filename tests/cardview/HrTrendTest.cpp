// The heart-rate trend's painting, checked pixel by pixel at positions worked
// out from the layout rules: a minute's bar, a level line, the cursors, the
// fragment band and the time axis.
#include "cardview/GraphPrimitives.h"
#include "cardview/HrTrendPainter.h"

#include "TestApp.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kW = 476, kH = 236; // graph area (38, 1, 400, 200)

QRgb Rgb(uint32_t bgr)
{
    return GraphPaint::Bgr(bgr).rgb();
}

struct TTrendRig {
    THrTrendData Data;
    THrTrendView View;
    QImage Image{kW, kH, QImage::Format_RGB32};
    QImage Scratch;

    TTrendRig()
    {
        TestApp::EnsureApp();
        // 60 minutes: 80 bpm, minute 5 at 120, minute 6 at 60.
        Data.MinuteHr.assign(60, 80);
        Data.MinuteHr[5] = 120;
        Data.MinuteHr[6] = 60;
        Data.MinHr = 60;
        Data.MaxHr = 120;
        Data.StartHour = 9;
        Data.StartMinute = 15;
        View.HrTrendAreas = ComputeHrTrendAreas(kW, kH);
    }
    void Paint()
    {
        Image.fill(Qt::magenta);
        QPainter p(&Image);
        HrTrendPaint::PaintBoxHSSPaint(p, Scratch, kW, kH, Data, View);
    }
    // A pixel of the graph area in its own coordinates.
    QRgb Graph(int x, int y) const { return Image.pixel(38 + x, 1 + y); }
    QRgb Band(int x, int y) const { return Image.pixel(38 + x, kH - 34 + y); }
    QRgb Axis(int x, int y) const { return Image.pixel(38 + x, kH - 21 + y); }
};

// Row of a rate in a graph area 200 high, as the trend's fixed-point rule
// gives it: scale from L = 2 x (60 / 2 - 1) = 58.
int RateRow(int rate)
{
    const double k = 198.0 / (120 - 58);
    const int K = static_cast<int>(k * 65536);
    return 199 - (((rate - 58) * K) >> 16);
}

} // namespace

TEST(HrTrend, AreasFollowTheWidthAndHeight)
{
    const THrTrendAreas a = ComputeHrTrendAreas(500, 300);
    auto eq = [](const TGraphArea &r, int l, int t, int w, int h) {
        return r.Left == l && r.Top == t && r.Width == w && r.Height == h;
    };
    EXPECT_TRUE(eq(a[HrGraph], 38, 1, 424, 264));
    EXPECT_TRUE(eq(a[HrLeftAxis], 1, 1, 36, 264));
    EXPECT_TRUE(eq(a[HrRightAxis], 463, 1, 36, 264));
    EXPECT_TRUE(eq(a[HrFragmentStrip], 38, 266, 424, 12));
    EXPECT_TRUE(eq(a[HrTimeAxis], 38, 279, 424, 20));
    EXPECT_TRUE(eq(a[HrCornerLeft], 1, 265, 36, 34));
    EXPECT_TRUE(eq(a[HrCornerRight], 463, 265, 36, 34));
    // A tiny box never gets a negative size.
    for (const TGraphArea &r : ComputeHrTrendAreas(10, 10)) {
        EXPECT_GE(r.Width, 0);
        EXPECT_GE(r.Height, 0);
    }
}

TEST(HrTrend, BarsAlternateByTheMinuteNumber)
{
    TTrendRig rig;
    rig.View.HrBarsMode = true;
    rig.View.HrZoom = 4;
    rig.View.HrFirstMinute = 1; // odd first minute: colours swap, minute parity wins
    rig.Paint();
    // Minute 5 (odd, blue) is cell 4: x 16..19; minute 6 (even, navy) x 20..23.
    const int top5 = RateRow(120), top6 = RateRow(60);
    EXPECT_EQ(rig.Graph(17, 199), Rgb(0xFF0000));
    EXPECT_EQ(rig.Graph(18, top5), Rgb(0xFF0000));
    EXPECT_EQ(rig.Graph(18, top5 - 1), qRgb(255, 255, 255));
    EXPECT_EQ(rig.Graph(21, 199), Rgb(0x800000));
    EXPECT_EQ(rig.Graph(22, top6), Rgb(0x800000));
    EXPECT_EQ(rig.Graph(22, top6 - 1), qRgb(255, 255, 255));
    // Level lines pass over the first colour (blue here) without a dot.
    for (int y = top5; y < 200; ++y)
        ASSERT_EQ(rig.Graph(16, y), Rgb(0xFF0000)) << y;
    // Nothing past the last minute (59 is cell 58, ending at x 236).
    EXPECT_EQ(rig.Graph(237, 199), qRgb(255, 255, 255));
}

TEST(HrTrend, LevelLinesMeetTheScaleLabels)
{
    TTrendRig rig;
    rig.Paint();
    const int t = QFontMetrics(GraphPaint::AxisFont()).height();
    const double k = 198.0 / 62;
    const double n = 198 / (t * 1.4);
    const int step = static_cast<int>(std::ceil(62 / n));
    const int first = 58 + static_cast<int>(std::ceil(t / (2 * k)));
    int lines = 0;
    for (int v = first; v <= 120; v += step, ++lines) {
        const int r = 199 - static_cast<int>((v - 58) * k);
        // Every fourth pixel of the row is inverted white, the rest stays.
        EXPECT_EQ(rig.Graph(300, r), qRgb(0, 0, 0)) << v;
        EXPECT_EQ(rig.Graph(301, r), qRgb(255, 255, 255)) << v;
        EXPECT_EQ(rig.Graph(302, r), qRgb(255, 255, 255)) << v;
        // The label of that value sits on the row in the left scale.
        bool ink = false;
        for (int x = 1; x < 37; ++x)
            for (int y = std::max(r - t / 2, 0); y < r + t / 2; ++y)
                ink = ink || rig.Image.pixel(x, 1 + y) != qRgb(255, 255, 255);
        EXPECT_TRUE(ink) << v;
    }
    EXPECT_GE(lines, 3);
}

TEST(HrTrend, MinuteCursorLineAndBox)
{
    TTrendRig rig;
    rig.View.HrZoom = 4;
    rig.View.MinuteCursorMode = true;
    rig.View.HrCursorMinute = 20;
    rig.Paint();
    const int x = 20 * 4 + 2;
    const QRgb lime = Rgb(0x00FF00);
    EXPECT_EQ(rig.Graph(x, 0), lime);
    EXPECT_EQ(rig.Graph(x, 1), lime);
    EXPECT_NE(rig.Graph(x, 2), lime);
    EXPECT_EQ(rig.Graph(x, 100), lime);
    // Left half: the box starts three pixels right of the line, green frame,
    // light green inside.
    EXPECT_EQ(rig.Graph(x + 3, 12), Rgb(0x008000));
    EXPECT_EQ(rig.Graph(x + 4, 3), Rgb(0xC0FFC0));
    EXPECT_NE(rig.Graph(x + 2, 12), Rgb(0x008000));

    // A cursor in the right half puts the box left of the line.
    rig.View.HrCursorMinute = 55;
    rig.Paint();
    const int x2 = 55 * 4 + 2;
    EXPECT_EQ(rig.Graph(x2, 0), lime);
    EXPECT_EQ(rig.Graph(x2 - 3, 12), Rgb(0x008000)); // the box's right frame
    EXPECT_NE(rig.Graph(x2 - 2, 12), Rgb(0x008000));
}

TEST(HrTrend, FragmentBandCursorAndFilter)
{
    TTrendRig rig;
    rig.View.HrZoom = 4;
    THrTrendData::TFragmentMark a, b;
    a.Minute = 7;
    a.ClassTexts[0] = QStringLiteral("SVPB ");
    b.Minute = 30;
    b.MatchesFilter = false;
    rig.Data.Fragments = {a, b};
    rig.Paint();
    EXPECT_EQ(rig.Band(29, 5), Rgb(0x000080));
    EXPECT_EQ(rig.Band(121, 5), Rgb(0x000080));
    EXPECT_EQ(rig.Band(60, 5), Rgb(0xC0C0C0));

    rig.Data.FilterActive = true;
    rig.Data.FilteredToCard = {0};
    rig.View.FragmentCursorMode = true;
    rig.View.CurrentFragment = 0;
    rig.Paint();
    EXPECT_EQ(rig.Band(29, 5), Rgb(0x000080));
    EXPECT_EQ(rig.Band(121, 5), qRgb(255, 255, 255));
    const int x = 7 * 4 + 2;
    EXPECT_EQ(rig.Graph(x, 0), Rgb(0x0000FF));
    EXPECT_EQ(rig.Graph(x + 4, 3), Rgb(0xC0C0FF));

    // A filtered index past the matching fragments draws no cursor.
    rig.View.CurrentFragment = 1;
    rig.Paint();
    EXPECT_NE(rig.Graph(x, 0), Rgb(0x0000FF));
}

TEST(HrTrend, TimeAxisTicksAndZoomCaption)
{
    TTrendRig rig;
    rig.View.HrZoomPending = true;
    rig.Paint();
    // z = 1 from 9:15: minor ticks every 10 clock minutes (minute 5 is
    // 9:20), a major tick with a label at 10:00 (minute 45).
    EXPECT_EQ(rig.Axis(5, 1), qRgb(0, 0, 0));
    EXPECT_EQ(rig.Axis(5, 2), qRgb(0, 0, 0));
    EXPECT_EQ(rig.Axis(5, 3), qRgb(255, 255, 255));
    EXPECT_EQ(rig.Axis(45, 4), qRgb(0, 0, 0));
    EXPECT_EQ(rig.Axis(45, 5), qRgb(255, 255, 255));
    EXPECT_EQ(rig.Axis(4, 1), qRgb(255, 255, 255));
    // The zoom caption: yellow box with a black frame at (2, 2).
    EXPECT_EQ(rig.Graph(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(rig.Graph(3, 3), Rgb(0x00FFFF));
    // Frames one pixel around the graph and the whole box.
    EXPECT_EQ(rig.Image.pixel(0, 100), qRgb(0, 0, 0));
    EXPECT_EQ(rig.Image.pixel(37, 100), qRgb(0, 0, 0));
}

TEST(HrTrend, ScaleOfAnEmptyCardStaysWhite)
{
    TestApp::EnsureApp();
    QImage image(40, 200, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QImage scratch;
    QPainter p(&image);
    GraphPaint::DrawHrScale(p, scratch, {2, 0, 36, 200}, 0, 0, false);
    p.end();
    for (int y = 0; y < 200; ++y)
        for (int x = 2; x < 38; ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
    EXPECT_EQ(image.pixel(0, 0), QColor(Qt::magenta).rgb());
    const GraphPaint::THrScale full = GraphPaint::HrScaleFor(200, 13, 61, 120, true);
    EXPECT_EQ(full.Lower, 0);
    EXPECT_EQ(GraphPaint::HrScaleFor(200, 13, 3, 120, false).Lower, 0);
    EXPECT_EQ(GraphPaint::HrScaleFor(200, 13, 61, 120, false).Lower, 58);
}
