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
#include "BpCardBuilder.h"
#include "bplink/SelectCardList.h"
#include "card/CreateCardPack.h"
#include "card/RamDump.h"
#include "BenchApp.h"
#include "Common/ConfigFileFormat.h"
#include "LegacyCardWriter.h"
#include "ProcessReads.h"
#include "RecorderImage.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

constexpr int kCards = 300;
// The LL suffix matters: the product is 2^31, one more than a 32-bit int can hold.
constexpr qint64 kRecordingBytes = 2LL * 1024 * 1024 * 1024;

// Holds 300 cards that differ in the patient's name, plus one recording. The recording is left out
// of cards, so the page-cache baseline reads the cards alone.
struct CardFolder {
    QTemporaryDir dir;
    QString folder;
    QStringList cards;

    CardFolder()
    {
        folder = dir.path() + QLatin1Char('/');
        LegacyCardWriter w(1440, QDate(2024, 3, 21), QTime(9, 15));
        for (int i = 0; i < kCards; ++i) {
            // One writer is reused for all the cards; only the name in its header changes between
            // writes.
            LegacyCardWriter::SetText(w.Header.Name, sizeof(w.Header.Name), QStringLiteral("Пациент %1").arg(i));
            // The number is padded to three digits, so i = 7 gives card007.vorn.
            const QString path = folder + QStringLiteral("card%1.vorn").arg(i, 3, 10, QLatin1Char('0'));
            w.Write(path);
            cards << path;
        }
        QFile raw(folder + QStringLiteral("recording.raw"));
        if (raw.open(QIODevice::WriteOnly))
            raw.resize(kRecordingBytes); // sparse: no blocks written
    }
};

// Built on the first call and shared by both listing benchmarks and the baseline, so they all see
// the same files.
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
        // The folder holds 301 files, but the recording must not appear as an ECG card. The row
        // count proves that the listing recognised every card and nothing else.
        if (rows.size() != kCards)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows);
    }
    // The recording counts as an item although it gives no row here, which keeps the item rate
    // comparable with the all-files mode.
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
    // Summed over all iterations, so the total goes to SetBytesProcessed without being multiplied
    // by the iteration count.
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

// Five day cards, each with a 96 MiB recording of the same base name beside it, 480 MiB in all.
// The two totals are kept apart so that the counters can show whether a listing read about as much
// as the cards or went into the recordings.
struct ExamFolder {
    QTemporaryDir dir;
    QString folder;
    QStringList cards;
    qint64 cardBytes = 0;
    qint64 recordingBytes = 0;

    ExamFolder()
    {
        folder = dir.path() + QLatin1Char('/');
        // The recorder image is built and dumped once; the five cards are all made from that dump
        // and differ only in patient name and exam date.
        const QByteArray image = RecorderImage::BuildImage(RecorderImage::MakeContent(1440, 640, 24).Streams());
        const QString ram = folder + QStringLiteral("day.ram");
        RecorderImage::WriteFile(ram, RecorderImage::DumpFromImage(image, RecorderImage::DumpSizeFor(image)));
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        // The low byte of i * 131 repeats every 256 bytes, and i >> 9 changes the pattern every
        // 512. Written out in full, this gives the recordings real blocks, unlike the sparse file
        // of CardFolder.
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char((i * 131) ^ (i >> 9));
        for (int i = 0; i < kExams; ++i) {
            TRamCardPatient patient;
            patient.Name = QStringLiteral("Пациент %1").arg(i);
            patient.ExamDate = QDate(2026, 12, 1 + i);
            patient.ExamTime = QTime(9, 0);
            const QString card = folder + QStringLiteral("exam%1.vorn").arg(i);
            // A card that cannot be made throws out of the constructor, so no benchmark runs on a
            // half-filled folder.
            QString error;
            if (!MakeCardFromRamFile(ram, card, patient, error))
                throw std::runtime_error(error.toStdString());
            cards << card;
            cardBytes += QFile(card).size();
            QFile raw(folder + QStringLiteral("exam%1.raw").arg(i));
            if (!raw.open(QIODevice::WriteOnly))
                throw std::runtime_error("no recording");
            // The recording size is a whole number of chunks, 96 of 1 MiB, so the loop ends
            // exactly on it.
            for (qint64 at = 0; at < kExamRecordingBytes; at += chunk.size())
                raw.write(chunk);
            recordingBytes += raw.size();
        }
        // The dump has to go before anything is listed: the all-files mode expects just the cards
        // and the recordings, ten rows.
        QFile::remove(ram);
    }
};

// Shared by the chooser benchmark and its baseline, so the 480 MiB are written only once.
ExamFolder &Exams()
{
    static ExamFolder folder;
    return folder;
}

void BM_ChooserListsCardsBesideTheirRecordings(benchmark::State &state)
{
    BenchApp();
    ExamFolder &f = Exams();
    // Declared before the form, which is given its address, so that it is destroyed after the
    // form.
    TConfigFile settings;
    settings.card_directory = {f.folder};
    TSelectCardForm form(nullptr, &settings);
    form.SetCardKinds(TSelectCardForm::ckAll);
    form.InitShowMode = int(state.range(0));
    // Calls the start timer's handler directly instead of waiting for it. The first listing then
    // runs to its end before timing starts, so the loop measures only refreshes.
    form.OnStartTimerTimer();
    while (form.IsListing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    int64_t read = 0;
    for (auto _ : state) {
        const int64_t before = ProcessReads::BytesRead();
        // The click only starts the listing; it goes on while events are processed, so the loop
        // below has to run until IsListing turns false. WaitForMoreEvents sleeps between events
        // rather than spinning.
        form.ToolButtonUpdateListClick();
        while (form.IsListing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Only the difference across one listing is added, which leaves out the reads made while
        // the folder and the form were set up.
        read += ProcessReads::BytesRead() - before;
        if (form.CardList->topLevelItemCount() != (state.range(0) == smAllFiles ? 2 * kExams : kExams))
            state.SkipWithError("wrong row count");
    }
    // The divisor is at least 1, so a run without iterations does not divide by zero.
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

// A big folder: 2,000 cards (1,500 two-hour and 400 day ECG cards, 100
// blood-pressure cards with a day of measurements) and 100 other files
// (documents, exports), listed through the chooser window's own command in
// each show mode, with the time to the first row and to the complete list,
// next to reading every file of the folder once.
constexpr int kTwoHourCards = 1500;
constexpr int kDayCards = 400;
constexpr int kPresCards = 100;
constexpr int kOtherFiles = 100;

// Builds 2,100 files from three model cards and two kinds of text file. files lists what remains
// in the folder at the end, and bytes is its total size, so the baseline reads exactly what the
// chooser has to look through.
struct BigFolder {
    QTemporaryDir dir;
    QString folder;
    QStringList files;
    qint64 bytes = 0;

    // Goes through a temporary dump that is removed again, so only the card is left behind.
    // Returns the card's full path and throws if the card cannot be made.
    static QString MakeEcgCard(const QString &folder, const QString &name, int minutes, int fragments)
    {
        const QByteArray image = RecorderImage::BuildImage(RecorderImage::MakeContent(minutes, fragments, 11).Streams());
        const QString ram = folder + QStringLiteral("card.ram");
        RecorderImage::WriteFile(ram, RecorderImage::DumpFromImage(image, RecorderImage::DumpSizeFor(image)));
        TRamCardPatient patient;
        patient.Name = QStringLiteral("Пациент");
        patient.ExamDate = QDate(2026, 11, 2);
        patient.ExamTime = QTime(9, 30);
        const QString card = folder + name;
        QString error;
        if (!MakeCardFromRamFile(ram, card, patient, error))
            throw std::runtime_error(error.toStdString());
        QFile::remove(ram);
        return card;
    }

    BigFolder()
    {
        folder = dir.path() + QLatin1Char('/');
        // One card of each kind, copied: the listing reads each copy anew.
        const QString twoHour = MakeEcgCard(folder, QStringLiteral("model-2h.tmp"), 120, 20);
        const QString day = MakeEcgCard(folder, QStringLiteral("model-day.tmp"), 1440, 200);
        BpCardBuilder bp = BpCardBuilder::Kx40Card();
        // 96 steps of 900 seconds cover one day, from 00:00 to 23:45.
        for (int i = 0; i < 96; ++i)
            bp.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 11, 2), QTime(0, 0)).addSecs(i * 900)));
        const QString pres = bp.WriteTo(folder, QStringLiteral("model-bp.tmp"));
        // Copies one model count times under numbered names and records each path; with the
        // pattern ecg2h-%1.vorn, i = 7 gives ecg2h-0007.vorn.
        auto copies = [&](const QString &model, int count, const QString &pattern) {
            for (int i = 0; i < count; ++i) {
                const QString path = folder + pattern.arg(i, 4, 10, QLatin1Char('0'));
                QFile::copy(model, path);
                files << path;
            }
        };
        copies(twoHour, kTwoHourCards, QStringLiteral("ecg2h-%1.vorn"));
        copies(day, kDayCards, QStringLiteral("ecgday-%1.vorn"));
        copies(pres, kPresCards, QStringLiteral("bp-%1.bpm"));
        // The models must be gone before the first listing, since they are not in files and would
        // add three rows to the all-files count.
        QFile::remove(twoHour);
        QFile::remove(day);
        QFile::remove(pres);
        for (int i = 0; i < kOtherFiles; ++i) {
            const QString path = folder + QStringLiteral("note-%1.txt").arg(i, 4, 10, QLatin1Char('0'));
            QFile f(path);
            // Odd numbers get 20,000 plain bytes, even ones a short XML document that is not a
            // card, so the chooser also meets files whose opening resembles an XML card's.
            if (f.open(QIODevice::WriteOnly))
                f.write(i % 2 ? QByteArray(20000, 'x') : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Выгрузка/>\n");
            files << path;
        }
        for (const QString &path : files)
            bytes += QFile(path).size();
    }
};

// CPU time used by all threads of the process, in milliseconds: 2 s and 500,000,000 ns give 2500.
// Only differences between two calls are used.
double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

BigFolder &Big()
{
    static BigFolder folder;
    return folder;
}

void BM_BigFolderReadEveryFileOnce(benchmark::State &state)
{
    BigFolder &f = Big();
    ReadWhole(state, f.files);
    state.counters["folder_bytes"] = double(f.bytes);
}
BENCHMARK(BM_BigFolderReadEveryFileOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BigFolderThroughTheChooser(benchmark::State &state)
{
    BenchApp();
    BigFolder &f = Big();
    TConfigFile settings;
    settings.card_directory = {f.folder};
    TSelectCardForm form(nullptr, &settings);
    form.SetCardKinds(TSelectCardForm::ckAll);
    form.InitShowMode = int(state.range(0));
    form.show();
    form.OnStartTimerTimer();
    while (form.IsListing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The modes expect 1,900 ECG cards, 100 blood-pressure cards or all 2,100 files.
    const int expected = state.range(0) == smEcgCards    ? kTwoHourCards + kDayCards
                         : state.range(0) == smPresCards ? kPresCards
                                                         : int(f.files.size());
    double firstRow = 0, cpu = 0;
    int64_t read = 0;
    for (auto _ : state) {
        const int64_t before = ProcessReads::BytesRead();
        const double cpuBefore = ProcessCpuMs();
        QElapsedTimer clock;
        clock.start();
        form.ToolButtonUpdateListClick();
        // -1 means that no row has been seen yet.
        qint64 first = -1;
        while (form.IsListing()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // Looked at only after a round of events, so the time to the first row is as coarse as
            // one such round.
            if (first < 0 && form.CardList->topLevelItemCount() > 0)
                first = clock.nsecsElapsed();
        }
        // If no row was seen during the listing, the time of the whole listing stands in for the
        // first row.
        firstRow += double(first < 0 ? clock.nsecsElapsed() : first) / 1e6;
        read += ProcessReads::BytesRead() - before;
        cpu += ProcessCpuMs() - cpuBefore;
        if (form.CardList->topLevelItemCount() != expected)
            state.SkipWithError("wrong row count");
    }
    // The sums above cover all iterations; dividing by n turns them into averages per listing.
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["first_row_ms"] = firstRow / n;
    // Every thread's, the listing's helpers included: what a quiet machine
    // spreads over its cores.
    state.counters["process_cpu_ms"] = cpu / n;
    state.counters["bytes_read_per_listing"] = double(read) / n;
    state.counters["folder_bytes"] = double(f.bytes);
}
BENCHMARK(BM_BigFolderThroughTheChooser)
    ->Arg(smEcgCards)
    ->Arg(smPresCards)
    ->Arg(smAllFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
