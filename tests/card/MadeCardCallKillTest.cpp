// A card made from a recorder's read-out, and a full recording with its
// voice notes copied from the memory card beside a card, killed at seeded
// calls (inside the write, where the call writes); the next start's box is
// read against the disk sentence by sentence: it speaks of what was being
// made (a card to read from the recorder again, a recording to copy again),
// never of an edit or of a file before it that never existed, names only
// the files whose making had begun, and leaves nothing of the program's.
#include "CardTestUtil.h"
#include "TestSkip.h"

#include "CallKill.h"
#include "ChildProcess.h"
#include "RecorderImage.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "card/CreateCardPack.h"
#include "ecglink/RecordCopy.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace CallKill;

namespace {

constexpr char kKindVar[] = "VORN_MADECARD_KIND";
enum TKindIndex { RecorderCard = 0, MemoryCopy = 1 };

const QString kCard = QStringLiteral("card.vorn"), kRaw = QStringLiteral("card.raw"),
              kWav = QStringLiteral("card.wav");

// The memory card: beside the settings folder, outside the folder watched.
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

// The names of the files a box names (on lines of their own).
QStringList Named(const QString &box)
{
    QStringList named;
    for (const QString &line : box.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1Char('/')))
            named << QFileInfo(line).fileName();
    return named;
}

} // namespace

TEST(MadeCardCallKillChild, Make)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by MadeCardCallKill";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const QString dir = qEnvironmentVariable(kDirVar), config = qEnvironmentVariable(kConfigVar);
    if (qEnvironmentVariableIntValue(kKindVar) == RecorderCard) {
        QStringList info{QStringLiteral("Режим_исследования=24"), QStringLiteral("Дата_начала=05-03-24"),
                         QStringLiteral("Метка_файла=VORN"), QStringLiteral("Время_начала=09:30"),
                         QStringLiteral("Имя=Первый")};
        TellFrom();
        TCreateCardPack().CreateEcgCard(dir + QLatin1Char('/') + kCard, RecorderImage::MakeContent(30, 3, 7).Streams(), 1,
                                        info);
        ASSERT_TRUE(QFileInfo::exists(dir + QLatin1Char('/') + kCard));
        TellSaved();
        return;
    }
    RecordCopy::THooks hooks;
    hooks.Started = [](const QString &, const QString &source, const QString &) {
        // The notes' copy begins: the calls made so far are the recording's.
        if (source.endsWith(QLatin1String(".wav"))) {
            std::printf("NOTES:");
            TellFrom();
        }
    };
    QByteArray buffer;
    TellFrom();
    const RecordCopy::TResult r =
        RecordCopy::CopyRecord(MemoryCard(config) + QStringLiteral("/rec.raw"), dir + QLatin1Char('/') + kRaw,
                               MemoryCard(config) + QStringLiteral("/rec.wav"), dir + QLatin1Char('/') + kWav, hooks,
                               buffer);
    ASSERT_EQ(r.Result, 0) << r.ErrorText.toStdString();
    TellSaved();
}

TEST(MadeCardCallKillChild, Start)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by MadeCardCallKill";
    StartChild();
}

namespace {

// Each sentence of the starts' boxes against the folder after them.
void CheckMade(TKindIndex kind, const TFolder &after, const TFolder &now, long k, long rawEnd,
               const std::string &told)
{
    const QString box = QString::fromStdString(told);
    SCOPED_TRACE(told);
    // Nothing was being edited, and no file stood at the names before.
    EXPECT_FALSE(box.contains(QStringLiteral("изменения"))) << "an edit spoken of";
    EXPECT_FALSE(box.contains(QStringLiteral("Правка"))) << "an edit spoken of";
    EXPECT_FALSE(box.contains(QStringLiteral("прежн"))) << "a file before spoken of";
    EXPECT_FALSE(box.contains(QStringLiteral("не может признать"))) << "a file of the program's called another's";
    EXPECT_FALSE(box.contains(QStringLiteral(".~"))) << "an inner name shown";
    const QStringList targets = kind == RecorderCard ? QStringList{kCard} : QStringList{kRaw, kWav};
    for (const QString &name : Named(box))
        EXPECT_TRUE(targets.contains(name)) << "named, not a file being made: " << name.toStdString();
    // What the folder holds: everything made, or nothing; nothing else.
    const TFolder files = CardOnly(now);
    for (const auto &[name, bytes] : now) {
        EXPECT_FALSE(Ours(name)) << "left: " << name.toStdString();
    }
    bool all = true, none = true;
    for (const QString &name : targets) {
        all = all && files.count(name) && SameFile(name, files.at(name), after.at(name));
        none = none && !files.count(name);
    }
    EXPECT_TRUE(all || none) << "neither made whole nor not made:" << Differ(files, after);
    EXPECT_EQ(files.size(), all ? targets.size() : 0u) << Differ(files, after);
    const QString done = kind == RecorderCard ? QStringLiteral("создание карты завершено")
                                              : QStringLiteral("копирование завершено");
    const QString again = kind == RecorderCard
        ? QStringLiteral("Карта не создана: прочитайте данные регистратора ещё раз.")
        : QStringLiteral("Полная запись не скопирована: скопируйте её с карты памяти ещё раз.");
    if (box.contains(done)) {
        EXPECT_TRUE(all) << "told made, not there whole";
    }
    if (box.contains(again)) {
        EXPECT_TRUE(none) << "told not made, yet there";
    }
    // A box tells whichever it was, once the work had begun to list its files.
    if (!box.isEmpty()) {
        EXPECT_TRUE(box.contains(done) != box.contains(again)) << "neither made nor not made told";
        const QString head = kind == RecorderCard
            ? QStringLiteral("Программа была прервана во время создания карты по данным регистратора:\n")
            : QStringLiteral("Программа была прервана во время копирования полной записи с карты памяти:\n");
        EXPECT_TRUE(box.startsWith(head)) << "not told what was being made";
    }
    std::printf("ROUND: %s | killed at call %ld | %s | named: %s\n",
                kind == RecorderCard ? "card made" : "recording copied", k,
                box.isEmpty() ? "no box" : box.contains(done) ? "made" : "not made",
                qPrintable(Named(box).join(QLatin1Char(' '))));
    // The notes' copy had not begun: they are not named.
    if (kind == MemoryCopy && k <= rawEnd) {
        EXPECT_FALSE(Named(box).contains(kWav)) << "the notes named, their copy not begun";
    }
}

void KillWhileMaking(TKindIndex kind, unsigned seed, int rounds)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const TBehaviour b = Behaviours()[Ordinary];
    TKill run;
    run.SaveTest = QStringLiteral("MadeCardCallKillChild.Make");
    run.StartTest = QStringLiteral("MadeCardCallKillChild.Start");
    run.Env.insert(QString::fromLatin1(kKindVar), QString::number(int(kind)));
    run.Templ = TestPaths::ScratchDir();
    run.Before = OnDisk(run.Templ);
    const QByteArray raw = Pattern(700 * 1024, 1), wav = Pattern(90 * 1024, 2);
    run.Prepare = [raw, wav](const QString &, const QString &config) {
        ASSERT_TRUE(QDir().mkpath(MemoryCard(config)));
        ASSERT_TRUE(TestFiles::WriteBytes(MemoryCard(config) + QStringLiteral("/rec.raw"), raw));
        ASSERT_TRUE(TestFiles::WriteBytes(MemoryCard(config) + QStringLiteral("/rec.wav"), wav));
    };
    long from = 0, calls = 0;
    MeasureSave(run, b, from, calls);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_GT(calls, from);
    // Where the notes' copy began: the last write of the recording's copy
    // before it.
    long rawEnd = calls;
    if (kind == MemoryCopy) {
        ASSERT_EQ(run.After.count(kRaw), 1u);
        ASSERT_EQ(run.After.at(kRaw).mid(run.After.at(kRaw).indexOf(' ') + 1), raw);
        // Measured once more to read where the notes began.
        const QString d = TestPaths::ScratchDir() + QStringLiteral("/card"), c = TestPaths::ScratchDir();
        ASSERT_TRUE(QDir().mkpath(d));
        run.Prepare(d, c);
        QProcessEnvironment env = run.Env;
        env.insert(QString::fromLatin1(kDirVar), d);
        env.insert(QString::fromLatin1(kConfigVar), c);
        const TRun measured = CallKill::RunChild(run.SaveTest, env, d, c, b.Save, 0);
        const qsizetype at = measured.Output.indexOf("NOTES:FROM:");
        ASSERT_GE(at, 0) << measured.Output.toStdString();
        const long notes = measured.Output.mid(at + 11).split('\n').front().trimmed().toLong();
        rawEnd = 0;
        for (const long w : measured.Writes)
            if (w < notes)
                rawEnd = std::max(rawEnd, w);
        ASSERT_GT(rawEnd, from);
    }
    run.Finished = [&run, kind](const TFolder &card) {
        for (const QString &name : kind == RecorderCard ? QStringList{kCard} : QStringList{kRaw, kWav})
            if (!card.count(name) || !SameFile(name, card.at(name), run.After.at(name)))
                return false;
        return true;
    };
    uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    for (int round = 1; round <= rounds && !::testing::Test::HasFailure(); ++round) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const long k = from + 1 + long((state >> 33) % uint64_t(calls - from));
        SCOPED_TRACE(testing::Message() << (kind == RecorderCard ? "card made" : "recording copied")
                                        << ", killed at call " << k << " of " << calls);
        TKill cut = run;
        cut.CutSeed = seed + unsigned(round);
        cut.Check = [kind, &run, k, rawEnd](const TFolder &now, const QStringList &, const std::string &told) {
            CheckMade(kind, run.After, now, k, rawEnd, told);
        };
        bool startKilled = false;
        KillAndStart(cut, b, k, 0, startKilled);
    }
}

} // namespace

TEST(MadeCardCallKill, CardMadeFromARecorderKilledAtSeededCalls) { KillWhileMaking(RecorderCard, 20261218u, 16); }

TEST(MadeCardCallKill, RecordingCopiedFromTheMemoryCardKilledAtSeededCalls)
{
    KillWhileMaking(MemoryCopy, 20261219u, 24);
}
