#include "CallKill.h"

#include "ChildProcess.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "Common/LeftAtStart.h"
#include "card/EcgCard.h"
#include "platform/OwnFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace CallKill {

namespace {

QByteArray ReadAll(const QString &path) { return TestFiles::ReadBytes(path); }

// The XML card is a container stamped with the time it was written: two
// saves of one edit differ in those bytes, and are the same card when they
// read back the same.
QString ReportOf(const QByteArray &bytes)
{
    const QString path = TestPaths::ScratchDir() + QStringLiteral("/read.vorn");
    if (!TestFiles::WriteBytes(path, bytes))
        return QStringLiteral("(not written)");
    TEcgCard card;
    return card.LoadCard(path, true) == 0 ? card.GetReportText() : QStringLiteral("(unreadable)");
}

// A blood-pressure card is stamped with the date and time of its change
// (one written from the recorder's data, of its making too).
QByteArray Unstamped(QByteArray bytes)
{
    static const QRegularExpression stamp(QStringLiteral("<(Дата|Время)_(изменения|создания)>[^<]*</"));
    return QString::fromUtf8(bytes).replace(stamp, QStringLiteral("<\\1_\\2></")).toUtf8();
}

// The medium mounted anew: the same names, bytes, modes and times, every
// file a new inode (made while the old ones still stand, so that no number
// comes back).
void Renumber(const QString &dir)
{
    const QString fresh = dir + QStringLiteral(".remounted");
    ASSERT_TRUE(QDir().mkpath(fresh));
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray from = QFile::encodeName(dir + QLatin1Char('/') + name);
        const QByteArray to = QFile::encodeName(fresh + QLatin1Char('/') + name);
        struct stat st {};
        ASSERT_EQ(::lstat(from.constData(), &st), 0);
        ASSERT_TRUE(TestFiles::WriteBytes(QFile::decodeName(to), ReadAll(QFile::decodeName(from))));
        ASSERT_EQ(::chmod(to.constData(), st.st_mode & 07777), 0);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, to.constData(), times, 0), 0);
    }
    ASSERT_TRUE(QDir(dir).removeRecursively());
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(dir).constData()), 0);
}

// Each list as the previous make wrote it: a save's files without their
// digests and the old file's seal.
void ToOlderLists(const QString &config)
{
    for (const QString &name : QDir(ListFolder(config)).entryList({QStringLiteral("*.list")}, QDir::Files)) {
        const QString path = ListFolder(config) + QLatin1Char('/') + name;
        QList<QByteArray> lines = ReadAll(path).split('\n');
        for (QByteArray &line : lines)
            if (line.startsWith("M "))
                line = line.split(' ').mid(0, 14).join(' ');
        ASSERT_TRUE(TestFiles::WriteBytes(path, lines.join('\n')));
    }
}

} // namespace

QString Shim() { return QCoreApplication::applicationDirPath() + QStringLiteral("/libvorn_file_shim.so"); }

namespace {

// A sanitized test program has the sanitizer's runtime as a library of its
// own, which must come before every other library of the child, the shim
// too: where this program has one, the child preloads it first. Empty in a
// plain build, or where the runtime is part of the program itself.
QString SanitizerRuntime()
{
    void *const init = ::dlsym(RTLD_DEFAULT, "__asan_init");
    Dl_info info {};
    if (!init || ::dladdr(init, &info) == 0 || !info.dli_fname)
        return {};
    const QString library = QFile::decodeName(info.dli_fname);
    return QFileInfo(library).fileName().contains(QLatin1String(".so")) ? library : QString();
}

} // namespace

QString ShimPreload()
{
    const QString runtime = SanitizerRuntime();
    return runtime.isEmpty() ? Shim() : runtime + QLatin1Char(':') + Shim();
}

TFolder OnDisk(const QString &folder)
{
    TFolder all;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat st {};
        ::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st);
        all[name] = QByteArray::number(st.st_mode & 07777, 8) + ' ' + ReadAll(folder + QLatin1Char('/') + name);
    }
    return all;
}

std::string Differ(const TFolder &a, const TFolder &b)
{
    std::string out;
    for (const auto &[name, bytes] : a)
        if (!b.count(name))
            out += " -" + name.toStdString();
        else if (b.at(name) != bytes)
            out += " ~" + name.toStdString() + "(" + bytes.left(bytes.indexOf(' ')).toStdString() + "/"
                + b.at(name).left(b.at(name).indexOf(' ')).toStdString() + ")";
    for (const auto &[name, bytes] : b)
        if (!a.count(name))
            out += " +" + name.toStdString();
    return out;
}

bool SameFile(const QString &name, const QByteArray &a, const QByteArray &b)
{
    if (a == b)
        return true;
    const qsizetype sa = a.indexOf(' '), sb = b.indexOf(' ');
    if (a.left(sa) != b.left(sb))
        return false;
    if (name.endsWith(QLatin1String(".bpm")))
        return Unstamped(a.mid(sa + 1)) == Unstamped(b.mid(sb + 1));
    if (!name.endsWith(QLatin1String(".vorn")))
        return false;
    const QString read = ReportOf(a.mid(sa + 1));
    return !read.startsWith(QLatin1Char('(')) && read == ReportOf(b.mid(sb + 1));
}

bool Same(const TFolder &a, const TFolder &b)
{
    if (a.size() != b.size())
        return false;
    for (const auto &[name, bytes] : a)
        if (!b.count(name) || !SameFile(name, bytes, b.at(name)))
            return false;
    return true;
}

bool Ours(const QString &name) { return name.contains(QLatin1String(".~")); }

TFolder CardOnly(const TFolder &all)
{
    TFolder card;
    for (const auto &[name, bytes] : all)
        if (!Ours(name))
            card[name] = bytes;
    return card;
}

QString ListFolder(const QString &config) { return config + QStringLiteral("/VornDesk/temporaries"); }

bool ListLeft(const QString &config)
{
    return !QDir(ListFolder(config)).entryList({QStringLiteral("*.list")}, QDir::Files | QDir::Hidden).isEmpty();
}

std::vector<TBehaviour> Behaviours()
{
    const QString noFlags = QStringLiteral("VORN_SHIM_NO_FLAGS=1"), noLinks = QStringLiteral("VORN_SHIM_NO_LINKS=1"),
                  noModes = QStringLiteral("VORN_SHIM_NO_MODES=1");
    return {
        {"ordinary", {}, {}, {}, false},
        {"rename flags and links refused", {noFlags, noLinks}, {noFlags, noLinks}, {noFlags, noLinks}, false},
        {"inode numbers renewed before the next start", {}, {}, {}, true},
        {"read-only at the next start, then writable", {}, {QStringLiteral("VORN_SHIM_READONLY=1")}, {}, false},
        {"rename flags refused, links fail for want of room at the next start",
         {noFlags},
         {noFlags, QStringLiteral("VORN_SHIM_LINK_ERR=%1").arg(ENOSPC)},
         {noFlags},
         false},
        {"modes cannot be set", {noModes}, {noModes}, {noModes}, false},
        {"a list of the previous make", {}, {}, {}, false, true},
        {"rename flags refused, read-only at the next start, then writable",
         {noFlags},
         {noFlags, QStringLiteral("VORN_SHIM_READONLY=1")},
         {noFlags},
         false},
        {"rename flags and links refused, inode numbers renewed before the next start",
         {noFlags, noLinks},
         {noFlags, noLinks},
         {noFlags, noLinks},
         true},
    };
}

TRun RunChild(const QString &test, QProcessEnvironment env, const QString &dir, const QString &config,
              const QStringList &shim, long killAt)
{
    // Inside the child's settings folder, which goes with the test's own.
    const QString count = config + QStringLiteral("/shim.calls");
    const QString writes = config + QStringLiteral("/shim.writes");
    QFile::remove(count);
    QFile::remove(writes);
    env.insert(QStringLiteral("VORN_SHIM_WRITES"), writes);
    env.insert(QStringLiteral("LD_PRELOAD"), ShimPreload());
    env.insert(QStringLiteral("VORN_SHIM_WATCH"), dir + QLatin1Char(':') + ListFolder(config));
    env.insert(QStringLiteral("VORN_SHIM_COUNT"), count);
    if (killAt > 0)
        env.insert(QStringLiteral("VORN_SHIM_KILL_AT"), QString::number(killAt));
    for (const QString &var : shim)
        env.insert(var.section(QLatin1Char('='), 0, 0), var.section(QLatin1Char('='), 1));
    const ChildProcess::TResult r = ChildProcess::RunTest(test, env);
    // A file the child still had open when it was renamed over or removed
    // stays, on a FUSE share, under a hidden name of the share's own until
    // the share has heard that the ended child closed it, which comes after
    // the child's end: what the child left is looked at (and copied) once
    // those are gone.
    TestWait::WaitFor(
        [&dir] {
            return QDir(dir)
                .entryList({QStringLiteral(".fuse_hidden*")}, QDir::Files | QDir::Hidden | QDir::System)
                .isEmpty();
        },
        60000);
    TRun run;
    run.Killed = r.Finished && r.ExitCode == -1;
    run.Output = r.Output;
    run.Calls = ReadAll(count).trimmed().toLong();
    for (const QByteArray &line : ReadAll(writes).split('\n'))
        if (!line.trimmed().isEmpty())
            run.Writes.push_back(line.trimmed().toLong());
    if (const qsizetype at = r.Output.indexOf("BOX:"); at >= 0)
        run.Box = QString::fromUtf8(QByteArray::fromHex(r.Output.mid(at + 4).split('\n').front()));
    return run;
}

void TellFrom()
{
    std::printf("FROM:%ld\n", ReadAll(qEnvironmentVariable("VORN_SHIM_COUNT")).trimmed().toLong());
    std::fflush(stdout);
}

void TellSaved()
{
    std::printf("SAVED\n");
    std::fflush(stdout);
}

namespace {

// A card folder of its own, copied from the kind's template, a settings
// folder of its own, and the child's environment naming both: what each run
// of a child starts from.
void FreshCard(const TKill &run, QString &dir, QString &config, QProcessEnvironment &env)
{
    dir = TestPaths::ScratchDir() + QStringLiteral("/card");
    config = TestPaths::ScratchDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const QString &name : QDir(run.Templ).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(run.Templ + QLatin1Char('/') + name, dir + QLatin1Char('/') + name));
    if (run.Prepare)
        run.Prepare(dir, config);
    env = run.Env;
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kConfigVar), config);
}

} // namespace

void MeasureSave(TKill &run, const TBehaviour &b, long &from, long &calls)
{
    QString dir, config;
    QProcessEnvironment env;
    FreshCard(run, dir, config, env);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const TRun save = RunChild(run.SaveTest, env, dir, config, b.Save, 0);
    ASSERT_TRUE(save.Output.contains("SAVED")) << save.Output.toStdString();
    run.After = OnDisk(dir);
    run.Writes = save.Writes;
    run.Said = save.Output;
    const qsizetype at = save.Output.indexOf("FROM:");
    from = at < 0 ? 0 : save.Output.mid(at + 5).split('\n').front().trimmed().toLong();
    calls = save.Calls;
}

void CheckBox(const QString &box, const QString &dir, const TFolder &now, const TFolder &before, const TFolder &after,
              bool listLeft, QStringList &named, const std::function<bool(const TFolder &)> &finished)
{
    if (box.isEmpty())
        return;
    SCOPED_TRACE(box.toStdString());
    EXPECT_FALSE(box.contains(QStringLiteral("системная ошибка")));
    EXPECT_FALSE(box.contains(QStringLiteral("уже заменён")));
    const TFolder card = CardOnly(now);
    if (box.contains(QStringLiteral("сохранение завершено"))) {
        EXPECT_TRUE(finished ? finished(card) : Same(card, after))
            << "told finished, not as after the save:" << Differ(card, after);
    }
    if (box.contains(QStringLiteral("остались как были")) || box.contains(QStringLiteral("остался как был"))
        || box.contains(QStringLiteral("возвращены на место"))) {
        EXPECT_TRUE(Same(card, before)) << "told as before, not as before the save:" << Differ(card, before);
    }
    if (box.contains(QStringLiteral("при следующем запуске"))) {
        EXPECT_TRUE(listLeft) << "told for the next start, nothing left for it";
    }
    // Each file named: where it is said to be.
    const QString folder = QDir::toNativeSeparators(dir) + QLatin1Char('/');
    for (qsizetype at = box.indexOf(folder); at >= 0; at = box.indexOf(folder, at + 1)) {
        qsizetype end = at + folder.size();
        while (end < box.size() && box[end] != QLatin1Char('\n') && box[end] != QLatin1Char(';')
               && !(box[end] == QLatin1Char(' ') && !box.mid(end).startsWith(QStringLiteral(" (сохранено")))
               && !(box[end] == QLatin1Char('.') && (end + 1 == box.size() || box[end + 1] == QLatin1Char('\n'))))
            ++end;
        named << box.mid(at + folder.size(), end - at - folder.size());
    }
    // "Правка сохранена в файле X; переименуйте его в Y": X holds Y's new bytes.
    static const QRegularExpression kept(
        QStringLiteral("Правка сохранена в файле ([^;\n]+?)(?:; переименуйте его в ([^\n]+?))?\\.(?:\n|$)"));
    for (auto m = kept.globalMatch(box); m.hasNext();) {
        const auto match = m.next();
        const QString file = QFileInfo(match.captured(1)).fileName();
        ASSERT_EQ(now.count(file), 1u) << "named, not there: " << file.toStdString();
        if (!match.captured(2).isEmpty()) {
            const QString target = QFileInfo(match.captured(2)).fileName();
            ASSERT_EQ(after.count(target), 1u) << target.toStdString();
            const QByteArray held = now.at(file), edit = after.at(target);
            EXPECT_TRUE(SameFile(target, edit.left(edit.indexOf(' ')) + held.mid(held.indexOf(' ')), edit))
                << file.toStdString() << " does not hold the edit of " << target.toStdString();
            // An edit its target holds already is no edit kept aside.
            if (now.count(target)) {
                const QByteArray there = now.at(target);
                EXPECT_FALSE(SameFile(target, there.left(there.indexOf(' ')) + held.mid(held.indexOf(' ')), there))
                    << target.toStdString() << " holds the bytes of " << file.toStdString() << " already";
            }
        }
    }
    // A file told it cannot be put back is not as before already.
    const QString notBack = QStringLiteral("Вернуть прежние файлы на место сейчас нельзя");
    if (const qsizetype at = box.indexOf(notBack); at >= 0) {
        const QStringList lines = box.mid(at).split(QLatin1Char('\n'));
        for (qsizetype i = 1; i < lines.size() && lines[i].startsWith(folder); ++i) {
            const QString file = lines[i].mid(folder.size());
            if (now.count(file) && before.count(file)) {
                EXPECT_FALSE(SameFile(file, now.at(file), before.at(file)))
                    << "told it cannot be put back, as before already: " << file.toStdString();
            }
        }
    }
}

namespace {
void EditsNamed(const QString &box, QStringList &edits);
} // namespace

void KillAndStart(const TKill &run, const TBehaviour &b, long k, long j, bool &startKilled)
{
    startKilled = false;
    QString dir, config;
    QProcessEnvironment env;
    FreshCard(run, dir, config, env);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    QStringList saveShim = b.Save;
    if (run.CutSeed != 0)
        saveShim << QStringLiteral("VORN_SHIM_CUT_SEED=%1").arg(run.CutSeed);
    const TRun save = RunChild(run.SaveTest, env, dir, config, saveShim, k);
    ASSERT_TRUE(save.Killed) << save.Output.toStdString();
    if (run.Left)
        run.Left(OnDisk(dir));
    if (b.Renumber)
        Renumber(dir);
    if (b.OlderList)
        ToOlderLists(config);
    QStringList boxes, named;
    const TRun first = RunChild(run.StartTest, env, dir, config, b.First, j);
    if (j > 0 && !first.Killed)
        return; // the start has fewer calls than that
    startKilled = first.Killed;
    if (j == 0) {
        ASSERT_FALSE(first.Killed) << first.Output.toStdString();
    }
    // A box printed has been shown, even by a start killed after it (before
    // it marked what the box names as told): what it names is named.
    CheckBox(first.Box, dir, OnDisk(dir), run.Before, run.After, ListLeft(config), named, run.Finished);
    boxes << first.Box;
    // Later starts, until nothing is left for one (three at most).
    for (int again = 0; again < 3 && ListLeft(config); ++again) {
        const TRun later = RunChild(run.StartTest, env, dir, config, b.Later, 0);
        ASSERT_FALSE(later.Killed) << later.Output.toStdString();
        CheckBox(later.Box, dir, OnDisk(dir), run.Before, run.After, ListLeft(config), named, run.Finished);
        boxes << later.Box;
    }
    const std::string told = boxes.join(QStringLiteral("\n----\n")).toStdString();
    const TFolder now = OnDisk(dir);
    const TFolder card = CardOnly(now);
    if (run.Check) {
        run.Check(now, named, told);
    } else {
        EXPECT_TRUE(Same(card, run.Before) || Same(card, run.After))
            << "the card is neither as before nor as after the save:" << Differ(card, run.Before) << " /"
            << Differ(card, run.After) << "\n"
            << told;
    }
    // Every file of the program's left is named.
    for (const auto &[name, bytes] : now) {
        if (Ours(name)) {
            EXPECT_TRUE(named.contains(name)) << "left unnamed: " << name.toStdString() << "\n" << told;
        }
    }
    EXPECT_FALSE(ListLeft(config)) << "the list is still there";
    if (run.CutSeed != 0 || run.Strict) {
        // A write cut off leaves a file the program knows: none is called
        // another's, and none is left but one holding the edit.
        QStringList edits;
        for (const QString &box : boxes)
            EditsNamed(box, edits);
        EXPECT_FALSE(QString::fromStdString(told).contains(QStringLiteral("не может признать сво")))
            << "a file of the program's called another's:\n" << told;
        for (const auto &[name, bytes] : now)
            if (Ours(name)) {
                EXPECT_TRUE(edits.contains(name)) << "left, not holding the edit: " << name.toStdString() << " ("
                                                  << bytes.size() - bytes.indexOf(' ') - 1 << " bytes)\n"
                                                  << told;
            }
    }
}

void KillRoundsOnOneFolder(const TKill &run, const TBehaviour &b, const char *kind, unsigned seed, int rounds)
{
    QString dir, config;
    QProcessEnvironment env;
    FreshCard(run, dir, config, env);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The save's calls, measured once on a folder of its own.
    TKill measure = run;
    long from = 0, calls = 0;
    MeasureSave(measure, b, from, calls);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_GT(calls, from);
    uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    const auto draw = [&state](long below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return 1 + long((state >> 33) % uint64_t(below));
    };
    for (int round = 1; round <= rounds && !::testing::Test::HasFailure(); ++round) {
        if (run.Reset)
            run.Reset(dir, config);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const long k = from + draw(calls - from);
        SCOPED_TRACE(testing::Message() << b.What << ", " << kind << ", round " << round << ": save killed at call "
                                        << k);
        QStringList saveShim = b.Save;
        saveShim << QStringLiteral("VORN_SHIM_CUT_SEED=%1").arg(seed + unsigned(round));
        const TRun save = RunChild(run.SaveTest, env, dir, config, saveShim, k);
        ASSERT_TRUE(save.Killed || save.Output.contains("SAVED")) << save.Output.toStdString();
        QStringList boxes, named, edits;
        for (int again = 0; again < 4 && (again == 0 || ListLeft(config)); ++again) {
            if (b.Renumber)
                Renumber(dir);
            const TRun start = RunChild(run.StartTest, env, dir, config, again == 0 ? b.First : b.Later, 0);
            ASSERT_FALSE(start.Killed) << start.Output.toStdString();
            CheckBox(start.Box, dir, OnDisk(dir), run.Before, measure.After, ListLeft(config), named, run.Finished);
            boxes << start.Box;
        }
        const std::string told = boxes.join(QStringLiteral("\n----\n")).toStdString();
        for (const QString &box : boxes)
            EditsNamed(box, edits);
        EXPECT_FALSE(QString::fromStdString(told).contains(QStringLiteral("не может признать сво")))
            << "a file of the program's called another's:\n" << told;
        const TFolder now = OnDisk(dir);
        qint64 bytes = 0;
        int left = 0;
        for (const auto &[name, held] : now) {
            bytes += held.size() - held.indexOf(' ') - 1;
            if (Ours(name)) {
                ++left;
                EXPECT_TRUE(edits.contains(name)) << "left, not holding the edit: " << name.toStdString() << "\n"
                                                  << told;
            }
        }
        EXPECT_FALSE(ListLeft(config)) << "the list is still there\n" << told;
        if (run.Check)
            run.Check(now, named, told);
        std::printf("ROUND: %s | %s | round %d | save killed at %ld of %ld | %zu files, %lld bytes, %d of the "
                    "program's\n",
                    b.What, kind, round, k, calls, now.size(), static_cast<long long>(bytes), left);
        std::fflush(stdout);
    }
}

void CutEverywhere(const TKill &run, const TBehaviour &b, const char *kind, long from, unsigned seed)
{
    int points = 0;
    for (const long k : run.Writes) {
        if (k <= from || ::testing::Test::HasFailure())
            continue;
        SCOPED_TRACE(testing::Message() << b.What << ", " << kind << ", save killed inside the write at call " << k);
        TKill cut = run;
        cut.CutSeed = seed + unsigned(k);
        bool startKilled = false;
        KillAndStart(cut, b, k, 0, startKilled);
        ++points;
    }
    EXPECT_GT(points, 0) << "no write of the save";
    std::printf("TABLE: %s | %s | cut inside writes | %d kill points\n", b.What, kind, points);
}

void KillEverywhere(const TKill &run, const TBehaviour &b, const char *kind, long from, long calls, bool inSweep,
                    long part, long parts)
{
    ASSERT_GT(calls, from);
    int points = 0;
    // The sweep after a few save points: the last ones, where the start has
    // the most to settle, and one mid-way.
    const long stride = std::max(1L, (calls - from) / 4);
    for (long k = from + 1, i = 0; k <= calls && !::testing::Test::HasFailure(); ++k, ++i) {
        bool startKilled = false;
        if (!inSweep) {
            if (i % parts != part)
                continue;
            SCOPED_TRACE(testing::Message() << b.What << ", " << kind << ", save killed at call " << k);
            KillAndStart(run, b, k, 0, startKilled);
            ++points;
            continue;
        }
        if ((calls - k) % stride != 0)
            continue;
        for (long j = 1; !::testing::Test::HasFailure(); ++j) {
            if ((j - 1) % parts != part)
                continue;
            SCOPED_TRACE(testing::Message() << b.What << ", " << kind << ", save killed at call " << k
                                            << ", first start killed at call " << j);
            KillAndStart(run, b, k, j, startKilled);
            if (!startKilled)
                break; // past the start's last call
            ++points;
        }
    }
    std::printf("TABLE: %s | %s | %s (part %ld of %ld) | %d kill points\n", b.What, kind, inSweep ? "sweep" : "save",
                part + 1, parts, points);
}

std::vector<TBehaviour> RoundBehaviours()
{
    std::vector<TBehaviour> all = Behaviours();
    // Every round renumbers, on a share's ways as well (the FAT stick).
    all.erase(all.begin() + long(RenumberedNoLinks));
    all.erase(all.begin() + long(Renumbered));
    const QStringList fat{QStringLiteral("VORN_SHIM_NO_FLAGS=1"), QStringLiteral("VORN_SHIM_NO_LINKS=1"),
                          QStringLiteral("VORN_SHIM_NO_MODES=1")};
    all.push_back({"a FAT stick through FUSE: no rename flags, links or modes", fat, fat, fat, false});
    return all;
}

namespace {

// The files a box names as holding the user's edit.
void EditsNamed(const QString &box, QStringList &edits)
{
    static const QRegularExpression kept(QStringLiteral("Правка сохранена в файле ([^;\n]+?)(?:;|\\.(?:\n|$))"));
    for (auto m = kept.globalMatch(box); m.hasNext();)
        edits << QFileInfo(m.next().captured(1)).fileName();
}

} // namespace

void KillRounds(const TKill &run, const TBehaviour &b, const char *kind, unsigned seed, int rounds, bool remount)
{
    QString dir, config;
    QProcessEnvironment env;
    FreshCard(run, dir, config, env);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // A generator of the test's own, the same on every machine.
    uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    const auto draw = [&state](long below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return 1 + long((state >> 33) % uint64_t(below));
    };
    QStringList edits;
    const size_t cardFiles = CardOnly(OnDisk(dir)).size();
    for (int round = 1; round <= rounds && !::testing::Test::HasFailure(); ++round) {
        env.insert(QString::fromLatin1(kRoundVar), QString::number(round));
        const TFolder before = OnDisk(dir);
        // The round's save whole, on a copy: the folder after it, and its calls.
        TKill measure = run;
        measure.Templ = TestPaths::ScratchDir();
        for (const auto &[name, bytes] : before)
            ASSERT_TRUE(QFile::copy(dir + QLatin1Char('/') + name, measure.Templ + QLatin1Char('/') + name));
        measure.Prepare = {};
        measure.Env.insert(QString::fromLatin1(kRoundVar), QString::number(round));
        long from = 0, calls = 0;
        MeasureSave(measure, b, from, calls);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_GT(calls, from);
        const TFolder after = CardOnly(measure.After);
        // A start after a kill makes fewer calls than a whole save, as a rule.
        const long k = from + draw(calls - from), j = draw(std::max(8L, (calls - from) / 2));
        SCOPED_TRACE(testing::Message() << b.What << ", " << kind << ", round " << round << ": save killed at call "
                                        << k << ", first start at call " << j);
        const TRun save = RunChild(run.SaveTest, env, dir, config, b.Save, k);
        ASSERT_TRUE(save.Killed || save.Output.contains("SAVED")) << save.Output.toStdString();
        // A save whose bytes reached the card's folder, not yet whole there
        // (a file of the program's holding bytes, the card mixed), was cut
        // off: some box of the round says so.
        bool reached = false;
        {
            const TFolder killed = OnDisk(dir);
            const TFolder card = CardOnly(killed);
            reached = save.Killed && !Same(card, CardOnly(before)) && !Same(card, after);
            for (const auto &[name, bytes] : killed)
                reached = reached || (save.Killed && Ours(name) && !before.count(name) && !bytes.endsWith(' '));
        }
        if (remount)
            Renumber(dir);
        if (b.OlderList)
            ToOlderLists(config);
        QStringList boxes, named;
        const TRun first = RunChild(run.StartTest, env, dir, config, b.First, j);
        if (remount)
            Renumber(dir);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        CheckBox(first.Box, dir, OnDisk(dir), CardOnly(before), after, ListLeft(config), named, run.Finished);
        boxes << first.Box;
        for (int again = 0; again < 3 && ListLeft(config); ++again) {
            const TRun later = RunChild(run.StartTest, env, dir, config, b.Later, 0);
            ASSERT_FALSE(later.Killed) << later.Output.toStdString();
            CheckBox(later.Box, dir, OnDisk(dir), CardOnly(before), after, ListLeft(config), named, run.Finished);
            boxes << later.Box;
        }
        for (const QString &box : boxes)
            EditsNamed(box, edits);
        if (reached) {
            EXPECT_TRUE(boxes.join(QString()).contains(QStringLiteral("Программа была прервана во время сохранения")))
                << "a save cut off, told by no box:\n"
                << boxes.join(QStringLiteral("\n----\n")).toStdString() << "\nfirst start: " << first.Output.toStdString();
        }
        const std::string told = boxes.join(QStringLiteral("\n----\n")).toStdString();
        const TFolder now = OnDisk(dir);
        const TFolder card = CardOnly(now);
        if (run.Check) {
            run.Check(now, named, told);
        } else {
            EXPECT_TRUE(Same(card, CardOnly(before)) || Same(card, after))
                << "the card is neither as before nor as after the round's save:" << Differ(card, CardOnly(before))
                << " /" << Differ(card, after) << "\n"
                << told;
        }
        // Nothing of the program's but what a box named as holding an edit.
        int left = 0;
        for (const auto &[name, bytes] : now)
            if (Ours(name)) {
                ++left;
                EXPECT_TRUE(edits.contains(name)) << "left, not named as holding the edit: " << name.toStdString()
                                                  << "\n"
                                                  << told;
            }
        EXPECT_FALSE(ListLeft(config)) << "the list is still there\n" << told;
        std::printf("ROUND: %s | %s | round %d | save killed at %ld of %ld, start at %ld%s | %zu files (%zu of the "
                    "card, %d holding an edit)\n",
                    b.What, kind, round, k, calls, j, first.Killed ? "" : " (not reached)", now.size(), cardFiles, left);
        std::fflush(stdout);
    }
}

void StartChild()
{
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const OwnFiles::TSwept swept = OwnFiles::SweepLeft();
    std::printf("BOX:%s\n", LeftAtStart::BoxText(swept.Texts).toUtf8().toHex().constData());
    std::fflush(stdout);
    // The box shown, as the program marks what it names told once its box
    // is: a start killed before names nothing for good.
    for (const uint64_t note : swept.Notes)
        LeftAtStart::Told(note);
}

} // namespace CallKill
