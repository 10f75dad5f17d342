// The full-ECG frame over real raw files: pixels of its boxes at computed
// positions, navigation boxes held over hand-driven time, the wheel, and the
// load failure box.
#include "fullecg/FullEcgFrameUnit.h"
#include "fullecg/FullEcgPainter.h"

#include "Common/AppMessageBox.h"
#include "Common/GradientFill.h"
#include "Common/GraphControlUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "FrameFixture.h"
#include "ManualTimerSource.h"
#include "Quantised.h"
#include "RawRecordingWriter.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace W = RawRecordingWriter;
using namespace FullEcg;

namespace {

using Fixture = TOpenFrame;

// Matches whole pixel values, so the colour must already be rounded the way a 16-bit image rounds
// it, which is why callers pass it through Quantised. The row has to lie inside the image.
int CountRow(const QImage &image, int y, QRgb colour)
{
    int n = 0;
    for (int x = 0; x < image.width(); ++x)
        n += image.pixel(x, y) == colour;
    return n;
}

} // namespace

TEST(FullEcgPainter, BaselineTable)
{
    // Up to three leads split the height into equal gaps, one more than there are leads: for
    // three, 300 / 4 = 75, giving 75, 150 and 225.
    EXPECT_EQ(MainBaselines(1, 300), std::vector<int>({150}));
    EXPECT_EQ(MainBaselines(2, 300), std::vector<int>({100, 200}));
    EXPECT_EQ(MainBaselines(3, 300), std::vector<int>({75, 150, 225}));
    // h = 20, half = 10: six above the centre, six below.
    EXPECT_EQ(MainBaselines(12, 300), std::vector<int>({40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260}));
}

TEST(FullEcgPainter, TintAndGradientRows)
{
    QImage image(40, 10, QImage::Format_RGB16);
    image.fill(VclColor::ToQColor(kStripBack));
    // The columns -8 to 50 overrun the 40-pixel image on both sides, so this also checks clipping.
    // The 4 is a bound and not a row count: a count from row 2 would take in row 5, which must
    // stay as it was.
    TintRows(image, 2, 4, -8, 50, kTintMask);
    // Read as raw 16-bit words because the mask applies to the stored pixel, while pixel() would
    // return it widened to 8 bits a channel. Row 0 is outside the tint and serves as the
    // reference.
    const uint16_t back = reinterpret_cast<const uint16_t *>(image.constScanLine(0))[0];
    EXPECT_EQ(reinterpret_cast<const uint16_t *>(image.constScanLine(3))[39], back & kTintMask);
    EXPECT_EQ(reinterpret_cast<const uint16_t *>(image.constScanLine(5))[0], back);

    QImage g(10, 10, QImage::Format_RGB32);
    g.fill(Qt::white);
    {
        QPainter p(&g);
        // Row y lies y/10 of the way from black to the second colour: row 5 gives half, (50, 100,
        // 125), and row 9 gives nine tenths, (90, 180, 225). The 32-bit format keeps these values
        // exact.
        FillGradientRoundRect(p, QColor(0, 0, 0), 0, 0, 10, 10, QColor(100, 200, 250));
    }
    EXPECT_EQ(g.pixel(0, 0), qRgb(255, 255, 255)); // corner left out
    EXPECT_EQ(g.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(g.pixel(5, 9), qRgb(90, 180, 225)); // the bottom colour is never reached
    EXPECT_EQ(g.pixel(0, 5), qRgb(50, 100, 125));
}

TEST(FullEcgFrame, OverviewShowsMiniRangeAndCursor)
{
    Fixture f(1, 1000, 1200);
    TFullEcgFrame &fr = *f.Frame;
    fr.SetMainPosition(900 * 1000);
    const QImage img = fr.RenderOverview();
    const int w = img.width();
    const int64_t n = fr.View().SampleCount;
    // A sample's column is its share of the recording times the width, so a sample three quarters
    // through falls at three quarters of the image. Taking it from the view's own fields keeps the
    // test independent of the window layout.
    const int cursor = int(MulDiv64(fr.View().CursorSample, w, n));
    const int miniLeft = int(MulDiv64(fr.View().MiniFirstSample, w, n));
    EXPECT_EQ(img.pixel(cursor, 10), Quantised(0x4040FF));
    // One pixel inside and three outside leave the edge column itself unchecked. The strip is set
    // far into the recording so that there is image to the left of the range.
    EXPECT_EQ(img.pixel(miniLeft + 1, 12), Quantised(0xFFA0A0));
    EXPECT_EQ(img.pixel(miniLeft - 3, 12), Quantised(0xC0C0C0));
}

TEST(FullEcgFrame, MainStripDrawsEachLeadAroundItsBaseline)
{
    for (int channels : {1, 2, 3}) {
        Fixture f(channels, 1000, 30);
        f.Frame->SetAmplitudeIndex(0);
        const QImage img = f.Frame->RenderMainStrip();
        const std::vector<int> baselines = MainBaselines(channels, img.height());
        for (int lead = 0; lead < channels; ++lead) {
            SCOPED_TRACE(testing::Message() << channels << " leads, lead " << lead);
            // The lead is found by colour over the full height of the strip, so the check relies
            // on each lead's colour staying distinct from the others and from the background after
            // rounding.
            const QRgb colour = Quantised(LeadColour(lead));
            // At the smallest gain the stroke stays within 40 pixels of its baseline.
            int top = img.height(), bottom = -1;
            for (int y = 0; y < img.height(); ++y)
                if (CountRow(img, y, colour) > 0) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            // This is what catches a missing lead: with no pixel found, top stays at the image
            // height and bottom at -1, and both range checks below would still pass.
            EXPECT_GT(CountRow(img, baselines[size_t(lead)], colour), 0);
            EXPECT_GE(top, baselines[size_t(lead)] - 40);
            EXPECT_LE(bottom, baselines[size_t(lead)] + 40);
        }
    }
}

TEST(FullEcgFrame, RrBoxTopRowHasTheGradientTop)
{
    Fixture f(1, 1000, 30);
    f.Card.Rr.assign(40, 1000);
    // The fixture reset the view while the interval list was still empty, so it is reset again now
    // that the list is filled. Forty intervals of one second outlast the 30 s recording.
    f.Frame->ResetView();
    f.Frame->SetMainPosition(5000);
    // t0 = 5000 ms; interval 5 spans 4200..5200 ms, interval 6 starts at 5200.
    const TFullEcgView &v = f.Frame->View();
    const int64_t x1 = v.SamplesToPixels(v.MsToSamples(5200 - 5000));
    const int64_t x2 = v.SamplesToPixels(v.MsToSamples(6200 - 5000));
    const QImage img = f.Frame->RenderMainStrip();
    // The middle of interval 6 keeps clear of the box's sides and corners. Row 5 still showing the
    // strip background proves that row 6 is the top one.
    EXPECT_EQ(img.pixel(int((x1 + x2) / 2), 6), Quantised(0xF0C0C0));
    EXPECT_EQ(img.pixel(int((x1 + x2) / 2), 5), Quantised(kStripBack));
}

TEST(FullEcgFrame, MiniRowsTintTheMainRangeAcrossRows)
{
    Fixture f(1, 1000, 3600);
    TFullEcgFrame &fr = *f.Frame;
    // Put the strip across the boundary of rows 0 and 1.
    const int64_t spr = fr.View().GetSamplesPerRow();
    fr.SetMiniPosition(0);
    // Starting 1000 samples before the end of row 0 makes the strip run on into row 1. The
    // arithmetic holds only while row 0 begins at sample 0, hence the assertion that follows.
    fr.SetMainPosition(spr - 1000);
    ASSERT_EQ(fr.View().MiniFirstSample, 0);
    const std::vector<TRowSpan> spans = MiniRowSpans(fr.View(), fr.View().FirstSample, fr.View().LastSample);
    ASSERT_EQ(spans.size(), 2u);
    // Where the range carries on in the neighbouring row, its span ends 8 pixels beyond the image,
    // so the tint reaches the very edge there.
    EXPECT_EQ(spans[0].Right, fr.View().MiniWidth + 8);
    EXPECT_EQ(spans[1].Left, -8);
    // No leads drawn, so every pixel is background, mark or tint.
    QImage img(fr.View().MiniWidth, fr.View().MiniHeight, QImage::Format_RGB16);
    PaintMiniRows(img, fr.RawData(), fr.View(), 0, {});
    const auto at = [&](int x, int y) { return reinterpret_cast<const uint16_t *>(img.constScanLine(y))[x]; };
    const int rh = fr.View().RowHeight;
    const uint16_t back = at(2, 3 * rh + 2); // row 3 lies outside the strip
    EXPECT_EQ(img.pixel(2, 3 * rh + 2), Quantised(kStripBack));
    EXPECT_EQ(at(2, rh + 2), back & kTintMask);                          // row 1 from its left edge
    EXPECT_EQ(at(fr.View().MiniWidth - 3, 2), back & kTintMask);         // row 0 up to its right edge
    EXPECT_EQ(at(fr.View().MiniWidth / 2, rh + 2), back);                // row 1 after the strip
    EXPECT_EQ(img.pixel(0, rh - 1), Quantised(kBaselineColour));          // row separator (outline aside)
}

TEST(FullEcgFrame, HeldBoxStepsAtOnceThenRepeats)
{
    Fixture f(1, 1000, 600);
    TFullEcgFrame &fr = *f.Frame;
    TGraphCustomControl *box = fr.NavBoxes[nbSecUp];
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(fr.View().FirstSample, 1000);
    // The first repeat comes at 600 ms, a 500 ms delay plus one 100 ms period, so 499 ms changes
    // nothing and 101 ms more adds one step. The next 1000 ms add ten steps of 1000 samples: 2000
    // becomes 12000.
    f.Timers.Advance(499);
    EXPECT_EQ(fr.View().FirstSample, 1000);
    f.Timers.Advance(1 + 100);
    EXPECT_EQ(fr.View().FirstSample, 2000);
    f.Timers.Advance(1000);
    EXPECT_EQ(fr.View().FirstSample, 12000);
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(5, 5));
    f.Timers.Advance(1000);
    EXPECT_EQ(fr.View().FirstSample, 12000);
    EXPECT_FALSE(fr.IsNavPressed(nbSecUp));

    QTest::mousePress(fr.NavBoxes[nbToEnd], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(fr.View().CursorSample, fr.View().SampleCount - 1);
    EXPECT_EQ(fr.View().LastSample, fr.View().SampleCount - 1);
}

TEST(FullEcgFrame, WheelPerBox)
{
    Fixture f(1, 1000, 3600);
    TFullEcgFrame &fr = *f.Frame;
    fr.SetMiniMode(0);
    fr.SetMainPosition(600000);
    bool handled = false;
    fr.MainRowMouseWheel(1, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(fr.View().FirstSample, 600500);
    // Taken after the strip has moved, so only the rows' own wheel step is measured: one row back,
    // with the strip left where it was.
    const int64_t mini = fr.View().MiniFirstSample;
    handled = false;
    fr.MiniRowsMouseWheel(-1, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(fr.View().MiniFirstSample, mini - fr.View().GetSamplesPerRow());
    EXPECT_EQ(fr.View().FirstSample, 600500);

    // A real notch toward the user over the strip steps half a second on.
    QWheelEvent notch(QPointF(10, 10), fr.PaintBox121->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    // Qt reports a notch toward the user as -120, yet the strip moves forward as it did for +1 in
    // the direct call, so the sign turns on the way to the handler.
    QCoreApplication::sendEvent(fr.PaintBox121, &notch);
    EXPECT_EQ(fr.View().FirstSample, 601000);
}

TEST(FullEcgFrame, OverviewDragMovesTheStrip)
{
    Fixture f(3, 1000, 1200);
    TFullEcgFrame &fr = *f.Frame;
    const int w = fr.PaintBox122->width();
    QTest::mousePress(fr.PaintBox122, Qt::LeftButton, {}, QPoint(w / 4, 5));
    EXPECT_EQ(fr.View().CursorSample, MulDiv64(w / 4, fr.View().SampleCount, w));
    // A move during a drag names no button of its own but lists the left one as held, and the
    // event is built by hand to say exactly that.
    QMouseEvent move(QEvent::MouseMove, QPointF(w / 2, 5), fr.PaintBox122->mapToGlobal(QPointF(w / 2, 5)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(fr.PaintBox122, &move);
    EXPECT_EQ(fr.View().CursorSample, MulDiv64(w / 2, fr.View().SampleCount, w));
    QTest::mouseRelease(fr.PaintBox122, Qt::LeftButton, {}, QPoint(w / 2, 5));
    // Three leads make the mask 1 + 2 + 4 = 7, so all of them are still visible after the drag.
    EXPECT_EQ(fr.GetVisibleLeadMask(), 7);
}

TEST(FullEcgFrame, FailedLoadShowsTheErrorBox)
{
    TestApp::EnsureApp();
    const QString path = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("bad.raw"));
    ASSERT_TRUE(TestFiles::WriteBytes(path, QByteArray(100, 'x')));
    QString caption;
    // The hook answers in place of the message box, so the load returns without waiting for a
    // user, and it keeps the caption for the check.
    auto old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        caption = r.Caption;
        return int(AppMessageBox::mrOk);
    });
    ManualTimerSource timers;
    TFullEcgFrame frame(nullptr, &timers);
    EXPECT_EQ(frame.LoadRawFile(path), 1);
    EXPECT_EQ(caption, QStringLiteral("Ошибка"));
    // The hook holds a reference to the local caption and must not outlive this test. The only
    // assertion that can return early comes before it is set.
    AppMessageBox::SetHook(old);
}

namespace {

// Paint events of every widget of a frame, by widget.
class TPaintCounter : public QObject
{
public:
    // Only widgets that exist at this moment are watched, so the counter has to be made once the
    // frame is complete.
    explicit TPaintCounter(QWidget *root)
    {
        root->installEventFilter(this);
        for (QWidget *w : root->findChildren<QWidget *>())
            w->installEventFilter(this);
    }
    // A widget that has not painted has no entry, and value() then gives 0.
    int Of(QObject *box) const { return Paints.value(box); }
    int Total() const
    {
        int n = 0;
        for (const int k : Paints)
            n += k;
        return n;
    }
    void Reset() { Paints.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints[watched];
        // Returning false lets the event go on to its widget, so counting does not suppress the
        // painting.
        return false;
    }

private:
    QHash<QObject *, int> Paints;
};

} // namespace

// Shown and left alone, the viewer neither wakes nor paints: a minute of its
// clock fires no timer, and a repaint of the mini rows (which paints every box
// waiting in the same window) finds nothing else to paint. A change of the
// gain then repaints the scale column once.
TEST(FullEcgFrame, IdleViewerNeitherWakesNorRepaintsUntilSomethingChanges)
{
    Fixture f(3, 200, 600);
    TFullEcgFrame &fr = *f.Frame;
    TPaintCounter paints(&fr);
    fr.PaintBox111->update();
    fr.PaintBox121->update();
    // Paints left over from opening the frame must be done before counting starts, so both boxes
    // are made to paint and the event queue is emptied.
    ASSERT_TRUE(TestWait::WaitFor([&] { return paints.Of(fr.PaintBox111) > 0 && paints.Of(fr.PaintBox121) > 0; }));
    ASSERT_TRUE(TestWait::DrainPostedEvents());

    const int64_t fired = f.Timers.Fired();
    f.Timers.Advance(60'000);
    EXPECT_EQ(f.Timers.Fired() - fired, 0);

    paints.Reset();
    // Switching between 1 and 7 is a real change whichever mask is current, so a repaint is due.
    fr.SetVisibleLeadMask(fr.GetVisibleLeadMask() == 7 ? 1 : 7);
    ASSERT_TRUE(TestWait::WaitFor([&] { return paints.Of(fr.PaintBox22) > 0; }));
    ASSERT_TRUE(TestWait::DrainPostedEvents());
    EXPECT_EQ(paints.Of(fr.PaintBox111), 0);
    // The total equals the mini rows' own count only if no other widget of the frame painted.
    EXPECT_EQ(paints.Total(), paints.Of(fr.PaintBox22));

    paints.Reset();
    fr.SetAmplitudeIndex(fr.View().AmplitudeIndex + 1);
    ASSERT_TRUE(TestWait::WaitFor([&] { return paints.Of(fr.PaintBox111) > 0; }));
    ASSERT_TRUE(TestWait::DrainPostedEvents());
    EXPECT_EQ(paints.Of(fr.PaintBox111), 1);
}
