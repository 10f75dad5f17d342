// The print charts: value and time ranges, marks on the bottom edge, the
// histogram range, and what a 320 x 200 drawing shows.
#include "FakeReportView.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"

#include <QImage>
#include <QPainter>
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

} // namespace
