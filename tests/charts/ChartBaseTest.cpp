// The chart base drawn offscreen: every check reads the pixel where the model
// says a mark must be, and a pixel where it must not.
#include "charts/ChartSeries.h"
#include "charts/ChartText.h"
#include "charts/VornChart.h"
#include "report/ReportDrawing.h"

#include "TestApp.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>

#include <gtest/gtest.h>

namespace {

const QSize kSize(400, 300);

class ChartBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        chart = std::make_unique<TVornChart>();
        chart->resize(kSize);
        chart->SetAxisLimits(chart->TimeAxis(), 0, 4);
        chart->SetAxisLimits(chart->ValueAxis(), 0, 200);
    }
    QImage Render() { return chart->RenderImage(kSize); }
    QCPAxis *X() { return chart->TimeAxis(); }
    QCPAxis *Y() { return chart->ValueAxis(); }

    std::unique_ptr<TVornChart> chart;
};

// How many pixels of row `y` between columns x0..x1 have colour `c`.
int CountInRow(const QImage &img, int y, int x0, int x1, const QColor &c)
{
    int n = 0;
    for (int x = x0; x <= x1; ++x)
        n += img.pixelColor(x, y) == c;
    return n;
}

int CountInColumn(const QImage &img, int x, int y0, int y1, const QColor &c)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        n += img.pixelColor(x, y) == c;
    return n;
}

} // namespace

TEST_F(ChartBaseTest, LinePointsAndSegmentsTakeTheColourOfTheirPoint)
{
    auto *s = new TChartLineSeries(X(), Y());
    s->SetPointer(cpSquare, 1);
    s->AddXY(1, 40, QColor(240, 0, 0));
    s->AddXY(2, 160, QColor(0, 192, 0));
    s->AddXY(3, 100, QColor(0, 0, 255));
    const QImage img = Render();
    for (int i = 0; i < s->Count(); ++i) {
        const QPoint p = s->ToPixel(s->Point(i).X, s->Point(i).Y);
        EXPECT_EQ(img.pixelColor(p), s->Point(i).Color) << i;
        // The square pointer of size 1 covers 3 x 3 pixels.
        EXPECT_EQ(img.pixelColor(p + QPoint(1, 1)), s->Point(i).Color) << i;
    }
    // Segment 2 -> 3 is drawn in the colour of point 3.
    const QPoint mid = s->ToPixel(2.5, 130);
    bool blueNear = false;
    for (int dy = -1; dy <= 1; ++dy)
        blueNear |= img.pixelColor(mid + QPoint(0, dy)) == QColor(0, 0, 255);
    EXPECT_TRUE(blueNear);
    // Nothing is drawn away from the line.
    EXPECT_EQ(img.pixelColor(s->ToPixel(2.5, 20)), QColor(Qt::white));
}

TEST_F(ChartBaseTest, ValuePixelConversionRoundTripsAndHonoursTheAxisShare)
{
    chart->SetAxisShare(X(), 2, 98);
    chart->SetAxisShare(Y(), 2, 98);
    chart->SetAxisLimits(X(), 10, 20);
    chart->SetAxisLimits(Y(), 0, 180);
    Render();
    const QRect plot = chart->PlotRect();
    // The minimum sits 2 % into the plot area, the maximum 2 % before its end.
    EXPECT_NEAR(TVornChart::ValueToPixel(X(), 10), plot.left() + 0.02 * plot.width(), 1.0);
    EXPECT_NEAR(TVornChart::ValueToPixel(X(), 20), plot.left() + 0.98 * plot.width(), 1.0);
    EXPECT_NEAR(TVornChart::ValueToPixel(Y(), 0), plot.bottom() - 0.02 * plot.height(), 1.0);
    for (double v : {10.0, 12.5, 19.99}) {
        EXPECT_NEAR(TVornChart::PixelToValue(X(), TVornChart::ValueToPixel(X(), v)), v, 1e-9);
    }
    for (int px : {plot.left(), plot.center().x(), plot.right()})
        EXPECT_NEAR(TVornChart::ValueToPixel(X(), TVornChart::PixelToValue(X(), px)), px, 1e-6);
    EXPECT_EQ(chart->AxisMinimum(X()), 10);
    EXPECT_EQ(chart->AxisMaximum(Y()), 180);
    double lo = 0, hi = 0;
    TVornChart::WidenedRange(0, 96, 2, 98, lo, hi);
    EXPECT_DOUBLE_EQ(lo, -2);
    EXPECT_DOUBLE_EQ(hi, 98);
}

TEST_F(ChartBaseTest, DottedStepLimitLineLiesOnItsRowsAndSteps)
{
    const QColor red(255, 0, 0);
    auto *s = new TChartLineSeries(X(), Y());
    s->SetLinePen(Qt::DotLine);
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 100}, {2, 100}, {2, 140}, {4, 140}})
        s->AddXY(x, y, red);
    const QImage img = Render();
    const QPoint a = s->ToPixel(0.2, 100), b = s->ToPixel(1.8, 100);
    const int onRow = CountInRow(img, a.y(), a.x(), b.x(), red);
    const int width = b.x() - a.x() + 1;
    // Dotted: about every other pixel of the row, none of the rows beside it.
    EXPECT_GT(onRow, width / 4);
    EXPECT_LT(onRow, width * 3 / 4);
    EXPECT_EQ(CountInRow(img, a.y() - 2, a.x(), b.x(), red), 0);
    const QPoint c = s->ToPixel(2.2, 140), d = s->ToPixel(3.8, 140);
    EXPECT_GT(CountInRow(img, c.y(), c.x(), d.x(), red), 0);
    // The step itself is vertical, on the column of x = 2.
    const QPoint top = s->ToPixel(2, 138), bottom = s->ToPixel(2, 102);
    EXPECT_GT(CountInColumn(img, top.x(), top.y(), bottom.y(), red), 0);
}

TEST_F(ChartBaseTest, VerticalArrowsDrawOnTheirColumnOnly)
{
    const QColor grey(100, 100, 100); // not the grid's silver
    auto *link = new TChartArrowSeries(X(), Y());
    link->AddArrow(1.5, 60, 1.5, 150, grey);
    auto *days = new TChartArrowSeries(X(), Y());
    days->SetPen(Qt::DotLine);
    days->AddArrow(3, -1000, 3, 1000, Qt::black);
    const QImage img = Render();
    const QPoint from = link->ToPixel(1.5, 60), to = link->ToPixel(1.5, 150);
    EXPECT_GE(CountInColumn(img, from.x(), to.y(), from.y(), grey), from.y() - to.y() - 1);
    EXPECT_EQ(CountInColumn(img, from.x() + 2, to.y(), from.y(), grey), 0);
    // Above the arrow's end nothing of it is drawn.
    EXPECT_EQ(img.pixelColor(link->ToPixel(1.5, 170)), QColor(Qt::white));
    // A day line from -1000 to 1000 is cut to the plot area and stays dotted.
    const QRect plot = chart->PlotRect();
    const int x = days->ToPixel(3, 0).x();
    const int dots = CountInColumn(img, x, plot.top() + 2, plot.bottom() - 2, Qt::black);
    EXPECT_GT(dots, plot.height() / 4);
    EXPECT_LT(dots, plot.height() * 3 / 4);
}

TEST_F(ChartBaseTest, AreaBetweenCurveAndLimitIsFilledOnlyBeyondTheLimit)
{
    const QColor fill(255, 200, 200);
    auto *area = new TChartAreaSeries(X(), Y());
    area->SetCurve({{0, 50}, {1, 150}, {2, 50}, {3, 160}, {4, 60}});
    area->SetLimit({{0, 100}, {2, 100}, {2, 120}, {4, 120}}); // a step at x = 2
    area->SetFill(fill);
    const QImage img = Render();
    EXPECT_EQ(area->Polygons().size(), 2u);
    EXPECT_EQ(img.pixelColor(area->ToPixel(1, 120)), fill);  // under the peak, over the limit
    EXPECT_EQ(img.pixelColor(area->ToPixel(3, 140)), fill);
    EXPECT_NE(img.pixelColor(area->ToPixel(1, 90)), fill);   // below the limit
    EXPECT_NE(img.pixelColor(area->ToPixel(1, 160)), fill);  // above the curve
    EXPECT_NE(img.pixelColor(area->ToPixel(3, 110)), fill);  // under the raised limit
    EXPECT_NE(img.pixelColor(area->ToPixel(0.2, 90)), fill); // curve below the limit

    area->SetAbove(false);
    const QImage below = Render();
    EXPECT_EQ(below.pixelColor(area->ToPixel(0.2, 80)), fill);
    EXPECT_NE(below.pixelColor(area->ToPixel(1, 120)), fill);
}

TEST_F(ChartBaseTest, PieSlicesSpanTheirShareCounterClockwiseFromTheStart)
{
    auto *pie = new TChartPieSeries(X(), Y());
    pie->SetStartAngle(90);
    pie->AddSlice(1, Qt::red);
    pie->AddSlice(1, Qt::green);
    pie->AddSlice(2, Qt::blue);
    pie->AddSlice(-3, Qt::black); // counts as nothing
    const auto angles = pie->SliceAngles();
    ASSERT_EQ(angles.size(), 4u);
    const double expected[4][2] = {{90, 90}, {180, 90}, {270, 180}, {450, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(angles[size_t(i)].Start, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(angles[size_t(i)].Span, expected[i][1]) << i;
    }
    const QImage img = Render();
    const QRectF r = pie->PieRect();
    const QColor colors[3] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        const double mid = (angles[size_t(i)].Start + angles[size_t(i)].Span / 2) * M_PI / 180;
        const QPointF p = r.center() + QPointF(std::cos(mid), -std::sin(mid)) * (r.width() / 4);
        EXPECT_EQ(img.pixelColor(p.toPoint()), colors[i]) << i;
    }

    auto *empty = new TChartPieSeries(X(), Y());
    empty->AddSlice(0, Qt::red);
    EXPECT_TRUE(empty->SliceAngles().empty());
}

TEST_F(ChartBaseTest, BarsCarryTheirShareAsLabel)
{
    auto *bars = new TChartBarSeries(X(), Y());
    bars->SetPercentLabels(true);
    bars->AddBar(1, 30, Qt::red);
    bars->AddBar(2, 30, Qt::green);
    bars->AddBar(3, 60, Qt::blue, QStringLiteral("свой"));
    EXPECT_EQ(bars->LabelText(0), QStringLiteral("25.0%"));
    EXPECT_EQ(bars->LabelText(1), QStringLiteral("25.0%"));
    EXPECT_EQ(bars->LabelText(2), QStringLiteral("свой"));
    const QImage img = Render();
    EXPECT_EQ(img.pixelColor(bars->ToPixel(2, 15)), QColor(Qt::green));
    EXPECT_NE(img.pixelColor(bars->ToPixel(2, 47)), QColor(Qt::green));
}

TEST_F(ChartBaseTest, ScatterShowsItsMeanWithGuideLines)
{
    auto *sc = new TChartScatterSeries(X(), Y());
    sc->SetPointColor(Qt::blue);
    sc->SetMean(true, QColor(255, 0, 255));
    sc->AddXY(1, 50);
    sc->AddXY(3, 150);
    QPointF mean;
    ASSERT_TRUE(sc->Mean(mean));
    EXPECT_EQ(mean, QPointF(2, 100));
    const QImage img = Render();
    EXPECT_EQ(img.pixelColor(sc->ToPixel(2, 100)), QColor(255, 0, 255));
    EXPECT_EQ(img.pixelColor(sc->ToPixel(1, 50)), QColor(Qt::blue));
    // The horizontal guide runs through the mean's row across the plot.
    const QRect plot = chart->PlotRect();
    const int row = sc->ToPixel(2, 100).y();
    EXPECT_GT(CountInRow(img, row, plot.left(), plot.left() + 40, QColor(255, 0, 255)), 5);
}

TEST_F(ChartBaseTest, RegressionLineIsCutToThePlotArea)
{
    auto *line = new TChartRegressionLine(X(), Y());
    line->SetPen(Qt::red);
    line->SetLine(-1000, 600); // value 0 at key 5/3, value 200 at key 2
    QPointF p0, p1;
    ASSERT_TRUE(line->VisibleSegment(p0, p1));
    EXPECT_NEAR(p0.x(), 5.0 / 3, 1e-9);
    EXPECT_NEAR(p1.x(), 2.0, 1e-9);
    EXPECT_NEAR(p0.y(), 0, 1e-9);
    EXPECT_NEAR(p1.y(), 200, 1e-9);
    line->SetKeyInterval(0, 1.8);
    ASSERT_TRUE(line->VisibleSegment(p0, p1));
    EXPECT_NEAR(p1.x(), 1.8, 1e-9);
    line->SetLine(500, 0); // flat, above the value axis
    EXPECT_FALSE(line->VisibleSegment(p0, p1));
    line->SetLine(100, 0);
    const QImage img = Render();
    EXPECT_EQ(img.pixelColor(line->ToPixel(1, 100)), QColor(Qt::red));
    EXPECT_NE(img.pixelColor(line->ToPixel(3, 100)), QColor(Qt::red)); // past the key interval
}

TEST_F(ChartBaseTest, TimeAxisTicksFallOnFixedStepsWithClockLabels)
{
    EXPECT_EQ(TChartDayTicker::TimeText(1.5, QStringLiteral("hh:mm")), QStringLiteral("12:00"));
    EXPECT_EQ(TChartDayTicker::TimeText(3 + 23.5 / 24, QStringLiteral("hh:mm")), QStringLiteral("23:30"));
    EXPECT_EQ(TChartDayTicker::TimeText(2 + 1439.9 / 1440, QStringLiteral("hh:mm")), QStringLiteral("00:00"));
    chart->SetTimeAxis(X(), 1.0 / 48);
    for (double days : {0.25, 7.0}) {
        chart->SetAxisLimits(X(), 10, 10 + days);
        Render();
        const QVector<double> ticks = X()->tickVector();
        const QVector<QString> labels = X()->tickVectorLabels();
        ASSERT_GE(ticks.size(), 2);
        for (int i = 0; i < ticks.size(); ++i) {
            const double halfHours = ticks[i] * 48;
            EXPECT_NEAR(halfHours, std::round(halfHours), 1e-6) << ticks[i];
            EXPECT_EQ(labels[i], TChartDayTicker::TimeText(ticks[i], QStringLiteral("hh:mm")));
        }
        // Labels do not crowd (the step is chosen for about 60 pixels).
        EXPECT_GE(TVornChart::ValueToPixel(X(), ticks[1]) - TVornChart::ValueToPixel(X(), ticks[0]), 50.0);
    }
    EXPECT_GE(X()->tickVector()[1] - X()->tickVector()[0], 1.0) << "7 days on 400 px: at most one label a day";
}

TEST_F(ChartBaseTest, HooksPaintBelowAndAboveTheSeries)
{
    auto *s = new TChartLineSeries(X(), Y());
    s->SetPointer(cpSquare, 1);
    s->AddXY(1, 100, Qt::red);
    s->AddXY(3, 100, Qt::red);
    chart->OnBeforeDraw = [this](QCPPainter *p) { p->fillRect(chart->PlotRect(), QColor(0, 255, 255)); };
    QPoint after;
    chart->OnAfterDraw = [&](QCPPainter *p) {
        after = s->ToPixel(3, 100);
        p->fillRect(QRect(after - QPoint(3, 3), QSize(7, 7)), Qt::yellow);
    };
    const QImage img = Render();
    EXPECT_EQ(img.pixelColor(s->ToPixel(1, 100)), QColor(Qt::red));      // series over "before"
    EXPECT_EQ(img.pixelColor(s->ToPixel(2, 50)), QColor(0, 255, 255));   // "before" over the background
    EXPECT_EQ(img.pixelColor(after), QColor(Qt::yellow));                // "after" over the series
}

TEST_F(ChartBaseTest, DrawsOntoAnyPainterAtItsResolution)
{
    auto *s = new TChartLineSeries(X(), Y());
    s->SetPointer(cpSquare, 2);
    s->AddXY(2, 100, Qt::red);
    const QImage screen = Render();
    const QPoint p = s->ToPixel(2, 100);
    ASSERT_EQ(screen.pixelColor(p), QColor(Qt::red));

    QPicture recording;
    chart->Record(recording, kSize);
    // A page at twice the resolution: the same chart, every position doubled,
    // whether the page's device says 96 dpi or 192.
    for (const int dpi : {96, 192}) {
        QImage page(kSize * 2, QImage::Format_RGB32);
        page.setDotsPerMeterX(qRound(dpi / 0.0254));
        page.setDotsPerMeterY(qRound(dpi / 0.0254));
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            Report::PlayRecording(painter, QRectF(QPointF(0, 0), QSizeF(kSize * 2)), recording, QSizeF(kSize));
        }
        EXPECT_EQ(page.pixelColor(p * 2), QColor(Qt::red)) << dpi;
        EXPECT_EQ(page.pixelColor(p * 2 + QPoint(2, 2)), QColor(Qt::red)) << dpi;
        EXPECT_EQ(page.pixelColor(p * 2 + QPoint(12, 12)), QColor(Qt::white)) << dpi;
    }

    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setResolution(300);
        QPainter painter(&writer);
        Report::PlayRecording(painter, QRectF(0, 0, 1600, 1200), recording, QSizeF(kSize));
    }
    EXPECT_TRUE(pdf.data().startsWith("%PDF"));
    EXPECT_GT(pdf.data().size(), 1000);
}

TEST_F(ChartBaseTest, BoxLegendCentresAndClipsItsRow)
{
    QImage img(400, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f = p.font();
    f.setPointSize(8);
    p.setFont(f);
    const std::vector<ChartText::TLegendEntry> entries = {{QStringLiteral("САД"), QColor(255, 0, 0)},
                                                          {QStringLiteral("ДАД"), QColor(0, 0, 255)}};
    const int h = ChartText::TextHeight(p, QStringLiteral("САД"));
    const int nominal = ChartText::TextWidth(p, QStringLiteral("САД")) + ChartText::TextWidth(p, QStringLiteral("ДАД")) +
                        2 * h + 96;
    const std::vector<int> wide = ChartText::DrawBoxLegend(p, QRect(0, 4, 400, 16), entries);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0], 200 - nominal / 2 + 16);
    EXPECT_EQ(img.pixelColor(wide[0] + 2, 4 + (20 - 4) / 2 - h / 2 + h / 2), QColor(255, 0, 0));
    // Narrower than the row: it starts at the left edge and is cut at the right.
    const std::vector<int> narrow = ChartText::DrawBoxLegend(p, QRect(300, 24, 40, 16), entries);
    EXPECT_EQ(narrow[0], 316);
    p.end();
    EXPECT_EQ(CountInRow(img, 30, 341, 399, QColor(0, 0, 255)), 0);
}

TEST_F(ChartBaseTest, TimeTicksAfterASmallEarlierLayout)
{
    // A chart laid out tiny first (a page not yet sized) and then drawn at a
    // usable size must still get its clock-time ticks on the first draw.
    chart->SetTimeAxis(X(), 1.0 / 48);
    chart->SetAxisLimits(X(), 46082.355, 46083.416);
    chart->RenderImage(QSize(60, 40));
    chart->RenderImage(QSize(900, 300));
    int inside = 0;
    for (double t : X()->tickVector())
        inside += t >= X()->range().lower && t <= X()->range().upper;
    EXPECT_GE(inside, 6);
}

TEST_F(ChartBaseTest, KeptVisibleBandIsAtLeastTwoPixelsWideAtEveryDraw)
{
    auto *band = new TChartBandSeries(X(), Y());
    band->SetKeepVisible(true);
    const QColor green(0, 128, 0);
    const double px = 4.0 / (kSize.width() * 0.8); // well under a pixel at any size used here
    const struct {
        double X0, X1;
        QSize Size;
    } cases[] = {
        {2.0, 2.0, kSize},               // an instant
        {2.0, 2.0 + px / 8, kSize},      // a fraction of a pixel
        {2.0, 2.0, QSize(900, 300)},     // the same band, another layout
        {1.0, 3.0, kSize},               // wide bands keep their own ends
    };
    for (const auto &c : cases) {
        band->Clear();
        band->AddBand(c.X0, c.X1, 10, 190, green);
        const QImage img = chart->RenderImage(c.Size);
        const int y = band->ToPixel(c.X0, 100).y();
        const int x0 = band->ToPixel(c.X0, 100).x(), x1 = band->ToPixel(c.X1, 100).x();
        const int width = std::max(2, x1 - x0 + 1);
        EXPECT_EQ(CountInRow(img, y, x0 - 3, x1 + 3, green), width) << c.X0 << ".." << c.X1 << " at " << c.Size.width();
        // The band's own ends are not changed by drawing it.
        EXPECT_EQ(band->Item(0).X1, c.X1);
    }
}
