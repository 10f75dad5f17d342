// Opening a two-day 12-lead recording (V6, 500 Hz, about 1.2 GB) in the
// full-ECG page as the card window does: load with the progress window,
// reset the view, paint. Counters: the progress window's repaints while it
// ran, the process's resident memory with the recording open, and the time
// one read of the file from the page cache takes in the same run. The file is
// written into the temporary folder once and kept; point TMPDIR elsewhere to
// keep it off /tmp.
#include "BenchApp.h"
#include "FullEcgBenchHost.h"
#include "KeptRecording.h"
#include "PageCacheRead.h"
#include "ResidentMemory.h"
#include "fullecg/FullEcgFrameUnit.h"

#include "Common/MessageFormUnit.h"
#include "RawRecordingWriter.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Counts the repaints of the progress window's contents.
class TProgressPaints : public QObject
{
public:
    int Count = 0;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType() &&
            qobject_cast<TMessageForm *>(static_cast<QWidget *>(o)->window()))
            ++Count;
        return false;
    }
};

void BM_FrameOpen48h12Leads(benchmark::State &state)
{
    QApplication &app = BenchApp();
    const QString path = KeptTwoDay12LeadRecording();
    const double read = BestPageCacheReadSeconds(path);
    TProgressPaints paints;
    app.installEventFilter(&paints);
    TFullEcgBenchHost host;
    int64_t resident = 0;
    for (auto _ : state) {
        auto frame = std::make_unique<TFullEcgFrame>(nullptr);
        frame->resize(1600, 1000);
        frame->show();
        QCoreApplication::processEvents();
        const auto t0 = std::chrono::steady_clock::now();
        if (frame->LoadRawFile(path) != 0) {
            state.SkipWithError("load failed");
            break;
        }
        frame->SetCardView(&host);
        frame->ResetView();
        frame->repaint();
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        resident = ResidentBytes();
    }
    app.removeEventFilter(&paints);
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
    state.counters["progress_paints"] = double(paints.Count) / double(state.iterations());
    state.counters["resident_MB"] = double(resident) / (1024 * 1024);
    state.counters["page_cache_read_ms"] = read * 1000;
}
BENCHMARK(BM_FrameOpen48h12Leads)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

} // namespace
