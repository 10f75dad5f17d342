// The live-test graph as numbers and pixels: the scales, where a sample and
// the grid land, the measuring labels under the mouse, the battery box and
// the band layout.
#include "ecglink/ProbaGraphUnit.h"

#include "TestApp.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A colour as a 16-bit image stores it.
QRgb Stored(int32_t bgr)
{
    QImage one(1, 1, QImage::Format_RGB16);
    one.fill(QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
    return one.pixel(0, 0);
}

struct GraphRig
{
    TProbaGraph graph;
    TProbaView view;
    TProbaRings rings;
    GraphRig(int portKind, int w, int h)
    {
        TestApp::EnsureApp();
        view.PortKind = portKind;
        ProbaBandLayout(portKind, w, h, view.Bands);
    }
    QImage Paint(int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::gray);
        QPainter p(&img);
        view.BlinkRunning = graph.Paint(p, view, rings);
        return img;
    }
};

} // namespace

// Zoom 4 and 2 (50 mm/s, 1 mV/cm): 1 mV is drawn 30 pixels above the middle
// line, and the middle line is one of the 150-pixel grid lines.
TEST(ProbaGraph, OneMillivoltAtZoomFourAndTwo)
{
    GraphRig rig(1, 600, 1203);
    ASSERT_EQ(rig.view.Bands[0], QRect(0, 0, 600, 601));
    ASSERT_EQ(rig.view.Bands[1], QRect(0, 602, 600, 601));
    for (int i = 0; i < 400; ++i)
        rig.rings.PutEcg(1000, -1000, 0);
    EXPECT_EQ(ProbaInfoTexts(rig.view, rig.rings).front(), QStringLiteral("Масштаб:  50 мм/сек  1 мВ/см"));
    const QImage img = rig.Paint(600, 1203);
    const int mid = 300, right = 599;
    for (int back : {10, 100, 290}) {
        EXPECT_EQ(img.pixel(right - back, mid - 30), qRgb(0, 0, 0)) << back;
        EXPECT_NE(img.pixel(right - back, mid - 31), qRgb(0, 0, 0)) << back;
        EXPECT_EQ(img.pixel(right - back, 602 + mid + 30), qRgb(0, 0, 0)) << back;
    }
    // 400 samples fill 300 pixels; before them the ring's zeros lie on the
    // middle line.
    EXPECT_NE(img.pixel(right - 310, mid - 30), qRgb(0, 0, 0));
    const QRgb line150 = Stored(0x60A060);
    EXPECT_EQ(img.pixel(302, mid - 150), line150);
    EXPECT_EQ(img.pixel(302, mid + 150), line150);
    EXPECT_NE(img.pixel(302, mid - 149), line150);
    // The black line between the bands.
    EXPECT_EQ(img.pixel(302, 601), qRgb(0, 0, 0));

    // Without the grid: the lead's flat colour.
    rig.view.ShowGrid = false;
    EXPECT_EQ(rig.Paint(600, 1203).pixel(302, mid - 150), Stored(0xD8F0D8));
}

TEST(ProbaGraph, ScaleTablesFollowTheZoom)
{
    TProbaView v;
    TProbaRings r;
    const char *rows[5] = {"5 мм/сек  5 мВ/см", "10 мм/сек  2 мВ/см", "12.5 мм/сек  1 мВ/см", "25 мм/сек  0.5 мВ/см",
                           "50 мм/сек  0.2 мВ/см"};
    for (int z = 0; z <= 4; ++z) {
        v.HZoom = v.VZoom = z;
        EXPECT_EQ(ProbaInfoTexts(v, r).front(), QStringLiteral("Масштаб:  ") + QString::fromUtf8(rows[z]));
    }
    EXPECT_EQ(ProbaScale::TimeStep(7), 300);
    EXPECT_EQ(ProbaScale::AmplitudeStep(-1), 6);
}

// A time label spanning 160 samples made with the mouse; its end dragged
// past the right edge stops at 0 samples; 32 labels at most.
TEST(ProbaGraph, LabelsUnderTheMouse)
{
    GraphRig rig(3, 900, 302);
    const QRect band = rig.view.Bands[0];
    const int right = band.width() - 1, mid = band.height() / 2;
    ASSERT_TRUE(rig.graph.MouseDown(rig.view, QPoint(right, mid - 20), false));
    rig.graph.MouseMove(rig.view, QPoint(right - 120, mid - 20)); // 120 px at 300 px per 400 samples
    rig.graph.MouseUp();
    ASSERT_EQ(rig.view.Labels.size(), 1u);
    const TProbaLabel made = rig.view.Labels[0];
    EXPECT_EQ(made, (TProbaLabel{0, 1, 0, 160, 20, 0}));
    EXPECT_EQ(ProbaTimeLabelText(made, false), QStringLiteral("0,800с (75уд)"));
    EXPECT_EQ(ProbaTimeLabelText(TProbaLabel{0, 1, 40, 40, 0, 0}, false), QStringLiteral("0,000с"));
    EXPECT_EQ(ProbaTimeLabelText(made, true), QStringLiteral("0,800с"));
    EXPECT_EQ(ProbaLevelLabelText(TProbaLabel{1, 1, 0, 0, -250, 1030}, false), QStringLiteral("1,28мВ"));
    EXPECT_EQ(ProbaLevelLabelText(TProbaLabel{1, 1, 0, 0, -250, 1030}, true), QStringLiteral("1280мG"));

    // Grabbing the first end swaps the ends so the moved one is the second;
    // past the right edge it stops at 0 samples.
    ASSERT_TRUE(rig.graph.MouseDown(rig.view, QPoint(right, mid - 20), false));
    EXPECT_EQ(rig.graph.DragMode(), 1);
    rig.graph.MouseMove(rig.view, QPoint(right + 80, mid - 20));
    rig.graph.MouseUp();
    ASSERT_EQ(rig.view.Labels.size(), 1u);
    EXPECT_EQ(rig.view.Labels[0].X1, 160);
    EXPECT_EQ(rig.view.Labels[0].X2, 0);

    // Shift makes a level label; in band 2 it belongs to lead 2.
    ASSERT_TRUE(rig.graph.MouseDown(rig.view, QPoint(400, rig.view.Bands[1].top() + 20), true));
    rig.graph.MouseUp();
    EXPECT_EQ(rig.view.Labels.back().Kind, 1);
    EXPECT_EQ(rig.view.Labels.back().Lead, 2);
    EXPECT_EQ(rig.view.Labels.back().Y1, (50 - 20) * 1000 / 30);

    // The 33rd label drops the oldest.
    rig.view.Labels.clear();
    for (int k = 0; k < 33; ++k) {
        ASSERT_TRUE(rig.graph.MouseDown(rig.view, QPoint(20 + k * 25, 30), false));
        rig.graph.MouseUp();
    }
    ASSERT_EQ(rig.view.Labels.size(), 32u);
    EXPECT_EQ(rig.view.Labels.front().X1, (right - 45) * 400 / 300);
    // Outside every band nothing happens.
    EXPECT_FALSE(rig.graph.MouseDown(rig.view, QPoint(10, 100), false));
    rig.Paint(900, 302); // labels of all kinds paint without trouble
}

TEST(ProbaGraph, BatteryAndPosition)
{
    struct Case { int mv, percent; const char *advice; };
    const Case cases[] = {
        {1450, 100, "Батарея заряжена"}, {1000, 0, "Требуется зарядить батарею"},
        {900, 0, "Требуется зарядить батарею"}, {1280, 70, "Требуется зарядить батарею"},
        {1300, 75, "Рекомендуется дозарядить батарею"}, {1332, 83, "Батарея заряжена"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProbaBatteryPercent(c.mv), c.percent) << c.mv;
        EXPECT_EQ(ProbaBatteryAdvice(c.percent), QString::fromUtf8(c.advice)) << c.mv;
    }
    // Falling from 80 to 75 does not start the blink; rising from 70 to 75
    // keeps it until above 77.
    EXPECT_FALSE(ProbaBlinkAfter(75, ProbaBlinkAfter(80, false)));
    EXPECT_TRUE(ProbaBlinkAfter(75, ProbaBlinkAfter(70, false)));
    EXPECT_TRUE(ProbaBlinkAfter(77, true));
    EXPECT_FALSE(ProbaBlinkAfter(78, true));

    EXPECT_EQ(ProbaPositionText(0, -1000, 0), QStringLiteral("Положение: стоит/идет"));
    EXPECT_EQ(ProbaPositionText(0, 0, -1000), QStringLiteral("Положение: лежит на спине"));
    EXPECT_EQ(ProbaPositionText(-1000, 0, 0), QStringLiteral("Положение: лежит на правом боку"));
    EXPECT_EQ(ProbaPositionText(0, 0, 0), QStringLiteral("Положение: лежит на животе"));

    TProbaView v;
    v.PortKind = 3;
    v.AccelAvailable = true;
    TProbaRings r;
    r.PutBattery(1280);
    r.PutAccel(0, -1000, 0);
    EXPECT_EQ(ProbaInfoTexts(v, r), (QStringList{"Масштаб:  50 мм/сек  1 мВ/см", "Уровень батареи:  1,28В  (70%)",
                                                  "Требуется зарядить батарею", "Положение: стоит/идет"}));
}

// 1,280 mV: the painting switches the blink on, and while it runs the advice
// row takes the blink colour.
TEST(ProbaGraph, LowBatteryBlinksItsRow)
{
    GraphRig rig(3, 900, 302);
    rig.rings.PutBattery(1280);
    rig.Paint(900, 302);
    EXPECT_TRUE(rig.view.BlinkRunning);
    rig.view.BatteryColor = 0x8080FF;
    const QImage img = rig.Paint(900, 302);
    // Box at (6, 4); third row starts 1 + 2 × 17 pixels down.
    EXPECT_EQ(img.pixel(6 + 200, 4 + 1 + 2 * 17 + 2), Stored(0x8080FF));
    EXPECT_EQ(img.pixel(6 + 200, 4 + 1 + 17 + 2), Stored(0xFFFFFF));
    rig.rings.PutBattery(1450);
    rig.Paint(900, 302);
    EXPECT_FALSE(rig.view.BlinkRunning);
}

TEST(ProbaGraph, BandLayout)
{
    std::array<QRect, 3> b;
    ProbaBandLayout(3, 800, 302, b);
    EXPECT_EQ(b[0], QRect(0, 0, 800, 100));
    EXPECT_EQ(b[1], QRect(0, 101, 800, 100));
    EXPECT_EQ(b[2], QRect(0, 202, 800, 100));
    ProbaBandLayout(1, 800, 10, b);
    EXPECT_EQ(b[0], QRect(0, 0, 800, 4));
    EXPECT_EQ(b[1], QRect(0, 5, 800, 5));
    EXPECT_EQ(b[2], QRect(0, 202, 800, 100)); // unused by COM, left as it was
    ProbaBandLayout(3, 800, 1, b);
    EXPECT_EQ(b[0].height(), 0);
    EXPECT_EQ(b[2].height(), 0);
}
