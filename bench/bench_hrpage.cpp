// Repainting the heart-rate page of a 24-hour card (1,440 minutes, 640
// fragments, event marks) from its prepared data, at the zoom that shows the
// whole day and at a zoom with the minute cursor and its box, next to a
// single fill of an image of the same size: the ratio is what the page costs
// beyond touching its pixels once.
#include "ImageFillBaseline.h"
#include "RecorderImage.h"
#include "card/CreateCardPack.h"
#include "card/EcgCard.h"
#include "cardview/CardFilling.h"
#include "cardview/HrTrendPainter.h"

#include "BenchApp.h"
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 1560, kHeight = 420;

QGuiApplication &App()
{
    return BenchApp();
}

const THrTrendData &DayData()
{
    static const THrTrendData data = [] {
        App();
        QTemporaryDir dir;
        const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(1440, 640, 11);
        QStringList info{QStringLiteral("Дата_начала=13-12-26"), QStringLiteral("Время_начала=09:45"),
                         QStringLiteral("Метка_файла=VORN"), QStringLiteral("Имя=Тест")};
        TCreateCardPack pack;
        pack.CreateEcgCard(dir.filePath(QStringLiteral("day.vorn")), content.Streams(), 1, info);
        TEcgCard card;
        if (card.LoadCard(pack.CardFileName, false) != 0)
            std::abort();
        return PrepareHrTrendData(card, CardFilling::TFragmentFilter{});
    }();
    return data;
}

void Repaint(benchmark::State &state, int zoom, bool cursor, bool bars = false)
{
    const THrTrendData &data = DayData();
    THrTrendView view;
    view.HrZoom = zoom;
    view.HrTrendAreas = ComputeHrTrendAreas(kWidth, kHeight);
    view.MinuteCursorMode = cursor;
    view.HrBarsMode = bars;
    view.HrCursorMinute = 700;
    view.HrFirstMinute = zoom == 1 ? 0 : 600;
    QImage page(kWidth, kHeight, QImage::Format_RGB32);
    QImage scratch;
    for (auto _ : state) {
        QPainter p(&page);
        HrTrendPaint::PaintBoxHSSPaint(p, scratch, kWidth, kHeight, data, view);
        p.end();
        benchmark::DoNotOptimize(page.constBits());
    }
    state.SetLabel(QStringLiteral("%1 minutes, %2 fragments").arg(data.MinuteHr.size()).arg(data.Fragments.size()).toStdString());
}

void BM_HrPageRepaintWholeDay(benchmark::State &state) { Repaint(state, 1, false); }
void BM_HrPageRepaintZoom4Cursor(benchmark::State &state) { Repaint(state, 4, true); }
void BM_HrPageRepaintBars16(benchmark::State &state)
{
    Repaint(state, 16, true, true);
}

void BM_ImageFillSameSize(benchmark::State &state)
{
    App();
    FillImageOfSize(state, QSize(kWidth, kHeight));
}

} // namespace

BENCHMARK(BM_HrPageRepaintWholeDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HrPageRepaintZoom4Cursor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HrPageRepaintBars16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImageFillSameSize)->Unit(benchmark::kMicrosecond);
