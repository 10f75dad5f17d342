// The strip's grid, baselines and sample columns are written straight into
// the box's pixels: where they land, their dots, and the same picture on an
// image of another format.
#include "fullecg/FullEcgPainter.h"
#include "fullecg/FullEcgView.h"
#include "fullecg/RawUnit.h"

#include "Quantised.h"
#include "RawRecordingWriter.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace FullEcg;

namespace {

struct TStrip
{
    TRawData Raw;
    TFullEcgView View;

    TStrip(int channels, int rate)
    {
        TestApp::EnsureApp();
        const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("strip.raw"));
        EXPECT_TRUE(TestFiles::WriteBytes(path, RawRecordingWriter::V5File(7, channels, rate, 3000)));
        EXPECT_EQ(Raw.Load(path, 120), 0);
        View.SampleRate = Raw.GetSampleRate();
        View.SampleCount = Raw.GetSampleCount();
        View.MainWidth = 900;
        View.SetAmplitudeIndex(0);
        View.SetMainPosition(2500);
    }
    QImage Paint(bool grid, QImage::Format format = QImage::Format_RGB16)
    {
        QImage image(900, 400, format);
        TMainStripOptions o;
        o.ShowTimeGrid = grid;
        PaintMainStrip(image, Raw, View, o);
        return image;
    }
    // x of the sample, as the strip places it.
    int X(int64_t sample) const { return int(View.SamplesToPixels(sample - View.FirstSample)); }
};

} // namespace

TEST(FullEcgStripPixels, GridLinesAndTheirDots)
{
    TStrip s(1, 1000);
    const QImage img = s.Paint(true);
    const QRgb grid = Quantised(kBaselineColour);
    const QRgb back = Quantised(kStripBack);
    // A whole second: solid from top to bottom (the lead stays near the middle).
    const int sec = s.X(3000);
    for (int y : {0, 1, 2, 3, 100})
        EXPECT_EQ(img.pixel(sec, y), grid) << y;
    // A fifth of a second: one pixel in three from the top.
    const int fifth = s.X(3200);
    ASSERT_NE(fifth, sec);
    EXPECT_EQ(img.pixel(fifth, 0), grid);
    EXPECT_EQ(img.pixel(fifth, 1), back);
    EXPECT_EQ(img.pixel(fifth, 2), back);
    EXPECT_EQ(img.pixel(fifth, 3), grid);
}

TEST(FullEcgStripPixels, BaselineIsDottedFromTheLeftEdge)
{
    // A recording gone after loading: no leads, one baseline in the middle.
    TestApp::EnsureApp();
    TRawData gone;
    TFullEcgView v;
    v.SampleRate = 1000;
    v.SampleCount = 30000;
    v.MainWidth = 900;
    QImage img(900, 400, QImage::Format_RGB16);
    TMainStripOptions o;
    o.ShowTimeGrid = false;
    PaintMainStrip(img, gone, v, o);
    const int y = MainBaselines(1, img.height())[0];
    EXPECT_EQ(y, 200);
    int dots = 0;
    for (int x = 0; x < img.width(); ++x) {
        if (img.pixel(x, img.height() - 1) != Quantised(kStripBack))
            continue; // a second's tick
        const bool dot = img.pixel(x, y) == Quantised(kBaselineColour);
        EXPECT_EQ(dot, x % 3 == 0) << x;
        dots += dot;
    }
    EXPECT_GT(dots, 250);
}

TEST(FullEcgStripPixels, WithoutTheGridSecondsAreTicksAtTheFoot)
{
    TStrip s(1, 1000);
    const QImage img = s.Paint(false);
    const int sec = s.X(3000);
    const int h = img.height();
    EXPECT_EQ(img.pixel(sec, h - 1), Quantised(kBaselineColour));
    EXPECT_EQ(img.pixel(sec, h - 28), Quantised(kBaselineColour));
    EXPECT_EQ(img.pixel(sec, h - 29), Quantised(kStripBack));
    EXPECT_EQ(img.pixel(sec, 0), Quantised(kStripBack));
    EXPECT_EQ(img.pixel(s.X(3200), 0), Quantised(kStripBack));
}

TEST(FullEcgStripPixels, ColumnsJoinEachSampleToTheNext)
{
    // At 1,000 Hz several samples share a pixel column: every column of the
    // stroke is one unbroken run, and neighbouring runs touch or overlap.
    TStrip s(1, 1000);
    const QImage img = s.Paint(false);
    const QRgb lead = Quantised(LeadColour(0));
    int prevTop = -1, prevBottom = -1, columns = 0;
    for (int x = 0; x < img.width() - 1; ++x) {
        int top = -1, bottom = -1, runs = 0;
        for (int y = 0; y < img.height() - 30; ++y) {
            const bool on = img.pixel(x, y) == lead;
            if (on && (y == 0 || img.pixel(x, y - 1) != lead))
                ++runs;
            if (on) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        if (top < 0)
            continue;
        ++columns;
        EXPECT_EQ(runs, 1) << x;
        if (prevTop >= 0) {
            EXPECT_LE(top, prevBottom + 1) << x;
            EXPECT_GE(bottom, prevTop - 1) << x;
        }
        prevTop = top;
        prevBottom = bottom;
    }
    EXPECT_GT(columns, img.width() - 10);
}

TEST(FullEcgStripPixels, SamePictureOnA32BitImage)
{
    TStrip s(3, 1000);
    const QImage img16 = s.Paint(true);
    const QImage img32 = s.Paint(true, QImage::Format_RGB32).convertToFormat(QImage::Format_RGB16);
    // The clock labels at the foot are left out: glyph edges blend per format.
    const int rows = img16.height() - 20;
    EXPECT_EQ(img16.copy(0, 0, img16.width(), rows), img32.copy(0, 0, img32.width(), rows));
}
