// ECG report pictures: preparing the fragment strips report with 640 marked
// fragments (the wait when the print form opens), and one 180 x 44 mm strip
// picture drawn at 450 dpi next to one fill of an image of the same size.
#include "TestApp.h"
#include "ecgprint/CardPrintFormUnit.h"
#include "ecgprint/EcgReportPictures.h"
#include "ecgprint/EcgReportSource.h"
#include "report/Report.h"
#include "report/ReportSheet.h"

#include <benchmark/benchmark.h>

#include <cmath>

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
}
BENCHMARK(BM_PrepareFullEcgReport64)->Unit(benchmark::kMillisecond);

void BM_FullEcgStripPicture(benchmark::State &state)
{
    TestApp::EnsureApp();
    const TManyLabels source;
    const EcgPictures::TRawSource raw = source.RawSource();
    const int shift[3] = {0, 0, 0};
    for (auto _ : state) {
        QImage img = EcgPictures::BlankPicture(kFullStrip);
        benchmark::DoNotOptimize(EcgPictures::DrawFullEcgStrip(img, 1, 1, shift, raw, 30000));
        benchmark::DoNotOptimize(EcgPictures::OneBitPicture(img).constBits());
    }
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

} // namespace
