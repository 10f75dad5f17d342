// The blood-pressure report of a 7-day exam with 2,016 measurements and all
// 36 correlation pairs: preparing the whole report next to one full refresh
// of its card window, the whole report to PDF for that card and for a usual
// one-day card (goals: 0.6 s a day, 2.5 s the week), and its mail export at 300 dpi next
// to writing the same sheets with QImageWriter alone; the whole week mailed at
// 600 dpi (goal: 20 s on 8 cores, 500 MB peak).
#include "BpCardBuilder.h"
#include "bpprint/PresPrintFormUnit.h"
#include "bpview/PressureViewFormUnit.h"
#include "report/Report.h"
#include "report/ReportExport.h"
#include "report/ReportMail.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ModalRunner.h"

#include "BenchApp.h"
#include "ResidentMemory.h"
#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

struct TWeek {
    QTemporaryDir Dir;
    std::unique_ptr<TPressureViewForm> Window;
    TPresValueList Sections;
    std::vector<int> Pairs;
};

// A card of `days` days measured every `minutes` minutes, opened in its
// window, with every section and all 36 correlation pairs chosen.
std::unique_ptr<TWeek> MakeCard(int days, int minutes)
{
    BenchApp();
    auto w = std::make_unique<TWeek>();
    BpCardBuilder b = BpCardBuilder::Rt22mCard();
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 30));
    for (int i = 0; i < days * 24 * 60 / minutes; ++i) {
        const QDateTime when = start.addSecs(i * 60 * minutes);
        const double phase = std::cos((when.time().hour() - 15) * M_PI / 12.0);
        BpRecord r = BpCardBuilder::Measurement(when, 122 + int(std::lround(14 * phase)) + i % 7,
                                                78 + int(std::lround(8 * phase)) + i % 5,
                                                64 + int(std::lround(10 * phase)) + i % 4);
        r.Cuff.clear();
        b.Records.push_back(r);
    }
    const QString path = b.WriteTo(w->Dir.path(), QStringLiteral("card.bpm"));
    w->Window = std::make_unique<TPressureViewForm>(nullptr, path, nullptr);
    w->Window->resize(1400, 900);
    w->Sections.SetValue(QStringLiteral("Тип_карты"), QStringLiteral("rt22m"));
    for (const char *key : {"Информация_о_карте", "Данные_о_пациенте", "Данные_о_исследовании",
                            "Результаты_мониторирования", "Данные_о_аппаратуре", "Данные_о_клинике",
                            "График_исследования", "Параметры_анализа", "Статистика_по_исследованию",
                            "Статистика_по_спец_интервалам", "Заключение_врача", "Таблица_измерений_АД",
                            "Все_измерения", "Диаграммы_измерений_АД", "Гистограммы_измерений_АД",
                            "Ночное_снижение_и_утренняя_динамика", "Нагрузка_давлением",
                            "Хронобиологический_анализ", "Корреляционный_анализ", "Белый_халат",
                            "Сравнительный_анализ"})
        w->Sections.SetValue(QString::fromUtf8(key), QStringLiteral("1"));
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 6; ++y)
            w->Pairs.push_back(x * 256 + y);
    return w;
}

TWeek &Week()
{
    static std::unique_ptr<TWeek> week = MakeCard(7, 5);
    return *week;
}

// A usual exam: one day, every 15 minutes.
TWeek &Day()
{
    static std::unique_ptr<TWeek> day = MakeCard(1, 15);
    return *day;
}

// The whole report made and written as a PDF, as "Экспорт в документ PDF"
// does it after the print window opened.
void ReportToPdf(benchmark::State &state, TWeek &w)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    int sheets = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        TPresPrintForm form(nullptr, w.Pairs, w.Sections, *w.Window);
        sheets = form.Report01()->PreviewPages().GetCount();
        Report::TPdfInfo info;
        Report::ExportPdf(form.Report01()->PreviewPages(), path, info);
        bytes = QFileInfo(path).size();
    }
    state.counters["sheets"] = sheets;
    state.counters["pdf_kB"] = double(bytes) / 1024;
}

void BM_DayReportToPdf(benchmark::State &state)
{
    ReportToPdf(state, Day());
}
BENCHMARK(BM_DayReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WeekReportToPdf(benchmark::State &state)
{
    ReportToPdf(state, Week());
}
BENCHMARK(BM_WeekReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PrepareFullReport(benchmark::State &state)
{
    TWeek &w = Week();
    int sheets = 0;
    for (auto _ : state) {
        TPresPrintForm form(nullptr, w.Pairs, w.Sections, *w.Window);
        sheets = form.Report01()->PreviewPages().GetCount();
    }
    state.counters["sheets"] = sheets;
}
BENCHMARK(BM_PrepareFullReport)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WindowFullRefresh(benchmark::State &state)
{
    TWeek &w = Week();
    for (auto _ : state)
        w.Window->RefreshAllViews(true);
}
BENCHMARK(BM_WindowFullRefresh)->Unit(benchmark::kMillisecond)->Iterations(2);

// The first eight sheets, so both sides draw and write the same pictures.
constexpr int kMailSheets = 8;

void BM_MailExport300Dpi(benchmark::State &state)
{
    TWeek &w = Week();
    GlobalConfig().Mail.MailGraphicsQuality = 3; // 300 dpi
    TPresPrintForm form(nullptr, w.Pairs, w.Sections, *w.Window);
    Report::TPreparedPages &pages = form.Report01()->PreviewPages();
    while (pages.GetCount() > kMailSheets)
        pages.DeletePage(pages.GetCount() - 1);
    const ModalRunner::THook old = ModalRunner::SetHook([](QDialog &) { return 0; });
    for (auto _ : state)
        form.SendReportByMail();
    ModalRunner::SetHook(old);
    GlobalConfig().Mail.MailGraphicsQuality = 1;
}
BENCHMARK(BM_MailExport300Dpi)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole week's report mailed as 600-dpi GIF sheets, as "Отправить" does
// it with the highest picture quality: from the click to the mail dialog.
void BM_MailExport600DpiWeek(benchmark::State &state)
{
    TWeek &w = Week();
    GlobalConfig().Mail.MailGraphicsQuality = 4; // 600 dpi
    GlobalConfig().Mail.MailFileFormat = 1;      // GIF
    TPresPrintForm form(nullptr, w.Pairs, w.Sections, *w.Window);
    const int sheets = form.Report01()->PreviewPages().GetCount();
    const int64_t before = ResidentBytes();
    ResetPeakResident();
    const ModalRunner::THook old = ModalRunner::SetHook([](QDialog &) { return 0; });
    for (auto _ : state)
        form.SendReportByMail();
    ModalRunner::SetHook(old);
    state.counters["sheets"] = sheets;
    state.counters["rss_before_MB"] = double(before) / (1 << 20);
    state.counters["peak_MB"] = double(PeakResidentBytes()) / (1 << 20);
    GlobalConfig().Mail.MailGraphicsQuality = 1;
    GlobalConfig().Mail.MailFileFormat = 0;
}
BENCHMARK(BM_MailExport600DpiWeek)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QImageWriterSheets300Dpi(benchmark::State &state)
{
    TWeek &w = Week();
    TPresPrintForm form(nullptr, w.Pairs, w.Sections, *w.Window);
    const Report::TPreparedPages &pages = form.Report01()->PreviewPages();
    for (auto _ : state)
        for (int i = 0; i < kMailSheets && i < pages.GetCount(); ++i) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            writer.write(pages.Sheet(i).Render(300));
            benchmark::DoNotOptimize(bytes.size());
        }
}
BENCHMARK(BM_QImageWriterSheets300Dpi)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
