// Loading a 24-hour legacy card set (150,000 RR intervals, 1,440 averaged
// complexes, 640 fragments) and classifying its intervals, next to merely
// reading the same eleven files into memory: the ratio of the two is the
// cost of decoding.
#include "card/EcgCard.h"
#include "LegacyCardWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
// At the 576 ms mean below, 150,000 intervals make 86,400,000 ms, which is exactly 24 hours.
constexpr int kRrCount = 150000;

// Building the card is slow, so it is done once, in the constructor, and the benchmarks only read
// the result. bytes is the summed size of the listed files and serves both benchmarks as the
// throughput base, so their rates can be compared directly.
struct DayCard {
    QTemporaryDir dir;
    QString mainPath;
    QStringList files;
    int64_t bytes = 0;

    DayCard()
    {
        LegacyCardWriter w(1440, QDate(2024, 3, 21), QTime(9, 15));
        std::vector<std::pair<int, uint8_t>> rr;
        rr.reserve(kRrCount);
        // 576 ms on average fills 24 hours; some variation, a few flagged
        // beats and the occasional pause beyond the one-byte range.
        for (int i = 0; i < kRrCount; ++i) {
            // 37 and 113 share no factor, so the remainder runs through all of 0 to 112 and the
            // intervals spread evenly over 520 to 632 ms.
            int ms = 520 + (i * 37) % 113;
            uint8_t code = static_cast<uint8_t>(i % 40);
            // Hits i = 250, 750 and so on, 300 intervals in all. The pauses below fall on i = 7,
            // 20007, up to 140007, eight in all; these leave 7 modulo 500, so the two cases never
            // meet.
            if (i % 500 == 250)
                code = 255, ms = 300;
            if (i % 20000 == 7)
                ms = 2400;
            rr.push_back({ms, code});
        }
        w.Siblings[TEcgCard::StreamRrn] = LegacyCardWriter::EncodeRrn(rr);
        QByteArray grn(254 * 128, '\0');
        // 7 divides 21, so the remainder is only 0, 7 or 14 and the bytes repeat as -10, -3, 4.
        for (int i = 0; i < grn.size(); ++i)
            grn[i] = static_cast<char>((i * 7) % 21 - 10);
        w.Siblings[TEcgCard::StreamGrn] = grn;
        QByteArray stn;
        for (int m = 0; m < 1440; ++m)
            stn += LegacyCardWriter::StnBlock(static_cast<int8_t>(m % 9 - 4), static_cast<int8_t>(m % 5 - 2),
                                              {{12, -7}, {5, 3}, {-2, 4}, {1, -1}});
        w.Siblings[TEcgCard::StreamStn] = stn;
        QByteArray frn;
        for (int i = 0; i < 640; ++i) {
            // i / 27 runs from 0 to 23 over the 640 fragments. The fragment and its FrnPage get
            // the same first two arguments and must keep doing so, or the two would describe
            // different times.
            w.Fragments.push_back(LegacyCardWriter::MakeFragment(i / 27, (i * 2) % 60, static_cast<uint8_t>(i)));
            frn += LegacyCardWriter::FrnPage(i / 27, (i * 2) % 60, static_cast<uint16_t>(i * 10));
        }
        w.Siblings[TEcgCard::StreamFrn] = frn;
        w.Siblings[TEcgCard::StreamHrn] = QByteArray(1440, '\x68');
        w.Siblings[TEcgCard::StreamArn] = QByteArray(288 * 14, '\x02');
        w.Siblings[TEcgCard::StreamSgn] = QByteArray(4096, '\x11');
        w.Siblings[TEcgCard::StreamReport] = QByteArray(2000, 'a');
        w.Siblings[TEcgCard::StreamDiary] = QByteArray(500, 'b');
        w.Siblings[TEcgCard::StreamLabels] = QByteArray(100, 'c');

        mainPath = QDir(dir.path()).filePath(QStringLiteral("day.ecg"));
        // A failed write leaves files empty and bytes at 0.
        if (!w.Write(mainPath))
            return;
        files << mainPath;
        for (int i = 1; i < 11; ++i)
            files << LegacyCardWriter::StreamPath(mainPath, i);
        for (const QString &f : files)
            bytes += QFile(f).size();
    }
};

// The static is built on the first call, by whichever benchmark runs first, and its temporary
// folder lasts until the program exits.
DayCard &Card()
{
    static DayCard card;
    return card;
}
} // namespace

static void BM_ReadCardFilesOnly(benchmark::State &state)
{
    DayCard &card = Card();
    for (auto _ : state) {
        int64_t total = 0;
        for (const QString &name : card.files) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly))
                total += f.readAll().size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * card.bytes);
}
BENCHMARK(BM_ReadCardFilesOnly)->Unit(benchmark::kMillisecond);

static void BM_LoadCardAndClassifyRr(benchmark::State &state)
{
    DayCard &card = Card();
    auto ecg = std::make_unique<TEcgCard>();
    for (auto _ : state) {
        // The interval count is checked as well, so that a load which stops short is not reported
        // as a fast one.
        if (ecg->LoadCard(card.mainPath, true) != 0 || ecg->GetRrCount() != kRrCount) {
            state.SkipWithError("the 24-hour card did not load");
            break;
        }
        benchmark::DoNotOptimize(ecg->GetMinuteHr(1000));
    }
    state.counters["minutes"] = ecg->GetMinuteCount();
    state.SetBytesProcessed(state.iterations() * card.bytes);
}
BENCHMARK(BM_LoadCardAndClassifyRr)->Unit(benchmark::kMillisecond);
