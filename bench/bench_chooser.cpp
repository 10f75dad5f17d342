// The card chooser's listing of a folder of 300 synthetic 24-hour ECG cards
// with a sparse 2 GiB recording beside them, in the ECG and all-files modes,
// next to merely reading the same card files from the page cache: the ratio
// is the cost of recognising the cards. The recording must only be probed;
// reading it whole would dwarf everything else.
//
// Then a clinic's folder as it lies: 24-hour XML cards, each with its
// recording of real bytes beside it, listed by the chooser's own command
// ("Обновить список" in the dialog, until the list is complete), with the
// bytes the process read, next to reading the cards alone.
#include "bplink/SelectCardFormUnit.h"
#include "bplink/SelectCardList.h"
#include "card/CreateCardPack.h"
#include "card/RamDump.h"
#include "BenchApp.h"
#include "Common/ConfigFileFormat.h"
#include "LegacyCardWriter.h"
#include "ProcessReads.h"
#include "RecorderImage.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr int kCards = 300;
constexpr qint64 kRecordingBytes = 2LL * 1024 * 1024 * 1024;

struct CardFolder {
    QTemporaryDir dir;
    QString folder;
    QStringList cards;

    CardFolder()
    {
        folder = dir.path() + QLatin1Char('/');
        LegacyCardWriter w(1440, QDate(2024, 3, 21), QTime(9, 15));
        for (int i = 0; i < kCards; ++i) {
            LegacyCardWriter::SetText(w.Header.Name, sizeof(w.Header.Name), QStringLiteral("Пациент %1").arg(i));
            const QString path = folder + QStringLiteral("card%1.vorn").arg(i, 3, 10, QLatin1Char('0'));
            w.Write(path);
            cards << path;
        }
        QFile raw(folder + QStringLiteral("recording.raw"));
        if (raw.open(QIODevice::WriteOnly))
            raw.resize(kRecordingBytes); // sparse: no blocks written
    }
};

CardFolder &Folder()
{
    static CardFolder folder;
    return folder;
}

void BM_ListEcgCards(benchmark::State &state)
{
    CardFolder &f = Folder();
    for (auto _ : state) {
        const QList<TCardListRow> rows = SelectCardList::ListFolder(f.folder, smEcgCards);
        if (rows.size() != kCards)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * (kCards + 1));
}
BENCHMARK(BM_ListEcgCards)->Unit(benchmark::kMillisecond);

void BM_ListAllFiles(benchmark::State &state)
{
    CardFolder &f = Folder();
    for (auto _ : state) {
        const QList<TCardListRow> rows = SelectCardList::ListFolder(f.folder, smAllFiles);
        if (rows.size() != kCards + 1)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * (kCards + 1));
}
BENCHMARK(BM_ListAllFiles)->Unit(benchmark::kMillisecond);

// Reads each of `paths` whole, once an iteration.
void ReadWhole(benchmark::State &state, const QStringList &paths)
{
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const QString &path : paths) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray all = file.readAll();
                bytes += all.size();
                benchmark::DoNotOptimize(all.constData());
            }
        }
    }
    state.SetBytesProcessed(bytes);
}

void BM_ReadCardFilesFromPageCache(benchmark::State &state)
{
    ReadWhole(state, Folder().cards);
}
BENCHMARK(BM_ReadCardFilesFromPageCache)->Unit(benchmark::kMillisecond);

constexpr int kExams = 5;
constexpr qint64 kExamRecordingBytes = 96LL << 20;

struct ExamFolder {
    QTemporaryDir dir;
    QString folder;
    QStringList cards;
    qint64 cardBytes = 0;
    qint64 recordingBytes = 0;

    ExamFolder()
    {
        folder = dir.path() + QLatin1Char('/');
        const QByteArray image = RecorderImage::BuildImage(RecorderImage::MakeContent(1440, 640, 24).Streams());
        const QString ram = folder + QStringLiteral("day.ram");
        RecorderImage::WriteFile(ram, RecorderImage::DumpFromImage(image, RecorderImage::DumpSizeFor(image)));
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char((i * 131) ^ (i >> 9));
        for (int i = 0; i < kExams; ++i) {
            TRamCardPatient patient;
            patient.Name = QStringLiteral("Пациент %1").arg(i);
            patient.ExamDate = QDate(2026, 12, 1 + i);
            patient.ExamTime = QTime(9, 0);
            const QString card = folder + QStringLiteral("exam%1.vorn").arg(i);
            QString error;
            if (!MakeCardFromRamFile(ram, card, patient, error))
                throw std::runtime_error(error.toStdString());
            cards << card;
            cardBytes += QFile(card).size();
            QFile raw(folder + QStringLiteral("exam%1.raw").arg(i));
            if (!raw.open(QIODevice::WriteOnly))
                throw std::runtime_error("no recording");
            for (qint64 at = 0; at < kExamRecordingBytes; at += chunk.size())
                raw.write(chunk);
            recordingBytes += raw.size();
        }
        QFile::remove(ram);
    }
};

ExamFolder &Exams()
{
    static ExamFolder folder;
    return folder;
}

void BM_ChooserListsCardsBesideTheirRecordings(benchmark::State &state)
{
    BenchApp();
    ExamFolder &f = Exams();
    TConfigFile settings;
    settings.card_directory = {f.folder};
    TSelectCardForm form(nullptr, &settings);
    form.SetCardKinds(TSelectCardForm::ckAll);
    form.InitShowMode = int(state.range(0));
    form.OnStartTimerTimer();
    while (form.IsListing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    int64_t read = 0;
    for (auto _ : state) {
        const int64_t before = ProcessReads::BytesRead();
        form.ToolButtonUpdateListClick();
        while (form.IsListing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        read += ProcessReads::BytesRead() - before;
        if (form.CardList->topLevelItemCount() != (state.range(0) == smAllFiles ? 2 * kExams : kExams))
            state.SkipWithError("wrong row count");
    }
    state.counters["bytes_read_per_listing"] = double(read) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["card_bytes"] = double(f.cardBytes);
    state.counters["recording_bytes"] = double(f.recordingBytes);
}
BENCHMARK(BM_ChooserListsCardsBesideTheirRecordings)
    ->Arg(smEcgCards)
    ->Arg(smAllFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadTheExamCardsAlone(benchmark::State &state)
{
    ExamFolder &f = Exams();
    ReadWhole(state, f.cards);
    state.counters["card_bytes"] = double(f.cardBytes);
}
BENCHMARK(BM_ReadTheExamCardsAlone)->Unit(benchmark::kMillisecond);

} // namespace
