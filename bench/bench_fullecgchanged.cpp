// Paging through a recording in the full-ECG page after its file changed on
// disk, as the user meets it: the page shows a two-hour recording, the file
// is left whole (0), cut to half a megabyte (1) or deleted (2), and each
// round the user presses "to end", "to start" and clicks the middle of the
// overview, each step until the page has repainted. A cut file must cost no
// more than a whole one, and a deleted one reads on as fast.
#include "BenchApp.h"
#include "FullEcgBenchHost.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "fullecg/FullEcgView.h"
#include "fullecg/RawUnit.h"
#include "Common/GraphControlUnit.h"

#include "RawRecordingWriter.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void Click(QWidget *w, int x)
{
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(x, 5));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(x, 5));
}

void BM_NavigationAfterTheFileChanged(benchmark::State &state)
{
    BenchApp();
    const QString path = QDir::temp().filePath(QStringLiteral("vorn_bench_fullecg_changed.raw"));
    if (!RawRecordingWriter::WriteV6File(path, 0xC4A6, 3, 1000, 2 * 3600)) {
        state.SkipWithError("the recording could not be written");
        return;
    }
    TFullEcgBenchHost host;
    auto frame = std::make_unique<TFullEcgFrame>(nullptr);
    frame->resize(1600, 1000);
    frame->show();
    QCoreApplication::processEvents();
    if (frame->LoadRawFile(path) != 0) {
        state.SkipWithError("load failed");
        return;
    }
    frame->SetCardView(&host);
    frame->ResetView();
    frame->repaint();
    if (state.range(0) == 1 && !QFile::resize(path, 512 * 1024))
        state.SkipWithError("the file could not be cut");
    if (state.range(0) == 2 && !QFile::remove(path))
        state.SkipWithError("the file could not be deleted");
    const auto step = [&](const std::function<void()> &move) {
        move();
        frame->repaint();
        QCoreApplication::processEvents();
    };
    const int64_t refills = frame->RawData().GetRefillCount();
    for (auto _ : state) {
        step([&] { Click(frame->NavBoxes[FullEcg::nbToEnd], 5); });
        step([&] { Click(frame->NavBoxes[FullEcg::nbToStart], 5); });
        step([&] { Click(frame->PaintBox122, frame->PaintBox122->width() / 2); });
    }
    state.counters["refills/step"] =
        double(frame->RawData().GetRefillCount() - refills) / double(state.iterations() * 3);
    frame.reset();
    QFile::remove(path);
}
BENCHMARK(BM_NavigationAfterTheFileChanged)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
