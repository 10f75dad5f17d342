// The memory card's calculated-data file read into the recorder streams in
// both layouts, against the Bluetooth read-out of the same blocks, with the
// recorder's item rules and the damaged files a card can hold; and how the
// window's searches find the card's three files among the card readers.
#include "ecglink/CalcDataImport.h"
#include "ecglink/MemoryCardFiles.h"
#include "ecglink/ReadDeviceThreadUnit.h"

#include "CalcDataWriter.h"
#include "CardReaders.h"
#include "EcgRecorderSims.h"
#include "ProcessReads.h"
#include "RawRecordingWriter.h"
#include "RecorderImage.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "card/CreateCardPack.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>

using namespace CalcDataWriter;
using RawRecordingWriter::Chunk;

namespace {

constexpr uint32_t kId = 0x00C0FFEE;

const RecorderImage::TRecorderContent &Content()
{
    static const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(150, 40, 5);
    return content;
}

const std::vector<TEntries> &ContentBlocks()
{
    static const std::vector<TEntries> blocks = SplitContent(Content(), 8);
    return blocks;
}

QString WriteScratch(const QByteArray &bytes, const QString &name = QStringLiteral("VornCalcData.dat"))
{
    const QString path = TestPaths::ScratchDir() + QLatin1Char('/') + name;
    EXPECT_TRUE(TestFiles::WriteBytes(path, bytes));
    return path;
}

CalcData::TResult Import(const QByteArray &file, TRecorderStreams &streams, const CalcData::THooks &hooks = {})
{
    return CalcData::ReadCalcDataFile(WriteScratch(file), streams, hooks);
}

QByteArray Le32(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

// Imports `file`, expecting its result and error text; the streams it filled.
TRecorderStreams ExpectImport(const QByteArray &file, int result, const QString &error, int *got = nullptr)
{
    TRecorderStreams s;
    const CalcData::TResult r = Import(file, s);
    EXPECT_EQ(r.Result, result);
    EXPECT_EQ(r.ErrorText.toStdString(), error.toStdString());
    if (got)
        *got = r.Result;
    return s;
}

TEntries Only(int entry, const QByteArray &data)
{
    TEntries p;
    p[size_t(entry)] = data;
    return p;
}

void ExpectStreams(const TRecorderStreams &got, const TRecorderStreams &want)
{
    for (int i = 0; i < TRecorderStreams::Count; ++i)
        EXPECT_EQ(got[i], want[i]) << "stream " << i;
}

// The recorder read over Bluetooth, serving `blocks` as its block payloads.
TRecorderStreams BluetoothReadOut(const std::vector<QByteArray> &blocks, uint32_t &id)
{
    TestApp::EnsureApp();
    TSimLinkClock clock;
    TReadDeviceThread t(clock);
    QMap<uint32_t, QByteArray> served;
    for (size_t i = 0; i < blocks.size(); ++i)
        served[uint32_t(i)] = blocks[i];
    served[uint32_t(blocks.size())] = QByteArray(); // the recorder has no more
    t.PortKind = 3;
    t.BthAddress = QStringLiteral("20:16:11:07:51:77");
    t.BthRadioStack = QStringLiteral("Microsoft");
    t.BthTime = 5;
    t.MakeBthStack = [&clock, served]() -> std::unique_ptr<TBthStack> {
        auto sim = std::make_unique<TBthRecorderSim>(clock);
        sim->Blocks = served;
        sim->ChunkSize = 4096;
        return sim;
    };
    t.start();
    QElapsedTimer timer;
    timer.start();
    while (!t.Terminated() && timer.elapsed() < 60000)
        QThread::msleep(5);
    EXPECT_TRUE(t.wait(60000));
    EXPECT_EQ(t.Result, 1) << t.ErrorText.toStdString() << " / " << t.GetStatusText().toStdString();
    id = t.MeasurementId;
    return t.Streams;
}

// The card file without the moments it was written at.
QString CardText(const QString &path)
{
    QString text = QString::fromUtf8(TestFiles::ReadBytes(path));
    static const QRegularExpression stamps(QStringLiteral("<((Дата|Время)_(создания|изменения))>[^<]*<"));
    return text.replace(stamps, QStringLiteral("<\\1><"));
}

} // namespace

TEST(MemoryCardImport, BothLayoutsGiveTheBluetoothReadOutsStreamsAndCard)
{
    std::vector<QByteArray> blocks;
    for (const TEntries &p : ContentBlocks()) {
        blocks.push_back(Block(kId, p));
        ASSERT_FALSE(blocks.back().isEmpty()) << "a block does not fit";
    }
    uint32_t bthId = 0;
    const TRecorderStreams bth = BluetoothReadOut(blocks, bthId);
    EXPECT_EQ(bthId, kId);
    ExpectStreams(bth, Content().Streams());

    QStringList info{QStringLiteral("Имя=Пробный"), QStringLiteral("Дата_начала=05-03-24"),
                     QStringLiteral("Время_начала=09:30")};
    const QString dir = TestPaths::ScratchDir();
    TCreateCardPack().CreateEcgCard(dir + QStringLiteral("/bth.vorn"), bth, 3, info);
    const QString bthCard = CardText(dir + QStringLiteral("/bth.vorn"));
    ASSERT_FALSE(bthCard.isEmpty());

    struct Layout { const char *name; QByteArray file; };
    const Layout layouts[] = {
        {"blocks", BlockFile(kId, ContentBlocks())},
        {"chunks of 4 KB", ChunkFile(kId, ContentBlocks(), 4096)},
        {"chunks of 64 KB", ChunkFile(kId, ContentBlocks(), 65536)},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        TRecorderStreams s;
        const CalcData::TResult r = Import(l.file, s);
        ASSERT_EQ(r.Result, 0) << r.ErrorText.toStdString();
        EXPECT_EQ(r.MeasurementId, kId);
        ExpectStreams(s, bth);
        const QString card = dir + QStringLiteral("/") + QString::fromLatin1(l.name) + QStringLiteral(".vorn");
        TCreateCardPack().CreateEcgCard(card, s, 4, info);
        EXPECT_EQ(CardText(card), bthCard);
    }
}

TEST(MemoryCardImport, RecorderItemRulesAndWhereTheDataEnds)
{
    const QByteArray pageA(1024, 'a'), pageB(1024, 'b'), sgLong(300, 'L'), sgShort(100, 'S');
    auto blocks = [](std::vector<TEntries> p, uint32_t id = kId) { return BlockFile(id, p); };
    std::vector<TEntries> thirty(30, Only(HR, "h"));
    QByteArray otherThirtieth;
    for (int i = 0; i < 30; ++i)
        otherThirtieth += Block(i == 29 ? kId + 1 : kId, thirty[size_t(i)]);
    otherThirtieth += Block(kId, thirty[0]); // matching again after it: never read
    QByteArray tenWhole;
    for (int i = 0; i < 10; ++i)
        tenWhole += Block(kId, Only(HR, "h"));
    std::vector<TEntries> four(4, Only(RR, RrItems({{100, 1}})));
    QByteArray entryPastBlock = blocks(four);
    entryPastBlock.replace(3 * 0x8000 + 20 + 8 * RR, 8, Le32(1000) + Le32(32000));
    std::vector<TEntries> firstContinuation;
    QByteArray chunk1536 = Chunk(256, kId, "h", 4096) + Chunk(0x600, kId, DataBlock(Only(HR, "h")), 4096)
                           + QByteArray(0x8000, '\0');

    struct Case {
        const char *name;
        QByteArray file;
        int result;
        QString error;
        std::function<void(const TRecorderStreams &)> check;
    };
    const Case cases[] = {
        {"a 30th block of another id ends the data", otherThirtieth, 0, {},
         [](const TRecorderStreams &s) { EXPECT_EQ(s[TRecorderStreams::HRN], QByteArray(29, 'h')); }},
        {"10 whole blocks and nothing after them", tenWhole, 1, QStringLiteral("Сбой при чтении данных из файла"), {}},
        {"block 3's entry at 32,000 + 1,000", entryPastBlock, 1, QStringLiteral("Таблица данных повреждена (RR / блок 3)"),
         {}},
        {"RR 200 short, RR 300 escaped", blocks({Only(RR, RrItems({{200, 7}, {300, 9}}) + "xy")}), 0, {},
         [](const TRecorderStreams &s) {
             EXPECT_EQ(s[TRecorderStreams::RRN], QByteArray::fromHex("c807ff092c01"));
         }},
        {"FR slots 2 and 9", blocks({Only(FR, FrItem(2, pageA) + FrItem(9, pageB) + "part")}), 0, {},
         [&](const TRecorderStreams &s) {
             const QByteArray &frn = s[TRecorderStreams::FRN];
             ASSERT_EQ(frn.size(), 7 * 1024);
             EXPECT_EQ(frn.mid(2048, 1024), pageA);
             EXPECT_EQ(frn.mid(6144), pageB);
             EXPECT_EQ(frn.left(2048), QByteArray(2048, '\0'));
         }},
        {"SG twice, equal sizes", blocks({Only(SG, sgLong), Only(SG, QByteArray(300, 'M'))}), 0, {},
         [](const TRecorderStreams &s) { EXPECT_EQ(s[TRecorderStreams::SGN], QByteArray(300, 'M')); }},
        {"SG twice, the second shorter", blocks({Only(SG, sgLong), Only(SG, sgShort)}), 0, {},
         [&](const TRecorderStreams &s) { EXPECT_EQ(s[TRecorderStreams::SGN], sgShort + sgLong.mid(100)); }},
        {"a first data chunk of type 1536", chunk1536, 1, QStringLiteral("Отсутствуют данные измерения"), {}},
        {"a file under 32,768 bytes", Block(kId, Only(HR, "h")).left(32767), 1,
         QStringLiteral("Неизвестный формат файла"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int result = 1;
        const TRecorderStreams s = ExpectImport(c.file, c.result, c.error, &result);
        if (c.check && result == 0)
            c.check(s);
    }
}

TEST(MemoryCardImport, DamagedChunkFiles)
{
    const QByteArray good = DataBlock(Only(HR, "h"));
    const QByteArray tail(0x8000, '\0');
    auto file = [&](const QByteArray &header, const QByteArray &data) { return header + data + tail; };
    auto header = [](uint32_t size, uint32_t payload) {
        QByteArray h = Chunk(256, kId, "hdr", 4096);
        h.replace(12, 8, Le32(size) + Le32(payload));
        return h.leftJustified(std::max<qsizetype>(4096, qsizetype(size) <= 70000 ? size : 4096), '\0', true);
    };
    QByteArray dataTooLarge = Chunk(0x500, kId, good, 4096);
    dataTooLarge.replace(12, 4, Le32(65540));
    QByteArray payloadTooLarge = Chunk(0x500, kId, good, 4096);
    payloadTooLarge.replace(16, 4, Le32(4096 - 23));
    QByteArray pastItsBlock = DataBlock(Only(FR, FrItem(0, "x")));
    pastItsBlock.replace(16 + 8 * FR, 4, Le32(2000));
    QByteArray wrongLength = DataBlock(Only(HR, "z"));
    wrongLength.replace(0, 4, Le32(5));
    const QByteArray oneBlock = Chunk(0x500, kId, good, 4096);

    // damagedFrom: the block (from 0) a read with result 0 says the data
    // stopped at, -1 for a clean end.
    struct Case { const char *name; QByteArray file; int result; QString error; int hrBytes; int damagedFrom = -1; };
    const Case cases[] = {
        {"header chunk of 4,095 bytes", file(header(4095, 3), oneBlock), 1,
         QStringLiteral("Неверный размер блока заголовка"), 0},
        {"header chunk of 65,537 bytes", file(header(65537, 3), oneBlock), 1,
         QStringLiteral("Неверный размер блока заголовка"), 0},
        {"header payload 0", file(header(4096, 0), oneBlock), 1, QStringLiteral("Неверный размер блока данных"), 0},
        {"header payload above chunk size - 24", file(header(4096, 4073), oneBlock), 1,
         QStringLiteral("Ошибка в структуре заголовка"), 0},
        {"a data chunk above 64 KB ends the data", file(header(4096, 3), oneBlock + dataTooLarge), 0, {}, 1},
        {"a data payload above chunk size - 24 ends the data", file(header(4096, 3), oneBlock + payloadTooLarge), 0,
         {}, 1},
        {"an entry past its data block", file(header(4096, 3), oneBlock + Chunk(0x500, kId, pastItsBlock, 4096)), 1,
         QStringLiteral("Таблица данных повреждена (FR / блок 1)"), 0},
        {"an entry past its data block before a cut", header(32768, 3) + oneBlock
                                                           + Chunk(0x500, kId, pastItsBlock, 4096) + oneBlock.left(50),
         1, QStringLiteral("Таблица данных повреждена (FR / блок 1)"), 0},
        {"a block of a wrong length drops it and the rest",
         file(header(4096, 3), oneBlock + Chunk(0x500, kId, wrongLength, 4096) + oneBlock), 0, {}, 1, 1},
        {"a block one byte too long", file(header(4096, 3), oneBlock + oneBlock + DataChunks(kId, good + "x", 4096)), 0,
         {}, 2, 2},
        {"a block cut short by the end of the file",
         header(32768, 3) + oneBlock + DataChunks(kId, DataBlock(Only(HR, QByteArray(5000, 'h'))), 4096).left(4196), 0,
         {}, 1, 1},
        {"the file ends right after a chunk", header(4096, 3) + oneBlock.repeated(7), 0, {}, 7},
        {"the file ends inside a chunk header", header(4096, 3) + oneBlock.repeated(7) + QByteArray("VORN", 4), 0, {},
         7, 7},
        {"the file ends inside the first chunk header", header(32768, 3) + QByteArray("VORN", 4), 1,
         QStringLiteral("Ошибка при чтении заголовка"), 0},
        {"a few bytes after the last chunk that begin no chunk", header(32768, 3) + oneBlock + QByteArray(5, '\0'), 0,
         {}, 1},
        {"the file ends inside a block's first chunk", header(32768, 3) + oneBlock + oneBlock.left(100), 0, {}, 1, 1},
        {"the file ends right after the header chunk", header(32768, 3), 1,
         QStringLiteral("Отсутствуют данные измерения"), 0},
        {"a data chunk of another id ends the data", file(header(4096, 3), oneBlock + Chunk(0x500, kId + 1, good)), 0,
         {}, 1},
        {"a data chunk of another id between blocks",
         file(header(4096, 3), oneBlock + Chunk(0x500, kId + 1, good) + oneBlock), 0, {}, 1, 1},
        {"a data chunk with a spoilt magic between blocks",
         file(header(4096, 3), oneBlock + QByteArray(oneBlock).replace(0, 4, "VURN") + oneBlock), 0, {}, 1, 1},
        {"a stale chunk of another exam behind the data, one of ours further on",
         file(header(4096, 3), oneBlock + Chunk(0x500, kId + 1, good) + QByteArray(777, 'z') + oneBlock), 0, {}, 1, 1},
        {"only an invalid block behind the data", file(header(4096, 3), oneBlock + Chunk(0x500, kId + 1, good)
                                                                      + Chunk(0x500, kId, wrongLength, 4096)),
         0, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TRecorderStreams s;
        const CalcData::TResult r = Import(c.file, s);
        EXPECT_EQ(r.Result, c.result);
        EXPECT_EQ(r.ErrorText.toStdString(), c.error.toStdString());
        EXPECT_EQ(r.DamagedFromBlock, c.damagedFrom);
        if (r.Result == 0) {
            EXPECT_EQ(s[TRecorderStreams::HRN].size(), c.hrBytes);
        }
    }

    TRecorderStreams s;
    EXPECT_EQ(CalcData::ReadChunkLayout(WriteScratch("VORN"), s, {}).ErrorText,
              QStringLiteral("Файл слишком маленький"));
    EXPECT_EQ(CalcData::ReadChunkLayout(TestPaths::ScratchDir() + "/none", s, {}).ErrorText,
              QStringLiteral("Файл не найден"));
    EXPECT_EQ(CalcData::ReadChunkLayout(WriteScratch(file(Chunk(0x500, kId, good), oneBlock)), s, {}).ErrorText,
              QStringLiteral("Данный файл не является измерением ВОРН"));
    EXPECT_EQ(CalcData::ReadBlockLayout(WriteScratch(QByteArray(32768, 'x')), s, {}).ErrorText,
              QStringLiteral("Данный файл не является измерением ВОРН"));
    EXPECT_EQ(CalcData::ReadBlockLayout(WriteScratch(Block(kId, {}, 2)), s, {}).ErrorText,
              QStringLiteral("Данный файл не является картой ВОРН"));
}

// A 1,441st block is more than the recorder writes: it stays out, and the
// card says its data stops before it.
TEST(MemoryCardImport, NoMoreThan1440BlocksInEitherLayout)
{
    std::vector<TEntries> blocks(1441, Only(HR, "h"));
    blocks.back() = Only(HR, "X");
    for (const QByteArray &file : {BlockFile(kId, blocks), ChunkFile(kId, blocks, 4096)}) {
        TRecorderStreams s;
        const CalcData::TResult r = Import(file, s);
        ASSERT_EQ(r.Result, 0) << r.ErrorText.toStdString();
        EXPECT_EQ(s[TRecorderStreams::HRN], QByteArray(1440, 'h'));
        EXPECT_EQ(r.DamagedFromBlock, 1440);
    }
}

// An 11-block exam, one chunk a block or several, damaged where a card can
// be: cut inside its last block's chunk or chunk header, or a chunk header
// spoilt in the middle. The card holds the blocks before the damage, exactly
// as a file of those blocks alone gives them, and says where its data stops.
TEST(MemoryCardImport, EveryWayTheDataStopsShortIsTold)
{
    const std::vector<TEntries> entries = SplitContent(Content(), 11);
    std::vector<QByteArray> data;
    for (const TEntries &e : entries)
        data.push_back(DataBlock(e));
    auto first = [&](int n) { return std::vector<TEntries>(entries.begin(), entries.begin() + n); };
    for (const uint32_t chunkSize : {65536u, 4096u}) {
        SCOPED_TRACE(chunkSize);
        // The file and where each block's first chunk begins in it.
        QByteArray file = Chunk(256, kId, "exam header", 32768);
        std::vector<qsizetype> at;
        for (const QByteArray &d : data) {
            at.push_back(file.size());
            file += DataChunks(kId, d, chunkSize);
        }
        struct Case { const char *name; QByteArray file; int blocks; int damagedFrom; };
        const Case cases[] = {
            {"whole", file, 11, -1},
            {"cut inside the last block's first chunk", file.left(at[10] + 24 + 100), 10, 10},
            {"cut 10 bytes into the last block's first chunk header", file.left(at[10] + 10), 10, 10},
            {"cut inside the last block's last chunk", file.chopped(10), 10, 10},
            {"a spoilt magic at block 4", QByteArray(file).replace(at[4], 4, "XXXX"), 4, 4},
            {"block 4 of another exam", QByteArray(file).replace(at[4] + 8, 4, Le32(kId + 1)), 4, 4},
            {"a chunk of no known type at block 4", QByteArray(file).replace(at[4] + 4, 4, Le32(0x700)), 4, 4},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            TRecorderStreams s;
            const CalcData::TResult r = Import(c.file, s);
            ASSERT_EQ(r.Result, 0) << r.ErrorText.toStdString();
            EXPECT_EQ(r.DamagedFromBlock, c.damagedFrom);
            TRecorderStreams want;
            ASSERT_EQ(Import(ChunkFile(kId, first(c.blocks), chunkSize), want).Result, 0);
            ExpectStreams(s, want);
        }
    }
    // The block layout: a block of another exam in the middle.
    QByteArray blocks = BlockFile(kId, entries);
    blocks.replace(4 * 0x8000 + 8, 4, Le32(kId + 1));
    TRecorderStreams s, want;
    const CalcData::TResult r = Import(blocks, s);
    ASSERT_EQ(r.Result, 0);
    EXPECT_EQ(r.DamagedFromBlock, 4);
    ASSERT_EQ(Import(BlockFile(kId, first(4)), want).Result, 0);
    ExpectStreams(s, want);
    EXPECT_EQ(CalcData::DamagedCardText(4), QStringLiteral("Данные карты памяти повреждены начиная с блока 4: карта неполная"));
}

TEST(MemoryCardImport, CancelStopsWithinOneBlockAndProgressClimbs)
{
    for (const QByteArray &file : {BlockFile(kId, ContentBlocks()), ChunkFile(kId, ContentBlocks())}) {
        std::vector<int> seen;
        bool cancel = false;
        CalcData::THooks hooks;
        hooks.Cancelled = [&] { return cancel; };
        hooks.Progress = [&](int p) {
            seen.push_back(p);
            cancel = seen.size() == 3;
        };
        TRecorderStreams s;
        EXPECT_EQ(Import(file, s, hooks).Result, -1);
        EXPECT_EQ(seen.size(), 3u);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    }
    // Progress counts blocks of the whole while they are stored: of 1,440
    // for the block layout, of the blocks found for the chunk layout, whose
    // file is read first and counted in bytes.
    std::vector<int> seen;
    CalcData::THooks hooks;
    hooks.Progress = [&](int p) { seen.push_back(p); };
    TRecorderStreams s;
    ASSERT_EQ(Import(ChunkFile(kId, ContentBlocks()), s, hooks).Result, 0);
    const std::vector<int> stored{0, 13, 25, 38, 50, 63, 75, 88};
    ASSERT_GT(seen.size(), stored.size());
    EXPECT_TRUE(std::equal(stored.rbegin(), stored.rend(), seen.rbegin()));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end() - qsizetype(stored.size())));
}

namespace {

// One block of the measurement, the empty block a card leaves after its
// data, then `slotCount` block slots of random bytes (a card reader's garbage).
QByteArray OneBlockThenGarbage(int slotCount)
{
    QByteArray file = BlockFile(kId, {Only(HR, "h")});
    QRandomGenerator rng(65);
    QByteArray garbage(qsizetype(slotCount) * CalcData::BlockSize, Qt::Uninitialized);
    rng.fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);
    file.append(garbage);
    return file;
}

} // namespace

// Behind a block that ends the block layout's data, the search for more
// blocks of the measurement moves the progress on and honours the cancel
// flag at its next look: the reading ends cancelled, and no card is made.
TEST(MemoryCardImport, BlockSearchBehindTheDataMovesAndCancels)
{
    const QString path = WriteScratch(OneBlockThenGarbage(300));
    std::vector<int> seen;
    bool cancel = false;
    int askedAfter = 0;
    CalcData::THooks hooks;
    hooks.Progress = [&](int p) {
        seen.push_back(p);
        cancel = p >= 10;
    };
    hooks.Cancelled = [&] {
        askedAfter += cancel;
        return cancel;
    };
    TRecorderStreams s;
    const CalcData::TResult r = CalcData::ReadCalcDataFile(path, s, hooks);
    EXPECT_EQ(r.Result, -1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 10);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(askedAfter, 1);
}

// The search ends at the last block a card can take: a block of the
// measurement at slot 1,440 could never be read into the card, so the data
// that ended at block 1 is whole, and the search looked at no more slots
// than there are.
TEST(MemoryCardImport, BlockSearchStopsWhereNoBlockCanBeTaken)
{
    QByteArray file = OneBlockThenGarbage(CalcData::MaxBlocks - 2);
    ASSERT_EQ(file.size(), qsizetype(CalcData::MaxBlocks) * CalcData::BlockSize);
    file += Block(kId, Only(HR, "X"));
    int turns = 0, last = -1;
    CalcData::THooks hooks;
    hooks.Progress = [&](int p) {
        ++turns;
        last = p;
    };
    TRecorderStreams s;
    const CalcData::TResult r = Import(file, s, hooks);
    ASSERT_EQ(r.Result, 0) << r.ErrorText.toStdString();
    EXPECT_EQ(r.DamagedFromBlock, -1);
    EXPECT_EQ(s[TRecorderStreams::HRN], QByteArray("h"));
    EXPECT_LE(turns, CalcData::MaxBlocks);
    EXPECT_EQ(last, 100);
}

namespace {

// Bytes the allocator has handed out and not taken back, on every thread.
qint64 HeldBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

// A chunk file whose last data block, begun with `first`, never ends: 64 KB
// continuation chunks up to about `total` bytes.
QString EndlessBlockFile(const QByteArray &before, const QByteArray &first, qint64 total)
{
    QByteArray file = Chunk(256, kId, "exam header", 4096) + before + Chunk(0x500, kId, first, 65536);
    const QByteArray more = Chunk(0x600, kId, QByteArray(65536 - 24, '\x11'), 65536);
    while (file.size() < total)
        file += more;
    return WriteScratch(file);
}

QByteArray WithLengthField(QByteArray block, uint32_t field)
{
    block.replace(0, 4, Le32(field));
    return block;
}

} // namespace

// A data block that never ends is refused once it passes its own length
// field + 16, or what a 24 h recording can fill when its field says more:
// neither what the import holds nor what it reads grows with the file.
TEST(MemoryCardImport, DataBlockThatNeverEndsIsRefusedWithBoundedMemory)
{
    const QByteArray good = DataBlock(Only(HR, "h"));
    const qint64 fileSize = 24 << 20;
    const qint64 bound = 8 << 20; // a 24 h block and change
    ASSERT_LT(2 * CalcData::MaxDataBlockLength(), bound);
    struct Case { const char *name; QByteArray before; QByteArray first; int result; QString error; int damagedFrom; };
    const Case cases[] = {
        {"its own length field", {}, good, 1, QStringLiteral("Отсутствуют данные измерения"), -1},
        {"a length field past 24 h", {}, WithLengthField(good, 0xFFFFFFF0u), 1,
         QStringLiteral("Отсутствуют данные измерения"), -1},
        {"a length field of 1 GB after a valid block", Chunk(0x500, kId, good, 4096),
         WithLengthField(good, 1u << 30), 0, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = EndlessBlockFile(c.before, c.first, fileSize);
        int turns = 0;
        const qint64 heldBefore = HeldBytes();
        qint64 heldMost = heldBefore;
        CalcData::THooks hooks;
        hooks.Progress = [&](int) {
            ++turns;
            heldMost = std::max(heldMost, HeldBytes());
        };
        TRecorderStreams s;
        const qint64 readBefore = ProcessReads::BytesRead();
        const CalcData::TResult r = CalcData::ReadCalcDataFile(path, s, hooks);
        const qint64 read = ProcessReads::BytesRead() - readBefore;
        EXPECT_EQ(r.Result, c.result);
        EXPECT_EQ(r.ErrorText.toStdString(), c.error.toStdString());
        EXPECT_EQ(r.DamagedFromBlock, c.damagedFrom);
        if (r.Result == 0) {
            EXPECT_EQ(s[TRecorderStreams::HRN], QByteArray("h"));
        }
        ASSERT_GT(turns, 0) << "the import never looked up while it gathered";
        EXPECT_LT(heldMost - heldBefore, bound);
        ASSERT_GE(readBefore, 0);
        EXPECT_LT(read, bound);
    }
}

// The cancel flag is looked at once per chunk while the chunks are being
// gathered, right after the progress: the reading ends at the turn it was
// set, before any block is stored.
TEST(MemoryCardImport, CancelEndsTheGatheringAtOnce)
{
    const QString path = EndlessBlockFile({}, WithLengthField(DataBlock(Only(HR, "h")), 0xFFFFFFF0u), 8 << 20);
    int turns = 0, asked = 0;
    bool cancel = false;
    CalcData::THooks hooks;
    hooks.Progress = [&](int) { cancel = ++turns == 3; };
    hooks.Cancelled = [&] {
        ++asked;
        return cancel;
    };
    TRecorderStreams s;
    EXPECT_EQ(CalcData::ReadCalcDataFile(path, s, hooks).Result, -1);
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(asked, 3);
    for (const QByteArray &stream : s.Streams)
        EXPECT_TRUE(stream.isEmpty());
}

namespace {

// A data block of `length` bytes that carries `entries` and filler after them.
QByteArray PaddedDataBlock(const TEntries &entries, qsizetype length)
{
    QByteArray block = DataBlock(entries);
    block = block.leftJustified(length, '\0');
    return WithLengthField(block, uint32_t(length - 16));
}

} // namespace

// No file makes the import hold more than a recorder's longest exam fills
// (with its margin): valid 2 MB blocks, each with a full fragment entry or
// with nothing, are taken up to that bound, and the card says its data stops
// at the block that would cross it. The file is read with the progress
// moving all the while.
TEST(MemoryCardImport, WholeCardIsBoundedWhateverTheFileHolds)
{
    QByteArray pages;
    for (int i = 0; i < 2000; ++i)
        pages += FrItem(uint32_t(9 + i), QByteArray(1024, char('a' + i % 26)));
    const qsizetype blockLength = 2 * 1024 * 1024;
    const int fits = int(CalcData::MaxCardData() / blockLength); // blocks the bound takes in whole
    ASSERT_LT(fits, 24);
    struct Case { const char *name; QByteArray block; qsizetype frnBytes; };
    const Case cases[] = {
        {"blocks full of fragments", PaddedDataBlock(Only(FR, pages), blockLength), 6144 + fits * 2000 * 1024},
        {"empty blocks", PaddedDataBlock({}, blockLength), 6144},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteScratch(ChunkFileOf(kId, std::vector<QByteArray>(24, c.block), 65536));
        std::vector<int> seen;
        const qint64 heldBefore = HeldBytes();
        qint64 heldMost = heldBefore;
        CalcData::THooks hooks;
        hooks.Progress = [&](int p) {
            seen.push_back(p);
            heldMost = std::max(heldMost, HeldBytes());
        };
        TRecorderStreams s;
        const CalcData::TResult r = CalcData::ReadCalcDataFile(path, s, hooks);
        ASSERT_EQ(r.Result, 0) << r.ErrorText.toStdString();
        EXPECT_EQ(r.DamagedFromBlock, fits);
        EXPECT_EQ(s[TRecorderStreams::FRN].size(), c.frnBytes);
        // The gathered blocks and the streams filled from them, with room for
        // the allocator: far below the 48 MB the file holds.
        EXPECT_LT(heldMost - heldBefore, 2 * CalcData::MaxCardData() + (8 << 20));
        // While the file is read the bar climbs chunk by chunk.
        const auto gathering = seen.end() - fits; // then the blocks are stored
        EXPECT_GT(gathering - seen.begin(), 100);
        EXPECT_TRUE(std::is_sorted(seen.begin(), gathering));
        EXPECT_GT(*(gathering - 1), 25);
    }
}

// The bound leaves the longest exam whole: a day of one-minute blocks with
// all 640 fragments, in both layouts.
TEST(MemoryCardImport, TheLongestExamIsTakenWhole)
{
    const RecorderImage::TRecorderContent day = RecorderImage::MakeContent(1440, 640, 3);
    const std::vector<TEntries> blocks = SplitContent(day, CalcData::MaxBlocks);
    for (const QByteArray &file : {BlockFile(kId, blocks), ChunkFile(kId, blocks, 16384)}) {
        TRecorderStreams s;
        const CalcData::TResult r = Import(file, s);
        ASSERT_EQ(r.Result, 0) << r.ErrorText.toStdString();
        EXPECT_EQ(r.DamagedFromBlock, -1);
        ExpectStreams(s, day.Streams());
    }
}

// Blocks whose entries overlap bring more than their own length into the
// streams: what they bring is bounded as well, in the block layout too.
TEST(MemoryCardImport, OverlappingEntriesCannotBlowTheStreamsUp)
{
    const int size = 0x8000 - 84; // from behind the directory to the block's end
    QByteArray block = Block(kId, Only(HR, QByteArray(size, 'o')));
    for (const int k : {AR, AST, GR, INF})
        block.replace(20 + 8 * k, 8, Le32(uint32_t(size)) + Le32(84));
    QByteArray file;
    for (int i = 0; i < 130; ++i)
        file += block;
    TRecorderStreams s;
    const CalcData::TResult r = Import(file + QByteArray(0x8000, '\0'), s);
    ASSERT_EQ(r.Result, 0) << r.ErrorText.toStdString();
    const int fits = int((CalcData::MaxCardData() - 6144) / (5 * size));
    ASSERT_LT(fits, 130);
    EXPECT_EQ(r.DamagedFromBlock, fits);
    EXPECT_EQ(s[TRecorderStreams::INF].size(), qsizetype(fits) * size);
}

// ---- Finding the card's files ---------------------------------------------------

namespace {

QByteArray Head(uint32_t kind, uint32_t id, int size)
{
    return ("VORN" + Le32(kind) + Le32(id) + QByteArray(8, '\0')).leftJustified(size, '\0', true);
}

} // namespace

TEST(MemoryCardFiles, CalcDataFileAmongZeroOneAndTwoCards)
{
    const QString dir = TestPaths::ScratchDir();
    const QString a = dir + "/cardA", b = dir + "/cardB", empty = dir + "/blank";
    TCardReaders readers({});
    QString name;
    uint32_t id = 0;
    EXPECT_EQ(MemoryCard::FindCalcDataFile(name, id), 2);

    readers.Set({empty, a});
    ASSERT_TRUE(TestFiles::WriteBytes(a + "/VornCalcData.dat", BlockFile(kId, ContentBlocks())));
    EXPECT_EQ(MemoryCard::FindCalcDataFile(name, id), 0);
    EXPECT_EQ(name, a + "/VornCalcData.dat");
    EXPECT_EQ(id, kId);

    readers.Set({a, b});
    ASSERT_TRUE(TestFiles::WriteBytes(b + "/VornCalcData.dat", ChunkFile(7, ContentBlocks())));
    EXPECT_EQ(MemoryCard::FindCalcDataFile(name, id), 4);

    // Too short, or of no known layout: not a measurement file.
    ASSERT_TRUE(TestFiles::WriteBytes(b + "/VornCalcData.dat", Head(256, 7, 32767)));
    EXPECT_EQ(MemoryCard::FindCalcDataFile(name, id), 0);
    EXPECT_EQ(name, a + "/VornCalcData.dat");
    ASSERT_TRUE(TestFiles::WriteBytes(b + "/VornCalcData.dat", Head(256, 7, 32768)));
    EXPECT_EQ(MemoryCard::FindCalcDataFile(name, id), 4);
    ASSERT_TRUE(TestFiles::WriteBytes(a + "/VornCalcData.dat", Head(2, 7, 40000)));
    EXPECT_EQ(MemoryCard::FindCalcDataFile(name, id), 0);
    EXPECT_EQ(id, 7u);

    readers.Unreadable();
    EXPECT_EQ(MemoryCard::FindCalcDataFile(name, id), 3);
}

TEST(MemoryCardFiles, FullRecordAndVoiceFilesOfTheMeasurement)
{
    const QString dir = TestPaths::ScratchDir();
    const QString a = dir + "/cardA", b = dir + "/cardB";
    TCardReaders readers({a, b});
    auto put = [](const QString &path, const QByteArray &bytes) { ASSERT_TRUE(TestFiles::WriteBytes(path, bytes)); };
    // Card A: the raw file of another exam, a too short voice file; card B:
    // the right ones.
    put(a + "/VornRawData.dat", Head(256, 9, 9000));
    put(a + "/VornWaveData.dat", Head(768, 5, 8191));
    put(b + "/VornWaveData.dat", Head(768, 5, 8192));
    QString raw{"stale"}, voice{"stale"};
    EXPECT_EQ(MemoryCard::FindMemoryCardFiles(5, raw, voice), 2);
    EXPECT_TRUE(raw.isEmpty());
    EXPECT_EQ(voice, b + "/VornWaveData.dat");

    struct Case { uint32_t kind; int size; bool found; };
    const Case cases[] = {{0, 4096, true}, {0, 4095, false}, {4, 8192, true}, {4, 8191, false},
                          {256, 8192, true}, {256, 8191, false}, {768, 9000, false}, {5, 9000, false}};
    for (const Case &c : cases) {
        put(b + "/VornRawData.dat", Head(c.kind, 5, c.size));
        EXPECT_EQ(MemoryCard::FindMemoryCardFiles(5, raw, voice), c.found ? 0 : 2) << c.kind << " " << c.size;
        EXPECT_EQ(raw, c.found ? b + "/VornRawData.dat" : QString());
    }
    QFile::remove(b + "/VornWaveData.dat");
    EXPECT_EQ(MemoryCard::FindMemoryCardFiles(5, raw, voice), 2);
    EXPECT_TRUE(voice.isEmpty());
    readers.Unreadable();
    EXPECT_EQ(MemoryCard::FindMemoryCardFiles(5, raw, voice), 3);
}

TEST(MemoryCardFiles, FormatTagOfTheFullRecord)
{
    uint32_t tag = 99;
    EXPECT_EQ(MemoryCard::GetRawFileFormatTag(WriteScratch(Head(4, 1, 20), "r1"), tag), 0);
    EXPECT_EQ(tag, 4u);
    EXPECT_EQ(MemoryCard::GetRawFileFormatTag(WriteScratch(Head(4, 1, 19), "r2"), tag), 6);
    EXPECT_EQ(MemoryCard::GetRawFileFormatTag(WriteScratch(QByteArray(40, 'V'), "r3"), tag), 6);
    EXPECT_EQ(MemoryCard::GetRawFileFormatTag(TestPaths::ScratchDir() + "/none", tag), 1);
}
