// One drag step of the interval comparison (the table of both intervals,
// both bands and a repaint of the pressure trend at 1920 x 400) on a 7-day
// exam of 2,000 measurements, next to one repaint of that chart alone: the
// difference is what the 50-ms drag timer has to fit.
#include "BpCardBuilder.h"
#include "Common/ConfigFileFormat.h"
#include "bpview/PresComparePage.h"
#include "bpview/PresTrendCopy.h"
#include "bpview/PressureViewFormUnit.h"
#include "charts/VornChart.h"

#include "BenchApp.h"
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

const QSize kSize(1920, 400);

TPressureViewForm &WeekView()
{
    static QTemporaryDir *dir = nullptr;
    static std::unique_ptr<TPressureViewForm> view = [] {
        BenchApp();
        dir = new QTemporaryDir;
        GlobalConfig().Pres_Exam_Table_Column_Config = QString();
        BpCardBuilder b = BpCardBuilder::Rt22mCard();
        const QDateTime start(QDate(2026, 3, 1), QTime(9, 0));
        // 2,000 measurements over 7 days: one every ~5 minutes.
        for (int i = 0; i < 2000; ++i) {
            const QDateTime when = start.addSecs(qint64(i) * 302);
            const double phase = std::cos(i * 0.02);
            b.Records.push_back(BpCardBuilder::Measurement(when, 125 + int(15 * phase), 80 + int(8 * phase),
                                                           68 + int(9 * phase)));
        }
        const QString path = b.WriteTo(dir->path());
        auto v = std::make_unique<TPressureViewForm>(nullptr, path, nullptr);
        v->resize(1920, 1000);
        return v;
    }();
    return *view;
}

TPresComparePage &Page()
{
    TPresComparePage *page = WeekView().findChild<TPresComparePage *>();
    if (!page)
        std::abort();
    return *page;
}

void BM_CompareDragStep(benchmark::State &state)
{
    TPresComparePage &page = Page();
    TVornChart *chart = page.Trend()->Chart;
    chart->RenderImage(kSize);
    const TPresCompareIntervals &w = page.Intervals();
    for (auto _ : state) {
        page.FillCompareValues();
        page.SetCompareBand1(w.Bounds[pcbBegin1], w.Bounds[pcbEnd1]);
        page.SetCompareBand2(w.Bounds[pcbBegin2], w.Bounds[pcbEnd2]);
        QImage img = chart->RenderImage(kSize);
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_CompareChartRepaint(benchmark::State &state)
{
    TVornChart *chart = Page().Trend()->Chart;
    for (auto _ : state) {
        QImage img = chart->RenderImage(kSize);
        benchmark::DoNotOptimize(img.constBits());
    }
}

} // namespace

BENCHMARK(BM_CompareDragStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareChartRepaint)->Unit(benchmark::kMillisecond);
