// A recording whose file changes under the viewer: cut short, deleted or
// replaced while it is loaded, and one whose index stops at damage before
// the file's end. What the file still holds is shown, what it no longer
// holds costs one look per move of the view, and the viewer says so once.
#include "fullecg/FullEcgFrameUnit.h"
#include "fullecg/FullEcgPainter.h"
#include "fullecg/RawFileInfo.h"
#include "fullecg/RawUnit.h"

#include "Common/GraphControlUnit.h"
#include "FrameFixture.h"
#include "Quantised.h"
#include "RawRecordingWriter.h"
#include "StalledShare.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace W = RawRecordingWriter;
using namespace FullEcg;

namespace {

QString Scratch(const QString &name)
{
    return QDir(TestPaths::ScratchDir()).filePath(name);
}

// Samples whose frames lie wholly in the first `cut` bytes of a chunked file
// written by W::V5File / W::V6File (header and data chunks of 4096 bytes,
// payloads of 4000 bytes).
int64_t ChunkedSamplesBefore(int64_t cut, int frameSize, int step)
{
    const int64_t k = (cut - 4096) / 4096;
    const int64_t o = std::clamp<int64_t>((cut - 4096) % 4096 - 24, 0, 4000);
    return (k * 4000 + o) / frameSize * step;
}

struct TCutCase
{
    const char *Name;
    QByteArray Bytes;
    int64_t Cut;       // bytes the file keeps
    int64_t FirstLost; // the first sample those bytes do not hold
};

std::vector<TCutCase> CutCases()
{
    const int64_t v4cut = 37 * 4096 + 84 + 8 * 123 + 5; // 123 whole ticks into block 37
    const int64_t v5cut = 100 * 4096 + 1000;
    const int64_t v6cut = 60 * 4096 + 3000;
    return {
        {"v4_200Hz", W::V4File(false, 9, 150), v4cut, 37 * 400 + 123},
        {"v5_3ch_1000Hz", W::V5File(9, 3, 1000, 30000), v5cut,
         ChunkedSamplesBefore(v5cut, W::V5FrameSize(3, 1000), 10)},
        {"v6_12ch_500Hz", W::V6File(9, 12, 500, 30000), v6cut,
         ChunkedSamplesBefore(v6cut, W::V6MinFrameSize(12, 500), 5)},
    };
}

class RawCutTest : public ::testing::TestWithParam<TCutCase> {};

// A recording loaded and prepared from `Path`, beside a copy loaded from a
// file nobody touches, to read the written samples from.
struct TLoadedBesideCopy
{
    QString Path = Scratch(QStringLiteral("rec.raw"));
    TRawData Raw, Reference;
    int Told = 0;

    bool Open(const QByteArray &bytes)
    {
        const QString copy = Path + QStringLiteral(".copy");
        Raw.SetReadProblemHandler([this] { ++Told; });
        if (!TestFiles::WriteBytes(Path, bytes) || !TestFiles::WriteBytes(copy, bytes))
            return false;
        if (Raw.Load(Path, 60) != 0 || Reference.Load(copy, 60) != 0)
            return false;
        Raw.PrepareView();
        return true;
    }
};

} // namespace

// Cut while loaded: the samples before the cut read as they did, the rest
// reads as zeros, each window the file cannot fill is looked at once, and
// the reader says from which sample on the file fails, once.
TEST_P(RawCutTest, KeepsWhatTheFileStillHoldsAndLooksOncePerWindow)
{
    const TCutCase c = GetParam();
    TLoadedBesideCopy l;
    ASSERT_TRUE(l.Open(c.Bytes));
    TRawData &raw = l.Raw;
    TRawData &reference = l.Reference;
    const int &told = l.Told;
    const int64_t n = raw.GetSampleCount();
    ASSERT_GT(n, c.FirstLost + 60 * raw.GetSampleRate());
    ASSERT_TRUE(QFile::resize(l.Path, c.Cut));

    // The window that holds the cut: every sample before it as written.
    const int64_t from = std::max<int64_t>(0, c.FirstLost - 5 * raw.GetSampleRate());
    for (int64_t i = from; i < c.FirstLost; ++i)
        for (int ch = 0; ch < raw.GetChannelCount(); ++ch)
            ASSERT_EQ(raw.GetSample(ch, i), reference.GetSample(ch, i)) << "channel " << ch << " sample " << i;
    EXPECT_EQ(raw.GetUnreadableFrom(), c.FirstLost);
    EXPECT_EQ(told, 1);

    // Past the cut, one look per window of the view: the samples of a
    // screen, of the recording's end and of its middle, each read many times.
    for (const int64_t at : {c.FirstLost, n - 10 * int64_t(raw.GetSampleRate()), (c.FirstLost + n) / 2}) {
        SCOPED_TRACE(at);
        const int64_t before = raw.GetRefillCount();
        for (int pass = 0; pass < 3; ++pass)
            for (int64_t i = at; i < std::min(n, at + 10 * int64_t(raw.GetSampleRate())); ++i)
                for (int ch = 0; ch < raw.GetChannelCount(); ++ch)
                    ASSERT_EQ(raw.GetSample(ch, i), 0);
        EXPECT_LE(raw.GetRefillCount() - before, 1);
    }
    EXPECT_EQ(raw.GetAccelSample(0, n - 1), 0);
    EXPECT_EQ(raw.GetVbatSample(n - 1), 0);
    // The samples before the cut read again once the view comes back.
    EXPECT_EQ(raw.GetSample(0, 10), reference.GetSample(0, 10));
    EXPECT_EQ(raw.GetUnreadableFrom(), c.FirstLost);
    EXPECT_EQ(told, 1);
}

INSTANTIATE_TEST_SUITE_P(Variants, RawCutTest, ::testing::ValuesIn(CutCases()),
                         [](const auto &info) { return std::string(info.param.Name); });

// Deleted, or replaced by another recording under the same name, while
// loaded: the reader goes on reading the file it loaded, all of it.
TEST(RawFileChanged, DeletedOrReplacedFileReadsOnAsLoaded)
{
    const QByteArray bytes = W::V5File(9, 3, 1000, 20000);
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "deleted");
        TLoadedBesideCopy l;
        ASSERT_TRUE(l.Open(bytes));
        ASSERT_TRUE(QFile::remove(l.Path));
        if (replace) {
            ASSERT_TRUE(TestFiles::WriteBytes(l.Path, W::V5File(10, 3, 1000, 100)));
        }
        const int64_t n = l.Raw.GetSampleCount();
        for (const int64_t i : {int64_t(0), n / 3, n / 2, n - 1})
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(l.Raw.GetSample(ch, i), l.Reference.GetSample(ch, i)) << i;
        EXPECT_EQ(l.Raw.GetUnreadableFrom(), -1);
        EXPECT_EQ(l.Told, 0);
    }
}

namespace {

// Writes `bytes` over the file at `offset`, in place, as another program would.
bool WriteOver(const QString &path, int64_t offset, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.seek(offset) && f.write(bytes) == bytes.size() && f.flush();
}

// Ten minutes of three leads at 1000 Hz (frames of 68 bytes, payloads of 4000
// bytes in chunks of 4096 after a header chunk of 4096).
constexpr int kRate = 1000;
const int kFrame = W::V5FrameSize(3, kRate);
QByteArray TenMinutes(uint32_t id) { return W::V5File(id, 3, kRate, 600 * 100); }
// The first sample whose frame begins in data chunk `k`.
int64_t FirstSampleOfChunk(int64_t k) { return (k * 4000 + kFrame - 1) / kFrame * 10; }

} // namespace

// The file written over in place while loaded, at a moment when the view
// stands elsewhere: by another recording (as "cp other.raw shown.raw" does),
// or by 70,000 bytes in its middle. The reader tells exactly what cannot be
// shown: the whole recording, as another one is there now; or the samples of
// the chunks written over, with those after them read again as they were.
TEST(RawFileChanged, WrittenOverInPlaceTellsWhatReallyCannotBeShown)
{
    struct TCase
    {
        const char *Name;
        int64_t Offset; // -1: the whole file replaced by another recording
        int64_t ViewBefore; // where the view stood when the file was written over
        int64_t Looks[3];   // where it goes afterwards
    };
    const int64_t k = 500; // the overwrite starts at data chunk k
    const int64_t lost = ChunkedSamplesBefore(4096 + k * 4096, kFrame, 10);
    const int64_t back = FirstSampleOfChunk(k + 18); // 70,000 bytes reach into the header of chunk k + 17
    const TCase cases[] = {
        {"replaced", -1, 203 * kRate, {203 * kRate, 10, 500 * kRate}},
        {"middle", 4096 + k * 4096, 100 * kRate, {lost - 3000, lost + 200, back + 5}},
        {"middle_viewed_from_inside", 4096 + k * 4096, 100 * kRate, {lost + 900, back + 5, 10}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TLoadedBesideCopy l;
        ASSERT_TRUE(l.Open(TenMinutes(9)));
        TRawData &raw = l.Raw;
        const int64_t n = raw.GetSampleCount();
        raw.GetSample(0, c.ViewBefore);
        if (c.Offset < 0)
            ASSERT_TRUE(TestFiles::WriteBytes(l.Path, TenMinutes(10)));
        else
            ASSERT_TRUE(WriteOver(l.Path, c.Offset, QByteArray(70000, char(0x5A))));
        for (const int64_t at : c.Looks)
            raw.GetSample(0, at);

        const int64_t from = c.Offset < 0 ? 0 : lost;
        const int64_t to = c.Offset < 0 ? n - 1 : back - 1;
        EXPECT_EQ(raw.IsReplacedOnDisk(), c.Offset < 0);
        EXPECT_EQ(raw.GetUnreadableFrom(), from);
        EXPECT_EQ(raw.GetUnreadableTo(), to);
        // Every sample reads as the untouched copy does, or as zero where it cannot be shown.
        for (int64_t i = 0; i < n; i += 997)
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(raw.GetSample(ch, i), from <= i && i <= to ? 0 : l.Reference.GetSample(ch, i))
                    << "channel " << ch << " sample " << i;
        for (const int64_t i : {from - 1, from, to, to + 1})
            if (i >= 0 && i < n) {
                EXPECT_EQ(raw.GetSample(1, i), from <= i && i <= to ? 0 : l.Reference.GetSample(1, i)) << i;
            }
        EXPECT_EQ(l.Told, 1);
    }
}

namespace {

// Rows of the strip in which lead 0 is drawn: a flat line is one row.
int LeadRows(const QImage &strip)
{
    const QRgb colour = Quantised(LeadColour(0));
    std::set<int> rows;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            if (strip.pixel(x, y) == colour) {
                rows.insert(y);
                break;
            }
    return int(rows.size());
}

// Presses a navigation box or clicks the overview, then paints the strip as
// the next paint would; returns the refills that cost.
int64_t Step(TFullEcgFrame &fr, const std::function<void()> &move, QImage &strip)
{
    const int64_t before = fr.RawData().GetRefillCount();
    move();
    strip = fr.RenderMainStrip();
    QCoreApplication::processEvents();
    return fr.RawData().GetRefillCount() - before;
}

void PressBox(TFullEcgFrame &fr, int box)
{
    QTest::mousePress(fr.NavBoxes[size_t(box)], Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(fr.NavBoxes[size_t(box)], Qt::LeftButton, {}, QPoint(5, 5));
}

void ClickOverview(TFullEcgFrame &fr, int x)
{
    QTest::mousePress(fr.PaintBox122, Qt::LeftButton, {}, QPoint(x, 5));
    QTest::mouseRelease(fr.PaintBox122, Qt::LeftButton, {}, QPoint(x, 5));
}

} // namespace

// Ten minutes of three leads at 1000 Hz, cut to half a megabyte while shown:
// to the end, to the start and into the middle through the overview, each
// move costs one refill at most; the start, which the file still holds, is
// drawn; and the line under the buttons says from when on nothing can be
// shown, once.
TEST(FullEcgFrame, RecordingCutWhileShownStaysQuickDrawsWhatIsLeftAndSaysSoOnce)
{
    TOpenFrame f(3, 1000, 600, QStringLiteral("cut.raw"));
    TFullEcgFrame &fr = *f.Frame;
    const int64_t cut = 512 * 1024;
    const int64_t lost = ChunkedSamplesBefore(cut, W::V5FrameSize(3, 1000), 10);
    ASSERT_TRUE(QFile::resize(fr.RawData().GetFileName(), cut));
    QImage strip;
    const int w = fr.PaintBox122->width();
    for (int round = 0; round < 2; ++round) {
        EXPECT_LE(Step(fr, [&] { PressBox(fr, nbToEnd); }, strip), 1);
        EXPECT_EQ(fr.View().LastSample, fr.View().SampleCount - 1);
        EXPECT_LE(Step(fr, [&] { PressBox(fr, nbToStart); }, strip), 1);
        EXPECT_EQ(fr.View().FirstSample, 0);
        EXPECT_GT(LeadRows(strip), 5);
        EXPECT_LE(Step(fr, [&] { ClickOverview(fr, w / 2); }, strip), 1);
        EXPECT_LE(Step(fr, [&] { PressBox(fr, nbMinUp); }, strip), 1);
    }
    // The last seconds before the cut are drawn, the rest of the screen is flat.
    EXPECT_LE(Step(fr, [&] { fr.SetMainPosition(lost - 2000); }, strip), 1);
    EXPECT_GT(LeadRows(strip), 5);
    ASSERT_TRUE(TestWait::WaitFor([&] { return fr.NoticeLine->isVisible(); }));
    EXPECT_EQ(fr.NoticeLine->text(), RecordingChangedText(10 * 3600 + lost / 1000));
    EXPECT_EQ(fr.GetNoticeCount(), 1);
    Step(fr, [&] { PressBox(fr, nbToEnd); }, strip);
    ASSERT_TRUE(TestWait::DrainPostedEvents());
    EXPECT_EQ(fr.GetNoticeCount(), 1);
}

// Deleted while shown: every move reads on from the file as it was loaded,
// draws its strip and costs no more than before; nothing to say.
TEST(FullEcgFrame, RecordingDeletedWhileShownReadsOn)
{
    TOpenFrame f(3, 1000, 600, QStringLiteral("deleted.raw"));
    TFullEcgFrame &fr = *f.Frame;
    ASSERT_TRUE(QFile::remove(fr.RawData().GetFileName()));
    QImage strip;
    const int w = fr.PaintBox122->width();
    const std::function<void()> moves[] = {
        [&] { PressBox(fr, nbToEnd); },        [&] { PressBox(fr, nbToStart); },
        [&] { ClickOverview(fr, w / 2); },     [&] { PressBox(fr, nbMinUp); },
        [&] { ClickOverview(fr, w * 3 / 4); },
    };
    for (const auto &move : moves) {
        EXPECT_LE(Step(fr, move, strip), 1);
        EXPECT_GT(LeadRows(strip), 5) << fr.View().FirstSample;
    }
    ASSERT_TRUE(TestWait::DrainPostedEvents());
    EXPECT_FALSE(fr.NoticeLine->isVisible());
    EXPECT_EQ(fr.GetNoticeCount(), 0);
}

// A file damaged in the middle loads up to the damage, as before; the line
// under the buttons says up to when the recording is shown, once.
TEST(FullEcgFrame, RecordingDamagedInTheMiddleSaysWhereItEnds)
{
    TestApp::EnsureApp();
    QByteArray bytes = W::V5File(7, 3, 1000, 20000);
    const int damaged = 40; // data chunk 40 loses its magic
    bytes.replace(4096 + damaged * 4096, 4, "XXXX");
    const QString path = Scratch(QStringLiteral("damaged.raw"));
    ASSERT_TRUE(TestFiles::WriteBytes(path, bytes));
    ManualTimerSource timers;
    TTestCardHost card;
    TFullEcgFrame fr(nullptr, &timers);
    fr.resize(1200, 800);
    fr.show();
    ASSERT_EQ(fr.LoadRawFile(path), 0);
    fr.SetCardView(&card);
    fr.ResetView();
    const int64_t shown = int64_t(damaged) * 4000 / W::V5FrameSize(3, 1000) * 10;
    EXPECT_EQ(fr.RawData().GetSampleCount(), shown);
    ASSERT_TRUE(TestWait::WaitFor([&] { return fr.NoticeLine->isVisible(); }));
    EXPECT_EQ(fr.NoticeLine->text(), RecordingDamagedText(10 * 3600 + shown / 1000));
    PressBox(fr, nbToEnd);
    fr.RenderMainStrip();
    PressBox(fr, nbToStart);
    ASSERT_TRUE(TestWait::DrainPostedEvents());
    EXPECT_EQ(fr.GetNoticeCount(), 1);

    // A whole recording says nothing.
    ASSERT_TRUE(TestFiles::WriteBytes(path, W::V5File(7, 3, 1000, 2000)));
    ASSERT_EQ(fr.LoadRawFile(path), 0);
    fr.ResetView();
    ASSERT_TRUE(TestWait::DrainPostedEvents());
    EXPECT_FALSE(fr.NoticeLine->isVisible());
    EXPECT_EQ(fr.GetNoticeCount(), 0);
}

// The strip stands at 03:23 into the recording when another program writes
// over its file in place: with another recording, or with 70,000 bytes in the
// middle. The line under the buttons says what really cannot be shown (the
// file is another recording now; or the seconds written over, with the strip
// after them drawn again), once; the information window still describes the
// recording shown.
TEST(FullEcgFrame, FileWrittenOverWhileShownIsToldAsItIs)
{
    const int64_t k = 500;
    const int64_t lost = ChunkedSamplesBefore(4096 + k * 4096, kFrame, 10);
    const int64_t back = FirstSampleOfChunk(k + 18);
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "middle");
        TOpenFrame f(3, kRate, 600, QStringLiteral("over.raw"));
        TFullEcgFrame &fr = *f.Frame;
        const QString path = fr.RawData().GetFileName();
        const int64_t loadedSize = QFileInfo(path).size();
        QImage strip;
        Step(fr, [&] { fr.SetMainPosition(203 * kRate); }, strip);
        if (replaced)
            ASSERT_TRUE(TestFiles::WriteBytes(path, W::V5File(8, 1, kRate, 100)));
        else
            ASSERT_TRUE(WriteOver(path, 4096 + k * 4096, QByteArray(70000, char(0x5A))));

        // Back to the start, then to the seconds before the part written over.
        Step(fr, [&] { PressBox(fr, nbToStart); }, strip);
        Step(fr, [&] { fr.SetMainPosition(lost - 2000); }, strip);
        ASSERT_TRUE(TestWait::WaitFor([&] { return fr.NoticeLine->isVisible(); }));
        EXPECT_EQ(fr.NoticeLine->text(), replaced ? RecordingReplacedText()
                                                  : RecordingGapText(10 * 3600 + lost / kRate,
                                                                     10 * 3600 + (back - 1) / kRate));
        // Past the part written over the strip is drawn again; the start only
        // while the file is still this recording.
        Step(fr, [&] { fr.SetMainPosition(back + 10); }, strip);
        EXPECT_EQ(LeadRows(strip) > 5, !replaced);
        Step(fr, [&] { PressBox(fr, nbToStart); }, strip);
        EXPECT_EQ(LeadRows(strip) > 5, !replaced);
        ASSERT_TRUE(TestWait::DrainPostedEvents());
        EXPECT_EQ(fr.GetNoticeCount(), 1);

        const auto lines = RawFileInfo::Build(fr.RawData(), 10, 0);
        auto value = [&lines](const QString &label) {
            for (const RawFileInfo::TLine &l : lines)
                if (l.Label.startsWith(label))
                    return l.Value;
            return QString();
        };
        EXPECT_EQ(value(QStringLiteral("Размер файла:")), QString::number(loadedSize) + QStringLiteral(" байт(а)"));
        EXPECT_EQ(value(QStringLiteral("ID файла:")), QStringLiteral("00000007"));
        EXPECT_EQ(value(QStringLiteral("Число каналов:")), QStringLiteral("3"));
    }
}

namespace {

// The first sample that chunks `chunk` on no longer give once written over
// (the frame the chunk before them finishes is the last one whole), and the
// last before the first frame that begins after chunk `lastChunk`.
int64_t LostFrom(int64_t chunk) { return ChunkedSamplesBefore(4096 + chunk * 4096, kFrame, 10); }
int64_t LostTo(int64_t lastChunk) { return FirstSampleOfChunk(lastChunk + 1) - 1; }

// `Chunks` data chunks from `Chunk` on written over in place; 0 chunks: the
// file cut where chunk `Chunk` began.
struct TDamage
{
    int64_t Chunk;
    int64_t Chunks;
};

// The recording the test frames show, from a file nobody touches.
bool LoadReference(TRawData &raw)
{
    const QString path = Scratch(QStringLiteral("reference.raw"));
    return TestFiles::WriteBytes(path, TenMinutes(7)) && raw.Load(path, 60) == 0;
}

} // namespace

// Another program writes over the shown recording's file in several places
// (or in two and then cuts it) while the strip stands at its end; the user
// then goes to each place. The line under the buttons names every stretch
// that cannot be shown (or, when there are many, says so and where they lie),
// once; what lies between them, down to one chunk left whole between two
// stretches, is read and drawn as it was.
TEST(FullEcgFrame, FileWrittenOverInSeveralPlacesNamesEveryStretchAndShowsWhatLiesBetween)
{
    struct TCase
    {
        const char *Name;
        std::vector<TDamage> Damage;
        const char *Line;
    };
    const TCase cases[] = {
        {"far_apart",
         {{300, 5}, {800, 3}},
         "Файл полной записи изменён на диске: с 10:02:56 по 10:02:59 и с 10:07:50 по 10:07:52 запись показать "
         "нельзя."},
        {"one_chunk_apart",
         {{500, 5}, {506, 3}},
         "Файл полной записи изменён на диске: с 10:04:54 по 10:04:57 и с 10:04:57 по 10:04:59 запись показать "
         "нельзя."},
        {"two_places_then_cut",
         {{200, 2}, {450, 2}, {900, 0}},
         "Файл полной записи изменён на диске: с 10:01:57 по 10:01:58, с 10:04:24 по 10:04:25 и начиная с 10:08:49 "
         "запись показать нельзя."},
        {"many",
         {{100, 2}, {250, 2}, {400, 2}, {550, 2}, {700, 2}},
         "Файл полной записи изменён на диске в нескольких местах между 10:00:58 и 10:06:52: эти места записи "
         "показать нельзя, остальное показано."},
    };
    TRawData reference;
    ASSERT_TRUE(LoadReference(reference));
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TOpenFrame f(3, kRate, 600, QStringLiteral("places.raw"));
        TFullEcgFrame &fr = *f.Frame;
        const QString path = fr.RawData().GetFileName();
        const int64_t n = fr.RawData().GetSampleCount();
        QImage strip;
        Step(fr, [&] { PressBox(fr, nbToEnd); }, strip);
        std::vector<std::pair<int64_t, int64_t>> lost;
        for (const TDamage &d : c.Damage) {
            if (d.Chunks == 0)
                ASSERT_TRUE(QFile::resize(path, 4096 + d.Chunk * 4096));
            else
                ASSERT_TRUE(WriteOver(path, 4096 + d.Chunk * 4096, QByteArray(int(d.Chunks * 4096), char(0x5A))));
            lost.emplace_back(LostFrom(d.Chunk), d.Chunks == 0 ? n - 1 : LostTo(d.Chunk + d.Chunks - 1));
        }
        for (const auto &[from, to] : lost) {
            EXPECT_LE(Step(fr, [&] { fr.SetMainPosition(from - 2000); }, strip), 1);
            EXPECT_GT(LeadRows(strip), 5) << from;
            if (to < n - 1) {
                EXPECT_LE(Step(fr, [&] { fr.SetMainPosition(to + 1); }, strip), 1);
                EXPECT_GT(LeadRows(strip), 5) << to;
            }
        }
        ASSERT_TRUE(TestWait::WaitFor([&] { return fr.NoticeLine->isVisible(); }));
        ASSERT_TRUE(TestWait::DrainPostedEvents());
        EXPECT_EQ(fr.NoticeLine->text(), QString::fromUtf8(c.Line));
        EXPECT_EQ(fr.GetNoticeCount(), 1);

        // Every sample reads as written, or as zero inside a stretch written over.
        auto inLost = [&lost](int64_t i) {
            return std::any_of(lost.begin(), lost.end(), [i](const auto &r) { return r.first <= i && i <= r.second; });
        };
        std::vector<int64_t> probes;
        for (int64_t i = 0; i < n; i += 997)
            probes.push_back(i);
        for (const auto &[from, to] : lost)
            for (const int64_t i : {from - 1, from, to, to + 1})
                if (i >= 0 && i < n)
                    probes.push_back(i);
        for (const int64_t i : probes)
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(fr.RawData().GetSample(ch, i), inLost(i) ? 0 : reference.GetSample(ch, i))
                    << "channel " << ch << " sample " << i;
        // Between two stretches, whatever the chunk left whole holds.
        for (size_t k = 1; k < lost.size(); ++k)
            for (int64_t i = lost[k - 1].second + 1; i < lost[k].first; i += 7)
                ASSERT_EQ(fr.RawData().GetSample(1, i), reference.GetSample(1, i)) << i;
    }
}

// The share the shown recording lies on goes away (reads fail with EIO,
// ENOTCONN or ESTALE): the line under the buttons says the file has become
// unreachable and why, in our words, and not that it changed; the strip it
// could not read is drawn flat, once per move; once the share is back the
// strip is drawn again, there and elsewhere, and nothing is taken as lost.
TEST(FullEcgFrame, ShareGoneWhileShownIsToldAsUnreachable)
{
    struct TCase
    {
        const char *Name;
        int Error;
        const char *Line;
    };
    const TCase cases[] = {
        {"io_error", EIO,
         "Файл полной записи стал недоступен (ошибка ввода-вывода на диске): запись с 10:06:40 показать нельзя, "
         "пока он не станет доступен снова."},
        {"not_connected", ENOTCONN,
         "Файл полной записи стал недоступен (нет соединения): запись с 10:06:40 показать нельзя, пока он не "
         "станет доступен снова."},
        {"stale", ESTALE,
         "Файл полной записи стал недоступен (файл на сетевом диске больше недоступен): запись с 10:06:40 показать "
         "нельзя, пока он не станет доступен снова."},
    };
    const int64_t at = FirstSampleOfChunk(680); // 10:06:40 exactly
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TOpenFrame f(3, kRate, 600, QStringLiteral("share.raw"));
        TFullEcgFrame &fr = *f.Frame;
        auto share = std::make_shared<TGoneShare>();
        fr.RawData().SetFileReads(share);
        QImage strip;
        Step(fr, [&] { fr.SetMainPosition(100 * kRate); }, strip);
        ASSERT_GT(LeadRows(strip), 5);

        share->Error = c.Error;
        EXPECT_LE(Step(fr, [&] { fr.SetMainPosition(at); }, strip), 1);
        EXPECT_LE(LeadRows(strip), 1);
        EXPECT_EQ(Step(fr, [&] { fr.RenderMainStrip(); }, strip), 0);
        ASSERT_TRUE(TestWait::WaitFor([&] { return fr.NoticeLine->isVisible(); }));
        ASSERT_TRUE(TestWait::DrainPostedEvents());
        EXPECT_EQ(fr.NoticeLine->text(), QString::fromUtf8(c.Line));
        EXPECT_EQ(fr.RawData().GetUnreadableFrom(), -1);

        share->Error = 0;
        Step(fr, [&] { fr.SetMainPosition(200 * kRate); }, strip);
        EXPECT_GT(LeadRows(strip), 5);
        Step(fr, [&] { fr.SetMainPosition(at); }, strip);
        EXPECT_GT(LeadRows(strip), 5);
        ASSERT_TRUE(TestWait::DrainPostedEvents());
        EXPECT_EQ(fr.GetNoticeCount(), 1);
        EXPECT_EQ(fr.RawData().GetUnreadableFrom(), -1);
    }
}
