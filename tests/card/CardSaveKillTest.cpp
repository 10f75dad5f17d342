// A card save killed at each of its steps (a crash, a kill, a power button
// pressed long), then a fresh start: the card's folder is as it was before
// the save or as the save would have left it, never a mix, with nothing
// of the save left beside it, and the start's box tells what it found and
// what it did. Both formats, in place and beside, on a disk and on a share
// that takes neither the rename flag nor hard links.
#include "CardTestUtil.h"

#include "ChildProcess.h"
#include "TestApp.h"
#include "RecorderImage.h"
#include "RefusedCalls.h"
#include "Common/AtomicSave.h"
#include "Common/LeftAtStart.h"
#include "card/CreateCardPack.h"
#include "platform/NewFile.h"
#include "platform/OwnFiles.h"
#include "TestSkip.h"

#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/stat.h>

using namespace CardTest;

namespace {

constexpr char kCaseVar[] = "VORN_KILL_CASE";
constexpr char kDirVar[] = "VORN_KILL_DIR";
constexpr char kAwayVar[] = "VORN_KILL_AWAY";
constexpr char kConfigVar[] = "VORN_KILL_CONFIG";

const QString kTyped = QStringLiteral("Заключение, набранное перед сбоем");

enum class TAt { Begun, Made, Written, Placing, Renamed, LastInstant };

struct TCase {
    const char *What;
    bool Legacy;
    bool Beside;
    bool Share; // neither the rename flag nor hard links
    TAt At;
    int Nth;
    bool After; // the save is finished at the start, else undone
};

const TCase kCases[] = {
    {"legacy set in place, before any temporary", true, false, false, TAt::Begun, 1, false},
    {"legacy set in place, first temporary made", true, false, false, TAt::Made, 1, false},
    {"legacy set in place, first temporary written", true, false, false, TAt::Written, 1, false},
    {"legacy set in place, all written, none renamed", true, false, false, TAt::Placing, 1, true},
    {"legacy set in place, between the first renames", true, false, false, TAt::Renamed, 1, true},
    {"legacy set in place, between the last renames", true, false, false, TAt::Renamed, 2, true},
    {"legacy set in place on a share, all written", true, false, true, TAt::Placing, 1, true},
    {"legacy set in place on a share, between renames", true, false, true, TAt::Renamed, 1, true},
    {"legacy set beside, first temporary written", true, true, false, TAt::Written, 1, false},
    {"legacy set beside, between renames", true, true, false, TAt::Renamed, 1, true},
    {"XML card in place, temporary made", false, false, false, TAt::Made, 1, false},
    {"XML card in place, temporary written", false, false, false, TAt::Written, 1, true},
    {"XML card in place, written, not renamed", false, false, false, TAt::Placing, 1, true},
    {"XML card beside on a share, before the temporary", false, true, true, TAt::Begun, 1, false},
    {"XML card beside on a share, temporary made", false, true, true, TAt::Made, 1, false},
    {"XML card beside on a share, placeholder made", false, true, true, TAt::LastInstant, 1, true},
};

QString MainName(const TCase &c) { return c.Legacy ? QStringLiteral("card.ecg") : QStringLiteral("card.vorn"); }

QString BesideName(const TCase &c)
{
    return c.Legacy ? QStringLiteral("card (сохранено).ecg") : QStringLiteral("card (сохранено).vorn");
}

void WriteCard(const TCase &c, const QString &path, bool other)
{
    if (c.Legacy) {
        LegacyCardWriter w = FullCard();
        if (other)
            LegacyCardWriter::SetText(w.Header.Name, 128, QStringLiteral("Другой пациент"));
        ASSERT_TRUE(w.Write(path));
        return;
    }
    QStringList info{QStringLiteral("Режим_исследования=24"), QStringLiteral("Дата_начала=05-03-24"),
                           QStringLiteral("Метка_файла=VORN"), QStringLiteral("Время_начала=09:30"),
                           other ? QStringLiteral("Имя=Другой пациент") : QStringLiteral("Имя=Первый")};
    TCreateCardPack().CreateEcgCard(path, RecorderImage::MakeContent(30, 3, other ? 8 : 7).Streams(), 1, info);
    ASSERT_TRUE(QFileInfo::exists(path));
}

// Each file of a folder: its mode and bytes.
std::map<QString, QByteArray> OnDisk(const QString &folder)
{
    std::map<QString, QByteArray> all;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat st {};
        ::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st);
        all[name] = QByteArray::number(st.st_mode & 07777, 8) + ' ' + ReadAll(folder + QLatin1Char('/') + name);
    }
    return all;
}

QString Hex(const QString &text) { return QString::fromLatin1(text.toUtf8().toHex()); }

} // namespace

// The program's side: the card loaded, the conclusion typed, (for a save
// beside) another patient's card put over it, and the save, cut off by a
// kill at the step the case names.
TEST(CardSaveKillChild, SaveUntilKilled)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardSaveKill.FreshStartPutsTheFolderBeforeOrAfterTheSave";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const TCase &c = kCases[qEnvironmentVariableIntValue(kCaseVar)];
    const QString dir = qEnvironmentVariable(kDirVar), away = qEnvironmentVariable(kAwayVar);
    const QString main = dir + QLatin1Char('/') + MainName(c);
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(main, true), 0) << card.GetLastError().toStdString();
    card.SetReportText(kTyped);
    if (c.Beside) {
        const QStringList from = CardFiles(c.Legacy, away + QLatin1Char('/') + MainName(c)), to = CardFiles(c.Legacy, main);
        for (int i = 0; i < from.size(); ++i) {
            if (QFileInfo::exists(from[i])) {
                ASSERT_EQ(::rename(QFile::encodeName(from[i]).constData(), QFile::encodeName(to[i]).constData()), 0);
            }
        }
    }
    if (c.Share) {
        ASSERT_TRUE(RefusedCalls::Install(RefusedCalls::RenameFlags | RefusedCalls::HardLinks));
    }
    int seen = 0;
    const auto at = [&](TAt step) {
        if (step == c.At && ++seen == c.Nth)
            ::raise(SIGKILL);
    };
    AtomicSave::SetStepForTest([&](AtomicSave::TStep s) {
        switch (s) {
        case AtomicSave::TStep::Begun:
            return at(TAt::Begun);
        case AtomicSave::TStep::TemporaryMade:
            return at(TAt::Made);
        case AtomicSave::TStep::TemporaryWritten:
            return at(TAt::Written);
        case AtomicSave::TStep::Placing:
            return at(TAt::Placing);
        case AtomicSave::TStep::Renamed:
            return at(TAt::Renamed);
        }
    });
    NewFile::SetLastInstantForTest([&](const QByteArray &) { at(TAt::LastInstant); });
    card.SaveCard(QString());
    ADD_FAILURE() << "the save was not cut off: " << card.GetLastError().toStdString();
}

// The next start's side: the sweep the program makes first thing, and the
// box it shows.
TEST(CardSaveKillChild, StartAfresh)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardSaveKill.FreshStartPutsTheFolderBeforeOrAfterTheSave";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const OwnFiles::TSwept swept = OwnFiles::SweepLeft();
    std::printf("BOX:%s\n", qPrintable(Hex(LeftAtStart::BoxText(swept.Texts))));
    std::fflush(stdout);
    // The box shown: what it names is told.
    for (const uint64_t note : swept.Notes)
        LeftAtStart::Told(note);
}

TEST(CardSaveKill, FreshStartPutsTheFolderBeforeOrAfterTheSave)
{
    TestApp::EnsureApp();
    const QString undone = QStringLiteral("Новые файлы не были записаны до конца. Недописанные файлы удалены; "
                                          "прежние файлы остались как были, изменения, которые сохранялись, не "
                                          "записаны.");
    const QString finished = QStringLiteral("Новые файлы были записаны полностью: сохранение завершено, в файлах — "
                                            "сохранённые изменения.");
    const QString undoneOne = QStringLiteral("Новый файл не был записан до конца. Недописанный файл удалён; прежний "
                                             "файл остался как был, изменения, которые сохранялись, не записаны.");
    const QString finishedOne = QStringLiteral("Новый файл был записан полностью: сохранение завершено, в файле — "
                                               "сохранённые изменения.");
    for (const TCase &c : kCases) {
        SCOPED_TRACE(c.What);
        const QString dir = TestPaths::ScratchDir(), away = TestPaths::ScratchDir(), config = TestPaths::ScratchDir();
        const QString main = dir + QLatin1Char('/') + MainName(c);
        WriteCard(c, main, false);
        if (c.Beside)
            WriteCard(c, away + QLatin1Char('/') + MainName(c), true);
        // The folder as the save found it: for a save beside, with the
        // other patient's card in the card's place.
        std::map<QString, QByteArray> before = OnDisk(dir);
        if (c.Beside)
            for (const auto &[name, bytes] : OnDisk(away))
                before[name] = bytes;

        QProcessEnvironment env;
        env.insert(QString::fromLatin1(kCaseVar), QString::number(&c - kCases));
        env.insert(QString::fromLatin1(kDirVar), dir);
        env.insert(QString::fromLatin1(kAwayVar), away);
        env.insert(QString::fromLatin1(kConfigVar), config);
        const ChildProcess::TResult killed = ChildProcess::RunTest(QStringLiteral("CardSaveKillChild.SaveUntilKilled"), env);
        ASSERT_TRUE(killed.Finished);
        ASSERT_EQ(killed.ExitCode, -1) << "not killed: " << killed.Output.toStdString();

        const ChildProcess::TResult start = ChildProcess::RunTest(QStringLiteral("CardSaveKillChild.StartAfresh"), env);
        ASSERT_TRUE(start.Passed()) << start.Output.toStdString();
        const QString box = QString::fromUtf8(QByteArray::fromHex(
            start.Output.mid(start.Output.indexOf("BOX:") + 4).split('\n').front()));

        const std::map<QString, QByteArray> now = OnDisk(dir);
        for (const auto &[name, bytes] : now)
            EXPECT_FALSE(name.contains(QLatin1String(".~"))) << "left: " << name.toStdString();
        const QString saved = dir + QLatin1Char('/') + (c.Beside ? BesideName(c) : MainName(c));
        const QStringList savedFiles = CardFiles(c.Legacy, saved);
        if (!c.After) {
            EXPECT_TRUE(now == before) << "not as before the save";
        } else {
            // As the save leaves it: the card it wrote holds the typed text,
            // and every other file is as it was.
            TEcgCard again;
            ASSERT_EQ(again.LoadCard(saved, true), 0) << again.GetLastError().toStdString();
            EXPECT_EQ(again.GetReportText(), kTyped);
            for (const auto &[name, bytes] : before) {
                const bool written = c.Beside ? false
                                              : (name == MainName(c) || name.endsWith(QLatin1String(".inf"))
                                                 || name.endsWith(QLatin1String(".lbs")));
                ASSERT_EQ(now.count(name), 1u) << name.toStdString();
                if (!written)
                    EXPECT_EQ(now.at(name), bytes) << name.toStdString();
                else
                    EXPECT_EQ(now.at(name).left(4), bytes.left(4)) << "mode of " << name.toStdString();
            }
            size_t expected = before.size();
            if (c.Beside)
                for (const QString &file : savedFiles)
                    expected += QFileInfo::exists(file) ? 1 : 0;
            EXPECT_EQ(now.size(), expected);
        }
        // The box: which save, what was found, what was done; none where
        // nothing of the save had reached the disk.
        EXPECT_TRUE(QDir(config + QStringLiteral("/VornDesk/temporaries")).entryList(QDir::Files | QDir::Hidden).isEmpty());
        if (c.At == TAt::Begun) {
            EXPECT_TRUE(box.isEmpty()) << box.toStdString();
            continue;
        }
        const QString head = c.Legacy ? QStringLiteral("Программа была прервана во время сохранения файлов карты:\n")
                                      : QStringLiteral("Программа была прервана во время сохранения файла:\n");
        EXPECT_TRUE(box.startsWith(head + QDir::toNativeSeparators(QFileInfo(saved).absoluteFilePath())))
            << box.toStdString();
        EXPECT_FALSE(box.contains(QStringLiteral(".~"))) << "internal names: " << box.toStdString();
        // An undone save tells what its temporary held (empty, written
        // whole, part-written), and of a file saved beside, that none was
        // made.
        QString undoneHere = c.Legacy ? undone : undoneOne;
        const QString lost = c.Beside ? (c.Legacy ? QStringLiteral("файлы карты не созданы, изменения, которые "
                                                                   "сохранялись, не записаны.")
                                                  : QStringLiteral("файл не создан, изменения, которые сохранялись, не "
                                                                   "записаны."))
                                      : (c.Legacy ? QStringLiteral("прежние файлы остались как были, изменения, которые "
                                                                   "сохранялись, не записаны.")
                                                  : QStringLiteral("прежний файл остался как был, изменения, которые "
                                                                   "сохранялись, не записаны."));
        if (c.At == TAt::Made)
            undoneHere = c.Legacy ? QStringLiteral("Новые файлы не были записаны до конца. Удалены новые файлы (пустых: "
                                                   "1); ") + lost
                                  : QStringLiteral("Новый файл не был записан: временный файл был пуст. Он удалён; ")
                    + lost;
        else if (c.At == TAt::Written)
            undoneHere = QStringLiteral("Новые файлы не были записаны до конца. Удалены новые файлы (записанных "
                                        "полностью: 1); ")
                + lost;
        EXPECT_TRUE(box.endsWith(c.After ? (c.Legacy ? finished : finishedOne) : undoneHere)) << box.toStdString();
        EXPECT_TRUE(QDir(config + QStringLiteral("/VornDesk/temporaries")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// A set cut off between its renames whose new file not yet in place (one
// the edit changed) is lost before the next start (removed by hand, say):
// it cannot be finished, so every file
// already replaced goes back from the old one kept aside, and the folder is
// as it was before the save.
TEST(CardSaveKill, SetThatCannotBeFinishedIsPutBackFromItsKeptFiles)
{
    TestApp::EnsureApp();
    const size_t index = 4;
    const TCase &c = kCases[index];
    ASSERT_TRUE(c.Legacy && !c.Beside && c.At == TAt::Renamed && c.Nth == 1);
    const QString dir = TestPaths::ScratchDir(), config = TestPaths::ScratchDir();
    WriteCard(c, dir + QLatin1Char('/') + MainName(c), false);
    const std::map<QString, QByteArray> before = OnDisk(dir);
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kCaseVar), QString::number(index));
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kAwayVar), TestPaths::ScratchDir());
    env.insert(QString::fromLatin1(kConfigVar), config);
    const ChildProcess::TResult killed = ChildProcess::RunTest(QStringLiteral("CardSaveKillChild.SaveUntilKilled"), env);
    ASSERT_TRUE(killed.Finished);
    ASSERT_EQ(killed.ExitCode, -1) << "not killed: " << killed.Output.toStdString();
    // A new file whose bytes differ from its card file's (one the edit
    // left as it was is a copy of what is there already).
    QStringList lost;
    for (const QString &name : QDir(dir).entryList({QStringLiteral("card.*.~new*")}, QDir::Files | QDir::Hidden))
        if (ReadAll(dir + QLatin1Char('/') + name) != ReadAll(dir + QLatin1Char('/') + name.left(name.indexOf(QLatin1String(".~")))))
            lost << name;
    ASSERT_FALSE(lost.isEmpty());
    ASSERT_TRUE(QFile::remove(dir + QLatin1Char('/') + lost.back()));

    const ChildProcess::TResult start = ChildProcess::RunTest(QStringLiteral("CardSaveKillChild.StartAfresh"), env);
    ASSERT_TRUE(start.Passed()) << start.Output.toStdString();
    const QString box =
        QString::fromUtf8(QByteArray::fromHex(start.Output.mid(start.Output.indexOf("BOX:") + 4).split('\n').front()));
    EXPECT_TRUE(OnDisk(dir) == before) << "not as before the save";
    // The file replaced first is the main file, whose bytes the edit of the
    // conclusion left as they were: it is as before already, and nothing
    // needs putting back.
    EXPECT_TRUE(box.endsWith(QStringLiteral(
        "Новые файлы были записаны, но заменить прежние до конца нельзя: какой-то из них изменён или удалён. "
        "Новые файлы удалены; прежние файлы остались как были, изменения, которые сохранялись, не записаны.")))
        << box.toStdString();
    TEcgCard again;
    ASSERT_EQ(again.LoadCard(dir + QLatin1Char('/') + MainName(c), true), 0) << again.GetLastError().toStdString();
    EXPECT_NE(again.GetReportText(), kTyped);
}

// Files of the user's own at the names of a killed save's files: written
// into its temporary (the same file), put at a temporary's name, put at
// the name of an old file it kept. The start's sweep never takes them for
// the save's: none is renamed onto the card or removed, the set is put
// back (or finished) around them, and the box names each as left.
TEST(CardSaveKill, FilesOfTheUsersAtASavesNamesAreLeftAndTold)
{
    TestApp::EnsureApp();
    const QString left = QStringLiteral("Под именами файлов программы стоят файлы, которые она не может признать "
                                        "своими; они оставлены как есть:\n");
    const struct {
        const char *What;
        size_t Case;
        const char *Pattern;
        bool InPlace; // written into the file, else another file put at its name
    } cases[] = {
        {"written into a temporary, all written", 3, "*.~new*", true},
        {"put at a temporary's name, between the renames", 4, "*.~new*", false},
        {"put at a kept old file's name, between the renames", 4, "*.~old*", false},
    };
    const QByteArray users = "the user's own file, not a card";
    for (const auto &uc : cases) {
        SCOPED_TRACE(uc.What);
        const TCase &c = kCases[uc.Case];
        ASSERT_TRUE(c.Legacy && !c.Beside);
        const QString dir = TestPaths::ScratchDir(), config = TestPaths::ScratchDir();
        const QString main = dir + QLatin1Char('/') + MainName(c);
        WriteCard(c, main, false);
        const std::map<QString, QByteArray> before = OnDisk(dir);
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(kCaseVar), QString::number(uc.Case));
        env.insert(QString::fromLatin1(kDirVar), dir);
        env.insert(QString::fromLatin1(kAwayVar), TestPaths::ScratchDir());
        env.insert(QString::fromLatin1(kConfigVar), config);
        const ChildProcess::TResult killed =
            ChildProcess::RunTest(QStringLiteral("CardSaveKillChild.SaveUntilKilled"), env);
        ASSERT_TRUE(killed.Finished);
        ASSERT_EQ(killed.ExitCode, -1) << "not killed: " << killed.Output.toStdString();

        // The user's file at a name of the save's: for a kept old file, one
        // whose card has been replaced already (the only old copy left).
        QString at;
        for (const QString &name : QDir(dir).entryList({QString::fromLatin1(uc.Pattern)}, QDir::Files | QDir::Hidden)) {
            const QString target = name.left(name.indexOf(QLatin1String(".~")));
            struct stat kept {}, card {};
            ::lstat(QFile::encodeName(dir + QLatin1Char('/') + name).constData(), &kept);
            ::lstat(QFile::encodeName(dir + QLatin1Char('/') + target).constData(), &card);
            // A temporary the edit changed (one of a file it left as it was
            // is a copy of what is in place already).
            const bool changed = ReadAll(dir + QLatin1Char('/') + name) != ReadAll(dir + QLatin1Char('/') + target);
            if ((name.contains(QLatin1String(".~new")) && changed) || (!name.contains(QLatin1String(".~new")) && kept.st_ino != card.st_ino))
                at = dir + QLatin1Char('/') + name;
        }
        ASSERT_FALSE(at.isEmpty()) << QDir(dir).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
        if (uc.InPlace) {
            QFile into(at);
            ASSERT_TRUE(into.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(into.write(users), users.size());
            into.close();
        } else {
            ASSERT_TRUE(TestFiles::WriteBytes(at + QStringLiteral(".users"), users));
            ASSERT_EQ(::rename(QFile::encodeName(at + QStringLiteral(".users")).constData(),
                               QFile::encodeName(at).constData()),
                      0);
        }

        const ChildProcess::TResult start = ChildProcess::RunTest(QStringLiteral("CardSaveKillChild.StartAfresh"), env);
        ASSERT_TRUE(start.Passed()) << start.Output.toStdString();
        const QString box = QString::fromUtf8(QByteArray::fromHex(
            start.Output.mid(start.Output.indexOf("BOX:") + 4).split('\n').front()));
        EXPECT_EQ(ReadAll(at), users) << "the user's file is not where it was";
        EXPECT_TRUE(box.endsWith(left + QDir::toNativeSeparators(at))) << box.toStdString();
        std::map<QString, QByteArray> now = OnDisk(dir);
        now.erase(QFileInfo(at).fileName());
        for (const auto &[name, bytes] : now)
            EXPECT_FALSE(name.contains(QLatin1String(".~"))) << "left: " << name.toStdString();
        TEcgCard again;
        ASSERT_EQ(again.LoadCard(main, true), 0) << again.GetLastError().toStdString();
        if (QString::fromLatin1(uc.Pattern).contains(QLatin1String("~new"))) {
            // A temporary not the save's: the set cannot be finished and is
            // put back as it was.
            EXPECT_TRUE(now == before) << "not as before the save";
            EXPECT_NE(again.GetReportText(), kTyped);
            EXPECT_TRUE(box.contains(QStringLiteral("изменения, которые сохранялись, не записаны."))) << box.toStdString();
        } else {
            // Every new file whole: the save is finished; the old file's
            // place holds the user's file.
            EXPECT_EQ(again.GetReportText(), kTyped);
            EXPECT_TRUE(box.contains(QStringLiteral("сохранение завершено"))) << box.toStdString();
        }
        EXPECT_TRUE(QDir(config + QStringLiteral("/VornDesk/temporaries")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}
