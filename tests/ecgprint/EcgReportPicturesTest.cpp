// The report pictures drawn at their template sizes: pixels checked where the
// test computes the scales, ticks, marks and strips must fall.
#include "TestApp.h"
#include "ecgprint/EcgReportPictures.h"
#include "report/ReportSheet.h"

#include <QLocale>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace EcgPictures;

namespace {

// Pixels per millimetre at 450 dots per inch, about 17.717; the tests turn paper distances into
// pixel positions with it.
constexpr double kMm = 450.0 / 25.4;

// Takes millimetres, converts them to report units and lets PictureSize choose the pixels, so the
// tests draw at the sizes the code under test computes.
QSize Sized(double wMm, double hMm)
{
    return PictureSize(QSizeF(wMm * Report::kUnitsPerMm, hMm * Report::kUnitsPerMm));
}

// A point outside the image counts as not black. A check for ink therefore fails there, while a
// check for blank paper passes, so a position expected to be blank should be worked out with care.
bool Black(const QImage &img, int x, int y)
{
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
}

// Both loops include the last row and column, since QRect::bottom() and right() lie inside the
// rectangle. An empty rectangle gives false.
bool AnyBlack(const QImage &img, const QRect &r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Black(img, x, y))
                return true;
    return false;
}

// Builds an exam with a constant heart rate and ST at zero in both channels. MinHr and MaxHr
// aren't derived from the minutes, so a test that edits MinuteHr must set them as well.
TTrendData Exam(int minutes, int hour, int minute, int hr = 70)
{
    TTrendData d;
    d.MinuteHr.assign(static_cast<size_t>(minutes), hr);
    d.MinuteSt[0].assign(static_cast<size_t>(minutes), 0);
    d.MinuteSt[1].assign(static_cast<size_t>(minutes), 0);
    d.MinHr = d.MaxHr = hr;
    d.StartHour = hour;
    d.StartMinute = minute;
    d.StScale = 100;
    return d;
}

struct TAxisTick {
    // A negative value is a clock time before the exam began; its tick falls in the margin left of
    // the first minute.
    int K;         // minutes from the start
    int Depth;     // 0 none, 1 minor, 2 major
    bool Label;
};

} // namespace

TEST(EcgReportPictures, SizesAtPaperScale)
{
    TestApp::EnsureApp();
    // The sizes are cut, not rounded: 5 mm is 88.58 pixels and gives 88, 10 mm is 177.17 and gives
    // 177.
    EXPECT_EQ(Sized(10, 10), QSize(177, 177));
    EXPECT_EQ(Sized(190, 7).width(), 3366);
    EXPECT_EQ(Sized(180, 5).height(), 88);
    // In these tests a third argument of 2 goes with pictures 180 mm wide and 1 with pictures 10
    // mm wide.
    const QImage img = DrawTrendPicture(Exam(60, 8, 0), 1, 2, Sized(180, 70));
    EXPECT_EQ(img.format(), QImage::Format_Mono);
    EXPECT_EQ(img.size(), Sized(180, 70));
}

TEST(EcgReportPictures, TimeAxisTicksAndLabelsFollowTheClock)
{
    TestApp::EnsureApp();
    struct TCase {
        int Minutes, Hour, Minute;
        std::vector<TAxisTick> Ticks;
    };
    // The offsets turn into clock times by adding the start: from 08:15, minute 45 is 09:00, 225
    // is 12:00 and 945 is midnight, all multiples of three hours, while 15 is 08:30 and gets only
    // a minor tick.
    const TCase cases[] = {
        // A day from 08:15: labels every 3 h from 09:00, ticks every 30 min,
        // ticks in the left margin by clock time (08:00), 08:15 itself unmarked.
        {1440, 8, 15, {{0, 0, false}, {15, 1, false}, {45, 2, true}, {225, 2, true}, {945, 2, true}, {-15, 1, false}, {-8, 0, false}}},
        // 40 minutes from 23:50: 5-minute labels across midnight, the minute
        // before the start (23:49) a minor tick in the margin.
        {40, 23, 50, {{-1, 1, false}, {0, 2, true}, {1, 1, false}, {10, 2, true}, {35, 2, true}}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Minutes);
        QImage img = BlankPicture(Sized(190, 7));
        DrawTimeAxis(img, c.Minutes, c.Hour, c.Minute);
        // The axis leaves 177 pixels (10 mm) on the left and a 35 pixel margin at each side of the
        // plot. N minutes span N - 1 intervals, so a day on the 3366 pixel picture gets 3119 /
        // 1439, about 2.17 pixels a minute.
        const double dx = (img.width() - 177.0 - 70) / (c.Minutes - 1);
        for (const TAxisTick &t : c.Ticks) {
            SCOPED_TRACE(t.K);
            const int x = static_cast<int>(177 + 35 + t.K * dx);
            if (x < 0)
                continue;
            // Row 8 is crossed by both kinds of tick and row 28 only by a major one, so the two
            // rows together tell the depths 0, 1 and 2 apart.
            EXPECT_EQ(Black(img, x, 8), t.Depth > 0);
            EXPECT_EQ(Black(img, x, 28), t.Depth > 1);
            // The label is searched for in a band below the ticks, seven pixels wide around the
            // tick, since the exact glyph pixels depend on the font.
            EXPECT_EQ(AnyBlack(img, QRect(x - 3, 50, 7, 20)), t.Label);
        }
    }
}

TEST(EcgReportPictures, TimeGridHasDashesAtLabelledMinutes)
{
    TestApp::EnsureApp();
    QImage img = BlankPicture(Sized(180, 70));
    DrawTimeGrid(img, 40, 23, 50);
    // The grid picture is the plot alone, so the 177 pixels that the time axis leaves on the left
    // don't appear here.
    const double dx = (img.width() - 70.0) / 39;
    const int x = static_cast<int>(35 + 10 * dx); // 00:00
    // Rows 1 and 8 hit dashes and row 5 the gap between them, which tells a dashed line from a
    // solid one. Minute 1 is 23:51, has no label and so gets no line.
    EXPECT_TRUE(Black(img, x, 1));
    EXPECT_FALSE(Black(img, x, 5));
    EXPECT_TRUE(Black(img, x, 8));
    EXPECT_FALSE(Black(img, static_cast<int>(35 + 1 * dx), 1));
}

TEST(EcgReportPictures, FlatHeartRateWidensTheScale)
{
    TestApp::EnsureApp();
    // The rates span only 60 to 62, too little for a useful scale, so the drawn range is expected
    // to grow by two below and one above.
    TTrendData d = Exam(120, 8, 0);
    d.MinuteHr[0] = 60;
    d.MinuteHr[1] = 62;
    d.MinHr = 60;
    d.MaxHr = 62;
    QImage img = BlankPicture(Sized(10, 70));
    DrawHrScale(img, d);
    // 58 .. 63: six values, each a labelled major tick.
    const double py = (img.height() - 70.0) / 5;
    for (int v = 58; v <= 63; ++v) {
        // Values grow upwards from 35 pixels above the bottom edge, so a larger v gives a smaller
        // y.
        const int y = static_cast<int>(img.height() - 35 - (v - 58) * py);
        EXPECT_TRUE(Black(img, img.width() - 20, y)) << v;
        EXPECT_TRUE(AnyBlack(img, QRect(20, y - 15, img.width() - 20 - 44 - 20, 30))) << v;
        // Halfway between two values there must be no major tick. For 58 that row lies below the
        // picture, where Black returns false.
        EXPECT_FALSE(Black(img, img.width() - 20, y + static_cast<int>(py / 2))) << v;
    }
}

TEST(EcgReportPictures, TwoMinuteExamStartsAtTheMargin)
{
    TestApp::EnsureApp();
    // Two minutes leave a single interval, so the graph is one line from the left margin to the
    // right one.
    TTrendData d = Exam(2, 8, 0);
    d.MinuteHr = {70, 80};
    d.MinHr = 70;
    d.MaxHr = 80;
    QImage img = BlankPicture(Sized(180, 70));
    DrawHrGraph(img, d);
    const double py = (img.height() - 70.0) / 10;
    EXPECT_TRUE(Black(img, 35, img.height() - 35));
    EXPECT_TRUE(Black(img, img.width() - 35, static_cast<int>(img.height() - 35 - 10 * py)));
    // The line climbs 1170 rows over 3118 columns, so at column 100 it has risen only about 24
    // rows. The checked point is 58 rows up and must stay blank.
    EXPECT_FALSE(Black(img, 100, static_cast<int>(img.height() - 35 - py / 2)));
}

TEST(EcgReportPictures, StScaleAndGrid)
{
    TestApp::EnsureApp();
    // The labels use the system's decimal separator, so the expected texts are built with it and
    // the test passes under any locale.
    const QString sep = QLocale::system().decimalPoint();
    EXPECT_EQ(StScaleLabel(0), QStringLiteral("0") + sep + QStringLiteral("00"));
    EXPECT_EQ(StScaleLabel(40), QStringLiteral("0") + sep + QStringLiteral("04"));
    EXPECT_EQ(StScaleLabel(-80), QStringLiteral("-0") + sep + QStringLiteral("08"));
    EXPECT_EQ(StScaleLabel(1250), QStringLiteral("1") + sep + QStringLiteral("30"));

    TTrendData d = Exam(60, 8, 0);
    QImage scale = BlankPicture(Sized(10, 50));
    DrawStScale(scale, d);
    const int h = scale.height(), w = scale.width(), yc = h / 2;
    // An StScale of 100 covers -100 to 100, which is 201 values. Zero lies at the middle row and
    // positive values above it.
    const double pst = (h - 70.0) / 201;
    // Multiples of 40 have a long tick and a label; the values 10 and -30 below have a short tick
    // that reaches column w - 5 but not w - 20.
    for (int g : {0, 40, 80, -40, -80}) {
        const int y = static_cast<int>(yc - g * pst);
        EXPECT_TRUE(Black(scale, w - 20, y)) << g;
        EXPECT_TRUE(AnyBlack(scale, QRect(10, y - 15, w - 44 - 30, 30))) << g;
    }
    for (int g : {10, -30}) {
        const int y = static_cast<int>(yc - g * pst);
        EXPECT_TRUE(Black(scale, w - 5, y)) << g;
        EXPECT_FALSE(Black(scale, w - 20, y)) << g;
    }

    QImage grid = BlankPicture(Sized(180, 50));
    DrawStGrid(grid, d);
    // The zero line is solid: column 5 is black here, while the dashed line at 40 has its gap at
    // the same column.
    for (int x : {5, 100, 1001})
        EXPECT_TRUE(Black(grid, x, yc)) << x;
    const int y40 = static_cast<int>(yc - 40 * pst);
    EXPECT_TRUE(Black(grid, 1, y40));
    EXPECT_FALSE(Black(grid, 5, y40));
    EXPECT_TRUE(Black(grid, 8, y40));
    // 20 lies between two labelled values and gets no line in the grid.
    EXPECT_FALSE(Black(grid, 5, static_cast<int>(yc - 20 * pst)));
    // An ST scale of 0 draws without a division by zero.
    d.StScale = 0;
    EXPECT_FALSE(DrawTrendPicture(d, 3, 2, Sized(180, 50)).isNull());
    EXPECT_FALSE(DrawTrendPicture(d, 3, 1, Sized(10, 50)).isNull());
}

TEST(EcgReportPictures, PatientMarkTriangles)
{
    TestApp::EnsureApp();
    TTrendData d = Exam(1440, 8, 0);
    const QSize size = Sized(180, 5);
    // The same exam without marks draws nothing, so the ink found later can come only from the
    // marks.
    const QImage none = DrawTrendPicture(d, 2, 2, size);
    EXPECT_FALSE(AnyBlack(none, none.rect()));
    // At about 2.17 pixels a minute the marks stand 130 pixels apart, so one triangle can't cover
    // the blank points checked beside another.
    const int minutes[3] = {0, 60, 120};
    for (int i = 0; i < 3; ++i) {
        // The marks go into slots 0, 5 and 10 with unused slots between them, so the drawing has
        // to pass over empty slots and not stop at the first.
        d.MarkType[static_cast<size_t>(i * 5)] = 1;
        d.MarkMinute[static_cast<size_t>(i * 5)] = minutes[i];
    }
    const QImage img = DrawTrendPicture(d, 2, 2, size);
    const double dx = (img.width() - 70.0) / 1439;
    for (int m : minutes) {
        const int x = static_cast<int>(m * dx + 35);
        // The four points outline the triangle: ink at its centre column and to the left of it,
        // blank paper below it and 16 pixels to its right.
        EXPECT_TRUE(Black(img, x, 40)) << m;
        EXPECT_TRUE(Black(img, x - 8, 30)) << m;
        EXPECT_FALSE(Black(img, x, 70)) << m;
        EXPECT_FALSE(Black(img, x + 16, 45)) << m;
    }
    const QImage count = DrawTrendPicture(d, 2, 1, Sized(10, 5));
    EXPECT_TRUE(AnyBlack(count, count.rect()));
}

TEST(EcgReportPictures, StripCaptions)
{
    TestApp::EnsureApp();
    const QString sep = QLocale::system().decimalPoint();
    // The captions for index 0 have no space before the unit, while the others checked here do;
    // the comparison is exact, so the difference is kept.
    EXPECT_EQ(SpeedCaption(0), QStringLiteral("12") + sep + QStringLiteral("5мм/с"));
    EXPECT_EQ(GainCaption(0), QStringLiteral("2") + sep + QStringLiteral("5мм/мВ"));
    EXPECT_EQ(SpeedCaption(1), QStringLiteral("25 мм/с"));
    EXPECT_EQ(GainCaption(1), QStringLiteral("5 мм/мВ"));
    EXPECT_EQ(GainCaption(4), QStringLiteral("40 мм/мВ"));
}

TEST(EcgReportPictures, FlatFragmentLiesOnBaselinesNearTheThirds)
{
    TestApp::EnsureApp();
    const double grid = 5 * kMm;
    // Strip heights of one and five fragments per sheet.
    for (double mm : {220.0, 40.0}) {
        SCOPED_TRACE(mm);
        const QSize size = Sized(180, mm);
        const int h = size.height();
        // The two channels get opposite shifts, so a shift applied to the wrong channel shows up
        // as a wrong baseline.
        for (int shift : {0, 10, -10}) {
            TStripOptions options;
            options.Shift[0] = shift;
            options.Shift[1] = -shift;
            QImage img = BlankPicture(size);
            // Samples of zero put each trace exactly on its channel's baseline.
            DrawFragmentStrip(img, options, [](int, int) { return 0; });
            for (int c = 0; c < 2; ++c) {
                const int base = ChannelBaseline(h, c, c == 0 ? shift : -shift);
                const int unshifted = ChannelBaseline(h, c, 0);
                // On a grid line, the one nearest the channel's third.
                const double cells = (unshifted - GridTop(h)) / grid;
                // The baseline is a whole pixel and a grid cell is 88.58 pixels, so the quotient
                // may miss a whole number by up to one pixel's share of a cell.
                EXPECT_NEAR(cells, std::round(cells), 1.0 / grid);
                // The nearest grid line is at most half a cell from the third; the extra pixel
                // allows for truncation.
                EXPECT_LE(std::abs(unshifted - (h / 3) * (c + 1)), grid / 2 + 1);
                // Moved 177 or 178 pixels by 10 mm.
                EXPECT_NEAR(unshifted - base, (c == 0 ? shift : -shift) * kMm, 1.0);
                // The trace starts after 10 mm, at column 177. Its 500 samples of 10 ms take 125
                // mm at 25 mm/s, so it ends close to column 2390, and column 2420 is past it.
                for (int x : {177, 1000, 2000, 2390})
                    EXPECT_TRUE(Black(img, x, base)) << c << ' ' << x;
                EXPECT_FALSE(AnyBlack(img, QRect(1000, base - 12, 1, 5)));
                EXPECT_FALSE(Black(img, 2420, base)) << "25 mm/s ends at 135 mm";
            }
        }
    }
}

TEST(EcgReportPictures, CalibrationPulseIsOneMillivolt)
{
    TestApp::EnsureApp();
    TStripOptions options;
    options.VZoom = 2; // 10 mm/mV
    QImage img = BlankPicture(Sized(10, 60));
    DrawFragmentCalibration(img, options);
    const int base = ChannelBaseline(img.height(), 0, 0);
    // One millivolt at 10 mm/mV is 10 mm, cut to 177 pixels.
    const int pulse = static_cast<int>(10 * kMm);
    // The points follow the pulse from left to right: the baseline before it, the rising edge at
    // half height, the flat top, blank paper just above the top, and the falling edge.
    EXPECT_TRUE(Black(img, 40, base));
    EXPECT_TRUE(Black(img, 53, base - pulse / 2));
    EXPECT_TRUE(Black(img, 90, base - pulse));
    EXPECT_FALSE(Black(img, 90, base - pulse - 6));
    EXPECT_TRUE(Black(img, 124, base - pulse / 2));
}

TEST(EcgReportPictures, ArrhythmiaCountScales)
{
    TestApp::EnsureApp();
    struct TCase {
        int Max, Top, Label, Tick;
    };
    // The top of the scale is never below 4 in these cases, even with no arrhythmias, so the step
    // height below has a divisor. ArrhythmiaSteps takes the number of values, which is one more
    // than the top.
    for (const TCase c : {TCase{3, 4, 1, 1}, TCase{20, 20, 4, 1}, TCase{40, 40, 8, 2}, TCase{0, 4, 1, 1}}) {
        SCOPED_TRACE(c.Max);
        EXPECT_EQ(ArrhythmiaScaleMax(c.Max), c.Top);
        EXPECT_EQ(ArrhythmiaSteps(c.Top + 1).Major, c.Label);
        EXPECT_EQ(ArrhythmiaSteps(c.Top + 1).Minor, c.Tick);
        QImage img = BlankPicture(Sized(10, 25));
        DrawArrhythmiaScale(img, c.Max);
        const double step = (img.height() - 70.0) / c.Top;
        for (int v = 0; v <= c.Top; ++v) {
            const int y = static_cast<int>(img.height() - 35 - v * step);
            // Column w - 20 is reached only by labelled ticks and column w - 5 by the minor ones
            // too. With a top of 40, 8 is black in both columns, 2 only in the second and 1 in
            // neither.
            EXPECT_EQ(Black(img, img.width() - 20, y), v % c.Label == 0) << v;
            EXPECT_EQ(Black(img, img.width() - 5, y), v % c.Tick == 0) << v;
        }
    }
    // Counts this large have more values than the 25 mm picture has rows, so only the step sizes
    // are checked.
    EXPECT_EQ(ArrhythmiaSteps(8192).Major, 2048);
    EXPECT_EQ(ArrhythmiaSteps(100000).Minor, 512);
}

TEST(EcgReportPictures, ArrhythmiaGraphVertices)
{
    TestApp::EnsureApp();
    // A 2-minute exam: one vertex, at the margin.
    QImage two = BlankPicture(Sized(180, 10));
    DrawArrhythmiaGraph(two, 4, {2}, 2, 8, 0);
    const double step2 = (two.height() - 70.0) / 4;
    // The count of 2 on a scale to 4 puts the vertex at half height.
    EXPECT_TRUE(Black(two, 35, static_cast<int>(two.height() - 35 - 2 * step2)));
    EXPECT_FALSE(Black(two, 60, static_cast<int>(two.height() - 35 - 2 * step2) - 8));
    // An hour: a vertex every 5 minutes at the interval's first minute.
    QImage hour = BlankPicture(Sized(180, 30));
    std::vector<int> counts(12, 0);
    // Interval 3 begins at minute 15. Its count equals the scale's top, so the peak touches row
    // 35, while the vertex at minute 10 stays on the bottom line.
    counts[3] = 20;
    DrawArrhythmiaGraph(hour, 20, counts, 60, 8, 0);
    const double dx = (hour.width() - 70.0) / 59, step = (hour.height() - 70.0) / 20;
    EXPECT_TRUE(Black(hour, static_cast<int>(35 + 15 * dx), 35));
    EXPECT_TRUE(Black(hour, static_cast<int>(35 + 10 * dx), hour.height() - 35));
    // Between the vertices at minutes 10 and 15 the line rises evenly: at minute 11 it stands at 4
    // of 20, so the point at 10 is blank. A step in place of a slope would be caught here.
    EXPECT_FALSE(Black(hour, static_cast<int>(35 + 11 * dx), static_cast<int>(hour.height() - 35 - 10 * step)));
}

TEST(EcgReportPictures, ComplexPointsCurveAndCaption)
{
    TestApp::EnsureApp();
    const QString sep = QLocale::system().decimalPoint();
    // The value is in thousandths of a millivolt and the lead index counts from 0, so -120 for
    // lead 0 reads as ST1 with -0.12.
    EXPECT_EQ(ComplexStCaption(0, -120), QStringLiteral("ST1 = -0") + sep + QStringLiteral("12 мВ"));
    EXPECT_EQ(ComplexStCaption(1, 50), QStringLiteral("ST2 = 0") + sep + QStringLiteral("05 мВ"));

    QImage img = BlankPicture(Sized(46, 40));
    // The last two points coincide, so three points give two separate lines.
    const int points[3] = {17, 33, 33};
    DrawComplexPoints(img, points);
    const double wp = img.width() - 70.0;
    for (int p : {17, 33}) {
        const int x = static_cast<int>(p * wp / 77 + 2 * kMm);
        // Ink at rows 8 and 30 with a gap at row 22 shows that the marker lines are dashed.
        EXPECT_TRUE(Black(img, x, 8)) << p;
        EXPECT_FALSE(Black(img, x, 22)) << p;
        EXPECT_TRUE(Black(img, x, 30)) << p;
    }
    EXPECT_FALSE(Black(img, static_cast<int>(25 * wp / 77 + 2 * kMm), 8));

    // A lead spanning less than 10 units gets 5 units of headroom each side.
    TComplexData flat;
    flat.Samples.assign(kComplexSamples, 3);
    flat.Lo = 0;
    flat.Hi = 6;
    QImage curve = BlankPicture(Sized(46, 40));
    DrawComplexCurve(curve, flat);
    // The span of 6 with 5 units added above and below makes 16 units. The constant sample 3 lies
    // 3 + 5 = 8 units above the bottom, which is half the height.
    const double scale = (curve.height() - 70.0) / 16;
    const int y = static_cast<int>((curve.height() - 35) - (3 + 5) * scale);
    EXPECT_TRUE(Black(curve, 35, y));
    EXPECT_TRUE(Black(curve, curve.width() / 2, y));
    EXPECT_FALSE(Black(curve, curve.width() / 2, y - 10));
}

TEST(EcgReportPictures, FullEcgStripAndOverview)
{
    TestApp::EnsureApp();
    // 200 Hz at 25 mm/s: 1,407 samples across the 180 mm strip.
    TRawSource raw;
    raw.SampleRate = 200;
    raw.SampleCount = 200 * 3600;
    raw.SampleRange = 4096;
    raw.Sample = [](int, qint64) { return 0; };
    const int shift[3] = {10, 0, -10};
    QImage strip = BlankPicture(Sized(180, 60));
    // The sample count and the columns checked below hold only for this width: 3188 less two
    // margins of 35 leaves 3118 pixels, and at 2.2146 pixels a sample that is 1407 whole samples.
    ASSERT_EQ(strip.width(), 3188);
    EXPECT_EQ(DrawFullEcgStrip(strip, 1, 1, shift, raw, 400), 1407);
    for (int c = 0; c < 3; ++c) {
        const int base = FullEcgBaseline(c, shift[c]);
        // The rows lie 15 mm apart and a positive shift raises them, so these shifts put the three
        // traces at about 5, 30 and 55 mm.
        EXPECT_NEAR(base, (15 * (c + 1) - shift[c]) * kMm, 2.0) << c;
        EXPECT_TRUE(Black(strip, 1006, base)) << c;
    }
    // A label 2 s after the start: the overview starts at sample 0 and the
    // bracket under the printed stretch sits left of centre.
    QImage overview = BlankPicture(Sized(190, 15));
    DrawFullEcgOverview(overview, raw, 400, 1407);
    // The overview fits 8 seconds into 25 mm, about 0.277 pixels a sample. The printed stretch,
    // samples 400 to 1807, therefore covers columns 145 to 535.
    const double e = 25 * kMm / (8.0 * 200);
    const int xa = static_cast<int>(35 + 400 * e), xb = static_cast<int>(35 + 1807 * e);
    EXPECT_TRUE(Black(overview, xa, 225));
    EXPECT_TRUE(Black(overview, (xa + xb) / 2, 239));
    EXPECT_LT((xa + xb) / 2, overview.width() / 2);
    // The zero signal runs along the middle row of the 265 pixel high overview.
    EXPECT_TRUE(Black(overview, 100, 132));

    // No rate or no range: no strip, no trace, no division by zero.
    raw.SampleRate = 0;
    QImage none = BlankPicture(Sized(180, 60));
    EXPECT_EQ(DrawFullEcgStrip(none, 1, 1, shift, raw, 0), 0);
    EXPECT_FALSE(Black(none, 1006, FullEcgBaseline(1, 0))); // between the grid's dashes
    raw.SampleRate = 200;
    // A range of 1 is treated like no range at all: the overview stays wholly blank, without even
    // the bracket, and the strip reports no samples.
    raw.SampleRange = 1;
    QImage flat = BlankPicture(Sized(190, 15));
    DrawFullEcgOverview(flat, raw, 0, 100);
    EXPECT_FALSE(AnyBlack(flat, flat.rect()));
    QImage noRange = BlankPicture(Sized(180, 60));
    EXPECT_EQ(DrawFullEcgStrip(noRange, 1, 1, shift, raw, 0), 0);
    EXPECT_FALSE(Black(noRange, 1006, FullEcgBaseline(1, 0)));
}

TEST(EcgReportPictures, OneBitPictureMatchesQtThreshold)
{
    TestApp::EnsureApp();
    // A drawn strip, and odd-sized images of every grey around the threshold
    // in pixels the drawing never makes.
    QImage strip = BlankPicture(Sized(180, 44));
    // The samples jump about between -100 and 99, which gives steep lines and many partly filled
    // bytes in the one-bit rows.
    DrawFragmentStrip(strip, TStripOptions{}, [](int i, int lead) { return (i * 37 + lead * 11) % 200 - 100; });
    std::vector<QImage> cases{strip};
    // One-bit rows pack eight pixels to a byte, so widths of 1, 13 and 517 end inside a byte,
    // while 64 fills its bytes exactly.
    for (const QSize size : {QSize(1, 1), QSize(13, 5), QSize(64, 3), QSize(517, 9)}) {
        QImage img = BlankPicture(size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const int k = (x * 7 + y * 131) % 97;
                // Pixels whose k is a multiple of 3 keep the blank background, so coloured pixels
                // and paper alternate within a byte.
                if (k % 3)
                    img.setPixel(x, y, qRgb(80 + k, 160 - k, (k * 53) % 256));
            }
        // A non-zero offset is set because a conversion that lost it would otherwise go unnoticed.
        img.setOffset(QPoint(3, 4));
        cases.push_back(img);
    }
    for (const QImage &img : cases) {
        SCOPED_TRACE(testing::Message() << img.width() << "x" << img.height());
        const QImage qt = img.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        const QImage ours = OneBitPicture(img);
        // Image equality compares pixel colours but not resolution or offset, so those have checks
        // of their own below.
        EXPECT_EQ(ours, qt);
        // Black first: the palette a PDF writer embeds as one-bit grey.
        EXPECT_EQ(ours.colorTable(), (QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
        EXPECT_EQ(ours.dotsPerMeterX(), qt.dotsPerMeterX());
        EXPECT_EQ(ours.offset(), qt.offset());
    }
    // A null image has no rows to convert and must come back null.
    EXPECT_EQ(OneBitPicture(QImage()), QImage());
}

namespace {

// Lines drawn on `plain` run after run (65 points, the last of one the
// first of the next), each as one polyline with a round pen of 5.
void DrawRuns(QImage &plain, const std::vector<std::vector<QPoint>> &lines)
{
    QPainter q(&plain);
    // Without antialiasing each pixel is either drawn or left alone, which an exact comparison of
    // two images needs.
    q.setRenderHint(QPainter::Antialiasing, false);
    q.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Neighbouring runs share a point so that the line has no break: 130 points are drawn as runs
    // of 65, 65 and 2. A list with a single point draws nothing.
    for (const std::vector<QPoint> &points : lines)
        for (size_t first = 0; first + 1 < points.size(); first += 64)
            q.drawPolyline(points.data() + first, static_cast<int>(std::min<size_t>(65, points.size() - first)));
}

} // namespace

TEST(EcgReportPictures, FullEcgStripMatchesLinesDrawnOneAfterAnother)
{
    TestApp::EnsureApp();
    // 1,000 Hz at 12.5 and 25 mm/s: several samples a pixel, so repeated
    // points, jumps and a flat channel; the third row shifted off the strip.
    TRawSource raw;
    raw.SampleRate = 1000;
    raw.SampleCount = 1000 * 3600;
    raw.SampleRange = 4000;
    raw.Sample = [](int c, qint64 i) {
        if (c == 1)
            return 0;
        // A sine wave supplies slopes, the remainder adds jitter of up to 20 either way, and every
        // 300 samples the level jumps by 600.
        return static_cast<int>(900 * std::sin(i * 0.004 * (c + 1)) + (i * 7919 % 41) - 20 + (i / 300 % 2) * 600);
    };
    // The third row's baseline is at 45 mm, so a shift of 80 puts it 35 mm above the picture's top
    // edge.
    const int shift[3] = {0, 4, 80};
    for (const int hZoom : {0, 1}) {
        SCOPED_TRACE(hZoom);
        QImage strip = BlankPicture(Sized(180, 60));
        DrawFullEcgStrip(strip, hZoom, 2, shift, raw, 5000);

        QImage plain = BlankPicture(Sized(180, 60));
        DrawFullEcgGrid(plain);
        // At 1,000 samples a second a sample is 0.22 or 0.44 pixels wide, so several of them share
        // a column. The gain factor takes samples as thousandths of a millivolt.
        const double step = StripSpeed(hZoom) * kMm / raw.SampleRate, gain = StripGain(2) * 0.001 * kMm;
        std::vector<std::vector<QPoint>> lines(3);
        for (int c = 0; c < 3; ++c) {
            // The column is summed up step by step and then truncated. Computing i * step instead
            // could round differently and move a point by one pixel, which would fail the exact
            // comparison.
            qint64 i = 0;
            for (double x = 35; x < plain.width() - 35; x += step, ++i)
                lines[c].emplace_back(static_cast<int>(x), static_cast<int>(FullEcgBaseline(c, shift[c]) - raw.Sample(c, 5000 + i) * gain));
        }
        DrawRuns(plain, lines);
        // One differing pixel fails the test, so a faster way of drawing the strip has to keep the
        // pen, the caps and the joins of the plain lines.
        EXPECT_TRUE(strip == plain);
        // The report's one-bit picture is the same drawing.
        EXPECT_TRUE(FullEcgStripPicture(Sized(180, 60), hZoom, 2, shift, raw, 5000) == OneBitPicture(plain));
    }
}

TEST(EcgReportPictures, FragmentStripPictureMatchesLinesDrawnOneAfterAnother)
{
    TestApp::EnsureApp();
    // Rows of five, two and one a sheet; every speed, a gain that sends
    // peaks off the strip, shifts; a lead at full scale and one that jumps.
    const auto sample = [](int i, int lead) {
        return lead == 0 ? static_cast<int>(127 * std::sin(i * 0.09)) : (i / 40 % 2 ? 100 : -90) + (i * 37 % 11);
    };
    struct TCase {
        double HeightMm;
        TStripOptions Options;
    };
    const TCase cases[] = {{44, {1, 1, {0, 0}}}, {44, {0, 4, {10, -5}}}, {118, {2, 2, {0, 5}}}, {240, {1, 3, {-10, 10}}}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.HeightMm);
        const QSize size = Sized(180, c.HeightMm);
        QImage plain = BlankPicture(size);
        DrawFragmentGrid(plain);
        // One sample unit is 5.12 / 255 mV, so the full-scale 127 is 2.55 mV. At 40 mm/mV that is
        // 102 mm, far beyond a strip 44 mm high.
        const double a = StripGain(c.Options.VZoom) * kMm * 5.12 / 255, s = StripSpeed(c.Options.HZoom) * kMm * 0.01;
        std::vector<std::vector<QPoint>> lines(2);
        // The trace begins 177 pixels in, except at HZoom 2, where it begins at the left edge.
        for (int lead = 0; lead < 2; ++lead)
            for (int i = 0; i < 500; ++i)
                lines[lead].emplace_back(static_cast<int>((c.Options.HZoom == 2 ? 0 : 177) + i * s),
                                         static_cast<int>(ChannelBaseline(size.height(), lead, c.Options.Shift[lead]) - sample(i, lead) * a));
        DrawRuns(plain, lines);
        QImage strip = BlankPicture(size);
        DrawFragmentStrip(strip, c.Options, sample);
        EXPECT_TRUE(strip == plain);
        // FragmentStripPicture must give the same drawing already in one bit, and keep the
        // resolution that fixes its size on paper.
        const QImage picture = FragmentStripPicture(size, c.Options, sample);
        EXPECT_TRUE(picture == OneBitPicture(plain));
        EXPECT_EQ(picture.dotsPerMeterX(), plain.dotsPerMeterX());
    }
    // Without samples the strip is its grid.
    QImage grid = BlankPicture(Sized(180, 44));
    DrawFragmentGrid(grid);
    EXPECT_TRUE(FragmentStripPicture(Sized(180, 44), TStripOptions{}, {}) == OneBitPicture(grid));
}

TEST(EcgReportPictures, FullEcgLabelTimes)
{
    EXPECT_EQ(FullEcgTimeText(0, 200, 8, 15), QStringLiteral("08:15:00.000"));
    // 23:59:59.995 of a recording that started at 23:00 wraps to "00" after.
    const qint64 at = (59LL * 60 + 59) * 200 + 199;
    EXPECT_EQ(FullEcgTimeText(at, 200, 23, 0), QStringLiteral("23:59:59.995"));
    EXPECT_EQ(FullEcgTimeText(at + 1, 200, 23, 0), QStringLiteral("00:00:00.000"));
    // With a rate of zero or less no time can be computed, so the text is a dash.
    EXPECT_EQ(FullEcgTimeText(1000, 0, 8, 0), QStringLiteral("-"));
    EXPECT_EQ(FullEcgTimeText(1000, -5, 8, 0), QStringLiteral("-"));
}
