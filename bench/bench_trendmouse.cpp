// Dragging over the pressure trend chart of a card with 2,000 records: one
// mouse move (the nearest record by pixel, and the table's selection moved
// when it changed) next to the nearest-record search alone and one repaint of
// the pressure trend chart at 1400 x 400. A move must stay far below a
// repaint, which the move's reselection may cause on screen.
#include "BpCardBuilder.h"
#include "TestApp.h"
#include "TestPaths.h"

#include "Common/ConfigFileFormat.h"
#include "bpview/PresTrendChartPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRecords = 2000;

TPressureViewForm &Window()
{
    static std::unique_ptr<TPressureViewForm> view = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        TestApp::EnsureApp();
        GlobalConfig().Pres_Exam_Table_Column_Config = QString();
        BpCardBuilder card = BpCardBuilder::Rt22mCard();
        const QDateTime start(QDate(2026, 3, 1), QTime(9, 30));
        for (int i = 0; i < kRecords; ++i)
            card.Records.push_back(BpCardBuilder::Measurement(start.addSecs(i * 300), 110 + i % 40, 70 + i % 20,
                                                              60 + i % 30));
        const QString path = card.WriteTo(TestPaths::ScratchDir(), QStringLiteral("bench_trendmouse.bpm"));
        auto v = std::make_unique<TPressureViewForm>(nullptr, path, nullptr);
        v->resize(1400, 900);
        // The chart's pixel layout as on screen.
        v->TrendPage()->ChartExam->RenderImage(QSize(1400, 400));
        return v;
    }();
    return *view;
}

// x positions swept over the chart, a few pixels a move as a hand drags.
int SweepX(int step)
{
    return 40 + (step * 3) % 1300;
}

void BM_TrendDragMove(benchmark::State &state)
{
    TPressureViewForm &view = Window();
    view.ChartExamMouseDown(Qt::LeftButton, SweepX(0));
    int step = 0;
    for (auto _ : state)
        view.ChartExamMouseMove(Qt::LeftButton, SweepX(++step));
    view.ChartExamMouseUp(Qt::LeftButton);
}

void BM_FindNearestRecord(benchmark::State &state)
{
    TPressureViewForm &view = Window();
    const TChartSeries *series = view.TrendPage()->SeriesExamSad;
    int step = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(view.FindNearestRecord(series, SweepX(++step)));
}

void BM_PressureTrendRepaint(benchmark::State &state)
{
    TPressureViewForm &view = Window();
    for (auto _ : state) {
        QImage image = view.TrendPage()->ChartExam->RenderImage(QSize(1400, 400));
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(BM_TrendDragMove);
BENCHMARK(BM_FindNearestRecord);
BENCHMARK(BM_PressureTrendRepaint)->Unit(benchmark::kMillisecond);
