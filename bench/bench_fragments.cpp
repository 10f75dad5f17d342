// Dragging the heart-rate cursor across a 24-hour card (1,440 minutes, 640
// fragments) with a fragment filter chosen and the floating fragment panel
// open: each move finds the nearest fragment of the filter, refreshes the
// panel and repaints the trend and the panel's thumbnail. Next to it, one
// repaint of the trend alone, so the ratio is what the panel adds per move.
#include "RecorderImage.h"
#include "TestApp.h"
#include "card/CreateCardPack.h"
#include "cardview/CardViewUnit.h"
#include "cardview/FragmentPainter.h"
#include "cardview/HrPage.h"
#include "cardview/MiniFragPanel.h"
#include "card/EcgCardRecords.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 1560, kHeight = 420;

TCardView &DayWindow()
{
    static QTemporaryDir dir;
    static std::unique_ptr<TCardView> view = [] {
        TestApp::EnsureApp();
        const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(1440, 640, 11);
        QStringList info{QStringLiteral("Дата_начала=13-12-26"), QStringLiteral("Время_начала=09:45"),
                         QStringLiteral("Метка_файла=VORN"), QStringLiteral("Имя=Тест")};
        TCreateCardPack pack;
        pack.CreateEcgCard(dir.filePath(QStringLiteral("day.vorn")), content.Streams(), 1, info);
        auto v = std::make_unique<TCardView>(nullptr, pack.CardFileName, nullptr, false, false);
        v->resize(kWidth, 900);
        if (v->FilterTables().FragmentItems.size() < 2)
            std::abort();
        v->SetFragmentFilterItem(1);
        v->ComboBoxFragChange();
        v->ShowMiniFragPanel(true);
        return v;
    }();
    return *view;
}

void BM_HrCursorDragWithFragmentPanel(benchmark::State &state)
{
    TCardView &view = DayWindow();
    QImage trend(kWidth, kHeight, QImage::Format_RGB32);
    QImage thumb(154, 42, QImage::Format_RGB32), scratch;
    TFragment record;
    int minute = 0;
    for (auto _ : state) {
        view.SetHrCursorMinute(minute);
        minute = (minute + 1) % 1440;
        view.HrPage()->RenderTrend(trend);
        const int n = view.MiniFragPanel()->MiniFragCurrent;
        const int f = view.FilteredToFragmentIndex(n);
        record = view.GetFragment(f);
        QPainter p(&thumb);
        FragmentPaint::DrawFragmentThumbnail(&record, false, p, scratch, {1, 1, 152, 20}, 1, true);
        FragmentPaint::DrawFragmentThumbnail(&record, false, p, scratch, {1, 21, 152, 20}, 2, true);
        p.end();
        benchmark::DoNotOptimize(trend.constBits());
    }
    state.SetLabel(QStringLiteral("%1 fragments in the filter").arg(view.GetFilteredFragmentCount()).toStdString());
}

void BM_HrTrendRepaintOnce(benchmark::State &state)
{
    TCardView &view = DayWindow();
    QImage trend(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        view.HrPage()->RenderTrend(trend);
        benchmark::DoNotOptimize(trend.constBits());
    }
}

} // namespace

BENCHMARK(BM_HrCursorDragWithFragmentPanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HrTrendRepaintOnce)->Unit(benchmark::kMicrosecond);
