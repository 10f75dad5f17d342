// The trend page drawn offscreen: marks, lines, labels and the legend where
// the exam puts them.
#include "bpview/PresTrendChartPage.h"
#include "bpview/PresTrendPainters.h"
#include "charts/ChartSeries.h"
#include "charts/ChartText.h"
#include "charts/VornChart.h"

#include "PresStatsFixture.h"
#include "TestApp.h"

#include <QPainter>
#include <gtest/gtest.h>

using PresStatsFixture::AddMeasurement;
using PresStatsFixture::At;

namespace {

const QSize kSize(800, 400);

// Fills a page from three good measurements and one failed one. The last comes 26 h 20 min after
// the first, so exactly one full day passes and one day mark is drawn. Tests render a chart first
// and then ask its series for pixels, because the positions follow the rendered layout.
class PresTrendChartPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs an application object before the first widget is created.
        TestApp::EnsureApp();
        PresStatsFixture::Reset(exam);
        // The third and fourth numbers are the day and night limits; the last two belong to the
        // special intervals and are 0 here.
        exam.AnalyseParams.NormalHyperSad = {0, 0, 140, 120, 0, 0};
        exam.AnalyseParams.NormalHyperDad = {0, 0, 90, 80, 0, 0};
        // After the time come SAD, DAD, heart rate and mean pressure.
        AddMeasurement(exam, At(0, 9, 40), 150, 95, 80, 113);
        AddMeasurement(exam, At(0, 14, 0), 130, 85, 75, 100);
        AddMeasurement(exam, At(0, 16, 0), 135, 85, 75)->Data.Error = 2;
        AddMeasurement(exam, At(1, 12, 0), 125, 75, 70, 92);
        owned = std::make_unique<TPresTrendChartPage>();
        page = owned.get();
        // Multiplying before dividing keeps the integer result at 533; 4 / 3 on its own would be
        // 1.
        page->resize(kSize.width(), kSize.height() * 4 / 3);
        page->FillTrendCharts(exam);
    }

    // Declared before the page, so it is destroyed after it.
    TPresExam exam;
    std::unique_ptr<TPresTrendChartPage> owned;
    TPresTrendChartPage *page = nullptr;
};

// The curve, mark and limit colours checked in this file have a component of 128 or more, so they
// do not count as dark; text does.
bool IsDark(const QColor &c)
{
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

// The rectangle must lie inside the image. Outside it pixelColor returns an invalid colour whose
// components are 0, which would count as dark.
int DarkPixels(const QImage &img, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += IsDark(img.pixelColor(x, y));
    return n;
}

} // namespace

TEST_F(PresTrendChartPageTest, PointsAndMarksSitWhereTheExamPutsThem)
{
    const QImage img = page->ChartExam->RenderImage(kSize);
    const struct {
        TChartLineSeries *series;
        QColor color;
    } curves[] = {{page->SeriesExamSad, QColor(240, 0, 0)},
                  {page->SeriesExamSrad, QColor(0, 192, 0)},
                  {page->SeriesExamDad, QColor(0, 0, 255)}};
    for (const auto &c : curves) {
        // Three points from four measurements: the failed one is left out of the curves.
        ASSERT_EQ(c.series->Count(), 3);
        for (int i = 0; i < 3; ++i) {
            const auto &pt = c.series->Point(i);
            EXPECT_EQ(img.pixelColor(c.series->ToPixel(pt.X, pt.Y)), c.color) << i;
        }
    }
    // The failed measurement is a mark at height 5, not a point on the curves.
    ASSERT_EQ(page->SeriesExamBad->Count(), 1);
    const QPoint bad = page->SeriesExamBad->ToPixel(At(0, 16, 0), 5);
    EXPECT_EQ(img.pixelColor(bad), QColor(192, 0, 0));
    EXPECT_EQ(page->SeriesExamCurr->Count(), 0);

    // The SAD hypertension line runs at 140 by day, 120 by night.
    const QColor red(255, 0, 0);
    // Just the row matters, so the time passed is arbitrary.
    const int dayRow = page->SeriesExamSadHyper->ToPixel(0, 140).y();
    const int x0 = page->SeriesExamSad->ToPixel(At(0, 10, 0), 0).x();
    const int x1 = page->SeriesExamSad->ToPixel(At(0, 13, 0), 0).x();
    int onRow = 0;
    for (int x = x0; x <= x1; ++x)
        onRow += img.pixelColor(x, dayRow) == red;
    // A quarter is enough because other drawing can cover the line: the SAD curve falls from 150
    // at 9:40 to 130 at 14:00 and crosses 140 at about 11:50, inside this stretch.
    EXPECT_GT(onRow, (x1 - x0) / 4);

    // The largest value, 150, would need a top of just 160, so the default of 180 stays. Likewise
    // the lowest heart rate of 70 leaves the minimum at 30.
    EXPECT_EQ(page->ChartExam->AxisMaximum(page->ChartExam->ValueAxis()), 180);
    EXPECT_EQ(page->ChartHr->AxisMinimum(page->ChartHr->ValueAxis()), 30);
}

TEST_F(PresTrendChartPageTest, DayLabelStandsLeftOfItsMarkAndLegendAtTheTop)
{
    const QImage img = page->ChartExam->RenderImage(kSize);
    ASSERT_EQ(page->SeriesExamDays->Count(), 1);
    // The painters' own plot rectangle must match the chart's; one pixel of rounding is allowed
    // vertically.
    const QRect plot = TrendPlotRect(*page->ChartExam, *page->SeriesExamSrad);
    const QRect axisRect = page->ChartExam->PlotRect();
    EXPECT_EQ(plot.left(), axisRect.left());
    EXPECT_EQ(plot.width(), axisRect.width());
    EXPECT_NEAR(plot.top(), axisRect.top(), 1);
    EXPECT_NEAR(plot.bottom(), axisRect.bottom(), 1);
    const int x = page->SeriesExamDays->ToPixel(At(1, 9, 40), 0).x();
    // Exists just to give a painter for measuring the label, so its size does not matter.
    QImage probe(10, 10, QImage::Format_RGB32);
    QPainter p(&probe);
    QFont f = page->ChartExam->font();
    f.setPointSize(8);
    p.setFont(f);
    const int h = ChartText::TextHeight(p, QStringLiteral("1 сутки"));
    const int w = ChartText::TextWidth(p, QStringLiteral("1 сутки"));
    p.end();
    // Text in the box just left of the mark, nothing in the same box right of it.
    EXPECT_GT(DarkPixels(img, QRect(x - w - 4, plot.top() + 2, w, h)), 10);
    // The box starts 3 pixels from the mark, clear of the square that reaches 1 pixel to either
    // side, so the count can be exactly 0.
    EXPECT_EQ(DarkPixels(img, QRect(x + 3, plot.top() + 2, w, h)), 0);
    // The 3 x 3 square on the mark beside the middle of the label.
    const int c = plot.top() + h / 2;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = 1; dy <= 3; ++dy)
            EXPECT_EQ(img.pixelColor(x + dx, c + dy), QColor(Qt::black)) << dx << "," << dy;

    // The legend's row sits between y 4 and 20 over the plot's width, its
    // first box in the SAD colour.
    EXPECT_EQ(page->TrendLegendRect, QRect(QPoint(axisRect.left(), 4), QPoint(axisRect.right(), 19)));
    // Row 12 runs through the middle of the legend. Its box is pure red, unlike the (240, 0, 0) of
    // the curve's points.
    int red = 0;
    for (int xx = plot.left(); xx <= plot.right(); ++xx)
        red += img.pixelColor(xx, 12) == QColor(255, 0, 0);
    EXPECT_GT(red, 2);
}

TEST_F(PresTrendChartPageTest, HeartRateChartHasTitlesButNoDayLabels)
{
    const QSize size(800, 150);
    const QImage img = page->ChartHr->RenderImage(size);
    ASSERT_EQ(page->SeriesHrDays->Count(), 1);
    const QRect plot = page->ChartHr->PlotRect();
    // The box checked next ends 5 pixels left of the day line, so the line itself is not counted.
    const int x = page->SeriesHrDays->ToPixel(At(1, 9, 40), 0).x();
    // Left of the day line at the top: only the dotted grid could be there, no text.
    EXPECT_EQ(DarkPixels(img, QRect(x - 40, plot.top() + 2, 36, 10)), 0);
    // "Пульс," at the top left.
    EXPECT_GT(DarkPixels(img, QRect(plot.left() + 4, plot.top() + 2, 30, 10)), 5);
    const auto &hr = page->SeriesHrGraph->Point(0);
    EXPECT_EQ(img.pixelColor(page->SeriesHrGraph->ToPixel(hr.X, hr.Y)), QColor(128, 0, 0));
}

// Filling the page again from an emptied exam must clear the old points, not add to them, and
// bring the time axis back to its start range of 8:00 to 12:00, which is 1/3 to 1/2 of a day.
TEST_F(PresTrendChartPageTest, RefillReplacesEverySeries)
{
    PresStatsFixture::Reset(exam);
    page->FillTrendCharts(exam);
    EXPECT_EQ(page->SeriesExamSad->Count(), 0);
    EXPECT_EQ(page->SeriesExamBad->Count(), 0);
    EXPECT_EQ(page->SeriesExamSadHyper->Count(), 0);
    EXPECT_EQ(page->SeriesExamDays->Count(), 0);
    EXPECT_EQ(page->SeriesHrDays->Count(), 0);
    EXPECT_DOUBLE_EQ(page->ChartExam->AxisMinimum(page->ChartExam->TimeAxis()), 1.0 / 3);
    EXPECT_DOUBLE_EQ(page->ChartHr->AxisMaximum(page->ChartHr->TimeAxis()), 0.5);
}
