// ECG report pictures: preparing the fragment strips report with 640 marked
// fragments (the wait when the print form opens), and one 180 x 44 mm strip
// picture drawn at 450 dpi next to one fill of an image of the same size;
// the whole report of a 226-fragment card written as PDF, and an option
// change of its fragment report made in the form's own list with the preview
// painted, and the export to PDF as the user gives it (the first one after
// the form opens, and a repeated one), and the first export to RTF, the
// spreadsheet and HTML, with the size and the memory each peaks at.
#include "TestApp.h"
#include "WaitFor.h"
#include "Common/AppMessageBox.h"
#include "ecgprint/CardPrintFormUnit.h"
#include "ecgprint/EcgReportPictures.h"
#include "ecgprint/EcgReportSource.h"
#include "ecgprint/EcgPictureDrawing.h"
#include "report/Report.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ModalRunner.h"
#include "report/ReportExport.h"
#include "report/ReportPreview.h"
#include "report/ReportSheet.h"
#include "report/ReportDialogs.h"
#include "ResidentMemory.h"

#include <QComboBox>
#include <QCoreApplication>

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPrinter>
#include <QScrollArea>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <fstream>

namespace {

// A card window with 640 fragments marked, their samples a sine.
struct TManyFragments : TEcgReportSource {
    QString GetPatientName() const override { return QStringLiteral("Иванов И.И."); }
    QString GetPatientAgeText() const override { return {}; }
    QString GetPatientSexText() const override { return {}; }
    QString GetPatientHeightText() const override { return {}; }
    QString GetPatientWeightText() const override { return {}; }
    QString GetPatientAddress() const override { return {}; }
    QString GetDoctorName() const override { return {}; }
    QString GetDoctorNameTrimmed() const override { return {}; }
    QString GetRegNumber() const override { return {}; }
    QString GetRegCard() const override { return {}; }
    QString GetHistoryNumber() const override { return {}; }
    QString GetRoomNumber() const override { return {}; }
    QString GetTreatment() const override { return {}; }
    QString GetTreatmentKindText() const override { return {}; }
    QString GetExamDateText() const override { return {}; }
    QString GetExamBeginTimeText() const override { return {}; }
    QString GetExamEndTimeText() const override { return {}; }
    QString GetExamDurationText() const override { return {}; }
    QString GetDayPeriodText() const override { return {}; }
    QString GetNightPeriodText() const override { return {}; }
    const TStringList4 &HrSummaryTable() const override { return Empty; }
    const TStringList4 &StSummaryTable() const override { return Empty; }
    const TStringList4 &DeviationCountTable() const override { return Empty; }
    int ArrhythmiaRowCount() const override { return 0; }
    QString ArrhythmiaCell(int, int) const override { return {}; }
    int StRowCount() const override { return 0; }
    QString StCell(int, int) const override { return {}; }
    bool HasDiary() const override { return false; }
    QStringList DiaryLines() const override { return {}; }
    QString DoctorReport() const override { return {}; }
    QString PatientNameField() const override { return {}; }
    bool IsDeviationReportChecked() const override { return false; }
    int GetSelectedArrhythmiaClassCount() const override { return 0; }
    int GetSelectedAverageComplexCount() const override { return 0; }
    int GetSelectedFragmentCount() const override { return 640; }
    int GetFullEcgLabelCount() const override { return 0; }
    int GetSelectedFragment(int n) const override { return n >= 0 && n < 640 ? n : -1; }
    int GetFragmentSample(int f, int s, int lead) const override
    {
        return static_cast<int>(60 * std::sin((s + f + lead * 20) * 0.1));
    }
    uint16_t GetReportPartsMask() const override { return 0; }
    void SetReportPartsMask(uint16_t) override {}
    TStringList4 Empty;
};

// The memory the program holds now, in MB.
double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

const QSize kStrip = EcgPictures::PictureSize(QSizeF(180 * Report::kUnitsPerMm, 44 * Report::kUnitsPerMm));

void BM_PrepareFragmentReport640(benchmark::State &state)
{
    TestApp::EnsureApp();
    TCardPrintForm form(nullptr, nullptr, std::make_unique<TManyFragments>());
    for (auto _ : state) {
        form.PreparePart(3);
        benchmark::DoNotOptimize(form.PartReport(3)->PreviewPages().GetCount());
    }
    state.counters["pictures"] = 2 * 640;
}
BENCHMARK(BM_PrepareFragmentReport640)->Unit(benchmark::kMillisecond);

void BM_FragmentStripPicture(benchmark::State &state)
{
    TestApp::EnsureApp();
    TManyFragments source;
    const EcgPictures::TStripOptions options;
    for (auto _ : state) {
        QImage img = EcgPictures::BlankPicture(kStrip);
        EcgPictures::DrawFragmentStrip(img, options, [&](int i, int lead) { return source.GetFragmentSample(3, i, lead); });
        benchmark::DoNotOptimize(EcgPictures::OneBitPicture(img).constBits());
    }
}
BENCHMARK(BM_FragmentStripPicture)->Unit(benchmark::kMillisecond);

// 64 print labels over an hour of a 1,000 Hz three-channel recording.
struct TManyLabels : TManyFragments {
    int GetSelectedFragmentCount() const override { return 0; }
    int GetFullEcgLabelCount() const override { return 64; }
    qint64 GetFullEcgLabelPosition(int l) const override { return 30000 + 50000LL * l; }
    EcgPictures::TRawSource RawSource() const override
    {
        EcgPictures::TRawSource raw;
        raw.SampleRate = 1000;
        raw.SampleCount = 3600000;
        raw.SampleRange = 4000;
        raw.Sample = [](int channel, qint64 i) {
            return static_cast<int>(800 * std::sin(i * 0.0063 * (channel + 1)) + (i * 7919 % 61) - 30);
        };
        return raw;
    }
};

const QSize kFullStrip = EcgPictures::PictureSize(QSizeF(180 * Report::kUnitsPerMm, 60 * Report::kUnitsPerMm));

void BM_PrepareFullEcgReport64(benchmark::State &state)
{
    TestApp::EnsureApp();
    TCardPrintForm form(nullptr, nullptr, std::make_unique<TManyLabels>());
    for (auto _ : state) {
        form.PreparePart(8);
        benchmark::DoNotOptimize(form.PartReport(8)->PreviewPages().GetCount());
    }
    state.counters["pictures"] = 3 * 64;
    state.counters["rss_mb"] = ResidentMb();
}
BENCHMARK(BM_PrepareFullEcgReport64)->Unit(benchmark::kMillisecond);

// The 64-label report shown in the print form and paged through to its
// end: what the program holds while the form stays open.
void BM_FullEcgReportShown64(benchmark::State &state)
{
    TestApp::EnsureApp();
    TCardPrintForm form(nullptr, nullptr, std::make_unique<TManyLabels>());
    form.resize(1200, 900);
    form.show();
    form.FormShow();
    for (int i = 0; i < form.ItemList()->count(); ++i)
        if (form.ItemToPart(i) == 8) {
            form.ItemList()->setCurrentRow(i);
            form.ReportItemListClick();
        }
    Report::TReportPreview *preview = form.PartPreview(8);
    for (auto _ : state) {
        form.RebuildFullEcgReport();
        for (int page = 1; page <= preview->PageCount(); ++page) {
            preview->SetCurrentPage(page);
            benchmark::DoNotOptimize(preview->grab().cacheKey());
        }
    }
    state.counters["sheets"] = preview->PageCount();
    state.counters["rss_mb"] = ResidentMb();
}
BENCHMARK(BM_FullEcgReportShown64)->Unit(benchmark::kMillisecond)->Iterations(2);

// A day's card with 226 fragments, 92 of them marked, and every report part:
// trends, eight arrhythmia classes, eight averaged complexes.
struct TWholeCard : TManyFragments {
    std::vector<int> Marked;
    EcgPictures::TTrendData Trend;
    TWholeCard()
    {
        for (int f = 0; f < 226 && Marked.size() < 92; f += (f % 5 == 0 ? 3 : 2))
            Marked.push_back(f);
        Trend.MinuteHr.resize(1440);
        Trend.MinuteSt[0].resize(1440);
        Trend.MinuteSt[1].resize(1440);
        for (int m = 0; m < 1440; ++m) {
            Trend.MinuteHr[static_cast<size_t>(m)] = 70 + static_cast<int>(20 * std::sin(m * 0.01));
            Trend.MinuteSt[0][static_cast<size_t>(m)] = static_cast<int>(80 * std::sin(m * 0.02));
            Trend.MinuteSt[1][static_cast<size_t>(m)] = static_cast<int>(60 * std::cos(m * 0.03));
        }
        Trend.MinHr = 50;
        Trend.MaxHr = 90;
        Trend.StScale = 200;
        Trend.StartHour = 14;
        Trend.StartMinute = 23;
    }
    int GetFragmentCount() const override { return 226; }
    int GetSelectedFragmentCount() const override { return static_cast<int>(Marked.size()); }
    int GetSelectedFragment(int n) const override
    {
        return n >= 0 && n < static_cast<int>(Marked.size()) ? Marked[static_cast<size_t>(n)] : -1;
    }
    QString GetSelectedFragmentCaption(int n) const override { return QStringLiteral("12:%1").arg(n % 60, 2, 10, QLatin1Char('0')); }
    QString GetSelectedFragmentTypeText(int) const override { return QStringLiteral("VE"); }
    EcgPictures::TTrendData TrendData() const override { return Trend; }
    int GetSelectedArrhythmiaClassCount() const override { return 8; }
    int GetSelectedArrhythmiaClass(int n) const override { return n >= 0 && n < 8 ? n : -1; }
    int GetArrhythmiaClassMax(int c) const override { return 5 + 3 * c; }
    std::vector<int> ArrhythmiaCounts(int c) const override
    {
        std::vector<int> counts(288);
        for (size_t i = 0; i < counts.size(); ++i)
            counts[i] = static_cast<int>((i * 7 + static_cast<size_t>(c) * 3) % static_cast<size_t>(6 + 3 * c));
        return counts;
    }
    int GetSelectedAverageComplexCount() const override { return 8; }
    int GetSelectedAverageComplex(int slot) const override { return slot >= 0 && slot < 8 ? 60 + 150 * slot : -1; }
    EcgPictures::TComplexData AverageComplex(int minute, int lead) const override
    {
        EcgPictures::TComplexData d;
        for (int i = 0; i < EcgPictures::kComplexSamples; ++i)
            d.Samples.push_back(static_cast<int>(300 * std::exp(-std::pow((i - 30) / 4.0, 2)) + 20 * lead + minute % 7));
        d.Lo = -50;
        d.Hi = 360;
        d.StLevel = -120 + 10 * lead;
        return d;
    }
    QString ComplexTimeText(int minute) const override { return QStringLiteral("%1:00").arg(minute / 60); }
    int GetMinuteHr(int minute) const override { return 60 + minute % 30; }
    uint16_t GetReportPartsMask() const override { return 0x01FF; }
};

void BM_EcgReportToPdf(benchmark::State &state)
{
    TestApp::EnsureApp();
    TCardPrintForm form(nullptr, nullptr, std::make_unique<TWholeCard>());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    int sheets = 0;
    for (auto _ : state) {
        // Laid out afresh, so every picture is made again for the file.
        form.FormShow();
        form.BuildCommonReport();
        const Report::TPreparedPages &pages = form.CommonReport()->PreviewPages();
        sheets = pages.GetCount();
        if (!Report::ExportPdf(pages, path, Report::TPdfInfo{})) {
            state.SkipWithError("PDF not written");
            break;
        }
    }
    state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(path).size());
    state.counters["sheets"] = sheets;
    state.counters["rss_mb"] = ResidentMb();
}
BENCHMARK(BM_EcgReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// The 226-fragment card with every fragment marked.
struct TAllMarked : TWholeCard {
    TAllMarked()
    {
        Marked.clear();
        for (int f = 0; f < 226; ++f)
            Marked.push_back(f);
    }
};

// The print form of the all-marked card as the doctor has it: shown, its
// parts prepared, the fragment report in view.
std::unique_ptr<TCardPrintForm> ShownForm(int part)
{
    TestApp::EnsureApp();
    auto form = std::make_unique<TCardPrintForm>(nullptr, nullptr, std::make_unique<TAllMarked>());
    form->resize(1200, 900);
    form->show();
    for (int i = 0; i < form->ItemList()->count(); ++i)
        if (form->ItemToPart(i) == part)
            form->ItemList()->setCurrentRow(i);
    QCoreApplication::processEvents();
    return form;
}

// Counts the paints of a widget.
struct TPaintCounter : QObject {
    int Paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        Paints += event->type() == QEvent::Paint;
        return false;
    }
};

// "Графики фрагментов" chosen in its list as the user does, from the count
// the user came from (5 -> 1, 1 -> 2, 2 -> 5), until the changed sheet is
// painted in the preview; with the peak memory of the change and what stays
// held after it.
void BM_FragmentOptionChange226(benchmark::State &state)
{
    const int to = static_cast<int>(state.range(0));
    const int from = to == 1 ? 5 : to == 2 ? 1 : 2;
    std::unique_ptr<TCardPrintForm> form = ShownForm(3);
    QComboBox *box = form->OptionBox(QStringLiteral("ComboBox03FragPerPage"));
    Report::TReportPreview *preview = form->PartPreview(3);
    TPaintCounter counter;
    preview->Area()->widget()->installEventFilter(&counter);
    auto choose = [&](int perSheet) {
        box->setCurrentIndex(perSheet - 1);
        emit box->activated(perSheet - 1);
        counter.Paints = 0;
        QCoreApplication::processEvents();
        if (counter.Paints == 0)
            preview->Area()->widget()->repaint();
    };
    double before = 0, peak = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        choose(from);
        before = std::max(before, double(ResidentBytes()));
        ResetPeakResident();
        state.ResumeTiming();
        choose(to);
        state.PauseTiming();
        peak = std::max(peak, double(PeakResidentBytes()));
        after = std::max(after, double(ResidentBytes()));
        state.ResumeTiming();
    }
    state.counters["sheets"] = form->PartReport(3)->PreviewPages().GetCount();
    state.counters["rss_before_mb"] = before / (1 << 20);
    state.counters["peak_mb"] = peak / (1 << 20);
    state.counters["rss_after_mb"] = after / (1 << 20);
}
BENCHMARK(BM_FragmentOptionChange226)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);

// An export of every part of the all-marked card, the file named in the
// dialog as the user would; the form shown before and not timed. With
// `perSheet` the fragment report is first set to that many fragments a
// sheet in its own list.
void ExportFromForm(benchmark::State &state, Report::TExportKind kind, bool fresh, int perSheet = 5)
{
    static const char *const extensions[] = {"pdf", "rtf", "xlsx", "html"};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.") + QLatin1String(extensions[kind]));
    Report::SetFileHook([&](const Report::TFileRequest &) { return path; });
    QString box;
    AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        box = r.Text;
        return int(AppMessageBox::mrOk);
    });
    std::unique_ptr<TCardPrintForm> form;
    auto exportOnce = [&] {
        switch (kind) {
        case Report::ExportToRtf: form->NExportToRTFClick(); break;
        case Report::ExportToXls: form->NExportToXLSClick(); break;
        case Report::ExportToHtm: form->NExportToHTMClick(); break;
        default: form->NExportToPDFClick(); break;
        }
    };
    double before = 0, peak = 0, after = 0, sheets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh || !form) {
            form.reset();
            form = ShownForm(perSheet == 5 ? 0 : 3);
            if (perSheet != 5) {
                QComboBox *box = form->OptionBox(QStringLiteral("ComboBox03FragPerPage"));
                box->setCurrentIndex(perSheet - 1);
                emit box->activated(perSheet - 1);
                QCoreApplication::processEvents();
            }
            if (!fresh)
                exportOnce();
        }
        QFile::remove(path);
        before = std::max(before, double(ResidentBytes()));
        ResetPeakResident();
        state.ResumeTiming();
        exportOnce();
        state.PauseTiming();
        peak = std::max(peak, double(PeakResidentBytes()));
        after = std::max(after, double(ResidentBytes()));
        sheets = form->CommonReport()->PreviewPages().GetCount();
        state.ResumeTiming();
        if (!QFileInfo::exists(path) || !box.isEmpty()) {
            state.SkipWithError(("Export not written: " + box.toStdString()).c_str());
            break;
        }
    }
    Report::SetFileHook({});
    AppMessageBox::SetHook({});
    state.counters["sheets"] = sheets;
    state.counters[kind == Report::ExportToPdf ? "pdf_bytes" : "file_bytes"] = static_cast<double>(QFileInfo(path).size());
    state.counters["rss_before_mb"] = before / (1 << 20);
    state.counters["peak_mb"] = peak / (1 << 20);
    state.counters["rss_after_mb"] = after / (1 << 20);
}

void ExportPdfFromForm(benchmark::State &state, bool fresh)
{
    ExportFromForm(state, Report::ExportToPdf, fresh);
}

// The first export after the form opens: a fresh form each time.
void BM_FirstPdfExport226(benchmark::State &state)
{
    ExportPdfFromForm(state, true);
}
BENCHMARK(BM_FirstPdfExport226)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first export to a document that holds the strips as pictures (RTF,
// spreadsheet, HTML), beside the PDF above: its size and peak memory. The
// second argument is the fragments a sheet (5: the report as it opens; 1:
// a sheet for each fragment, the largest document).
void BM_FirstDocumentExport226(benchmark::State &state)
{
    ExportFromForm(state, Report::TExportKind(state.range(0)), true, int(state.range(1)));
}
BENCHMARK(BM_FirstDocumentExport226)
    ->Args({Report::ExportToRtf, 5})
    ->Args({Report::ExportToXls, 5})
    ->Args({Report::ExportToHtm, 5})
    ->Args({Report::ExportToPdf, 1})
    ->Args({Report::ExportToRtf, 1})
    ->Args({Report::ExportToXls, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// "Печать" into a file ("Печать в файл (PDF)" in the print dialog) of every
// part of the all-marked card with a sheet for each fragment, from the
// form's button until the run has ended, beside the PDF export of the same
// sheets above: its time and peak memory.
void BM_PrintToFile226(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    Report::SetPrintHook([&](QWidget *, QPrinter &printer, const QString &) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    QString box;
    AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        box = r.Text;
        return int(AppMessageBox::mrOk);
    });
    double before = 0, peak = 0, after = 0, sheets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TCardPrintForm> form = ShownForm(3);
        QComboBox *perSheet = form->OptionBox(QStringLiteral("ComboBox03FragPerPage"));
        perSheet->setCurrentIndex(0);
        emit perSheet->activated(0);
        QCoreApplication::processEvents();
        QFile::remove(path);
        before = std::max(before, double(ResidentBytes()));
        ResetPeakResident();
        state.ResumeTiming();
        form->ButtonPrintClick();
        const bool ended = TestWait::WaitFor([&form] { return !Report::PrintRunning(form.get()); }, 3600 * 1000);
        state.PauseTiming();
        peak = std::max(peak, double(PeakResidentBytes()));
        after = std::max(after, double(ResidentBytes()));
        sheets = form->CommonReport()->PreviewPages().GetCount();
        form.reset();
        state.ResumeTiming();
        if (!ended || !QFileInfo::exists(path) || !box.isEmpty()) {
            state.SkipWithError(("Print not written: " + box.toStdString()).c_str());
            break;
        }
    }
    Report::SetPrintHook({});
    AppMessageBox::SetHook({});
    state.counters["sheets"] = sheets;
    state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(path).size());
    state.counters["rss_before_mb"] = before / (1 << 20);
    state.counters["peak_mb"] = peak / (1 << 20);
    state.counters["rss_after_mb"] = after / (1 << 20);
}
BENCHMARK(BM_PrintToFile226)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same export again from a form that has exported once.
void BM_RepeatedPdfExport226(benchmark::State &state)
{
    ExportPdfFromForm(state, false);
}
BENCHMARK(BM_RepeatedPdfExport226)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullEcgStripPicture(benchmark::State &state)
{
    TestApp::EnsureApp();
    const TManyLabels source;
    const EcgPictures::TRawSource raw = source.RawSource();
    const int shift[3] = {0, 0, 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(EcgPictures::FullEcgStripPicture(kFullStrip, 1, 1, shift, raw, 30000).constBits());
}
BENCHMARK(BM_FullEcgStripPicture)->Unit(benchmark::kMillisecond);

void BM_ImageFillFullStripSize(benchmark::State &state)
{
    for (auto _ : state) {
        QImage img(kFullStrip, QImage::Format_RGB32);
        img.fill(Qt::white);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_ImageFillFullStripSize)->Unit(benchmark::kMillisecond);

void BM_ImageFillSameSize(benchmark::State &state)
{
    for (auto _ : state) {
        QImage img(kStrip, QImage::Format_RGB32);
        img.fill(Qt::white);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_ImageFillSameSize)->Unit(benchmark::kMillisecond);

// "Отправить" with only the 64-label full-ECG report checked: from the click
// to the mail dialog, at the mail settings' resolution (quality 1: 150 dpi
// PNG; quality 4: 600 dpi GIF).
void BM_MailFullEcgReport64(benchmark::State &state)
{
    TestApp::EnsureApp();
    GlobalConfig().Mail.MailGraphicsQuality = int(state.range(0));
    GlobalConfig().Mail.MailFileFormat = state.range(0) == 4 ? 1 : 0;
    TCardPrintForm form(nullptr, nullptr, std::make_unique<TManyLabels>());
    for (int i = 0; i < form.ItemList()->count(); ++i)
        form.ItemList()->item(i)->setCheckState(form.ItemToPart(i) == 8 ? Qt::Checked : Qt::Unchecked);
    form.PreparePart(8);
    const ModalRunner::THook old = ModalRunner::SetHook([](QDialog &) { return 0; });
    for (auto _ : state)
        form.ButtonSendByMailClick();
    ModalRunner::SetHook(old);
    state.counters["sheets"] = form.PartReport(8)->PreviewPages().GetCount();
    state.counters["rss_mb"] = ResidentMb();
    GlobalConfig().Mail.MailGraphicsQuality = 1;
    GlobalConfig().Mail.MailFileFormat = 0;
}
BENCHMARK(BM_MailFullEcgReport64)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
