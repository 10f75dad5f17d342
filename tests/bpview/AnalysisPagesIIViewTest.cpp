// The diagram, correlation, white-coat and comparison pages of the card
// window on a card built here: filled at load, a typed limit stored in the
// card, pixels where the data put them, and a drag that reaches the table
// only when the hand-driven clock passes 50 ms.
#include "ManualTimerSource.h"
#include "Common/TimerSourceUnit.h"
#include "PresViewCard.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "Common/ConfigFileFormat.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpstats/PresDiagram.h"
#include "bpview/PresComparePage.h"
#include "bpview/PresCorrelationPage.h"
#include "bpview/PresDiagramPage.h"
#include "bpview/PresTrendChartPage.h"
#include "bpview/PresTrendCopy.h"
#include "bpview/PresWhiteCoatPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {

// Size for rendering the charts. A pixel found with ToPixel belongs to the layout of the last
// render, so an image and the positions sampled in it must come from the same size.
const QSize kChartSize(900, 400);

// Opens a fresh window for each test. The view owns the pages; the raw pointers are borrowed from
// its child tree and die with it. The path is declared before the view, so it is destroyed after
// it.
class AnalysisPagesIIView : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests use the four page
    // pointers without checking them again.
    void SetUp() override
    {
        view = PresViewCard::OpenWindow(path);
        diagram = view->findChild<TPresDiagramPage *>();
        correlation = view->findChild<TPresCorrelationPage *>();
        whiteCoat = view->findChild<TPresWhiteCoatPage *>();
        compare = view->findChild<TPresComparePage *>();
        ASSERT_TRUE(diagram && correlation && whiteCoat && compare);
    }

    QString path;
    std::unique_ptr<TPressureViewForm> view;
    TPresDiagramPage *diagram = nullptr;
    TPresCorrelationPage *correlation = nullptr;
    TPresWhiteCoatPage *whiteCoat = nullptr;
    TPresComparePage *compare = nullptr;
};

// Compares channel by channel with an inclusive tolerance and ignores alpha. Against white with
// tolerance 2, each channel may be 253 to 255.
bool Near(const QColor &c, const QColor &want, int tolerance = 12)
{
    return std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
           std::abs(c.blue() - want.blue()) <= tolerance;
}

// sendEvent delivers synchronously, so the chart's handlers have run when this returns. The first
// button argument is the one that changed, the second the state after the event: a move while
// dragging passes NoButton and LeftButton, a release the other way round.
void SendMouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST_F(AnalysisPagesIIView, PagesFilledAtLoad)
{
    // "---" is what the page shows without measurements, as the test with a cleared record list
    // confirms.
    EXPECT_NE(diagram->Sad.Mean->text(), QStringLiteral("---"));
    EXPECT_TRUE(diagram->Sad.Max->text().contains(QStringLiteral(" мм.рт.ст. (")));
    EXPECT_GT(diagram->Dad.Series->Count(), 0);
    EXPECT_EQ(diagram->Sad.Stack->currentWidget(), diagram->Sad.Chart);

    TStringGrid *c = correlation->StringGridCorrelatTable;
    EXPECT_EQ(c->Cells(1, 1), QStringLiteral("47")); // one of 48 failed; exclusions count here
    EXPECT_EQ(c->Cells(0, 3), QStringLiteral("СКО / Средний ЧП"));
    EXPECT_TRUE(c->Cells(1, 5).startsWith(QStringLiteral("ЧП = "))) << c->Cells(1, 5).toStdString();
    // The scatter must hold as many points as the table counts, 47.
    EXPECT_EQ(correlation->Charts[0].Points->Count(), 47);

    TStringGrid *w = whiteCoat->StringGridWhiteDressTable();
    EXPECT_EQ(w->Cells(0, 1), QStringLiteral("Число измерений"));
    EXPECT_NE(w->Cells(1, 1), QStringLiteral("Измерения отсутствуют"));
    // The page draws its own copy of the heart-rate graph, so equal counts show that the copy
    // followed the trend page.
    EXPECT_EQ(whiteCoat->HrTrend()->Graph->Count(), view->TrendPage()->SeriesHrGraph->Count());

    TStringGrid *t = compare->StringGridCompare();
    EXPECT_TRUE(t->Cells(1, 0).startsWith(QStringLiteral("Интервал 1\nот 01-03-2026 09:20 до 01-03-2026 10:20")))
        << t->Cells(1, 0).toStdString();
    EXPECT_EQ(t->Cells(1, 1), QStringLiteral("2")); // 09:30 and 10:00
    EXPECT_TRUE(compare->DatePicker[0]->isEnabled());
    EXPECT_EQ(compare->SeriesCmpInt[1]->Count(), 1);
    EXPECT_EQ(compare->SeriesCmpHrInt[1]->Count(), 1);

    // A parameter button recomputes its page.
    correlation->GroupY->button(2)->click();
    // The click is handled synchronously, so the renamed row can be read at once, without a
    // refresh of the window.
    EXPECT_EQ(c->Cells(0, 3), QStringLiteral("СКО / Средний ДАД"));
}

TEST_F(AnalysisPagesIIView, TypedLimitStoresAndMarksTheCard)
{
    TPresCardDocument *card = view->Card();
    // Cleared first, so that the flag found set below can come only from the typing.
    card->CardModified = false;
    QSpinBox *max = diagram->Sad.NormalMax;
    max->setFocus();
    // Selecting the old number makes the typed digits replace it; otherwise they would be inserted
    // into it.
    max->selectAll();
    QTest::keyClicks(max, QStringLiteral("125"));
    EXPECT_EQ(max->value(), 125);
    EXPECT_EQ(card->AnalyseParams.DiagramSad.NormMax, 125);
    EXPECT_TRUE(card->CardModified);
    int below = 0, above = 0, within = 0, total = 0;
    // Recounts with the limits now stored in the card, so the label of the pie is checked against
    // a separate call and not against the page's own numbers.
    CountByLimits(*card, apkSad, 1, card->AnalyseParams.DiagramSad.NormMin, 125, below, above, within, total);
    // The next check takes the last slice for the share above the limit, which needs at least one
    // value over 125.
    ASSERT_GT(above, 0);
    const TChartPieSeries &s = *diagram->Sad.Series;
    EXPECT_EQ(s.Slice(s.Count() - 1).Label, QStringLiteral("Выше нормы (> 125), N=") + QString::number(above));

    // Stored limits outside 0..300 show clamped and store nothing until a
    // change; the span alone then stores both limits.
    card->AnalyseParams.DiagramDad = {-5, 900, 0};
    card->CardModified = false;
    // The refresh carries the stored -5 and 900 into the spin boxes, which can show no more than 0
    // and 300. Filling the boxes must not count as an edit, or opening a card would rewrite its
    // limits.
    view->RefreshAllViews(false);
    EXPECT_EQ(diagram->Dad.NormalMin->value(), 0);
    EXPECT_EQ(diagram->Dad.NormalMax->value(), 300);
    EXPECT_EQ(card->AnalyseParams.DiagramDad.NormMax, 900);
    // The label is built from the stored limit, not from the box: the eighth character is the
    // minus of -5, where the box shows 0.
    EXPECT_EQ(diagram->Dad.Series->Slice(0).Label.left(8), QStringLiteral("Норма (-"));
    // Changing the span stores the whole group of controls, so the clamped 0 and 300 replace -5
    // and 900 although neither limit was touched.
    diagram->Dad.TimeSpan->setCurrentIndex(2);
    EXPECT_EQ(card->AnalyseParams.DiagramDad.NormMin, 0);
    EXPECT_EQ(card->AnalyseParams.DiagramDad.NormMax, 300);
    EXPECT_TRUE(card->CardModified);
}

TEST_F(AnalysisPagesIIView, PieSliceAndCorrelationLinesDrawnWhereComputed)
{
    TChartPieSeries &pie = *diagram->Sad.Series;
    const QImage img = diagram->Sad.Chart->RenderImage(kChartSize);
    const auto angles = pie.SliceAngles();
    ASSERT_FALSE(angles.empty());
    // Read after the render, so that the rectangle belongs to the image being sampled.
    const QRectF rect = pie.PieRect();
    for (size_t i = 0; i < angles.size(); ++i) {
        // A slice under 10 degrees is too thin to sample clear of its borders.
        if (angles[i].Span < 10)
            continue;
        // The middle of the slice in radians. Angles run counter-clockwise while image rows grow
        // downwards, hence the minus on the sine: start 0 and span 90 give 45 degrees, a point
        // right of and above the centre. A quarter of the width is half the radius.
        const double mid = (angles[i].Start + angles[i].Span / 2) * M_PI / 180;
        const QPoint at(int(rect.center().x() + rect.width() / 4 * std::cos(mid)),
                        int(rect.center().y() - rect.width() / 4 * std::sin(mid)));
        EXPECT_TRUE(Near(img.pixelColor(at), pie.Slice(int(i)).Color, 4)) << i;
    }

    auto &all = correlation->Charts[0];
    ASSERT_EQ(all.Line1->Count(), 2);
    const QImage scatter = all.Chart->RenderImage(QSize(400, 400));
    // The Y-on-X line ends on the axis box, in its colour.
    const auto &end = all.Line1->Point(1);
    const QPoint e = all.Line1->ToPixel(end.X, end.Y);
    int blue = 0;
    // The end lies on the border of the plot, so the search goes up to three pixels inwards from
    // it and two rows either way to absorb rounding and line width.
    for (int dx = -3; dx <= 0; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            blue += Near(scatter.pixelColor(e.x() + dx, e.y() + dy), QColor(64, 64, 255), 30);
    EXPECT_GT(blue, 0);
    const double right = all.Chart->AxisMaximum(all.Chart->TimeAxis());
    const double top = all.Chart->AxisMaximum(all.Chart->ValueAxis());
    const double bottom = all.Chart->AxisMinimum(all.Chart->ValueAxis());
    // A line leaving the box at its far end crosses the right side, or the top if it rises, or the
    // bottom if it falls.
    EXPECT_TRUE(std::abs(end.X - right) < 1e-9 || std::abs(end.Y - top) < 1e-9 || std::abs(end.Y - bottom) < 1e-9);
    // The dotted guide from the left axis to the point of the means.
    ASSERT_TRUE(all.HasCenter);
    const QPoint c = all.Points->ToPixel(all.Center.x(), all.Center.y());
    const int left = all.Chart->PlotRect().left();
    int guide = 0;
    // Starts and stops two pixels short, to keep the axis line and the centre itself out of the
    // count. Three rows are scanned in case the guide is rounded to a neighbouring one.
    for (int x = left + 2; x < c.x() - 2; ++x)
        for (int dy = -1; dy <= 1; ++dy)
            guide += Near(scatter.pixelColor(x, c.y() + dy), QColor(0, 0, 255), 60);
    // With 100 pixels between the axis and the centre, a dotted guide gives about 50 hits and more
    // than 20 are required.
    EXPECT_GT(guide, (c.x() - left) / 5); // dotted: every other pixel
    int above = 0;
    // A control row six pixels higher: were it as blue as the guide, the hits above would prove
    // nothing.
    for (int x = left + 2; x < c.x() - 2; ++x)
        above += Near(scatter.pixelColor(x, c.y() - 6), QColor(0, 0, 255), 60);
    EXPECT_LT(above, guide / 2);
}

TEST_F(AnalysisPagesIIView, WhiteCoatBandEdgesAndNoBandsWithoutMeasurements)
{
    // Both settings are in minutes: 120 gives the first band a length, and 0 leaves the last band
    // out altogether.
    view->Card()->AnalyseParams.WhiteCoatFirst = 120;
    view->Card()->AnalyseParams.WhiteCoatLast = 0;
    view->RefreshAllViews(true);
    ASSERT_EQ(whiteCoat->SeriesWhiteDressInt1->Count(), 1);
    EXPECT_EQ(whiteCoat->SeriesWhiteDressInt2->Count(), 0);
    EXPECT_EQ(whiteCoat->SeriesWhiteDressHrInt1->Count(), 1);
    const TChartBand band = whiteCoat->SeriesWhiteDressInt1->Item(0);
    const double t1 = view->GetFirstMeasurement()->GetEffectiveTime();
    EXPECT_NEAR(band.X0, t1, 1e-9);
    // Chart times are in days, so 120 minutes is 120 / 1440, about 0.083.
    EXPECT_NEAR(band.X1, t1 + 120.0 / 1440, 1e-9);
    EXPECT_EQ(whiteCoat->StringGridWhiteDressTable()->Cells(2, 1), QStringLiteral("4"));

    TVornChart *chart = whiteCoat->Trend()->Chart;
    const QImage img = chart->RenderImage(kChartSize);
    const TChartSeries &s = *whiteCoat->SeriesWhiteDressInt1;
    // Three units above the bottom of the value axis keeps the samples off the axis line.
    const double v = chart->AxisMinimum(chart->ValueAxis()) + 3;
    const int x0 = s.ToPixel(band.X0, v).x(), x1 = s.ToPixel(band.X1, v).x(), y = s.ToPixel(band.X0, v).y();
    const QColor inside = img.pixelColor((x0 + x1) / 2, y);
    EXPECT_GT(inside.green(), inside.red() + 10) << inside.name().toStdString();
    // White four pixels beyond the end and tinted three pixels before it pins the edge of the band
    // to within a few pixels.
    EXPECT_TRUE(Near(img.pixelColor(x1 + 4, y), Qt::white, 2)) << img.pixelColor(x1 + 4, y).name().toStdString();
    EXPECT_FALSE(Near(img.pixelColor(x1 - 3, y), Qt::white, 2));

    // Without any measurement the bands go, the comparison page is inert.
    view->Card()->ClearRecordList();
    view->RefreshAllViews(true);
    EXPECT_EQ(whiteCoat->SeriesWhiteDressInt1->Count(), 0);
    EXPECT_EQ(whiteCoat->SeriesWhiteDressHrInt1->Count(), 0);
    EXPECT_EQ(whiteCoat->StringGridWhiteDressTable()->Cells(1, 1), QStringLiteral("Измерения отсутствуют"));
    EXPECT_FALSE(compare->DatePicker[0]->isEnabled());
    EXPECT_EQ(compare->SeriesCmpInt[0]->Count(), 0);
    EXPECT_EQ(compare->StringGridCompare()->Cells(1, 0), QStringLiteral("Интервал 1"));
    EXPECT_EQ(compare->StringGridCompare()->Cells(2, 1), QStringLiteral("---"));
    EXPECT_EQ(correlation->StringGridCorrelatTable->Cells(1, 1), QStringLiteral("---"));
    // With no points to scale to, the axis falls back to a fixed start of 80.
    EXPECT_EQ(correlation->Charts[0].Chart->AxisMinimum(correlation->Charts[0].Chart->TimeAxis()), 80);
    EXPECT_EQ(diagram->Sad.Stack->currentWidget(), diagram->Sad.Message);
    EXPECT_EQ(diagram->Sad.Mean->text(), QStringLiteral("---"));
}

TEST_F(AnalysisPagesIIView, DragMovesBandAndTableOnceTheClockPasses50Ms)
{
    // The page belongs to the fixture and outlives this local clock. Locals are destroyed in
    // reverse order, so the guard declared below hands the page the Qt source while the clock
    // still exists, also when an ASSERT leaves the test early.
    ManualTimerSource clock;
    compare->SetTimerSource(&clock);
    // The page's timer must go before the clock it came from.
    struct TTimerBack {
        TPresComparePage *Page;
        ~TTimerBack() { Page->SetTimerSource(QtTimerSource()); }
    } timerBack{compare};
    TVornChart *chart = compare->Trend()->Chart;
    chart->RenderImage(kChartSize); // lays the chart out
    const QCPAxis *axis = chart->TimeAxis();
    const double b1 = compare->Intervals().Bounds[pcbBegin1];
    const double e1 = compare->Intervals().Bounds[pcbEnd1];
    // Halfway between the bounds, so the press takes hold of the whole band and both ends move
    // together, as checked below.
    const double px = (TVornChart::ValueToPixel(axis, b1) + TVornChart::ValueToPixel(axis, e1)) / 2;
    const double y = chart->PlotRect().center().y();
    TStringGrid *t = compare->StringGridCompare();
    const QString header = t->Cells(1, 0);

    SendMouse(chart, QEvent::MouseButtonPress, QPointF(px, y), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(compare->CompareDragging);
    const double shift = 60.0 / 1440; // one hour to the right
    // Goes through axis values, so the distance is one hour whatever the scale of the chart.
    const double toX = TVornChart::ValueToPixel(axis, TVornChart::PixelToValue(axis, px) + shift);
    SendMouse(chart, QEvent::MouseMove, QPointF(toX, y), Qt::NoButton, Qt::LeftButton);
    SendMouse(chart, QEvent::MouseButtonRelease, QPointF(toX, y), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(compare->CompareDragging);
    // Releasing the button ends the drag but does not flush the table: the update still waits for
    // the timer, which at 49 ms has not fired and at 50 ms has.
    clock.Advance(49);
    EXPECT_EQ(t->Cells(1, 0), header);
    clock.Advance(1);
    EXPECT_NE(t->Cells(1, 0), header);
    const double b = TPresComparePage::GetPickerDateTime(compare->DatePicker[0], compare->TimePicker[0]);
    const double e = TPresComparePage::GetPickerDateTime(compare->DatePicker[1], compare->TimePicker[1]);
    // Two minutes of slack, in days, because the position passes through pixels and the pickers.
    EXPECT_NEAR(b, b1 + shift, 2.0 / 1440);
    EXPECT_NEAR(e, e1 + shift, 2.0 / 1440);
    ASSERT_EQ(compare->SeriesCmpInt[0]->Count(), 1);
    // The bands must match the pickers exactly, on the pressure chart and on the heart-rate chart
    // alike.
    EXPECT_NEAR(compare->SeriesCmpInt[0]->Item(0).X0, b, 1e-9);
    EXPECT_NEAR(compare->SeriesCmpHrInt[0]->Item(0).X1, e, 1e-9);

    // Band edges on the chart.
    const QImage img = chart->RenderImage(kChartSize);
    const TChartSeries &s = *compare->SeriesCmpInt[0];
    const double v = chart->AxisMinimum(chart->ValueAxis()) + 3;
    const int x0 = s.ToPixel(b, v).x(), yy = s.ToPixel(b, v).y();
    EXPECT_TRUE(Near(img.pixelColor(x0 - 4, yy), Qt::white, 2)) << img.pixelColor(x0 - 4, yy).name().toStdString();
    const QColor in = img.pixelColor(x0 + 3, yy);
    EXPECT_GT(in.green(), in.red() + 10) << in.name().toStdString();

    // An end typed before the begin moves the begin along.
    compare->TimePicker[1]->setTime(compare->TimePicker[0]->time().addSecs(-1800));
    EXPECT_EQ(compare->TimePicker[0]->time(), compare->TimePicker[1]->time());
    // A begin typed before the exam is clamped to ten minutes before it.
    compare->DatePicker[2]->setDate(QDate(2026, 2, 20));
    // The tolerance of 1e-6 day is under a tenth of a second, so date and time must both have been
    // set to the limit.
    EXPECT_NEAR(TPresComparePage::GetPickerDateTime(compare->DatePicker[2], compare->TimePicker[2]),
                compare->Intervals().MinTime, 1e-6);
}
