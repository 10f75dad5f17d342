// Card creation from a full 24-hour recorder memory and loading of the
// resulting 24-hour XML card, each beside pugixml parsing the same file.
#include "card/CreateCardPack.h"
#include "card/EcgCard.h"
#include "card/RamDump.h"
#include "RecorderImage.h"
#include "card/XmlCardFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

namespace {

// Builds one day's input once for all the benchmarks here: a memory dump made from generated
// content, then a card written from it by MakeCard, the same call the creation benchmark times.
// The load benchmarks so read what that path writes.
struct Fixture
{
    QTemporaryDir Dir;
    QByteArray Dump;
    QString CardPath;
    QStringList Info;

    Fixture()
    {
        const auto content = RecorderImage::MakeContent(1440, 640, 24);
        const QByteArray image = RecorderImage::BuildImage(content.Streams());
        Dump = RecorderImage::DumpFromImage(image, RecorderImage::DumpSizeFor(image));
        Info = RamCardInfo([] {
            TRamCardPatient p;
            p.Name = QStringLiteral("Пётр Ёлкин");
            p.ExamDate = QDate(2026, 12, 13);
            p.ExamTime = QTime(9, 0);
            return p;
        }());
        CardPath = Dir.path() + QStringLiteral("/day.vorn");
        // MakeCard reads Dump and Info, so both must be filled before this call.
        MakeCard(CardPath);
    }

    // Cuts the streams from the dump anew at each call, so the creation benchmark times the
    // reading of the dump as well as the writing of the card.
    void MakeCard(const QString &path) const
    {
        TRamDump dump;
        TRecorderStreams streams;
        // Zero means the cut succeeded; on a failure LastError is thrown before the card is
        // written.
        if (!dump.LoadBytes(Dump) || dump.CutRecorderStreams(streams) != 0)
            throw std::runtime_error(dump.LastError.toStdString());
        // A copy for this call, so that Info stays the same for the next iteration.
        QStringList info = Info;
        TCreateCardPack pack;
        pack.CreateEcgCard(path, streams, TRecorderStreams::SourceComOrDump, info);
    }
};

Fixture &Data()
{
    // Built on the first call only. Callers fetch it before their loop, so the build stays out of
    // the measured time.
    static Fixture f;
    return f;
}

// Opens and reads the file inside the loop, because the card loads it is compared with start from
// a path too.
void ParseWithPugixml(benchmark::State &state, const QString &path)
{
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("card file missing");
            return;
        }
        const QByteArray bytes = f.readAll();
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()),
                                                 pugi::parse_full, pugi::encoding_auto));
    }
    state.counters["file_bytes"] = static_cast<double>(QFile(path).size());
}

} // namespace

static void BM_CreateCardFrom24hMemoryImage(benchmark::State &state)
{
    Fixture &f = Data();
    // A file of its own, so the card the other benchmarks read is not rewritten.
    const QString path = f.Dir.path() + QStringLiteral("/created.vorn");
    for (auto _ : state)
        f.MakeCard(path);
    state.counters["dump_bytes"] = static_cast<double>(f.Dump.size());
}
BENCHMARK(BM_CreateCardFrom24hMemoryImage)->Unit(benchmark::kMillisecond);

static void BM_Load24hXmlCard(benchmark::State &state)
{
    const QString path = Data().CardPath;
    for (auto _ : state) {
        TEcgCard card;
        if (card.LoadCard(path, true) != 0) {
            // After SkipWithError the function must be left, or the loop body would run on.
            state.SkipWithError("card does not load");
            return;
        }
        benchmark::DoNotOptimize(card.GetRrCount());
    }
}
BENCHMARK(BM_Load24hXmlCard)->Unit(benchmark::kMillisecond);

// The XML part of the load alone: parse, Base64, sizes and CRCs.
static void BM_Read24hXmlCardStreams(benchmark::State &state)
{
    const QString path = Data().CardPath;
    for (auto _ : state) {
        XmlCard::TLoadedCard loaded;
        QString error;
        if (!XmlCard::LoadFile(path, loaded, error)) {
            state.SkipWithError("card does not read");
            return;
        }
        benchmark::DoNotOptimize(loaded.Streams[0].size());
    }
}
BENCHMARK(BM_Read24hXmlCardStreams)->Unit(benchmark::kMillisecond);

// The created card and the 24-hour card are the same file: one pugixml
// baseline serves both.
static void BM_PugixmlParseOf24hCard(benchmark::State &state)
{
    ParseWithPugixml(state, Data().CardPath);
}
BENCHMARK(BM_PugixmlParseOf24hCard)->Unit(benchmark::kMillisecond);
