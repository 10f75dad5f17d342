// The fragment lead painters: grid, curve, rulers, marks, scale caption and
// calibration pulse at positions worked out from the strip's scale rules.
#include "cardview/GraphPrimitives.h"

#include "LegacyCardWriter.h"
#include "TestApp.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using GraphPaint::Bgr;

constexpr int kW = 600, kH = 200;

TFragment Flat(int lead1, int lead2)
{
    TFragment f = LegacyCardWriter::MakeFragment(0, 0, 0);
    for (int i = 0; i < 500; ++i) {
        f.Samples[2 * i] = static_cast<uint8_t>(128 + lead1);
        f.Samples[2 * i + 1] = static_cast<uint8_t>(128 + lead2);
    }
    return f;
}

QImage Paint(const TFragment *f, int lead, const GraphPaint::TFragmentStrip &strip)
{
    QImage image(kW, kH, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QImage scratch;
    QPainter p(&image);
    GraphPaint::DrawFragmentChannel(f, p, scratch, {0, 0, kW, kH}, lead, strip);
    return image;
}

} // namespace

TEST(GraphPrimitives, LeadCurveOnItsGridWithRulers)
{
    TestApp::EnsureApp();
    const TFragment f = Flat(25, -50); // 0.5 mV and -1 mV
    GraphPaint::TFragmentStrip strip; // 25 mm/s, 1.0 mV/cm
    const int y0 = kH / 2;
    QImage one = Paint(&f, 1, strip);
    // 15 * gain pixels per mV: lead 1 at y0 - 15.
    EXPECT_EQ(one.pixel(100, y0 - 15), qRgb(0, 0, 0));
    // The baseline is a 5-cm line of the green tile.
    EXPECT_EQ(one.pixel(101, y0), Bgr(0x60A060).rgb());
    // 500 samples at 25 mm/s end at x 374; grid only beyond.
    EXPECT_NE(one.pixel(400, y0 - 15), qRgb(0, 0, 0));
    // Bottom ruler: one second (75 px) silver, then white.
    EXPECT_EQ(one.pixel(10, kH - 2), Bgr(0xC0C0C0).rgb());
    EXPECT_EQ(one.pixel(80, kH - 2), qRgb(255, 255, 255));
    // Side rulers: silver below the baseline, white above.
    EXPECT_EQ(one.pixel(1, y0 + 3), Bgr(0xC0C0C0).rgb());
    EXPECT_EQ(one.pixel(1, y0 - 3), qRgb(255, 255, 255));

    QImage two = Paint(&f, 2, strip);
    EXPECT_EQ(two.pixel(100, y0 + 30), qRgb(0, 0, 0));
    EXPECT_EQ(two.pixel(101, y0), Bgr(0xA06060).rgb());

    // At 200 mm/s a sample takes 6 pixels; the strip starts at sample 10.
    strip.SpeedCode = 8;
    strip.FirstSample = 10;
    QImage fast = Paint(&f, 1, strip);
    EXPECT_EQ(fast.pixel(300, y0 - 15), qRgb(0, 0, 0));

    // No fragment: grid alone, no rulers or curve.
    QImage empty = Paint(nullptr, 2, GraphPaint::TFragmentStrip{});
    EXPECT_EQ(empty.pixel(1, y0 + 4), qRgb(255, 255, 255));
    EXPECT_EQ(empty.pixel(1, y0 + 3), Bgr(0xF0C8C8).rgb());
}

TEST(GraphPrimitives, MarksCaptionAndCalibration)
{
    TestApp::EnsureApp();
    const TFragment f = Flat(0, 0);
    GraphPaint::TFragmentStrip strip;
    strip.Marks.push_back({0, 1, 100, 200, 40, 0}); // time mark, 1 s
    strip.Marks.push_back({1, 1, 0, 0, 0, 50});    // level mark, 1 mV, label at x 0
    QImage image = Paint(&f, 1, strip);
    // Time mark: dotted green columns at samples 100 and 200 (x 75 and 150).
    EXPECT_EQ(image.pixel(75, 0), Bgr(0x008000).rgb());
    EXPECT_EQ(image.pixel(75, 1), Bgr(0x008000).rgb());
    EXPECT_NE(image.pixel(75, 2), Bgr(0x008000).rgb());
    EXPECT_EQ(image.pixel(150, 4), Bgr(0x008000).rgb());
    // Its bar at the label row between the columns.
    EXPECT_EQ(image.pixel(78, 40 - 2), Bgr(0x008000).rgb());
    // Level mark: dotted blue rows at 0 and 1 mV.
    EXPECT_EQ(image.pixel(300, kH / 2 - 30), Bgr(0xC00000).rgb());
    EXPECT_NE(image.pixel(302, kH / 2 - 30), Bgr(0xC00000).rgb());

    // Scale caption in the top right corner of lead 1: gray border below it.
    QPainter probe(&image);
    GraphPaint::SetGraphLabelFont(probe);
    const int t = probe.fontMetrics().height();
    probe.end();
    EXPECT_EQ(image.pixel(kW - 6, t + 2), QColor(Qt::gray).rgb());
    EXPECT_EQ(image.pixel(kW - 6, t + 1), qRgb(255, 255, 255));

    QImage cal(40, kH, QImage::Format_RGB32);
    QImage scratch;
    QPainter p(&cal);
    GraphPaint::DrawCalibrationStrip(false, p, scratch, {0, 0, 40, kH}, 1, GraphPaint::TFragmentStrip{});
    p.end();
    const QRgb purple = Bgr(0x400040).rgb();
    const int top = kH / 2 - 30;
    EXPECT_TRUE(cal.pixel(16, top) == purple || cal.pixel(16, top - 1) == purple);
    EXPECT_TRUE(cal.pixel(8, kH / 2) == purple || cal.pixel(8, kH / 2 - 1) == purple);
    EXPECT_EQ(cal.pixel(39, 5), qRgb(0, 0, 0));
}

TEST(GraphPrimitives, ScaleCaptionTextsForEveryCode)
{
    TestApp::EnsureApp();
    // Codes outside 1, 2, 4 read as 200 mm/s and 0,25 mV/cm: the box is as
    // wide as for code 8.
    auto boxLeft = [](int speed, int gain) {
        QImage image(500, 40, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        GraphPaint::DrawScaleCaptionFor(p, {0, 0, 500, 40}, speed, gain);
        p.end();
        for (int x = 0; x < 500; ++x)
            if (image.pixel(x, 0) == QColor(Qt::gray).rgb())
                return x;
        return -1;
    };
    EXPECT_EQ(boxLeft(3, 5), boxLeft(8, 8));
    EXPECT_NE(boxLeft(1, 2), boxLeft(8, 8));
    EXPECT_GT(boxLeft(1, 1), 0);
}

// A clock label centred on its tick moves inwards just enough to stay whole:
// the first one of a trend that starts on the hour keeps its hour, the last
// one its minutes.
TEST(GraphPrimitives, TimeLabelsStayWholeAtTheAxisEnds)
{
    struct TCase {
        int X, TextWidth, AxisWidth, Left;
    };
    for (const TCase &c : {TCase{0, 30, 500, 0}, TCase{10, 30, 500, 0}, TCase{250, 30, 500, 235},
                           TCase{495, 30, 500, 470}, TCase{499, 31, 500, 469}, TCase{5, 40, 30, 0}})
        EXPECT_EQ(GraphPaint::TimeLabelLeft(c.X, c.TextWidth, c.AxisWidth), c.Left) << c.X << ' ' << c.AxisWidth;

    TestApp::EnsureApp();
    // A trend from 10:00 at one pixel a minute: "10:00" stands on minute 0.
    const int w = 400, h = 20;
    QImage axis(w, h, QImage::Format_RGB32);
    axis.fill(Qt::magenta);
    {
        QImage scratch;
        QPainter p(&axis);
        GraphPaint::DrawTimeAxis(p, scratch, {0, 0, w, h}, {1, 0, 600, 10, 0});
    }
    QImage label(w, h, QImage::Format_RGB32);
    label.fill(Qt::white);
    int textWidth = 0;
    {
        QPainter p(&label);
        p.setFont(GraphPaint::AxisFont());
        p.setPen(Qt::black);
        textWidth = p.fontMetrics().horizontalAdvance(QStringLiteral("10:00"));
        p.drawText(0, 6 + p.fontMetrics().ascent(), QStringLiteral("10:00"));
    }
    ASSERT_LT(textWidth + 2, 60);
    EXPECT_EQ(axis.copy(0, 6, textWidth + 2, h - 6), label.copy(0, 6, textWidth + 2, h - 6));
}
