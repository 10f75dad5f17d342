// Repainting the ST page (both leads' trends with their scales) and the
// circadian chart of a 24-hour card at 1920 x 400, each next to one fill of
// an image of the same size: the ratio is what a page costs beyond touching
// its pixels once.
#include "ImageFillBaseline.h"
#include "RecorderImage.h"
#include "card/CreateCardPack.h"
#include "card/EcgCard.h"
#include "cardview/CircadianPainter.h"
#include "cardview/StTrendPainter.h"

#include "BenchApp.h"
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kWidth = 1920, kHeight = 400;
// (400 - 4) / 2 is 198, so two boxes and the gap fill the 400 rows exactly.
constexpr int kBoxHeight = (kHeight - 4) / 2; // two ST boxes 4 pixels apart

// Builds the card on the first call and returns the same one afterwards. The benchmarks call it
// before their loops, so neither building nor loading is timed.
const TEcgCard &DayCard()
{
    static std::unique_ptr<TEcgCard> card = [] {
        BenchApp();
        // The folder is deleted when the lambda returns, so later painting can rely only on what
        // LoadCard has taken into memory.
        QTemporaryDir dir;
        const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(1440, 640, 11);
        QStringList info{QStringLiteral("Дата_начала=13-12-26"), QStringLiteral("Время_начала=09:45"),
                         QStringLiteral("Метка_файла=VORN"), QStringLiteral("Имя=Тест")};
        TCreateCardPack pack;
        pack.CreateEcgCard(dir.filePath(QStringLiteral("day.vorn")), content.Streams(), 1, info);
        auto c = std::make_unique<TEcgCard>();
        // Loads by the name the pack reports, not by the path passed in. A card that can't be
        // loaded ends the whole program, as there would be nothing to measure.
        if (c->LoadCard(pack.CardFileName, false) != 0)
            std::abort();
        return c;
    }();
    return *card;
}

// Shared body of the two ST benchmarks. The trend data, view and areas are prepared once, so the
// loop times only the painting of both leads' boxes.
void StPage(benchmark::State &state, int zoom, int mode)
{
    const TStTrendData data = PrepareStTrendData(DayCard());
    TStTrendView view;
    view.Minutes.Zoom = zoom;
    // The whole-day view starts at minute 0 and the zoomed one at 600; the cursor at minute 700
    // lies after the start in both.
    view.Minutes.FirstMinute = zoom == 1 ? 0 : 600;
    view.Minutes.CursorShown = true;
    view.Minutes.CursorMinute = 700;
    view.StDrawMode = mode;
    const GraphPaint::TLevelAreas areas = GraphPaint::ComputeLevelGraphAreas(kWidth, kBoxHeight, false);
    QImage page(kWidth, kHeight, QImage::Format_RGB32);
    // Kept across passes and handed to each paint call, so the painter can reuse it.
    QImage scratch;
    for (auto _ : state) {
        QPainter p(&page);
        for (int lead = 0; lead < 2; ++lead) {
            p.save();
            // Lead 0 paints from row 0 and lead 1 from row 202, ending at row 400. Save and
            // restore keep one box's offset and painter settings from reaching the next.
            p.translate(0, lead * (kBoxHeight + 4));
            StTrendPaint::PaintStBox(p, scratch, kWidth, kBoxHeight, areas, data, view, lead);
            p.restore();
        }
        p.end();
        benchmark::DoNotOptimize(page.constBits());
    }
}

void BM_StPageWholeDayLines(benchmark::State &state) { StPage(state, 1, 1); }
void BM_StPageZoom4Bars(benchmark::State &state) { StPage(state, 4, 2); }

void BM_CircadianChart(benchmark::State &state)
{
    const TCircadianChartData data = PrepareCircadianChartData(DayCard());
    const THrTrendAreas areas = ComputeHrTrendAreas(kWidth, kHeight);
    QImage page(kWidth, kHeight, QImage::Format_RGB32);
    QImage scratch;
    for (auto _ : state) {
        QPainter p(&page);
        CircadianPaint::CircadeBoxPaint(p, scratch, kWidth, kHeight, areas, data, false);
        // Painting is finished before the pixels are handed on.
        p.end();
        benchmark::DoNotOptimize(page.constBits());
    }
}

void BM_ImageFillSameSize(benchmark::State &state)
{
    // The returned card isn't used: the call makes sure the application exists and the card is
    // built before the fill is timed.
    DayCard();
    FillImageOfSize(state, QSize(kWidth, kHeight));
}

} // namespace

// All four report in microseconds, so a page's time can be divided directly by that of the fill.
BENCHMARK(BM_StPageWholeDayLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StPageZoom4Bars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CircadianChart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImageFillSameSize)->Unit(benchmark::kMicrosecond);
