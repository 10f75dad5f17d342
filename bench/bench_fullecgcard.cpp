// Opening a two-day 12-lead recording (V6, 500 Hz, about 1.2 GB, the file of
// bench_fullecgopen) the way the user does (and a day-long one on a slow
// network share): the main window with the card
// window of a full card (a day, the most a card holds), "Карты" → "Полная
// ЭКГ", the recording typed into the file dialog, and the time from the
// dialog's "Открыть" until the full-ECG strip has been painted. Argument 0
// opens it in a card window that shows no recording yet, 1 opens it again
// over the same recording already open. Counters: the process's resident
// memory with the recording open and how much the command added to it, and
// one read of the file from the page cache for scale. Run it under a real
// display (QT_QPA_PLATFORM=xcb) to include the window system's part.
#include "BenchApp.h"
#include "KeptRecording.h"
#include "PageCacheRead.h"
#include "ResidentMemory.h"
#include "ShareReads.h"

#include "Common/AppMessageBox.h"
#include "Common/GraphControlUnit.h"
#include "Common/ConfigUnit.h"
#include "RecorderImage.h"
#include "card/CreateCardPack.h"
#include "cardview/CardViewUnit.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "shell/MainUnit.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

// Longer than any open has taken: past it the run fails instead of hanging.
constexpr int kPatienceMs = 60000;

// Counts the paints of one widget; a paint seen here has been done by the
// time the event loop returns.
class TPaintCounter : public QObject
{
public:
    int Count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

// A day-long card in a folder of its own, with no recording beside it.
const QString &DayCard()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(1440, 640, 48);
        QStringList info{QStringLiteral("Дата_начала=13-12-26"), QStringLiteral("Время_начала=09:45"),
                         QStringLiteral("Метка_файла=VORN"), QStringLiteral("Имя=Тест")};
        TCreateCardPack pack;
        pack.CreateEcgCard(dir.filePath(QStringLiteral("day.vorn")), content.Streams(), 1, info);
        SetSettingsFilePath(dir.filePath(QStringLiteral("vorndesk.ini")));
        return pack.CardFileName;
    }();
    return path;
}

// The main window started on the card, at a desktop's size.
std::unique_ptr<TVornDesk_MainForm> StartOnCard(const QString &card)
{
    auto form = std::make_unique<TVornDesk_MainForm>();
    form->SetCommandLine({QStringLiteral("vorndesk"), card});
    form->show();
    form->showNormal();
    form->setGeometry(0, 0, 1680, 1050);
    QElapsedTimer clock;
    clock.start();
    while ((form->OnStartTimer->isActive() || form->ChildForms().isEmpty()) && clock.elapsed() < kPatienceMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    return form;
}

TCardView *CardWindow(const TVornDesk_MainForm &form)
{
    for (TMdiChildForm *f : form.ChildForms())
        if (auto *view = qobject_cast<TCardView *>(f))
            return view;
    return nullptr;
}

// The card window of the main window on `card`, which is started first when
// there is none yet or `fresh` asks for a new one.
TCardView *CardWindowOn(std::unique_ptr<TVornDesk_MainForm> &form, const QString &card, bool fresh)
{
    if (!form || fresh) {
        form.reset();
        form = StartOnCard(card);
    }
    return CardWindow(*form);
}

// "Карты" → "Полная ЭКГ", `raw` chosen in the file dialog once it is on
// screen; seconds from the dialog's "Открыть" until the strip is painted.
double OpenThroughTheMenu(TVornDesk_MainForm &form, TCardView &view, const QString &raw)
{
    std::chrono::steady_clock::time_point t0;
    bool chosen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (chosen || !files || !files->windowHandle() || !files->windowHandle()->isExposed())
            return;
        auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name)
            return;
        chosen = true;
        // As the user types it into the dialog's name box.
        name->setText(raw);
        t0 = std::chrono::steady_clock::now();
        QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
    });
    poll.start(10);
    TPaintCounter strip;
    view.FullEcg()->PaintBox121->installEventFilter(&strip);
    form.MainMenuCardsClick();
    form.MainMenuOpenFullEcg->trigger();
    poll.stop();
    QElapsedTimer clock;
    clock.start();
    while (chosen && strip.Count == 0 && clock.elapsed() < kPatienceMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    view.FullEcg()->PaintBox121->removeEventFilter(&strip);
    return chosen && strip.Count > 0 ? s : -1;
}

void BM_CardWindowFullEcgCommand48h12Leads(benchmark::State &state)
{
    BenchApp();
    const bool again = state.range(0) == 1;
    const QString raw = KeptTwoDay12LeadRecording();
    const QString &card = DayCard();
    const double read = BestPageCacheReadSeconds(raw);
    // A box would wait for an answer nobody gives: any box fails the run.
    int boxes = 0;
    AppMessageBox::SetHook([&boxes](const AppMessageBox::TRequest &) {
        ++boxes;
        return int(AppMessageBox::mrOk);
    });
    int64_t resident = 0, grown = 0;
    std::unique_ptr<TVornDesk_MainForm> form;
    for (auto _ : state) {
        TCardView *view = CardWindowOn(form, card, !again);
        if (!view) {
            state.SkipWithError("the card window did not open");
            break;
        }
        if (again && !view->IsFullEcgTabVisible())
            OpenThroughTheMenu(*form, *view, raw);
        boxes = 0;
        const int64_t before = ResidentBytes();
        const double seconds = OpenThroughTheMenu(*form, *view, raw);
        if (seconds < 0) {
            state.SkipWithError("no file dialog, or no strip painted");
            break;
        }
        state.SetIterationTime(seconds);
        resident = ResidentBytes();
        grown = resident - before;
        if (boxes != 0 || view->FullEcg()->View().SampleCount == 0) {
            state.SkipWithError("the recording did not open");
            break;
        }
    }
    form.reset();
    AppMessageBox::SetHook({});
    state.SetBytesProcessed(state.iterations() * QFileInfo(raw).size());
    state.counters["resident_MB"] = double(resident) / (1024 * 1024);
    state.counters["grown_MB"] = double(grown) / (1024 * 1024);
    state.counters["page_cache_read_ms"] = read * 1000;
}
BENCHMARK(BM_CardWindowFullEcgCommand48h12Leads)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseManualTime();

// The same command on a day-long 12-lead recording (V6, 500 Hz, 64 KiB
// chunks, about 590 MB, the file of bench_rawopen) that lies on a network
// share answering each request after the argument's microseconds, opened in
// a card window that shows no recording yet: the time from "Открыть" until
// the strip is painted, beside one plain read of the file through the same
// share. Counters: that read's time, the command's time over it,
// and the requests the open made per MiB of the file (all of them, and those
// the share had to answer).
void BM_CardWindowFullEcgCommandOnAShare(benchmark::State &state)
{
    BenchApp();
    const std::chrono::microseconds delay(state.range(0));
    const QString raw = KeptV6Recording(QStringLiteral("vorn_bench_open_v6_12ch_500hz_24h.raw"), 0x24A6, 12, 500,
                                        24 * 3600);
    const int64_t size = QFileInfo(raw).size();
    const QString &card = DayCard();
    BestPageCacheReadSeconds(raw);
    const double read = ShareReadSeconds(raw, delay);
    int boxes = 0;
    AppMessageBox::SetHook([&boxes](const AppMessageBox::TRequest &) {
        ++boxes;
        return int(AppMessageBox::mrOk);
    });
    double total = 0;
    int64_t requests = 0, server = 0;
    std::unique_ptr<TVornDesk_MainForm> form;
    for (auto _ : state) {
        TCardView *view = CardWindowOn(form, card, true);
        if (!view) {
            state.SkipWithError("the card window did not open");
            break;
        }
        auto share = std::make_shared<TShareReads>(size, delay);
        view->FullEcg()->RawData().SetFileReads(share);
        boxes = 0;
        const double seconds = OpenThroughTheMenu(*form, *view, raw);
        if (seconds < 0) {
            state.SkipWithError("no file dialog, or no strip painted");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        requests = share->Requests;
        server = share->ServerRequests;
        if (boxes != 0 || view->FullEcg()->View().SampleCount == 0) {
            state.SkipWithError("the recording did not open");
            break;
        }
    }
    form.reset();
    AppMessageBox::SetHook({});
    const double mib = double(size) / (1024 * 1024);
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["share_read_ms"] = read * 1000;
    state.counters["x_share_read"] = total / double(std::max<int64_t>(state.iterations(), 1)) / read;
    state.counters["requests_per_MiB"] = double(requests) / mib;
    state.counters["share_requests_per_MiB"] = double(server) / mib;
}
BENCHMARK(BM_CardWindowFullEcgCommandOnAShare)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseManualTime();

} // namespace
