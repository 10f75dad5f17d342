// The card chooser's listing of a folder of 300 synthetic 24-hour ECG cards
// with a sparse 2 GiB recording beside them, in the ECG and all-files modes,
// next to merely reading the same card files from the page cache: the ratio
// is the cost of recognising the cards. The recording must only be probed;
// reading it whole would dwarf everything else.
#include "bplink/SelectCardList.h"
#include "LegacyCardWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

void BM_ReadCardFilesFromPageCache(benchmark::State &state)
{
    CardFolder &f = Folder();
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const QString &path : f.cards) {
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
BENCHMARK(BM_ReadCardFilesFromPageCache)->Unit(benchmark::kMillisecond);

} // namespace
