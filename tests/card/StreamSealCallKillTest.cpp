// Files whose bytes are not known before they are written (a stream: a
// blood-pressure card written from the recorder's data, a card made from a
// read-out that the user may stop, a full recording with its voice notes
// copied from the memory card, a print to a file), killed at every call
// from each file's last writes of data through its seal, a write cut
// part-way where the call writes (the list's own writes too); then the next
// start, on the same medium and on the medium mounted anew. A file written
// whole when the kill came is put in place, never removed as one not
// written to the end; nothing of the program's is left; and each sentence
// of the box about the files it removed is true of what the kill left.
#include "CallKill.h"
#include "ChildProcess.h"
#include "RecorderImage.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "TestSkip.h"
#include "BpCardBuilder.h"
#include "Common/AtomicSave.h"
#include "Common/ConfigFileFormat.h"
#include "Common/OffWindowWork.h"
#include "bplink/PresCardWriter.h"
#include "card/CreateCardPack.h"
#include "ecglink/RecordCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <tuple>

using namespace CallKill;

namespace {

constexpr char kKindVar[] = "VORN_STREAMSEAL_KIND";

enum TKindIndex { BpCard, StoppableCard, RecordingCopy, PrintToFile, PrintToFileOnAChunksEnd };

struct TKind {
    TKindIndex Index;
    const char *What;
    QStringList Targets;   // the files the stream makes, in the order made
    bool Edit;             // told as a save of an edit (else as a card made, a recording copied)
};

const TKind kKinds[] = {
    {BpCard, "BP card written from the recorder's data", {QStringLiteral("card.bpm")}, true},
    {StoppableCard, "card made from a read-out with a stop at hand", {QStringLiteral("card.vorn")}, false},
    {RecordingCopy, "recording and notes copied from the memory card",
     {QStringLiteral("card.raw"), QStringLiteral("card.wav")}, false},
    {PrintToFile, "print to a file", {QStringLiteral("report.pdf")}, true},
    // Its last byte completes a chunk the list knows the digests of.
    {PrintToFileOnAChunksEnd, "print to a file ending on a chunk's end", {QStringLiteral("report.pdf")}, true},
};

QString MemoryCard(const QString &config) { return config + QStringLiteral("/memcard"); }

QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    uint32_t x = 2463534242u + uint32_t(seed);
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

long CallsSoFar() { return TestFiles::ReadBytes(qEnvironmentVariable("VORN_SHIM_COUNT")).trimmed().toLong(); }

} // namespace

// Each file's temporary sealed (written whole, flushed, listed) is told
// with the calls made by then: the windows the parent kills in end there.
TEST(StreamSealCallKillChild, Write)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by StreamSealCallKill";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const QString dir = qEnvironmentVariable(kDirVar), config = qEnvironmentVariable(kConfigVar);
    const TKind &kind = kKinds[qEnvironmentVariableIntValue(kKindVar)];
    const QString target = dir + QLatin1Char('/') + kind.Targets.front();
    AtomicSave::SetStepForTest([](AtomicSave::TStep step) {
        if (step == AtomicSave::TStep::TemporaryWritten) {
            std::printf("SEALED:%ld\n", CallsSoFar());
            std::fflush(stdout);
        }
    });
    TellFrom();
    switch (kind.Index) {
    case BpCard: {
        TBpRecorderData data;
        data.ChosenType = brtKx40;
        TConfigFile settings;
        const QStringList description{QStringLiteral("Имя=Пациент, записанный перед сбоем"),
                                      QStringLiteral("Примечания=") + QString(3000, QChar(0x0436))};
        ASSERT_NO_THROW(PresCardWriter::WritePresCardXml(target, description, 0, data, settings));
        break;
    }
    case StoppableCard: {
        QStringList info{QStringLiteral("Режим_исследования=24"), QStringLiteral("Дата_начала=05-03-24"),
                         QStringLiteral("Метка_файла=VORN"), QStringLiteral("Время_начала=09:30"),
                         QStringLiteral("Имя=Первый")};
        TWorkStop stop;
        TCreateCardPack pack;
        pack.Stop = &stop;
        pack.CreateEcgCard(target, RecorderImage::MakeContent(30, 3, 7).Streams(), 1, info);
        break;
    }
    case RecordingCopy: {
        QByteArray buffer;
        const RecordCopy::TResult r = RecordCopy::CopyRecord(
            MemoryCard(config) + QStringLiteral("/rec.raw"), target, MemoryCard(config) + QStringLiteral("/rec.wav"),
            dir + QLatin1Char('/') + kind.Targets.back(), {}, buffer);
        ASSERT_EQ(r.Result, 0) << r.ErrorText.toStdString();
        break;
    }
    case PrintToFile:
    case PrintToFileOnAChunksEnd: {
        // Pages as they are made, the last one short (or, 256 KiB in all,
        // not).
        const QByteArray bytes = Pattern(kind.Index == PrintToFile ? 5 * 64 * 1024 + 777 : 4 * 64 * 1024, 3);
        AtomicSave::TPieceWriter writer(target);
        ASSERT_TRUE(writer.Open());
        for (qsizetype at = 0; at < bytes.size(); at += 64 * 1024)
            ASSERT_TRUE(writer.Write(bytes.constData() + at, std::min<qsizetype>(64 * 1024, bytes.size() - at)));
        QString error;
        ASSERT_TRUE(writer.Commit(&error)) << error.toStdString();
        break;
    }
    }
    AtomicSave::SetStepForTest({});
    for (const QString &name : kind.Targets)
        ASSERT_TRUE(QFileInfo::exists(dir + QLatin1Char('/') + name)) << name.toStdString();
    TellSaved();
}

TEST(StreamSealCallKillChild, Start)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by StreamSealCallKill";
    StartChild();
}

namespace {

// What the kill left of each file being made, by its temporary: whole (the
// bytes the finished work put in place), a part, or nothing yet.
struct TLeft {
    int Whole = 0, Part = 0, Empty = 0;
};

TLeft Classify(const TFolder &left, const TFolder &after)
{
    TLeft out;
    for (const auto &[name, held] : left) {
        const qsizetype tag = name.indexOf(QLatin1String(".~new"));
        if (tag < 0)
            continue;
        const QString target = name.left(tag);
        const QByteArray bytes = held.mid(held.indexOf(' ') + 1);
        // As long as the file put in place, and the same file (a card read
        // back alike may yet lack its last bytes).
        const QByteArray made = after.count(target) ? after.at(target) : QByteArray();
        const qsizetype mode = made.indexOf(' ') + 1;
        if (bytes.isEmpty())
            ++out.Empty;
        else if (mode > 0 && made.size() - mode == bytes.size() && SameFile(target, made.left(mode) + bytes, made))
            ++out.Whole;
        else
            ++out.Part;
    }
    return out;
}

// The sentences of a box about the new files it found, against what the
// kill left of them.
void CheckSentences(const QString &box, const TLeft &left, qsizetype targets)
{
    if (box.isEmpty())
        return;
    SCOPED_TRACE(testing::Message() << "left whole " << left.Whole << ", a part " << left.Part << ", empty "
                                    << left.Empty << "\n"
                                    << box.toStdString());
    EXPECT_FALSE(box.contains(QStringLiteral("не может признать"))) << "a file of the program's called another's";
    if (box.contains(QStringLiteral("Новый файл не был записан до конца"))) {
        EXPECT_GE(left.Part, 1) << "told not written to the end, none was cut off";
    }
    if (box.contains(QStringLiteral("Новые файлы не были записаны до конца"))) {
        EXPECT_TRUE(left.Part + left.Empty > 0 || left.Whole < targets) << "told not written to the end, all were";
    }
    if (box.contains(QStringLiteral("Недописанный файл удалён"))
        || box.contains(QStringLiteral("Недописанные файлы удалены"))) {
        EXPECT_GE(left.Part, 1) << "a file written whole removed as not written to the end";
        EXPECT_EQ(left.Whole, 0) << "a file written whole removed as not written to the end";
    }
    if (box.contains(QStringLiteral("Записанный файл удалён"))) {
        EXPECT_EQ(left.Whole, 1);
    }
    if (box.contains(QStringLiteral("был записан полностью")) || box.contains(QStringLiteral("были записаны полностью"))) {
        EXPECT_EQ(left.Part, 0) << "told written whole, one was cut off";
    }
    const auto count = [&box](const char *what) {
        const QRegularExpression re(QString::fromUtf8(what) + QStringLiteral(": (\\d+)"));
        const auto m = re.match(box);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    if (const int n = count("недописанных"); n >= 0) {
        EXPECT_EQ(n, left.Part) << "the files cut off miscounted";
    }
    if (const int n = count("записанных полностью"); n >= 0) {
        EXPECT_EQ(n, left.Whole) << "the files written whole miscounted";
    }
    if (const int n = count("пустых"); n >= 0) {
        EXPECT_EQ(n, left.Empty) << "the empty files miscounted";
    }
}

struct TWindow {
    long First, LastWrite, Sealed;
};

void KillThroughSeal(const TKind &kind, size_t behaviour)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const TBehaviour b = Behaviours()[behaviour];
    TKill run;
    run.SaveTest = QStringLiteral("StreamSealCallKillChild.Write");
    run.StartTest = QStringLiteral("StreamSealCallKillChild.Start");
    run.Env.insert(QString::fromLatin1(kKindVar), QString::number(&kind - kKinds));
    run.Templ = TestPaths::ScratchDir();
    // A BP card written over the one that stood at its name.
    if (kind.Index == BpCard) {
        ASSERT_FALSE(BpCardBuilder::Kx40Card().WriteTo(run.Templ).isEmpty());
        ASSERT_TRUE(QFileInfo::exists(run.Templ + QLatin1Char('/') + kind.Targets.front()));
    }
    run.Before = OnDisk(run.Templ);
    if (kind.Index == RecordingCopy) {
        const QByteArray raw = Pattern(700 * 1024, 1), wav = Pattern(90 * 1024 + 5, 2);
        run.Prepare = [raw, wav](const QString &, const QString &config) {
            ASSERT_TRUE(QDir().mkpath(MemoryCard(config)));
            ASSERT_TRUE(TestFiles::WriteBytes(MemoryCard(config) + QStringLiteral("/rec.raw"), raw));
            ASSERT_TRUE(TestFiles::WriteBytes(MemoryCard(config) + QStringLiteral("/rec.wav"), wav));
        };
    }
    long from = 0, calls = 0;
    MeasureSave(run, b, from, calls);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // Each file's window: from its last two writes of data through its seal
    // and the call after it.
    std::vector<TWindow> windows;
    long before = from;
    for (qsizetype at = run.Said.indexOf("SEALED:"); at >= 0; at = run.Said.indexOf("SEALED:", at + 1)) {
        const long sealed = run.Said.mid(at + 7).split('\n').front().trimmed().toLong();
        std::vector<long> writes;
        for (const long w : run.Writes)
            if (w > before && w <= sealed)
                writes.push_back(w);
        ASSERT_FALSE(writes.empty()) << "a file sealed without a write";
        windows.push_back({writes.size() > 1 ? writes[writes.size() - 2] : writes.back(), writes.back(), sealed});
        before = sealed;
    }
    ASSERT_EQ(windows.size(), size_t(kind.Targets.size())) << run.Said.toStdString();
    int points = 0;
    for (size_t file = 0; file < windows.size(); ++file) {
        const TWindow &w = windows[file];
        for (long k = w.First; k <= std::min(w.Sealed + 1, calls) && !::testing::Test::HasFailure(); ++k) {
            SCOPED_TRACE(testing::Message() << b.What << ", " << kind.What << ", " << kind.Targets[qsizetype(file)].toStdString()
                                            << ": save killed at call " << k << " (last write of data at "
                                            << w.LastWrite << ", sealed by " << w.Sealed << ")");
            TKill cut = run;
            cut.CutSeed = 20261218u + unsigned(k);
            auto left = std::make_shared<TFolder>();
            cut.Left = [left](const TFolder &folder) { *left = folder; };
            // Every byte of the last file written when the kill came: the
            // work is finished by the start, whatever the list had of it.
            const bool whole = k > w.LastWrite && file + 1 == windows.size();
            cut.Check = [&run, &kind, left, whole](const TFolder &now, const QStringList &, const std::string &told) {
                const TFolder card = CardOnly(now);
                EXPECT_TRUE(Same(card, run.Before) || Same(card, CardOnly(run.After)))
                    << "neither as before nor as after:" << Differ(card, run.Before) << " /"
                    << Differ(card, CardOnly(run.After)) << "\n"
                    << told;
                if (whole) {
                    EXPECT_TRUE(Same(card, CardOnly(run.After)))
                        << "written whole, not put in place:" << Differ(card, CardOnly(run.After)) << "\n"
                        << told;
                }
                const QString first = QString::fromStdString(told).section(QStringLiteral("\n----\n"), 0, 0);
                CheckSentences(first, Classify(*left, run.After), kind.Targets.size());
                std::printf("ROUND: %s | %s | %s\n", kind.What, whole ? "whole" : "not whole",
                            first.isEmpty() ? "no box" : qPrintable(first.section(QLatin1String("\n\n"), 1, 1)));
            };
            bool startKilled = false;
            KillAndStart(cut, b, k, 0, startKilled);
            ++points;
        }
    }
    std::printf("TABLE: %s | %s | last writes through the seal | %d kill points\n", b.What, kind.What, points);
}

} // namespace

// Each kind on the same medium, and on the medium mounted anew with links
// and the rename flag refused (a share's).
using TCase = std::tuple<int, size_t>;

class StreamSealCallKill : public testing::TestWithParam<TCase> {};

TEST_P(StreamSealCallKill, KilledFromTheLastWritesThroughTheSeal)
{
    KillThroughSeal(kKinds[std::get<0>(GetParam())], std::get<1>(GetParam()));
}

namespace {

std::string CaseName(const testing::TestParamInfo<TCase> &info)
{
    static const char *const kNames[] = {"BpCard", "StoppableCard", "RecordingCopy", "PrintToFile",
                                         "PrintToFileOnAChunksEnd"};
    return std::string(kNames[std::get<0>(info.param)])
        + (std::get<1>(info.param) == Ordinary ? "SameMedium" : "MountedAnewOnAShare");
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Streams, StreamSealCallKill,
                         testing::Combine(testing::Range(0, int(std::size(kKinds))),
                                          testing::Values(size_t(Ordinary), size_t(RenumberedNoLinks))),
                         CaseName);
