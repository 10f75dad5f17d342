// Charts of the analysis pages after refills made while their page is hidden:
// what a page shows when the user comes back is what its data draw now, and
// the comparison bands span their intervals after any load or refill.
#include "PresViewCard.h"
#include "TestApp.h"
#include "WaitFor.h"

#include "Common/ColorPageControlUnit.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpview/PresComparePage.h"
#include "bpview/PresCosinorPage.h"
#include "bpview/PresExamTablePage.h"
#include "bpview/PresLoadPage.h"
#include "bpview/PresMorningPage.h"
#include "bpview/PresNightDipPage.h"
#include "bpview/PresTrendChartPage.h"
#include "bpview/PresTrendCopy.h"
#include "bpview/PresWhiteCoatPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimeEdit>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct TPageChart {
    const char *Name;
    QWidget *Page;
    TVornChart *Chart;
};

// The analysis page `page` on top of the window, laid out and painted.
void ShowAnalysisPage(TPressureViewForm &view, QWidget *page)
{
    view.PageControlCommon()->setCurrentWidget(view.PageControlAnalyseTypes());
    view.PageControlAnalyseTypes()->setCurrentWidget(page);
    ASSERT_TRUE(TestWait::DrainPostedEvents());
}

// What the chart shows on screen now.
QImage OnScreen(TVornChart *chart)
{
    return chart->grab().toImage();
}

// What the chart's present data draw at its present size.
QImage Fresh(TVornChart *chart)
{
    chart->replot(QCustomPlot::rpImmediateRefresh);
    return chart->grab().toImage();
}

} // namespace

TEST(AnalysisChartsRefill, HiddenPagesShowEveryRefillWhenShownAgain)
{
    QString path;
    std::unique_ptr<TPressureViewForm> view = PresViewCard::OpenWindow(path);
    view->show();
    auto *night = view->findChild<TPresNightDipPage *>();
    auto *morning = view->findChild<TPresMorningPage *>();
    auto *load = view->findChild<TPresLoadPage *>();
    auto *cosinor = view->findChild<TPresCosinorPage *>();
    auto *whiteCoat = view->findChild<TPresWhiteCoatPage *>();
    auto *compare = view->findChild<TPresComparePage *>();
    ASSERT_TRUE(night && morning && load && cosinor && whiteCoat && compare);
    const TPageChart charts[] = {
        {"night dip", night, night->NightTrend()->Chart},   {"morning", morning, morning->MorningTrend()->Chart},
        {"load", load, load->ChartStressSad},               {"cosinor", cosinor, cosinor->ChartCos},
        {"cosinor hr", cosinor, cosinor->ChartCosHr},       {"white coat", whiteCoat, whiteCoat->Trend()->Chart},
        {"compare", compare, compare->Trend()->Chart},      {"compare hr", compare, compare->HrTrend()->Chart},
    };
    // Every page seen once, so every chart has its size and a picture.
    std::vector<QImage> before;
    for (const TPageChart &c : charts) {
        ShowAnalysisPage(*view, c.Page);
        ASSERT_TRUE(c.Chart->isVisible()) << c.Name;
        before.push_back(OnScreen(c.Chart));
        ASSERT_FALSE(before.back().isNull()) << c.Name;
        ASSERT_GT(before.back().width(), 100) << c.Name;
    }

    // On the results page, "-" excludes a measurement: every page refills
    // while the analysis pages are hidden.
    view->PageControlCommon()->setCurrentWidget(view->ExamTablePage());
    ASSERT_TRUE(TestWait::DrainPostedEvents());
    TStringGrid *exam = view->ExamTablePage()->StringGridExam();
    const int row = 12;
    exam->SetRow(row);
    ASSERT_EQ(view->GetSelectedRecordIndex(), row);
    ASSERT_EQ(view->Card()->RecordList[size_t(row)]->ExcludeReason, 0);
    QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier);
    QApplication::sendEvent(exam, &minus);
    ASSERT_EQ(view->Card()->RecordList[size_t(row)]->ExcludeReason, 1);

    for (size_t i = 0; i < std::size(charts); ++i) {
        const TPageChart &c = charts[i];
        ShowAnalysisPage(*view, c.Page);
        const QImage shown = OnScreen(c.Chart);
        ASSERT_FALSE(shown.isNull()) << c.Name;
        ASSERT_EQ(shown.size(), before[i].size()) << c.Name;
        EXPECT_NE(shown, before[i]) << c.Name << ": the refill changed nothing on this chart";
        EXPECT_EQ(shown, Fresh(c.Chart)) << c.Name << ": the chart still shows the picture from before the refill";
    }
}

TEST(AnalysisChartsRefill, ComparisonBandsSpanTheirIntervalsAfterLoadingAShortCard)
{
    // Four measurements in half an hour: both intervals default to a span
    // shorter than an hour.
    BpCardBuilder b = BpCardBuilder::Rt22mCard();
    const QDateTime t0(QDate(2026, 3, 1), QTime(10, 0));
    for (int i = 0; i < 4; ++i)
        b.Records.push_back(BpCardBuilder::Measurement(t0.addSecs(i * 600), 120 + i, 80, 70));
    QString path;
    std::unique_ptr<TPressureViewForm> view = PresViewCard::OpenWindow(b, path);
    view->show();
    auto *compare = view->findChild<TPresComparePage *>();
    ASSERT_TRUE(compare);
    ShowAnalysisPage(*view, compare);

    TVornChart *chart = compare->Trend()->Chart;
    ASSERT_GT(chart->PlotRect().width(), 100);
    for (int interval = 0; interval < 2; ++interval) {
        const double begin = TPresComparePage::GetPickerDateTime(compare->DatePicker[2 * interval],
                                                                 compare->TimePicker[2 * interval]);
        const double end = TPresComparePage::GetPickerDateTime(compare->DatePicker[2 * interval + 1],
                                                               compare->TimePicker[2 * interval + 1]);
        EXPECT_NEAR(begin, compare->Intervals().Bounds[2 * interval], 1.0 / 1440);
        EXPECT_NEAR(end, compare->Intervals().Bounds[2 * interval + 1], 1.0 / 1440);
        ASSERT_LT(end - begin, 1.0 / 24);
        for (TChartBandSeries *s : {compare->SeriesCmpInt[interval], compare->SeriesCmpHrInt[interval]}) {
            ASSERT_EQ(s->Count(), 1);
            EXPECT_NEAR(s->Item(0).X0, begin, 1e-9) << "interval " << interval + 1;
            EXPECT_NEAR(s->Item(0).X1, end, 1e-9) << "interval " << interval + 1;
        }
        // On screen the band reaches the pixel of its end, or the plot's
        // right edge when the end lies beyond the measurements.
        const QImage img = OnScreen(chart);
        const TChartSeries &s = *compare->SeriesCmpInt[interval];
        const double v = chart->AxisMinimum(chart->ValueAxis()) + 3;
        const int x1 = std::min(s.ToPixel(end, v).x(), chart->PlotRect().right()), y = s.ToPixel(end, v).y();
        const QColor inside = img.pixelColor(x1 - 2, y), outside = QColor(Qt::white);
        EXPECT_NE(inside, outside) << "interval " << interval + 1 << " band ends before its end";
    }
}

TEST(AnalysisChartsRefill, ComparisonBandOfAnInstantStaysVisibleAtAnySize)
{
    QString path;
    std::unique_ptr<TPressureViewForm> view = PresViewCard::OpenWindow(path);
    view->show();
    auto *compare = view->findChild<TPresComparePage *>();
    ShowAnalysisPage(*view, compare);
    // An interval of one instant: its band is one pixel wider than nothing,
    // on the chart as laid out when it is drawn.
    compare->TimePicker[1]->setTime(compare->TimePicker[0]->time());
    TVornChart *chart = compare->Trend()->Chart;
    const TChartBand band = compare->SeriesCmpInt[0]->Item(0);
    EXPECT_EQ(band.X0, band.X1);
    for (const QSize size : {QSize(900, 400), QSize(400, 300)}) {
        const QImage img = chart->RenderImage(size);
        const TChartSeries &s = *compare->SeriesCmpInt[0];
        const double v = chart->AxisMinimum(chart->ValueAxis()) + 3;
        const QPoint at = s.ToPixel(band.X0, v);
        const QColor c = img.pixelColor(at.x() + 1, at.y());
        EXPECT_GT(c.green(), c.red() + 10) << size.width() << ": " << c.name().toStdString();
    }
}
