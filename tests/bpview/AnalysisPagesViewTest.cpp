// The analysis pages of the card window on a card built here: filled at
// load, following every change, and drawn where their data say (a morning
// band, a histogram bar, a cosinor curve).
#include "PresViewCard.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "Common/ConfigFileFormat.h"
#include "Common/StringGridUnit.h"
#include "Common/TextTableUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpview/PresCosinorPage.h"
#include "bpview/PresHistogramPage.h"
#include "bpview/PresLoadPage.h"
#include "bpview/PresMorningPage.h"
#include "bpview/PresNightDipPage.h"
#include "bpview/PresTrendCopy.h"
#include "bpview/PressureViewFormUnit.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The anonymous namespace keeps this constant and the helper below apart from those of the same
// names in other test files.
const QSize kChartSize(900, 400);

// A new window per test, so edits to the card in one test do not reach another. The page pointers
// are borrowed from the view, which owns them.
class AnalysisPagesView : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = PresViewCard::OpenWindow(path);
        night = view->findChild<TPresNightDipPage *>();
        morning = view->findChild<TPresMorningPage *>();
        load = view->findChild<TPresLoadPage *>();
        cosinor = view->findChild<TPresCosinorPage *>();
        histogram = view->findChild<TPresHistogramPage *>();
        // Failing here keeps the test body from running with a null page.
        ASSERT_TRUE(night && morning && load && cosinor && histogram);
    }

    QString path;
    std::unique_ptr<TPressureViewForm> view;
    TPresNightDipPage *night = nullptr;
    TPresMorningPage *morning = nullptr;
    TPresLoadPage *load = nullptr;
    TPresCosinorPage *cosinor = nullptr;
    TPresHistogramPage *histogram = nullptr;
};

// The tolerance applies to each channel by itself and includes its limit; alpha is not compared.
bool Near(const QColor &c, const QColor &want, int tolerance = 12)
{
    return std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
           std::abs(c.blue() - want.blue()) <= tolerance;
}

} // namespace

TEST_F(AnalysisPagesView, PagesFilledAtLoadAndAfterEdits)
{
    TStringGrid *dip = night->StringGridNightDownTable();
    EXPECT_EQ(dip->Cells(0, 1), QStringLiteral("САД"));
    EXPECT_TRUE(dip->Cells(3, 1).contains(QStringLiteral(" %, "))) << dip->Cells(3, 1).toStdString();
    // Loading the pages also fills the values for printing and for the conclusion, so they can be
    // read here although nothing has been printed.
    EXPECT_FALSE(view->PrintValues.Value("night_down_sad").isEmpty());
    EXPECT_FALSE(view->ConclusionValues.Value("exam_stat_night_fall_dad_desc").isEmpty());

    TStringGrid *m = morning->StringGridMorningDynamic();
    // One header row and two rows a day, systolic then diastolic: 1 + 2 * 2 = 5, and the second
    // day starts at row 3.
    ASSERT_EQ(m->RowCount(), 5); // two exam days
    EXPECT_EQ(view->GetExamDayCount(), 2);
    EXPECT_EQ(m->Cells(0, 3), QStringLiteral("САД (2д)"));
    EXPECT_EQ(m->Cells(1, 0), QStringLiteral("МАКС,\nмм рт.ст.\n04:00 - 10:00"));
    EXPECT_NE(m->Cells(1, 3), QStringLiteral("---"));
    EXPECT_FALSE(view->PrintValues.Value("vup_sad_value_2").isEmpty());

    EXPECT_EQ(load->TableLoadPresHyper->GetCells(2, 1), QStringLiteral("140"));
    EXPECT_EQ(load->TableLoadPresHypo->GetCells(2, 1), QStringLiteral("100"));
    EXPECT_NE(load->TableLoadPresHyper->GetCells(1, 5), QStringLiteral("---"));
    EXPECT_FALSE(view->ConclusionValues.Value("exam_stat_day_index_sad_value").isEmpty());

    EXPECT_NE(histogram->Sad.Mean->text(), QStringLiteral("---"));
    EXPECT_GT(histogram->Sad.Area1->Count(), 0);
    EXPECT_TRUE(histogram->Sad.Area2->visible());

    TStringGrid *cos = cosinor->StringGridCosinor();
    EXPECT_EQ(cos->Cells(0, 2), QStringLiteral("СрАД"));
    EXPECT_NE(cos->Cells(2, 1), QStringLiteral("---"));
    EXPECT_NE(cos->Cells(5, 1), QStringLiteral("---")); // the card's 24 + 12 h method
    EXPECT_GT(cosinor->SeriesCosSad24->Count(), 0);
    EXPECT_GT(cosinor->SeriesCosHr24->Count(), 0);
    // The stub series carries a name but no points.
    EXPECT_EQ(cosinor->SeriesCosHr24Stub->Count(), 0);
    EXPECT_EQ(cosinor->SeriesCosHr24x12Stub->name(), QStringLiteral("ЧП 24+12ч"));
    // Both pages hold their own copy of the trend, and the copies must be equally long.
    EXPECT_EQ(night->NightTrend()->Sad->Count(), morning->MorningTrend()->Sad->Count());

    // The 24-hour method hides the 24 + 12 h curves and empties their cells.
    view->Card()->AnalyseParams.CosinorMethod = 0;
    // The settings are written straight into the card, past the controls, so nothing changes on
    // the pages until the refresh below.
    view->Card()->AnalyseParams.MorningIntervals[0] = {};
    view->RefreshAllViews(true);
    EXPECT_EQ(cos->Cells(5, 1), QStringLiteral("---"));
    EXPECT_FALSE(cosinor->SeriesCosSad24x12->visible());
    EXPECT_FALSE(cosinor->SeriesCosHr24x12Stub->visible());
    // An interval with no length cannot be evaluated, so its cells ask for a change instead of
    // showing a number.
    EXPECT_EQ(m->Cells(1, 1), QStringLiteral("Измените интервал 1"));
    // This value was filled at load; the placeholder shows that the refresh replaced it and left
    // no stale number for printing.
    EXPECT_EQ(view->PrintValues.Value("vup_sad_value_2"), QStringLiteral("---"));

    // The span box refills all three charts and labels.
    histogram->ComboBoxGistogramTimeSpan->setCurrentIndex(3);
    EXPECT_FALSE(histogram->Sad.Area2->visible());
    EXPECT_EQ(histogram->Sad.Area1->SeriesColor(), QColor(160, 255, 160));
}

TEST_F(AnalysisPagesView, MorningBandCoversTheIntervalColumns)
{
    // The argument is a table row: 1 and 2 belong to the first day, 3 and 4 to the second.
    morning->StringGridMorningDynamicSelectCell(4); // DAD row of day 2
    TVornChart *chart = morning->MorningTrend()->Chart;
    ASSERT_EQ(morning->SeriesMorningInt1->Count(), 1);
    const QImage img = chart->RenderImage(kChartSize);
    const TChartSeries &s = *morning->SeriesMorningInt1;
    // Times are in days with midnight at whole numbers, so the floor is the first day's midnight
    // and adding 1 gives that of the second.
    const double day2 = std::floor(view->GetFirstMeasurement()->GetEffectiveTime()) + 1;
    const int y = s.ToPixel(day2, 25).y(); // below every curve and limit line, between grid lines
    // Interval 2 (05:30 - 09:45) lies inside interval 1 (04:00 - 10:00): the
    // two tints add up there; from 04:00 to 05:30 only the green one shows.
    const QColor onlyGreen = img.pixelColor(s.ToPixel(day2 + 4.6 / 24, 20).x(), y);
    const QColor both = img.pixelColor(s.ToPixel(day2 + 7.1 / 24, 20).x(), y);
    const QColor outside = img.pixelColor(s.ToPixel(day2 - 5.9 / 24, 20).x(), y);
    EXPECT_TRUE(Near(outside, Qt::white, 2)) << outside.name().toStdString();
    EXPECT_GT(onlyGreen.green(), onlyGreen.red() + 10) << onlyGreen.name().toStdString();
    // Excludes a tint so faint that it would pass for white.
    EXPECT_LT(onlyGreen.red(), 240);
    // The second tint is laid over the first and darkens it, so red and green both drop further.
    EXPECT_LT(both.red(), onlyGreen.red());
    EXPECT_LT(both.green(), onlyGreen.green());

    // A refill leaves the bands as they were.
    view->RefreshAllViews(false);
    // The refresh must neither lose the selected row's band nor add a second one.
    EXPECT_EQ(morning->SeriesMorningInt1->Count(), 1);
    // Row 0 is the header and stands for no day, so selecting it removes the band.
    morning->StringGridMorningDynamicSelectCell(0);
    EXPECT_EQ(morning->SeriesMorningInt1->Count(), 0);
}

TEST_F(AnalysisPagesView, HistogramBarInsideAndOutside)
{
    // With the whole exam in one series, the bars have the single colour (160, 255, 160) that the
    // samples look for.
    histogram->ComboBoxGistogramTimeSpan->setCurrentIndex(3);
    TVornChart *chart = histogram->Sad.Chart;
    TChartBarSeries *bars = histogram->Sad.Area1;
    ASSERT_GT(bars->Count(), 0);
    int tallest = 0;
    // The strict comparison keeps the first of equally tall bars. Starting from item 0 is valid
    // because the count was checked above.
    for (int i = 1; i < bars->Count(); ++i)
        if (bars->Item(i).Value > bars->Item(tallest).Value)
            tallest = i;
    const TChartBar bar = bars->Item(tallest);
    const QImage img = chart->RenderImage(kChartSize);
    const QPoint inside = bars->ToPixel(bar.X, bar.Value / 2);
    // Twenty units over the top, to land clear of the bar.
    const QPoint above = bars->ToPixel(bar.X, bar.Value + 20);
    // Far to the side of the bar's centre but low enough to hit the bar if it were that wide, so a
    // match would mean that bars run into each other.
    const QPoint gap = bars->ToPixel(bar.X + 4.95, bar.Value / 4);
    EXPECT_TRUE(Near(img.pixelColor(inside), QColor(160, 255, 160), 2)) << img.pixelColor(inside).name().toStdString();
    EXPECT_TRUE(Near(img.pixelColor(above), Qt::white, 2));
    EXPECT_FALSE(Near(img.pixelColor(gap), QColor(160, 255, 160), 2));
    // The share is written with the user's decimal separator.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The text is made when asked for, so it follows the locale just set: a share of 14.3 reads
    // "14,3%".
    EXPECT_EQ(bars->LabelText(tallest), QString::number(bar.Value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
                                            QLatin1Char('%'));
    QLocale::setDefault(saved);
}

TEST_F(AnalysisPagesView, HistogramLabelsOfNeighbouringBarsDoNotOverlap)
{
    // Day and night bars side by side, each half a class wide: on the small
    // chart "14.3%" is wider than its bar.
    ASSERT_TRUE(histogram->Sad.Area2->visible());
    const QSize small(300, 240);
    for (const QSize size : {kChartSize, small}) {
        for (const TPresHistogramPage::TParamView *v : {&histogram->Sad, &histogram->Dad, &histogram->Hr}) {
            v->Chart->RenderImage(size); // lays the chart out at that size
            const QFontMetrics fm(v->Chart->font());
            // Collects the labels of both series, so a day label is also checked against the night
            // label beside it.
            std::vector<QRect> labels;
            int upright = 0;
            for (const TChartBarSeries *bars : {v->Area1, v->Area2})
                for (int i = 0; i < bars->Count(); ++i) {
                    bool up = false;
                    // The flag reports whether the label was turned upright to fit its narrow bar.
                    labels.push_back(bars->LabelRect(i, fm, &up));
                    upright += up;
                    // The plot clips its series: a label beyond it is not seen.
                    EXPECT_TRUE(v->Chart->PlotRect().contains(labels.back())) << size.width();
                }
            ASSERT_GE(labels.size(), 2u);
            if (size == small) {
                // The small chart has to turn some labels, otherwise the overlap check would not
                // cover the upright placement. The large chart may do either.
                EXPECT_GT(upright, 0);
            }
            // Starting b after a takes each pair once and keeps a label from being compared with
            // itself.
            for (size_t a = 0; a < labels.size(); ++a)
                for (size_t b = a + 1; b < labels.size(); ++b)
                    EXPECT_FALSE(labels[a].intersects(labels[b]))
                        << size.width() << ": labels " << a << " and " << b << " overlap";
        }
    }
}

// Opens its own card, so it needs no fixture. The suite has another name because GoogleTest does
// not allow TEST and TEST_F in one suite.
TEST(AnalysisPagesViewOneMeasurement, FullBarsKeepTheirMarksInsideThePlot)
{
    // One measurement in the day: its class holds 100 % of the day and of the
    // whole exam, so the bar reaches the top of the plot.
    BpCardBuilder card = PresViewCard::Build();
    // Keeps the first record and drops the rest; the card must have at least one.
    card.Records.erase(card.Records.begin() + 1, card.Records.end());
    QString path;
    const std::unique_ptr<TPressureViewForm> view = PresViewCard::OpenWindow(card, path);
    auto *histogram = view->findChild<TPresHistogramPage *>();
    ASSERT_TRUE(histogram);
    const QString full = QStringLiteral("100.0%");
    // Span 0 splits day and night, span 3 takes the whole exam. The one measurement falls in the
    // day, so the second series stays empty in both.
    for (const int span : {0, 3}) {
        histogram->ComboBoxGistogramTimeSpan->setCurrentIndex(span);
        for (const QSize size : {kChartSize, QSize(300, 240)}) {
            for (const TPresHistogramPage::TParamView *v : {&histogram->Sad, &histogram->Dad, &histogram->Hr}) {
                ASSERT_EQ(v->Area1->Count(), 1) << span;
                EXPECT_EQ(v->Area2->Count(), 0) << span;
                EXPECT_EQ(v->Area1->LabelText(0), full);
                // Comes before the two rectangles are read, because they depend on the size just
                // rendered.
                const QImage img = v->Chart->RenderImage(size);
                const QRect plot = v->Chart->PlotRect();
                const QRect label = v->Area1->LabelRect(0, QFontMetrics(v->Chart->font()));
                EXPECT_TRUE(plot.contains(label)) << span << " " << size.width();
                // The mark is drawn there: dark text on the light bar.
                int dark = 0;
                for (int y = label.top(); y <= label.bottom(); ++y)
                    for (int x = label.left(); x <= label.right(); ++x)
                        dark += plot.contains(x, y) && qGray(img.pixel(x, y)) < 100;
                EXPECT_GT(dark, 10) << span << " " << size.width();
            }
        }
    }
}

TEST_F(AnalysisPagesView, CosinorCurveDrawnWhereFitted)
{
    TChartLineSeries *curve = cosinor->SeriesCosDad24;
    // Guards the index below, which counts back from the end.
    ASSERT_GT(curve->Count(), 10);
    // The curve's last point lies past the last measurement: no point mark there.
    const auto &p = curve->Point(curve->Count() - 3);
    const QImage img = cosinor->ChartCos->RenderImage(kChartSize);
    const QPoint px = curve->ToPixel(p.X, p.Y);
    int blue = 0;
    // Looks two pixels up and down, since the curve's line may be rounded to a neighbouring row.
    for (int dy = -2; dy <= 2; ++dy)
        blue += Near(img.pixelColor(px.x(), px.y() + dy), QColor(0, 0, 255), 40);
    EXPECT_GT(blue, 0);
    // The same x but 40 units higher must not be blue, which shows that the hits came from the
    // curve and not from its surroundings.
    const QPoint off = curve->ToPixel(p.X, p.Y + 40);
    EXPECT_FALSE(Near(img.pixelColor(off), QColor(0, 0, 255), 40));
}
