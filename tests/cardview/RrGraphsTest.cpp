// The intervals page's beat-by-beat graphs and the rules of its RR cursor,
// scroll and zoom, checked on painted pixels and on the navigator's state.
#include "CardViewTestCards.h"
#include "Common/GradientFill.h"
#include "TestApp.h"
#include "cardview/GraphPrimitives.h"
#include "cardview/RrNavigation.h"
#include "cardview/RrPainter.h"
#include "cardview/FullRrTable.h"
#include "cardview/IntervalsPage.h"
#include "cardview/STEdgeLevelUnit.h"
#include "Common/RepeatButtonUnit.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QLocale>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Equal intervals laid end to end from time 0, each stamped with its beginning: at 800 ms,
// interval 100 begins at 80,000 ms, which is hour 0, minute 1, millisecond 20,000. Millisecond
// counts within the minute, so it runs to 59,999, and Minute starts over with each hour.
TRrGraphData Intervals(int count, int ms, uint8_t code = 1)
{
    TRrGraphData d;
    for (int i = 0; i < count; ++i) {
        TRRInterval r;
        r.Code = code;
        r.RR = ms;
        r.Minute = (i * ms / 60000) % 60;
        r.Hour = i * ms / 3600000;
        r.Millisecond = (i * ms) % 60000;
        d.Intervals.push_back(r);
    }
    return d;
}

// Paints the graph on a magenta ground, a colour none of the checks expect, so a pixel the painter
// leaves out cannot pass for a white one.
QImage Graph(const TRrGraphData &d, const TRrGraphView &v, int w = 200, int h = 100)
{
    QImage target(w, h, QImage::Format_RGB32);
    target.fill(Qt::magenta);
    QImage bitmap;
    QPainter p(&target);
    RrPaint::DrawRrGraph(p, bitmap, {0, 0, w, h}, d, v);
    return target;
}

} // namespace

TEST(RrGraph, NoiseColumnsAtOneSixteenthDarkenWithTheirShareOfNoise)
{
    TestApp::EnsureApp();
    // Zoom 16 puts 16 intervals in a pixel column, so these 64 fill columns 0 to 3.
    TRrGraphData d = Intervals(16 * 4, 800);
    for (int i = 16; i < 24; ++i) // column 1: 8 of 16
        d.Intervals[i].Code = 255;
    for (int i = 32; i < 48; ++i) // column 2: all noise
        d.Intervals[i].Code = 255;
    TRrGraphView v;
    v.Zoom = 16;
    const QImage img = Graph(d, v);
    // Row 5 is well above the curve, which for equal intervals runs in the middle of the height,
    // so these pixels show the background alone.
    EXPECT_EQ(img.pixel(0, 5), qRgb(255, 255, 255));
    // Half noise is a stronger red than an even mix of white and red, which would leave about 127
    // in green and blue.
    EXPECT_EQ(img.pixel(1, 5), qRgb(255, 104, 104));
    EXPECT_EQ(img.pixel(2, 5), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(3, 5), qRgb(255, 255, 255));
    // With the noise display off even the column that is all noise stays white.
    v.ShowRrNoise = false;
    EXPECT_EQ(Graph(d, v).pixel(2, 5), qRgb(255, 255, 255));
}

TEST(RrGraph, CurveEntersFromTheLeftWhenTheFirstIntervalIsNotTheFirst)
{
    TestApp::EnsureApp();
    TRrGraphData d = Intervals(400, 800);
    d.Intervals[99].RR = 1200; // the one before the view, far above the view's range
    d.Intervals[100].RR = 700;
    d.Intervals[101].RR = 900;
    TRrGraphView v;
    v.Zoom = 1024; // 4 pixels per interval, first point at x 2
    v.FirstRrInterval = 100;
    const QImage img = Graph(d, v);
    const QRgb curve = qRgb(96, 0, 96);
    // Column 0 lies left of the first point at x 2, so curve pixels in it can come only from the
    // segment that starts at interval 99, outside the view.
    int column0 = 0;
    for (int y = 0; y < img.height(); ++y)
        column0 += img.pixel(0, y) == curve ? 1 : 0;
    EXPECT_GT(column0, 0) << "segment from the interval before the view";
    // Interval 0 has nothing before it, so the curve must begin at its own point and leave column
    // 0 free of its colour.
    v.FirstRrInterval = 0;
    d.Intervals[0].RR = 700;
    const QImage start = Graph(d, v);
    for (int y = 0; y < start.height(); ++y)
        EXPECT_NE(start.pixel(0, y), curve) << "row " << y;
}

TEST(RrGraph, CursorIsDashedAndFlatIntervalsShowOneGridRow)
{
    TestApp::EnsureApp();
    const TRrGraphData d = Intervals(300, 800);
    TRrGraphView v;
    v.RrCursorVisible = true;
    v.CurrentRrInterval = 150;
    const QImage img = Graph(d, v, 200, 100);
    const int X = RrPaint::RrCursorColumn(v);
    EXPECT_EQ(X, 150);
    // Two black rows, then two grey ones, by the row number modulo 4. The flat curve's row 50 is
    // among those checked: 50 & 3 is 2, so it must be grey, which means the cursor is painted over
    // the curve.
    for (int y = 40; y < 100; ++y)
        EXPECT_EQ(img.pixel(X, y), (y & 3) < 2 ? qRgb(0, 0, 0) : qRgb(128, 128, 128)) << "row " << y;

    // All values are equal, so the scale has no range of its own to work from; it must still put
    // 800 in the middle, 100 / 2 = 50, and offer that one value for the grid.
    const RrPaint::TRrScale s = RrPaint::RrScaleFor(d, v, 200, 100);
    EXPECT_EQ(s.Row(800), 50);
    EXPECT_EQ(RrPaint::RrGridValues(s, 100, 12), std::vector<int>{800});
}

TEST(RrGraph, ZoomTextsAndCursorColumns)
{
    // The column is the distance from the first interval times Zoom / 256, plus half an interval's
    // width where an interval is wider than a pixel: (30 - 10) / 2 = 10 at 128, 3 x 2 + 1 = 7 at
    // 512, (6 - 5) x 16 + 8 = 24 at 4096.
    const struct {
        int Zoom, First, Current, Column;
        const char *Text;
    } cases[] = {{16, 0, 160, 10, "1/16"}, {128, 10, 30, 10, "1/2"}, {256, 0, 7, 7, "1x"}, {512, 0, 3, 7, "2x"},
                 {4096, 5, 6, 24, "16x"}};
    for (const auto &c : cases) {
        TRrGraphView v;
        v.Zoom = c.Zoom;
        v.FirstRrInterval = c.First;
        v.CurrentRrInterval = c.Current;
        EXPECT_EQ(RrPaint::RrCursorColumn(v), c.Column) << c.Zoom;
        EXPECT_EQ(RrPaint::ZoomText(c.Zoom), QString::fromLatin1(c.Text));
    }
}

TEST(GradientFill, RowsStopShortOfTheBottomColourAndRoundedRowsAreShorter)
{
    TestApp::EnsureApp();
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        FillGradientRect(p, QColor(0, 100, 200), 0, 0, 10, 4, QColor(100, 0, 200));
        FillGradientRoundRect(p, QColor(0, 0, 0), 10, 0, 10, 4, QColor(40, 40, 40));
    }
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 100, 200));
    // Row 1 of 4 is a quarter of the way: red 0 + 100 / 4 = 25, green 100 - 100 / 4 = 75.
    EXPECT_EQ(img.pixel(9, 1), qRgb(25, 75, 200));
    EXPECT_EQ(img.pixel(5, 3), qRgb(75, 25, 200)) << "row 3 of 4 is three quarters of the way";
    EXPECT_EQ(img.pixel(0, 4), qRgb(255, 255, 255));
    // The rounded fill covers x 10 to 19. Its first and last rows lose the corner pixel, while the
    // rows between keep the full width.
    EXPECT_EQ(img.pixel(10, 0), qRgb(255, 255, 255)) << "rounded corner";
    EXPECT_EQ(img.pixel(11, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(19, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(10, 1), qRgb(10, 10, 10));
    EXPECT_EQ(img.pixel(19, 1), qRgb(10, 10, 10));
    EXPECT_EQ(img.pixel(10, 3), qRgb(255, 255, 255));
}

TEST(BeatStrip, CursorOnTheFirstIntervalDrawsBeatsWithoutMarks)
{
    TestApp::EnsureApp();
    TRrGraphData d = Intervals(20, 800);
    // Templates are looked up by the interval's code, a byte, hence 256 of them; Intervals() gives
    // code 1, so only template 1 needs a shape, here a step from 50 down to -50.
    d.Templates.resize(256);
    for (int i = 0; i < 64; ++i)
        d.Templates[1].A[i] = d.Templates[1].B[i] = i < 32 ? 50 : -50;
    TRrGraphView v;
    // Two areas, one under the other with a gap: the first ends at row 100 and the second begins
    // at row 103.
    v.RrGroupsAreas = {TGraphArea{1, 1, 398, 100}, TGraphArea{1, 103, 398, 100}};
    QImage img(400, 205, QImage::Format_RGB32);
    // Each call starts from fresh magenta, so the counts after the second painting hold nothing
    // left from the first.
    auto paint = [&] {
        img.fill(Qt::magenta);
        QImage bitmap;
        QPainter p(&img);
        RrPaint::PaintBoxRRGroupsPaint(p, bitmap, 400, 205, d, v);
    };
    auto count = [&](QRgb c, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = x0; x < x1; ++x)
                n += img.pixel(x, y) == c ? 1 : 0;
        return n;
    };
    const QRgb current = qRgb(192, 0, 0), next = qRgb(0, 0, 192);
    paint();
    EXPECT_GT(count(current, 0, 400), 0);
    EXPECT_GT(count(next, 0, 400), 0);
    // The readout bar's gradient starts at the top colour only with a cursor.
    EXPECT_EQ(count(qRgb(240, 240, 255), 0, 400), 0);
    // Away from the first interval the readout bar appears, and with it the top colour that was
    // missing above.
    v.CurrentRrInterval = 5;
    paint();
    EXPECT_GT(count(qRgb(240, 240, 255), 0, 400), 0);
}

TEST(FullRrTable, RowsKeepTheirShapeAndFlatRowsLieInTheMiddle)
{
    TestApp::EnsureApp();
    TRrGraphData d = Intervals(600, 800);
    for (int i = 0; i < 300; ++i)
        d.Intervals[i].RR = 600 + (i % 2) * 400; // range 400 ms in a 32-pixel row
    QImage row(300, 32, QImage::Format_RGB32);
    RrPaint::PaintFullRrRow(row, Qt::white, 0, 299, d, true);
    const QRgb curve = qRgb(96, 0, 96);
    // Both start outside the image, so a row painted without any curve fails the two checks below
    // instead of passing by chance.
    int top = 32, bottom = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 300; ++x)
            if (row.pixel(x, y) == curve)
                top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_LE(top, 3);
    EXPECT_GE(bottom, 28);
    // The same image is painted again without being cleared here, so the painter itself has to
    // replace the first row. These 300 intervals are all 800 ms and belong at the middle, 32 / 2 =
    // 16, with row 15 still background.
    RrPaint::PaintFullRrRow(row, Qt::white, 300, 599, d, true);
    EXPECT_EQ(row.pixel(100, 16), curve);
    EXPECT_EQ(row.pixel(100, 15), qRgb(255, 255, 255));

    EXPECT_EQ(FullRrTable::RowCount(100, 256), 1);
    EXPECT_EQ(FullRrTable::RowCount(0, 256), 0);
    // A part row counts as a row: 513 is 256 + 256 + 1, so three rows.
    EXPECT_EQ(FullRrTable::RowCount(513, 256), 3);
    // The result is never less than 256 here even though only 200 is offered; the page test below
    // counts on the same least width.
    EXPECT_EQ(FullRrTable::DataColumnWidth(200, 2, 1), 256);
}

namespace {

// Beats of 800 ms, 75 to a minute. With 10,000 of them the last falls in minute 9999 / 75 = 133,
// so MinuteCount is 134. At the zoom it starts with, one pixel is one interval, so a width of 100
// shows 100 of them, and the minute graph shows 10 minutes.
TRrNavigator Navigator(int count, int graphWidth = 100)
{
    TRrNavigator n;
    for (int i = 0; i < count; ++i)
        n.RrMinutes.push_back(i / 75);
    n.MinuteCount = count / 75 + 1;
    n.RrGraphLeft = 38;
    n.RrGraphWidth = graphWidth;
    n.IntGraphWidth = 10;
    return n;
}

} // namespace

TEST(RrNavigation, ZoomClampsToAllowedStepsAndKeepsTheMiddle)
{
    // A zoom between two steps goes down to the lower one, 300 to 256; anything outside 16 to
    // 4096, zero and negatives included, goes to the nearer end.
    const struct {
        int Asked, Stored;
    } cases[] = {{300, 256}, {8, 16}, {5000, 4096}, {16, 16}, {2048, 2048}, {0, 16}, {-4, 16}};
    for (const auto &c : cases) {
        TRrNavigator n = Navigator(10000);
        n.SetRrZoom(c.Asked);
        EXPECT_EQ(n.RrZoom, c.Stored) << c.Asked;
        EXPECT_TRUE(n.RrZoomMarkShown);
    }
    TRrNavigator n = Navigator(10000);
    n.SetRrFirstVisible(1000); // middle at 1050
    n.SetRrZoom(512);          // 50 visible
    // 50 intervals about the old middle: 1050 - 50 / 2 = 1025.
    EXPECT_EQ(n.RrFirstVisible, 1025);
    EXPECT_EQ(n.GetVisibleRrCount(), 50);
}

TEST(RrNavigation, ClickAtOneSixteenthAndKeys)
{
    TRrNavigator n = Navigator(10000);
    n.SetRrZoom(16);
    n.SetRrFirstVisible(500);
    // The x includes the 38 pixels left of the graph. Ten pixels into it, at 16 intervals each, is
    // 160, and the view begins at 500.
    EXPECT_EQ(n.RrOffsetAtX(38 + 10) + n.RrFirstVisible, 660);

    // Shift makes the step 10 instead of 1, and a step past the beginning stops at 0, as from 5.
    // Code 34 moves by a whole view, 100 pixels x 16 = 1600 intervals.
    const struct {
        int Key;
        bool Shift;
        int From, To;
    } keys[] = {{39, false, 50, 51}, {39, true, 50, 60}, {37, true, 5, 0}, {36, false, 50, 0},
                {35, false, 50, 9999}, {34, false, 0, 1600}};
    for (const auto &k : keys) {
        // A new navigator for each key, so cursor mode must have been switched on by that key.
        TRrNavigator m = Navigator(10000);
        m.SetRrZoom(16);
        m.SetCurrentRr(k.From);
        EXPECT_TRUE(m.RrGraphKey(k.Key, k.Shift));
        EXPECT_EQ(m.CurrentRr, k.To) << k.Key << " " << k.Shift;
        EXPECT_TRUE(m.RrCursorMode);
    }
    TRrNavigator m = Navigator(10000);
    m.SetCurrentRr(50);
    // On the minute graph the same key with Shift goes 100 intervals, not 10, and leaves cursor
    // mode off.
    EXPECT_TRUE(m.IntGraphKey(39, true));
    EXPECT_EQ(m.CurrentRr, 150);
    EXPECT_FALSE(m.RrCursorMode);
    // False tells the caller that the key was not used.
    EXPECT_FALSE(m.IntGraphKey(65, false));
    // Code 27 is taken by the beat graph as well, but unlike the keys above it does not leave
    // cursor mode on.
    EXPECT_TRUE(m.RrGraphKey(27, false));
    EXPECT_FALSE(m.RrCursorMode);
}

TEST(RrNavigation, CursorScrollsTheViewAndTheIntervalsGraphFollows)
{
    TRrNavigator n = Navigator(10000);
    n.SetCurrentRr(250); // 100 visible
    // The view moves just far enough to make the cursor its last interval: 250 - 100 + 1 = 151.
    EXPECT_EQ(n.RrFirstVisible, 151);
    EXPECT_EQ(n.IntFirstMinute, 0) << "minutes 2..3 fit the 10 shown";
    n.SetCurrentRr(2000);
    EXPECT_EQ(n.RrFirstVisible, 1901);
    // Interval 2000 is in minute 2000 / 75 = 26, and 26 - 10 + 1 = 17.
    EXPECT_EQ(n.IntFirstMinute, 17) << "minute of interval 2000 is the last shown";
    n.SetRrFirstVisible(9990);
    // The last full view begins at 10,000 - 100, so 9990 is cut back.
    EXPECT_EQ(n.RrFirstVisible, 9900);
    TRrNavigator empty;
    // Without intervals there is nowhere to go, and the cursor stays at 0.
    empty.SetCurrentRr(5);
    EXPECT_EQ(empty.CurrentRr, 0);
}

TEST(RrNavigation, MinuteAfterAPauseLandsOnTheIntervalAfterIt)
{
    TestApp::EnsureApp();
    LegacyCardWriter w(10);
    // The intervals begin at 0, 30, 230, 231, 232 and 292 s. The second one spans 30 to 230 s, so
    // no interval begins in minute 1 or 2.
    w.Siblings[TEcgCard::StreamRrn] =
        LegacyCardWriter::EncodeRrn({{30000, 0}, {200000, 0}, {1000, 0}, {1000, 0}, {60000, 0}, {1000, 0}});
    const QString path = CardViewTest::WriteLegacy(w, QStringLiteral("rr_pause.ecg"));
    auto card = std::make_unique<TEcgCard>();
    ASSERT_EQ(card->LoadCard(path, true), 0);
    const TRrGraphData d = PrepareRrGraphData(*card);
    ASSERT_EQ(d.Count(), 6);
    TRrNavigator n;
    for (const TRRInterval &r : d.Intervals)
        n.RrMinutes.push_back(r.Hour * 60 + r.Minute);
    n.MinuteCount = 10;
    n.RrGraphWidth = 2;
    n.IntGraphWidth = 100;
    n.MinuteFirstRr = [&](int m) { return card->GetMinuteFirstRr(m); };
    // The cursor starts elsewhere, so that landing on interval 2 shows a move.
    n.SetCurrentRr(4);
    n.GoToIntervalsMinute(2); // inside the pause
    EXPECT_EQ(n.CurrentRr, 2);
    n.GoToIntervalsMinute(-5); // clamped to the first interval's minute
    EXPECT_EQ(n.CurrentRr, 0);
}

TEST(IntervalsPage, FullTableOpensOnTheCurrentRowAndEnterReturnsToTheGraph)
{
    TestApp::EnsureApp();
    TIntervalsPage page(nullptr);
    page.resize(900, 700);
    TIntervalsGraphData graph;
    TRrGraphData rr = Intervals(5000, 800);
    for (const TRRInterval &r : rr.Intervals)
        graph.RrMinutes.push_back(r.Hour * 60 + r.Minute);
    // One heart rate for each minute up to that of the last interval: 4999 x 800 ms falls in
    // minute 66, which makes 67 values.
    graph.MinuteHr.assign(graph.RrMinutes.back() + 1, 75);
    page.SetData(graph, rr, [](int m) { return m * 75; });
    page.show();
    // Lets the shown page finish its layout, since the row width read below depends on it.
    QCoreApplication::processEvents();
    page.SetCurrentRrInterval(3000);
    page.ShowFullRR();
    // Intervals per row follow from the laid-out width, so the expected rows are computed from w
    // instead of being fixed numbers.
    const int w = page.StringGridRR->RowWidth();
    ASSERT_GE(w, 256);
    EXPECT_EQ(page.StringGridRR->model()->rowCount(), FullRrTable::RowCount(5000, w));
    EXPECT_EQ(page.StringGridRR->currentIndex().row(), 3000 / w);

    // One row is dragged to 80 pixels; realigning has to bring it back to 32.
    page.StringGridRR->verticalHeader()->resizeSection(0, 80);
    page.StringGridRR->RealignFullRRRows();
    EXPECT_EQ(page.StringGridRR->rowHeight(0), 32);

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(page.StringGridRR, &enter);
    // The mean of the row's first and last interval. With w = 256, interval 3000 is in row 11,
    // which holds 2816 to 3071, and the middle is 2943.
    const int middle = (2 * (3000 / w) * w + w - 1) / 2;
    EXPECT_EQ(page.Navigator().CurrentRr, 3000) << "Enter centres the row and keeps the cursor";
    EXPECT_EQ(page.Navigator().RrFirstVisible, middle - page.Navigator().GetVisibleRrCount() / 2);
    EXPECT_TRUE(page.PanelInt1->isVisible());
}

TEST(StEdgeLevelForm, ValuesClampAndShowMillivoltsAtTheDeviceScale)
{
    TestApp::EnsureApp();
    // The Russian locale gives the decimal comma the expected texts have. The default locale is
    // shared by the whole process, so the test sets it to C at its end.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // 128 is the zero level, and a text shows (value - 128) x scale / 1000 mV: 5 x 20 / 1000 =
    // 0,10. The rise is held to 128..148 and the decline to 108..128, so 120 and 140 both become
    // 128, and 200 and 0 stop at 148 and 108.
    const struct {
        int Rise, Decline, Scale, WantRise, WantDecline;
        const char *RiseText, *DeclineText;
    } cases[] = {{133, 123, 20, 133, 123, "0,10 мВ", "-0,10 мВ"},
                 {133, 123, 40, 133, 123, "0,20 мВ", "-0,20 мВ"},
                 {148, 108, 20, 148, 108, "0,40 мВ", "-0,40 мВ"},
                 {120, 140, 40, 128, 128, "0,00 мВ", "0,00 мВ"},
                 {200, 0, 40, 148, 108, "0,80 мВ", "-0,80 мВ"}};
    for (const auto &c : cases) {
        TSTEdgeLevelForm form(nullptr);
        form.SetValues(c.Rise, c.Decline, c.Scale);
        int rise = 0, decline = 0;
        form.GetValues(rise, decline);
        EXPECT_EQ(rise, c.WantRise);
        EXPECT_EQ(decline, c.WantDecline);
        EXPECT_EQ(form.Edit1->text(), QString::fromUtf8(c.RiseText));
        EXPECT_EQ(form.Edit2->text(), QString::fromUtf8(c.DeclineText));
        EXPECT_TRUE(form.Edit1->isReadOnly());
    }

    TSTEdgeLevelForm form(nullptr);
    form.SetValues(147, 109, 20);
    // Three clicks from one step short of each limit: the rise stops at 148 and the decline at
    // 108, where unchecked steps would reach 150 and 106.
    for (int i = 0; i < 3; ++i) {
        for (QWidget *button : {static_cast<QWidget *>(form.RepeatButton1plus),
                                static_cast<QWidget *>(form.RepeatButton2minus)}) {
            const QPointF at(5, 5);
            QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(button, &press);
            QCoreApplication::sendEvent(button, &release);
        }
    }
    // One key step back from each limit, 148 to 147 and 108 to 109, gives the starting values
    // again; had the clicks gone past the limits, these would be 149 and 107. The keys work
    // although the fields are read-only.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Edit1, &down);
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier);
    QCoreApplication::sendEvent(form.Edit2, &plus);
    int rise = 0, decline = 0;
    form.GetValues(rise, decline);
    EXPECT_EQ(rise, 147);
    EXPECT_EQ(decline, 109);
    QLocale::setDefault(QLocale::c());
}
