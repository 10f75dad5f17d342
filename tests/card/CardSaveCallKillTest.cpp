// A card save stopped at every call that changes a file (the save's own
// and those of the list of the program's files), and again the next
// start's sweep stopped at each of its calls, on each kind of file system a
// clinic has: a local disk; a share that takes neither the rename flag nor
// hard links; a medium mounted anew, where every inode number has changed;
// a folder read-only at the next start, writable at the one after; a share
// whose links fail for want of room; a stick that keeps no modes. After
// each, a start that can write; then the card's files are byte for byte as
// before the save or as after it, every file that holds the edit is in
// place or named, nothing else of the program's is left, and each box says
// only what was done.
#include "CardTestUtil.h"

#include "ChildProcess.h"
#include "RecorderImage.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "Common/LeftAtStart.h"
#include "card/CreateCardPack.h"
#include "platform/OwnFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

using namespace CardTest;

namespace {

constexpr char kKindVar[] = "VORN_CALLKILL_KIND";
constexpr char kDirVar[] = "VORN_CALLKILL_DIR";
constexpr char kConfigVar[] = "VORN_CALLKILL_CONFIG";

const QString kTyped = QStringLiteral("Заключение, набранное перед сбоем");

struct TKind {
    const char *What;
    bool Legacy;
};

const TKind kKinds[] = {{"legacy set", true}, {"XML card", false}};

QString MainName(const TKind &k) { return k.Legacy ? QStringLiteral("card.ecg") : QStringLiteral("card.vorn"); }

void WriteCard(const TKind &k, const QString &path)
{
    if (k.Legacy) {
        ASSERT_TRUE(FullCard().Write(path));
        return;
    }
    QStringList info{QStringLiteral("Режим_исследования=24"), QStringLiteral("Дата_начала=05-03-24"),
                           QStringLiteral("Метка_файла=VORN"), QStringLiteral("Время_начала=09:30"),
                           QStringLiteral("Имя=Первый")};
    TCreateCardPack().CreateEcgCard(path, RecorderImage::MakeContent(30, 3, 7).Streams(), 1, info);
    ASSERT_TRUE(QFileInfo::exists(path));
}

using TFolder = std::map<QString, QByteArray>;

// Each file of a folder: its mode and bytes.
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

// How two folders differ: names, and modes where the bytes agree.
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

// `a` and `b` of the file `name`, as "mode bytes".
bool SameFile(const QString &name, const QByteArray &a, const QByteArray &b)
{
    if (a == b)
        return true;
    const qsizetype sa = a.indexOf(' '), sb = b.indexOf(' ');
    if (!name.endsWith(QLatin1String(".vorn")) || a.left(sa) != b.left(sb))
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

QString ListFolder(const QString &config) { return config + QStringLiteral("/VornDesk/temporaries"); }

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

struct TBehaviour {
    const char *What;
    // The shim's variables for the save, the first start and every later one.
    QStringList Save, First, Later;
    bool Renumber = false;
    bool OlderList = false; // the list as the previous make wrote it
};

const QString kNoFlags = QStringLiteral("VORN_SHIM_NO_FLAGS=1");
const QString kNoLinks = QStringLiteral("VORN_SHIM_NO_LINKS=1");

std::vector<TBehaviour> Behaviours()
{
    return {
        {"ordinary", {}, {}, {}, false},
        {"rename flags and links refused", {kNoFlags, kNoLinks}, {kNoFlags, kNoLinks}, {kNoFlags, kNoLinks}, false},
        {"inode numbers renewed before the next start", {}, {}, {}, true},
        {"read-only at the next start, then writable", {}, {QStringLiteral("VORN_SHIM_READONLY=1")}, {}, false},
        {"rename flags refused, links fail for want of room at the next start",
         {kNoFlags},
         {kNoFlags, QStringLiteral("VORN_SHIM_LINK_ERR=%1").arg(ENOSPC)},
         {kNoFlags},
         false},
        {"modes cannot be set", {QStringLiteral("VORN_SHIM_NO_MODES=1")}, {QStringLiteral("VORN_SHIM_NO_MODES=1")},
         {QStringLiteral("VORN_SHIM_NO_MODES=1")}, false},
        {"a list of the previous make", {}, {}, {}, false, true},
    };
}

QString Shim() { return QCoreApplication::applicationDirPath() + QStringLiteral("/libvorn_file_shim.so"); }

struct TRun {
    bool Killed = false;
    long Calls = 0;
    QString Box;
    QByteArray Output;
};

TRun RunChild(const char *test, const TKind &kind, const QString &dir, const QString &config,
              const QStringList &shim, long killAt)
{
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kKindVar), QString::number(&kind - kKinds));
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kConfigVar), config);
    const QString count = config + QStringLiteral(".calls");
    QFile::remove(count);
    env.insert(QStringLiteral("LD_PRELOAD"), Shim());
    env.insert(QStringLiteral("VORN_SHIM_WATCH"), dir + QLatin1Char(':') + ListFolder(config));
    env.insert(QStringLiteral("VORN_SHIM_COUNT"), count);
    if (killAt > 0)
        env.insert(QStringLiteral("VORN_SHIM_KILL_AT"), QString::number(killAt));
    for (const QString &var : shim)
        env.insert(var.section(QLatin1Char('='), 0, 0), var.section(QLatin1Char('='), 1));
    const ChildProcess::TResult r = ChildProcess::RunTest(QString::fromLatin1(test), env);
    TRun run;
    run.Killed = r.Finished && r.ExitCode == -1;
    run.Output = r.Output;
    run.Calls = ReadAll(count).trimmed().toLong();
    if (const qsizetype at = r.Output.indexOf("BOX:"); at >= 0)
        run.Box = QString::fromUtf8(QByteArray::fromHex(r.Output.mid(at + 4).split('\n').front()));
    return run;
}

// What a box says, held against the folder after its start (`now`), the
// card before the save and after it, the list left, and what the box names.
void CheckBox(const QString &box, const QString &dir, const TFolder &now, const TFolder &before,
              const TFolder &after, bool listLeft, QStringList &named)
{
    if (box.isEmpty())
        return;
    SCOPED_TRACE(box.toStdString());
    EXPECT_FALSE(box.contains(QStringLiteral("системная ошибка")));
    EXPECT_FALSE(box.contains(QStringLiteral("уже заменён")));
    const TFolder card = CardOnly(now);
    if (box.contains(QStringLiteral("сохранение завершено"))) {
        EXPECT_TRUE(Same(card, after)) << "told finished, not as after the save:" << Differ(card, after);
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
               && box[end] != QLatin1Char(' ') && !(box[end] == QLatin1Char('.') && (end + 1 == box.size() || box[end + 1] == QLatin1Char('\n'))))
            ++end;
        named << box.mid(at + folder.size(), end - at - folder.size());
    }
    // "Правка сохранена в файле X; переименуйте его в Y": X holds Y's new bytes.
    static const QRegularExpression kept(QStringLiteral("Правка сохранена в файле ([^;\n]+?)(?:; переименуйте его в ([^\n]+?))?\\.(?:\n|$)"));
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
        }
    }
}

// One kill of the save at `k` (and of the first start at `j`, when not 0),
// then starts until one can write; the checks above.
void KillAndStart(const TKind &kind, const TBehaviour &b, const QString &templ, const TFolder &before,
                  const TFolder &after, long k, long j, bool &startKilled)
{
    startKilled = false;
    SCOPED_TRACE(testing::Message() << b.What << ", " << kind.What << ", save killed at call " << k
                                    << (j ? ", first start killed at call " : "") << (j ? std::to_string(j) : ""));
    const QString dir = TestPaths::ScratchDir() + QStringLiteral("/card"), config = TestPaths::ScratchDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const QString &name : QDir(templ).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(templ + QLatin1Char('/') + name, dir + QLatin1Char('/') + name));
    for (const auto &[name, bytes] : OnDisk(dir))
        ASSERT_EQ(bytes, before.at(name)) << name.toStdString();
    const TRun save = RunChild("CardSaveCallKillChild.Save", kind, dir, config, b.Save, k);
    ASSERT_TRUE(save.Killed) << save.Output.toStdString();
    if (b.Renumber)
        Renumber(dir);
    if (b.OlderList)
        ToOlderLists(config);
    QStringList boxes, named;
    const auto listLeft = [&] {
        return !QDir(ListFolder(config)).entryList({QStringLiteral("*.list")}, QDir::Files | QDir::Hidden).isEmpty();
    };
    const TRun first = RunChild("CardSaveCallKillChild.Start", kind, dir, config, b.First, j);
    if (j > 0 && !first.Killed)
        return; // the start has fewer calls than that
    startKilled = first.Killed;
    if (j == 0) {
        ASSERT_FALSE(first.Killed) << first.Output.toStdString();
    }
    // A box printed has been shown, even by a start killed after it (before
    // it marked what the box names as told): what it names is named.
    CheckBox(first.Box, dir, OnDisk(dir), before, after, listLeft(), named);
    boxes << first.Box;
    // Later starts, until nothing is left for one (three at most).
    for (int again = 0; again < 3 && listLeft(); ++again) {
        const TRun later = RunChild("CardSaveCallKillChild.Start", kind, dir, config, b.Later, 0);
        ASSERT_FALSE(later.Killed) << later.Output.toStdString();
        CheckBox(later.Box, dir, OnDisk(dir), before, after, listLeft(), named);
        boxes << later.Box;
    }
    const TFolder now = OnDisk(dir);
    const TFolder card = CardOnly(now);
    EXPECT_TRUE(Same(card, before) || Same(card, after)) << "the card is neither as before nor as after the save:"
                                                 << Differ(card, before) << " /" << Differ(card, after) << "\n"
                                                 << boxes.join(QStringLiteral("\n----\n")).toStdString();
    // Every file of the program's left is named; the edit is in place or in
    // a file named.
    for (const auto &[name, bytes] : now) {
        if (Ours(name)) {
            EXPECT_TRUE(named.contains(name)) << "left unnamed: " << name.toStdString() << "\n"
                                              << boxes.join(QStringLiteral("\n----\n")).toStdString();
        }
    }
    EXPECT_FALSE(listLeft()) << "the list is still there";
}

// The number of calls a whole save makes, the folder before and after it.
void Measure(const TKind &kind, const TBehaviour &b, QString &templ, TFolder &before, TFolder &after, long &calls)
{
    templ = TestPaths::ScratchDir();
    WriteCard(kind, templ + QLatin1Char('/') + MainName(kind));
    before = OnDisk(templ);
    const QString dir = TestPaths::ScratchDir() + QStringLiteral("/card"), config = TestPaths::ScratchDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const QString &name : QDir(templ).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(templ + QLatin1Char('/') + name, dir + QLatin1Char('/') + name));
    const TRun save = RunChild("CardSaveCallKillChild.Save", kind, dir, config, b.Save, 0);
    ASSERT_FALSE(save.Killed);
    ASSERT_TRUE(save.Output.contains("SAVED")) << save.Output.toStdString();
    after = OnDisk(dir);
    calls = save.Calls;
    ASSERT_GT(calls, 0);
}

// A run of kill points can take minutes on a loaded machine: each test takes
// every parts-th point from `part` on, so that each stays well within its limit.
void KillEverywhere(size_t behaviour, size_t kindIndex, bool inSweep, long part = 0, long parts = 1)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const TBehaviour b = Behaviours()[behaviour];
    const TKind &kind = kKinds[kindIndex];
    QString templ;
    TFolder before, after;
    long calls = 0;
    Measure(kind, b, templ, before, after, calls);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    int points = 0;
    for (long k = 1; k <= calls && !::testing::Test::HasFailure(); ++k) {
        bool startKilled = false;
        if (!inSweep) {
            if ((k - 1) % parts != part)
                continue;
            KillAndStart(kind, b, templ, before, after, k, 0, startKilled);
            ++points;
            continue;
        }
        // The sweep stopped at each of its calls, after saves stopped where
        // the start has the most to do (points from the seal on, where it
        // finishes or puts back a whole set) and once mid-way; a set's
        // sweep makes many calls, so fewer of its points.
        const long spread = kind.Legacy ? 2 : 5;
        const long from = calls * 2 / 3, stride = std::max(1L, (calls - from) / spread);
        if (k != calls / 2 && (k < from || (k - from) % stride != 0))
            continue;
        // Each start's points are shared out among the parts; every part
        // runs on until one of its own points lies past the start's last call.
        for (long j = 1; !::testing::Test::HasFailure(); ++j) {
            if ((j - 1) % parts != part)
                continue;
            KillAndStart(kind, b, templ, before, after, k, j, startKilled);
            if (!startKilled)
                break; // past the start's last call
            ++points;
        }
    }
    std::printf("TABLE: %s | %s | %s (part %ld of %ld) | %d kill points\n", b.What, kind.What, inSweep ? "sweep" : "save",
                part + 1, parts, points);
}

} // namespace

TEST(CardSaveCallKillChild, Save)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << "run by CardSaveCallKill";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const TKind &kind = kKinds[qEnvironmentVariableIntValue(kKindVar)];
    const QString main = qEnvironmentVariable(kDirVar) + QLatin1Char('/') + MainName(kind);
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(main, true), 0) << card.GetLastError().toStdString();
    card.SetReportText(kTyped);
    ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
    std::printf("SAVED\n");
    std::fflush(stdout);
}

TEST(CardSaveCallKillChild, Start)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << "run by CardSaveCallKill";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const OwnFiles::TSwept swept = OwnFiles::SweepLeft();
    std::printf("BOX:%s\n", LeftAtStart::BoxText(swept.Texts).toUtf8().toHex().constData());
    std::fflush(stdout);
    // The box shown, as the program marks what it names told once its box
    // is: a start killed before names nothing for good.
    for (const uint64_t note : swept.Notes)
        LeftAtStart::Told(note);
}

// Each behaviour, each kind, the save and the sweep: a test of its own, so
// that each stays short and they run side by side.
#define KILL_TESTS(Name, index)                                                                                      \
    TEST(CardSaveCallKill, Name##LegacySave1) { KillEverywhere(index, 0, false, 0, 3); }                           \
    TEST(CardSaveCallKill, Name##LegacySave2) { KillEverywhere(index, 0, false, 1, 3); }                           \
    TEST(CardSaveCallKill, Name##LegacySave3) { KillEverywhere(index, 0, false, 2, 3); }                           \
    TEST(CardSaveCallKill, Name##XmlSave) { KillEverywhere(index, 1, false); }
KILL_TESTS(Ordinary, 0)
KILL_TESTS(NoFlagsNoLinks, 1)
KILL_TESTS(Renumbered, 2)
KILL_TESTS(ReadOnlyThenWritable, 3)
KILL_TESTS(LinksFailForRoom, 4)
KILL_TESTS(NoModes, 5)
KILL_TESTS(OlderList, 6)
#undef KILL_TESTS

#define SWEEP_IN_TWO(Name, index, kindIndex)                                                                      \
    TEST(CardSaveCallKill, Name##1) { KillEverywhere(index, kindIndex, true, 0, 2); }                              \
    TEST(CardSaveCallKill, Name##2) { KillEverywhere(index, kindIndex, true, 1, 2); }
#define SWEEP_IN_FOUR(Name, index, kindIndex)                                                                     \
    TEST(CardSaveCallKill, Name##1) { KillEverywhere(index, kindIndex, true, 0, 4); }                              \
    TEST(CardSaveCallKill, Name##2) { KillEverywhere(index, kindIndex, true, 1, 4); }                              \
    TEST(CardSaveCallKill, Name##3) { KillEverywhere(index, kindIndex, true, 2, 4); }                              \
    TEST(CardSaveCallKill, Name##4) { KillEverywhere(index, kindIndex, true, 3, 4); }
SWEEP_IN_FOUR(OrdinaryLegacySweep, 0, 0)
SWEEP_IN_TWO(OrdinaryXmlSweep, 0, 1)
SWEEP_IN_FOUR(NoFlagsNoLinksLegacySweep, 1, 0)
SWEEP_IN_TWO(NoFlagsNoLinksXmlSweep, 1, 1)
SWEEP_IN_FOUR(RenumberedLegacySweep, 2, 0)
SWEEP_IN_FOUR(LinksFailForRoomLegacySweep, 4, 0)
