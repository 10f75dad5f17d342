// The print charts: value and time ranges, marks on the bottom edge, the
// histogram range, and what a 320 x 200 drawing shows.
#include "FakeReportView.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"
#include "report/ReportDrawing.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <gtest/gtest.h>

using namespace PresStatsFixture;

namespace {

struct TCharts : ::testing::Test {
    TFakeReportView View; // brings the application and the charts
    TVornChart Source;
    TChartLineSeries *Sad = new TChartLineSeries(Source.TimeAxis(), Source.ValueAxis());
    TChartLineSeries *Hr = new TChartLineSeries(Source.TimeAxis(), Source.ValueAxis());
    TChartLineSeries *Bad = new TChartLineSeries(Source.TimeAxis(), Source.ValueAxis());
    TChartLineSeries *Hyper = new TChartLineSeries(Source.TimeAxis(), Source.ValueAxis());
    TChartLineSeries *Hypo = new TChartLineSeries(Source.TimeAxis(), Source.ValueAxis());
    TPresPrintTrendSource Trend()
    {
        TPresPrintTrendSource s;
        s.Sad = Sad;
        s.Hr = Hr;
        s.Bad = Bad;
        s.SadHyper = Hyper;
        s.SadHypo = Hypo;
        return s;
    }
    double Low(const char *chart) const
    {
        const TVornChart *c = View.Charts.Chart(QString::fromLatin1(chart));
        return c->AxisMinimum(c->ValueAxis());
    }
    double High(const char *chart) const
    {
        const TVornChart *c = View.Charts.Chart(QString::fromLatin1(chart));
        return c->AxisMaximum(c->ValueAxis());
    }
};

TEST(PrintRange, RoundsOutwardAndKeepsFortyHigh)
{
    const struct {
        double Low, High, RoundedLow, RoundedHigh;
    } cases[] = {{95, 158, 80, 170}, {100, 110, 90, 130}, {0, 0, -10, 30}, {121, 121, 110, 150}};
    for (const auto &c : cases) {
        double low = c.Low, high = c.High;
        RoundPrintRange(low, high);
        EXPECT_EQ(low, c.RoundedLow) << c.Low;
        EXPECT_EQ(high, c.RoundedHigh) << c.High;
    }
    // An empty series counts as 0 for both ends.
    double max = 5, min = 5;
    WidenSeriesYRange({}, max, min);
    EXPECT_EQ(min, 0);
    GetSeriesYRange({{0, 7}, {1, -2}}, max, min);
    EXPECT_EQ(max, 7);
    EXPECT_EQ(min, -2);
}

TEST_F(TCharts, AnEmptyExamShowsMorningHoursAndDefaultHeartRates)
{
    View.Charts.FillPrintTrendCharts(Trend());
    for (const char *name : {"ChartPrintSad", "ChartPrintHr", "ChartPrintExamAdAll"}) {
        const TVornChart *c = View.Charts.Chart(QString::fromLatin1(name));
        EXPECT_NEAR(c->AxisMinimum(c->TimeAxis()), 8.0 / 24, 1e-9) << name;
        EXPECT_NEAR(c->AxisMaximum(c->TimeAxis()), 12.0 / 24, 1e-9) << name;
    }
    EXPECT_EQ(Low("ChartPrintHr"), 80);
    EXPECT_EQ(High("ChartPrintHr"), 120);
}

TEST_F(TCharts, RangesFromTheLimitsAndValuesAndFailedMarksOnTheBottomEdge)
{
    for (int i = 0; i < 8; ++i) {
        Sad->AddXY(0.4 + i * 0.02, 95 + i * 9, Qt::red); // 95 .. 158
        Hr->AddXY(0.4 + i * 0.02, 100 + i, Qt::red);    // 100 .. 107
    }
    Hyper->AddXY(0.3, 140, Qt::red);
    Hypo->AddXY(0.3, 100, Qt::red);
    Bad->AddXY(0.55, 5, Qt::red);
    View.Charts.FillPrintTrendCharts(Trend());
    EXPECT_EQ(Low("ChartPrintSad"), 80);
    EXPECT_EQ(High("ChartPrintSad"), 170);
    EXPECT_EQ(Low("ChartPrintHr"), 90);
    EXPECT_EQ(High("ChartPrintHr"), 130);
    const TChartLineSeries *bad = View.Charts.Line(QStringLiteral("SeriesPrintSadBad"));
    ASSERT_EQ(bad->Count(), 1);
    EXPECT_EQ(bad->Point(0).Y, 85);
    EXPECT_EQ(View.Charts.Line(QStringLiteral("SeriesPrintHrBad"))->Point(0).Y, 95);
    // Copies are re-coloured for print: the value line black, limits silver.
    EXPECT_EQ(View.Charts.Line(QStringLiteral("SeriesPrintSadGraph"))->Point(0).Color, QColor(0, 0, 0));
    EXPECT_EQ(View.Charts.Line(QStringLiteral("SeriesPrintSadHyper"))->Point(0).Color, QColor(192, 192, 192));
    const TVornChart *sad = View.Charts.Chart(QStringLiteral("ChartPrintSad"));
    EXPECT_NEAR(sad->AxisMaximum(sad->TimeAxis()), 0.55, 1e-9);

    // Drawn at 320 x 200, the failed mark's grey sits near the plot's bottom.
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        ASSERT_TRUE(View.Charts.Draw(QStringLiteral("ChartPrintSad"), p, QRectF(0, 0, 320, 200)));
    }
    TVornChart *chart = View.Charts.Chart(QStringLiteral("ChartPrintSad"));
    const int x = qRound(chart->TimeAxis()->coordToPixel(0.55));
    const int y = qRound(chart->ValueAxis()->coordToPixel(85));
    const int bottom = qRound(chart->ValueAxis()->coordToPixel(80));
    EXPECT_LT(bottom - y, 20);
    bool grey = false;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            grey = grey || image.pixel(x + dx, y + dy) == qRgb(128, 128, 128);
    EXPECT_TRUE(grey);
    EXPECT_FALSE(View.Charts.Draw(QStringLiteral("ChartNoSuch"), *std::make_unique<QPainter>(&image), QRectF()));
}

TEST_F(TCharts, HistogramsOfAnEmptyParameterTakeTheDefaultRange)
{
    View.Charts.FillPrintHistograms(View.ExamData);
    const TVornChart *c = View.Charts.Chart(QStringLiteral("ChartPrintGistSadAll"));
    EXPECT_EQ(c->AxisMinimum(c->TimeAxis()), 80);
    EXPECT_EQ(c->AxisMaximum(c->TimeAxis()), 120);
    EXPECT_EQ(c->AxisMaximum(c->ValueAxis()), 100);
    // Day and night halves of one class.
    AddMeasurement(View.ExamData, At(0, 10, 0), 123);
    AddMeasurement(View.ExamData, At(0, 23, 30), 127);
    View.Charts.FillPrintHistograms(View.ExamData);
    c = View.Charts.Chart(QStringLiteral("ChartPrintGistSadDayNight"));
    const auto *day = c->findChild<TChartBarSeries *>(QStringLiteral("GistAreaSeriesSadDay"));
    const auto *night = c->findChild<TChartBarSeries *>(QStringLiteral("GistAreaSeriesSadNight"));
    ASSERT_TRUE(day && night);
    ASSERT_EQ(day->Count(), 1);
    ASSERT_EQ(night->Count(), 1);
    EXPECT_LT(day->Item(0).X, night->Item(0).X);

    // No pressure of 1,000 or more, and none below 0, makes a class.
    AddMeasurement(View.ExamData, At(0, 11, 0), 5000);
    AddMeasurement(View.ExamData, At(0, 12, 0), -20);
    View.Charts.FillPrintHistograms(View.ExamData);
    c = View.Charts.Chart(QStringLiteral("ChartPrintGistSadAll"));
    EXPECT_LE(c->AxisMaximum(c->TimeAxis()), 170);
    EXPECT_EQ(c->findChild<TChartBarSeries *>(QStringLiteral("GistAreaSeriesSadAll"))->Count(), 1);
}

// The report shows the preview's line weights on every device: drawn at
// 600 dpi the value line is as thick in millimetres as at the screen's 96
// (one screen pixel, about 0.26 mm), the dotted limit line keeps dots and
// gaps of the preview's length at every resolution, and the failed mark
// stays a round disc.
TEST_F(TCharts, LinesDotsAndMarksKeepThePreviewsWeightAtEveryResolution)
{
    for (int i = 0; i < 8; ++i)
        Sad->AddXY(0.4 + i * 0.02, 120, Qt::red);
    // Limits off the grid's tens, so that no grid line runs under them.
    Hyper->AddXY(0.4, 145, Qt::red);
    Hyper->AddXY(0.54, 145, Qt::red);
    Hypo->AddXY(0.4, 105, Qt::red);
    Hypo->AddXY(0.54, 105, Qt::red);
    Bad->AddXY(0.47, 5, Qt::red);
    View.Charts.FillPrintTrendCharts(Trend());
    const QSize size(320, 200);
    QPicture recording;
    ASSERT_TRUE(View.Charts.Record(QStringLiteral("ChartPrintSad"), recording, size));
    const TVornChart *chart = View.Charts.Chart(QStringLiteral("ChartPrintSad"));
    const double valueX = chart->TimeAxis()->coordToPixel(0.41); // between two square marks
    const double valueY = chart->ValueAxis()->coordToPixel(120);
    const double limitY = chart->ValueAxis()->coordToPixel(145);
    const double badX = chart->TimeAxis()->coordToPixel(0.47);
    const double badY = chart->ValueAxis()->coordToPixel(chart->AxisMinimum(chart->ValueAxis()) + 5);
    const double from = chart->TimeAxis()->coordToPixel(0.42), to = chart->TimeAxis()->coordToPixel(0.52);

    struct TSeen {
        double Thickness = 0; // of the value line, in units
        int Dots = 0, LongestDot = 0, LongestGap = 0; // along the limit line, device pixels
    };
    auto look = [&](int dpi) {
        const double scale = dpi / 96.0;
        const QImage image = Report::DrawingImage(Report::RecordingDrawing(recording, QSizeF(size)), QSizeF(size), dpi);
        TSeen seen;
        const int x = qRound(valueX * scale);
        int dark = 0;
        for (int y = qRound((valueY - 8) * scale); y <= qRound((valueY + 8) * scale); ++y)
            dark += qGray(image.pixel(x, y)) < 128;
        seen.Thickness = dark / scale;
        // The limit line is silver: count its runs along the row through it.
        const int row = qRound(limitY * scale);
        int run = 0, gap = 0;
        for (int px = qRound(from * scale); px <= qRound(to * scale); ++px) {
            int best = 255;
            for (int dy = -1; dy <= 1; ++dy)
                best = std::min(best, qGray(image.pixel(px, row + dy)));
            if (best < 235) {
                seen.Dots += run == 0;
                ++run;
                gap = 0;
            } else {
                run = 0;
                ++gap;
            }
            seen.LongestDot = std::max(seen.LongestDot, run);
            seen.LongestGap = std::max(seen.LongestGap, gap);
        }
        // The failed mark: grey inside its radius, white at its bounding
        // square's corner.
        const QPoint centre(qRound(badX * scale), qRound(badY * scale));
        const int r = qRound(2 * scale);
        int inner = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                inner = std::min(inner, qGray(image.pixel(centre + QPoint(r / 2 + dx, dy))));
        EXPECT_LT(inner, 200) << dpi;
        if (dpi >= 150) {
            EXPECT_GT(qGray(image.pixel(centre + QPoint(r, r))), 235) << dpi;
        }
        return seen;
    };
    const TSeen preview = look(96);
    EXPECT_GE(preview.Thickness, 1.0);
    for (const int dpi : {100, 150, 300, 600}) {
        const double scale = dpi / 96.0;
        const TSeen print = look(dpi);
        EXPECT_NEAR(print.Thickness, preview.Thickness, 1.0 / scale + 0.35) << dpi;
        // Dots of one unit, gaps of two, as on the screen.
        EXPECT_GE(print.Dots, 10) << dpi;
        EXPECT_GE(print.LongestGap, qRound(1.5 * scale)) << dpi;
        EXPECT_GE(print.LongestDot, qFloor(0.8 * scale)) << dpi;
        EXPECT_LE(print.LongestDot, qCeil(2 * scale)) << dpi;
    }
}

} // namespace
