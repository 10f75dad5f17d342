// Exports into a share that stops taking data (a FUSE share whose writes
// wait in its server): the window keeps answering under the progress window,
// which shows the bar and "Прервать"; "Прервать" returns at once, though the
// write the share holds has not ended, and once it has, nothing of the
// export is left and the earlier files of those names are as they were,
// also where the share died under the write and came back later.
#include "ChildProcess.h"
#include "ProgressWindow.h"
#include "StalledShare.h"
#include "StallingShare.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "report/ReportDialogs.h"
#include "report/ReportExport.h"
#include "report/ReportSheet.h"
#include "Common/AppMessageBox.h"
#include "Common/MessageFormUnit.h"
#include "Common/OffWindowWork.h"
#include "platform/NewFile.h"
#include "TestSkip.h"

#include <QDir>
#include <QMap>
#include <QPainter>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

using namespace Report;

namespace {

// Sheets of noise, so that each picture is a file of some size.
TPreparedPages NoiseSheets(int count)
{
    TPreparedPages pages;
    for (int i = 0; i < count; ++i) {
        TSheet sheet;
        sheet.Size = QSizeF(210, 297) * kUnitsPerMm;
        TSheetItem picture;
        picture.Kind = TSheetItem::PictureItem;
        picture.Rect = QRectF(40, 100, 600, 600);
        picture.Drawing = [i](QPainter &painter, const QRectF &rect) {
            QImage noise(300, 300, QImage::Format_RGB32);
            quint32 x = 2654435761U * quint32(i + 1);
            for (int y = 0; y < noise.height(); ++y)
                for (int c = 0; c < noise.width(); ++c) {
                    x = x * 1664525U + 1013904223U;
                    noise.setPixel(c, y, x >> 8);
                }
            painter.drawImage(rect, noise);
        };
        sheet.Items.push_back(picture);
        pages.Add(sheet);
    }
    return pages;
}

// The folder's files with their contents.
QMap<QString, QByteArray> Contents(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        files[name] = TestFiles::ReadBytes(QDir(folder).filePath(name));
    return files;
}

} // namespace

TEST(ReportExportStall, StopWhileTheShareHoldsAWriteLeavesNothingOfTheExport)
{
    TestApp::EnsureApp();
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    constexpr int kSheets = 10;
    const TPreparedPages pages = NoiseSheets(kSheets);
    for (const TExportKind kind : {ExportToJpg, ExportToPdf}) {
        SCOPED_TRACE(int(kind));
        const QString name = QStringLiteral("case%1").arg(int(kind));
        ASSERT_TRUE(QDir(share.Kept()).mkdir(name));
        const QString kept = QDir(share.Kept()).filePath(name);
        const QString onShare = QDir(share.Folder()).filePath(name);
        // An earlier export of the same name.
        const QString extension = kind == ExportToPdf ? QStringLiteral(".pdf") : QStringLiteral(".jpg");
        const QStringList earlier =
            kind == ExportToPdf ? QStringList{QStringLiteral("Отчет.pdf")}
                                : SheetFiles(QStringLiteral("Отчет"), extension, kSheets);
        for (const QString &file : earlier)
            ASSERT_TRUE(TestFiles::WriteBytes(QDir(kept).filePath(file), "earlier " + file.toUtf8()));
        const QMap<QString, QByteArray> before = Contents(kept);

        QStringList questions;
        const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            questions << r.Text;
            return int(AppMessageBox::mrYes);
        });
        const TFileHook oldFile =
            SetFileHook([&](const TFileRequest &) { return QDir(onShare).filePath(QStringLiteral("Отчет") + extension); });
        share.Stall();
        // What the user sees once the share holds a write, from the window's
        // own thread; then "Прервать".
        bool seen = false, abortShown = false;
        QString line;
        int total = -1;
        StalledShare::WhenReady(
            [&] { return share.Holding() && TestWindows::VisibleProgressWindow(); },
            [&] {
                seen = true;
                TMessageForm *progress = TestWindows::VisibleProgressWindow();
                if (!progress)
                    return;
                line = progress->FirstLine();
                total = progress->Total();
                QPushButton *abort = progress->AbortButton();
                abortShown = abort && abort->isVisible() && abort->isEnabled();
                if (abort)
                    abort->click();
            },
            [&] { share.Release(); });
        QString folder;
        const bool written = ExportWithDialog(nullptr, pages, kind, QStringLiteral("Отчет"), folder);
        const bool stillHeld = share.Holding();
        share.Release();
        SetFileHook(oldFile);
        AppMessageBox::SetHook(oldBox);

        EXPECT_FALSE(written);
        EXPECT_TRUE(seen);
        EXPECT_EQ(line, QStringLiteral("Экспорт отчета..."));
        EXPECT_EQ(total, kSheets);
        EXPECT_TRUE(abortShown);
        // Back with the user while the share still held the write.
        EXPECT_TRUE(stillHeld);
        EXPECT_EQ(questions.size(), 1) << questions.join('\n').toStdString();
        EXPECT_EQ(TestWindows::VisibleProgressWindow(), nullptr);
        // Once the held write has ended, what the export wrote is gone and
        // the earlier files stand as they were.
        EXPECT_TRUE(TestWait::WaitFor([&] { return Contents(kept) == before; }, 30000))
            << QStringList(Contents(kept).keys()).join(' ').toStdString();
    }
}

// A share that stops answering altogether (a hard-mounted folder whose
// server is gone): even the look at the chosen name and the folder holds.
// That look waits under the progress window while the window's own timers
// keep firing; "Прервать" gives the export up at once, with no question
// asked and nothing written, though the share still holds the look.
TEST(ReportExportStall, StopWhileTheShareHoldsTheLookAtTheTargetWritesNothing)
{
    TestApp::EnsureApp();
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    constexpr int kSheets = 3;
    const TPreparedPages pages = NoiseSheets(kSheets);
    for (const TExportKind kind : {ExportToJpg, ExportToPdf}) {
        SCOPED_TRACE(int(kind));
        const QString name = QStringLiteral("look%1").arg(int(kind));
        ASSERT_TRUE(QDir(share.Kept()).mkdir(name));
        const QString kept = QDir(share.Kept()).filePath(name);
        const QString onShare = QDir(share.Folder()).filePath(name);
        const QString extension = kind == ExportToPdf ? QStringLiteral(".pdf") : QStringLiteral(".jpg");
        // An earlier export of the same name, which a look would ask about.
        const QStringList earlier = kind == ExportToPdf ? QStringList{QStringLiteral("Отчет.pdf")}
                                                        : SheetFiles(QStringLiteral("Отчет"), extension, kSheets);
        for (const QString &file : earlier)
            ASSERT_TRUE(TestFiles::WriteBytes(QDir(kept).filePath(file), "earlier " + file.toUtf8()));
        const QMap<QString, QByteArray> before = Contents(kept);

        QStringList boxes;
        const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            boxes << r.Text;
            return int(AppMessageBox::mrYes);
        });
        const TFileHook oldFile =
            SetFileHook([&](const TFileRequest &) { return QDir(onShare).filePath(QStringLiteral("Отчет") + extension); });
        // The window's own clock.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(5);
        share.StallAll(std::chrono::seconds(10));
        bool seen = false, abortShown = false;
        int ticksHeld = -1;
        QString line;
        StalledShare::WhenReady(
            [&] { return share.Holding() && TestWindows::VisibleProgressWindow(); },
            [&] {
                ticksHeld = ticks;
                // The clock goes on while the share holds the look; then "Прервать".
                StalledShare::WhenReady(
                    [&] { return ticks >= ticksHeld + 5 && TestWindows::VisibleProgressWindow(); },
                    [&] {
                        seen = share.Holding();
                        TMessageForm *progress = TestWindows::VisibleProgressWindow();
                        if (!progress)
                            return;
                        line = progress->FirstLine();
                        QPushButton *abort = progress->AbortButton();
                        abortShown = abort && abort->isVisible() && abort->isEnabled();
                        if (abort)
                            abort->click();
                    },
                    [&] { share.Release(); });
            },
            [&] { share.Release(); });
        QString folder;
        const bool written = ExportWithDialog(nullptr, pages, kind, QStringLiteral("Отчет"), folder);
        const bool stillHeld = share.Holding();
        share.Release();
        ticker.stop();
        SetFileHook(oldFile);
        AppMessageBox::SetHook(oldBox);

        EXPECT_FALSE(written);
        EXPECT_TRUE(seen);
        EXPECT_EQ(line, QStringLiteral("Экспорт отчета..."));
        EXPECT_TRUE(abortShown);
        EXPECT_TRUE(stillHeld);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        EXPECT_TRUE(folder.isEmpty()) << folder.toStdString();
        EXPECT_EQ(TestWindows::VisibleProgressWindow(), nullptr);
        // The look let go ends on its own and writes nothing.
        EXPECT_TRUE(TestWait::WaitFor([&] { return !share.Holding(); }, 30000));
        EXPECT_TRUE(TestWait::DrainPostedEvents());
        EXPECT_EQ(Contents(kept), before) << QStringList(Contents(kept).keys()).join(' ').toStdString();
        EXPECT_EQ(TestWindows::VisibleProgressWindow(), nullptr);
    }
}

namespace {

constexpr char kQuitShareVar[] = "VORN_TEST_QUIT_SHARE";
constexpr char kQuitHoldingVar[] = "VORN_TEST_QUIT_SHARE_HOLDING";
constexpr char kQuitMark[] = "--- the program has quit ---";

// The files of a folder named as the program's temporaries.
QStringList TemporariesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.~new*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// The program's side of the test below: an export into the share, stopped
// once the share holds its write, then the program's end while the share
// still holds it, left at once by "Выйти, не дожидаясь".
TEST(ReportExportStall, ProgramQuitWhileTheShareHoldsAStoppedExport)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by QuitWhileTheShareHoldsAStoppedExportLeavesNoTemporary";
    TestApp::EnsureApp();
    const QString onShare = qEnvironmentVariable(kQuitShareVar);
    const TPreparedPages pages = NoiseSheets(4);
    const AppMessageBox::THook oldBox = AppMessageBox::SetHook([](const AppMessageBox::TRequest &) {
        return int(AppMessageBox::mrYes);
    });
    const TFileHook oldFile =
        SetFileHook([&](const TFileRequest &) { return QDir(onShare).filePath(QStringLiteral("report.pdf")); });
    const QString holding = qEnvironmentVariable(kQuitHoldingVar);
    StalledShare::WhenReady(
        [&] { return QFileInfo::exists(holding); },
        [&] {
            if (TMessageForm *progress = TestWindows::VisibleProgressWindow())
                if (QPushButton *abort = progress->AbortButton())
                    abort->click();
        },
        [] {});
    QString folder;
    EXPECT_FALSE(ExportWithDialog(nullptr, pages, ExportToPdf, QStringLiteral("report"), folder));
    SetFileHook(oldFile);
    AppMessageBox::SetHook(oldBox);

    // The end waits for the held write under a window that says so.
    QString line, button;
    StalledShare::WhenReady(
        [&] {
            TMessageForm *waiting = TestWindows::VisibleProgressWindow();
            return waiting && waiting->AbortButton() && waiting->AbortButton()->isVisible();
        },
        [&] {
            TMessageForm *waiting = TestWindows::VisibleProgressWindow();
            line = waiting->FirstLine();
            button = waiting->AbortButton()->text();
            waiting->AbortButton()->click();
        },
        [] {});
    OffWindowWork::LetHeldWritesEnd();
    EXPECT_EQ(line, QStringLiteral("Ожидание завершения записи..."));
    EXPECT_EQ(button, QStringLiteral("Выйти, не дожидаясь"));
    std::printf("%s\n", kQuitMark);
    std::fflush(stdout);
}

// An export stopped while the share holds its write, and the program quit
// before the share answers: once the share answers, no temporary file of
// the program's is left in the user's folder.
TEST(ReportExportStall, QuitWhileTheShareHoldsAStoppedExportLeavesNoTemporary)
{
    if (ChildProcess::IsChild())
        GTEST_SKIP();
    TestApp::EnsureApp();
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    ASSERT_TRUE(QDir(share.Kept()).mkdir(QStringLiteral("quit")));
    const QString kept = QDir(share.Kept()).filePath(QStringLiteral("quit"));
    share.Stall(std::chrono::seconds(120));
    QProcessEnvironment env;
    env.insert(QLatin1String(kQuitShareVar), QDir(share.Folder()).filePath(QStringLiteral("quit")));
    env.insert(QLatin1String(kQuitHoldingVar), share.HoldingMark());
    QProcess program;
    ChildProcess::StartTest(program, QStringLiteral("ReportExportStall.ProgramQuitWhileTheShareHoldsAStoppedExport"),
                            env);
    QByteArray output;
    const bool quit = TestWait::WaitFor(
        [&] {
            program.waitForReadyRead(50);
            output += program.readAll();
            return output.contains(kQuitMark) || program.state() == QProcess::NotRunning;
        },
        120000);
    // The program quit while the share still held the write of the export
    // it had begun.
    EXPECT_TRUE(quit && output.contains(kQuitMark)) << output.toStdString();
    EXPECT_TRUE(share.Holding());
    EXPECT_FALSE(TemporariesIn(kept).isEmpty());
    share.Release();
    EXPECT_TRUE(program.waitForFinished(60000));
    output += program.readAll();
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(TestWait::WaitFor([&] { return TemporariesIn(kept).isEmpty(); }, 30000))
        << TemporariesIn(kept).join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(kept).filePath(QStringLiteral("report.pdf"))));
}

namespace {

// How many of the program's listed temporaries lie in `folder` (as the
// program names it), all of them or only those a write still holds.
qsizetype ListedIn(const QString &folder, bool heldOnly)
{
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    qsizetype n = 0;
    for (const QByteArray &path : heldOnly ? NewFile::Held() : NewFile::Temporaries())
        n += path.startsWith(prefix) ? 1 : 0;
    return n;
}

} // namespace

// An export stopped while the share holds its write, whose server then dies:
// the held write fails, and its temporary files cannot be removed then. Once
// the share is back they go while the program runs on (without a later file
// made in that folder, and before the program's end), and are off the
// program's list.
TEST(ReportExportStall, TemporariesOnAShareThatDiedGoOnceItIsBack)
{
    TestApp::EnsureApp();
    const TPreparedPages pages = NoiseSheets(4);
    for (const TExportKind kind : {ExportToPdf, ExportToJpg}) {
        SCOPED_TRACE(int(kind));
        TStallingShare share;
        if (!share.Error.isEmpty())
            GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
        const QString name = QStringLiteral("died%1").arg(int(kind));
        ASSERT_TRUE(QDir(share.Kept()).mkdir(name));
        const QString kept = QDir(share.Kept()).filePath(name);
        const QString onShare = QDir(share.Folder()).filePath(name);
        const QString extension = kind == ExportToPdf ? QStringLiteral(".pdf") : QStringLiteral(".jpg");
        const AppMessageBox::THook oldBox =
            AppMessageBox::SetHook([](const AppMessageBox::TRequest &) { return int(AppMessageBox::mrYes); });
        const TFileHook oldFile =
            SetFileHook([&](const TFileRequest &) { return QDir(onShare).filePath(QStringLiteral("Отчет") + extension); });
        share.Stall(std::chrono::seconds(120));
        StalledShare::WhenReady(
            [&] { return share.Holding() && TestWindows::VisibleProgressWindow(); },
            [] { TestWindows::PressAbort(); },
            [&] { share.Release(); });
        QString folder;
        EXPECT_FALSE(ExportWithDialog(nullptr, pages, kind, QStringLiteral("Отчет"), folder));
        SetFileHook(oldFile);
        AppMessageBox::SetHook(oldBox);
        EXPECT_TRUE(share.Holding());

        share.Die();
        // The held write has ended; what it wrote stays on the server, listed.
        EXPECT_TRUE(TestWait::WaitFor(
            [&] { return ListedIn(onShare, false) > 0 && ListedIn(onShare, true) == 0; }, 30000));
        EXPECT_FALSE(TemporariesIn(kept).isEmpty());

        ASSERT_TRUE(share.Revive()) << share.Error.toStdString();
        EXPECT_TRUE(TestWait::WaitFor([&] { return TemporariesIn(kept).isEmpty() && ListedIn(onShare, false) == 0; },
                                      30000))
            << TemporariesIn(kept).join(' ').toStdString();
        EXPECT_TRUE(QDir(kept).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(kept).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    }
}

// An export's temporary left on a share that died, in the share's own top
// folder: while the share is not mounted its mount point is an empty folder
// of the disk below, and the name missing there is not the file gone; nor
// is another inode at the name, once the share is mounted anew, another's
// file when it holds the bytes the export wrote. The temporary stays listed
// while the share is away and goes once it is back; a file of another's at
// its name (other bytes) is left where it is, listed for the next start to
// name, and no longer tried.
TEST(ReportExportStall, ATemporaryLeftOnAShareAwayGoesOnlyOnceTheShareIsBack)
{
    TestApp::EnsureApp();
    // Pages enough for a file of several pieces (a piece is a write).
    const TPreparedPages pages = NoiseSheets(25);
    struct TCase {
        const char *What;
        bool Renumbered;
        bool Replaced; // another's file put at the name while the share was away
    };
    const TCase cases[] = {
        {"the same inode numbers", false, false},
        {"new inode numbers", true, false},
        {"another's file at the name", true, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TStallingShare share;
        if (!share.Error.isEmpty())
            GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
        const QString onShare = share.Folder(), kept = share.Kept();
        const AppMessageBox::THook oldBox =
            AppMessageBox::SetHook([](const AppMessageBox::TRequest &) { return int(AppMessageBox::mrYes); });
        const TFileHook oldFile =
            SetFileHook([&](const TFileRequest &) { return QDir(onShare).filePath(QStringLiteral("Отчет.pdf")); });
        // Its first piece reaches the share, then the share stops taking data.
        share.StallFrom(1 << 20, std::chrono::seconds(120));
        StalledShare::WhenReady([&] { return share.Holding() && TestWindows::VisibleProgressWindow(); },
                                [] { TestWindows::PressAbort(); }, [&] { share.Release(); });
        QString folder;
        EXPECT_FALSE(ExportWithDialog(nullptr, pages, ExportToPdf, QStringLiteral("Отчет"), folder));
        SetFileHook(oldFile);
        AppMessageBox::SetHook(oldBox);
        ASSERT_TRUE(share.Holding());

        share.Die();
        ASSERT_TRUE(TestWait::WaitFor(
            [&] { return ListedIn(onShare, false) > 0 && ListedIn(onShare, true) == 0; }, 30000));
        const QStringList left = TemporariesIn(kept);
        ASSERT_EQ(left.size(), 1);
        const QByteArray written = TestFiles::ReadBytes(QDir(kept).filePath(left.front()));
        EXPECT_EQ(written.size(), 1 << 20);

        // Not mounted: its mount point is there, empty.
        share.Unmount();
        ASSERT_TRUE(TestWait::WaitFor([&] { return !share.Mounted(); }, 30000));
        ASSERT_TRUE(QFileInfo(onShare).isDir());
        EXPECT_EQ(NewFile::RemoveLeft(QFile::encodeName(onShare)), 1);
        EXPECT_EQ(ListedIn(onShare, false), 1);
        if (c.Replaced) {
            ASSERT_TRUE(TestFiles::WriteBytes(QDir(kept).filePath(left.front()), "another's file"));
        }

        ASSERT_TRUE(c.Renumbered ? share.ReviveRenumbered() : share.Revive()) << share.Error.toStdString();
        if (c.Replaced) {
            // Tried once more, then no longer: listed, held by no write.
            EXPECT_EQ(NewFile::RemoveLeft(QFile::encodeName(onShare)), 0);
            EXPECT_EQ(ListedIn(onShare, false), 1);
            EXPECT_EQ(ListedIn(onShare, true), 0);
            EXPECT_EQ(TestFiles::ReadBytes(QDir(kept).filePath(left.front())), QByteArray("another's file"));
            // The program's own end leaves it listed for the remover.
            EXPECT_TRUE(TestWait::WaitFor([] { return !OffWindowWork::RemovingLeftForTest(); }, 30000));
            EXPECT_EQ(TemporariesIn(kept), left);
            // Gone, it goes off the list.
            QFile::remove(QDir(kept).filePath(left.front()));
            NewFile::Remove(QFile::encodeName(QDir(onShare).filePath(left.front())));
            EXPECT_EQ(ListedIn(onShare, false), 0);
            continue;
        }
        EXPECT_TRUE(TestWait::WaitFor([&] { return TemporariesIn(kept).isEmpty() && ListedIn(onShare, false) == 0; },
                                      30000))
            << TemporariesIn(kept).join(' ').toStdString();
    }
}

namespace {

constexpr char kEndShareVar[] = "VORN_TEST_END_SHARE";
constexpr char kEndHoldingVar[] = "VORN_TEST_END_SHARE_HOLDING";
constexpr char kEndGoVar[] = "VORN_TEST_END_GO";
constexpr char kEndConfigVar[] = "VORN_TEST_END_CONFIG";
constexpr char kEndStoppedMark[] = "--- the export was stopped ---";
constexpr char kEndLeftMark[] = "--- its temporaries are left ---";
constexpr char kEndEndedMark[] = "--- the program's end went on ---";

// Whether the lists the remover takes over (in the settings folder
// `config`) name the file `name`.
bool ListedForTheRemover(const QString &config, const QString &name)
{
    const QDir lists(config + QStringLiteral("/VornDesk/temporaries"));
    for (const QString &list : lists.entryList({QStringLiteral("*.list")}, QDir::Files | QDir::Hidden))
        if (TestFiles::ReadBytes(lists.filePath(list)).contains(QFile::encodeName(name).toHex()))
            return true;
    return false;
}

} // namespace

// The program's side of the test below: an export into the share stopped
// while the share holds its write; the share dies and the write leaves its
// temporary; then the program's end, while the retry of that temporary
// waits on the share, and the share answering after that end.
TEST(ReportExportStall, ProgramEndsWhileARetryWaitsOnTheShare)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by AtTheEndATemporaryOnADeadShareStaysListedForTheRemover";
    // The settings folder the parent reads the lists in.
    qputenv("XDG_CONFIG_HOME", qgetenv(kEndConfigVar));
    TestApp::EnsureApp();
    const QString onShare = qEnvironmentVariable(kEndShareVar);
    const QString holding = qEnvironmentVariable(kEndHoldingVar);
    const QString go = qEnvironmentVariable(kEndGoVar);
    auto say = [](const char *mark) {
        std::printf("%s\n", mark);
        std::fflush(stdout);
    };
    const AppMessageBox::THook oldBox =
        AppMessageBox::SetHook([](const AppMessageBox::TRequest &) { return int(AppMessageBox::mrYes); });
    const TFileHook oldFile =
        SetFileHook([&](const TFileRequest &) { return QDir(onShare).filePath(QStringLiteral("Отчет.pdf")); });
    StalledShare::WhenReady([&] { return QFileInfo::exists(holding) && TestWindows::VisibleProgressWindow(); },
                            [] { TestWindows::PressAbort(); }, [] {});
    QString folder;
    EXPECT_FALSE(ExportWithDialog(nullptr, NoiseSheets(4), ExportToPdf, QStringLiteral("Отчет"), folder));
    SetFileHook(oldFile);
    AppMessageBox::SetHook(oldBox);
    say(kEndStoppedMark);

    // The share's server dies: the held write fails and leaves its files.
    ASSERT_TRUE(TestWait::WaitFor(
        [&] { return ListedIn(onShare, false) > 0 && ListedIn(onShare, true) == 0; }, 60000));
    const qsizetype left = ListedIn(onShare, false);
    say(kEndLeftMark);

    // The share is back but answers nothing: the retry's attempt waits
    // there when the program ends.
    ASSERT_TRUE(TestWait::WaitFor([&] { return QFileInfo::exists(go + QStringLiteral("1")); }, 120000));
    OffWindowWork::LetHeldWritesEnd();
    say(kEndEndedMark);

    // Once the share answers, that attempt ends and removes nothing: the
    // end has handed its files to the remover.
    ASSERT_TRUE(TestWait::WaitFor([&] { return QFileInfo::exists(go + QStringLiteral("2")); }, 120000));
    EXPECT_TRUE(TestWait::WaitFor([] { return !OffWindowWork::RemovingLeftForTest(); }, 60000));
    EXPECT_EQ(ListedIn(onShare, false), left);
    // Nor does a later write start it again.
    OffWindowWork::RemoveLeftTemporaries();
    EXPECT_FALSE(OffWindowWork::RemovingLeftForTest());
}

// The program ends with an export's temporary left on a share that died
// and is still dead (mounted anew, answering nothing), while the retry of
// that temporary waits there: the end goes on without waiting for it, the
// temporary stays listed for the remover, and the retry, once the share
// answers, removes nothing more; the remover takes the temporary away once
// the program has ended.
TEST(ReportExportStall, AtTheEndATemporaryOnADeadShareStaysListedForTheRemover)
{
    if (ChildProcess::IsChild())
        GTEST_SKIP();
    TestApp::EnsureApp();
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    ASSERT_TRUE(QDir(share.Kept()).mkdir(QStringLiteral("end")));
    const QString kept = QDir(share.Kept()).filePath(QStringLiteral("end"));
    const QString config = TestPaths::ScratchDir();
    const QString go = TestPaths::ScratchDir() + QStringLiteral("/go");
    share.Stall(std::chrono::seconds(120));
    QProcessEnvironment env;
    env.insert(QLatin1String(kEndShareVar), QDir(share.Folder()).filePath(QStringLiteral("end")));
    env.insert(QLatin1String(kEndHoldingVar), share.HoldingMark());
    env.insert(QLatin1String(kEndGoVar), go);
    env.insert(QLatin1String(kEndConfigVar), config);
    QProcess program;
    ChildProcess::StartTest(program, QStringLiteral("ReportExportStall.ProgramEndsWhileARetryWaitsOnTheShare"), env);
    QByteArray output;
    auto told = [&](const char *mark) {
        return TestWait::WaitFor(
                   [&] {
                       program.waitForReadyRead(50);
                       output += program.readAll();
                       return output.contains(mark) || program.state() == QProcess::NotRunning;
                   },
                   120000)
            && output.contains(mark);
    };
    ASSERT_TRUE(told(kEndStoppedMark)) << output.toStdString();
    share.Die();
    ASSERT_TRUE(told(kEndLeftMark)) << output.toStdString();
    const QStringList left = TemporariesIn(kept);
    ASSERT_FALSE(left.isEmpty());
    ASSERT_TRUE(share.ReviveStalled(std::chrono::seconds(120))) << share.Error.toStdString();
    ASSERT_TRUE(TestWait::WaitFor([&] { return share.Holding(); }, 30000));
    ASSERT_TRUE(TestFiles::WriteBytes(go + QStringLiteral("1"), {}));

    EXPECT_TRUE(told(kEndEndedMark)) << output.toStdString();
    EXPECT_TRUE(share.Holding());
    EXPECT_EQ(TemporariesIn(kept), left);
    for (const QString &name : left)
        EXPECT_TRUE(ListedForTheRemover(config, name)) << name.toStdString();

    share.Release();
    ASSERT_TRUE(TestFiles::WriteBytes(go + QStringLiteral("2"), {}));
    EXPECT_TRUE(program.waitForFinished(60000));
    output += program.readAll();
    EXPECT_TRUE((ChildProcess::TResult{true, program.exitCode(), output}.Passed())) << output.toStdString();
    EXPECT_TRUE(TestWait::WaitFor([&] { return TemporariesIn(kept).isEmpty(); }, 60000))
        << TemporariesIn(kept).join(' ').toStdString();
    for (const QString &name : left)
        EXPECT_TRUE(TestWait::WaitFor([&] { return !ListedForTheRemover(config, name); }, 60000)) << name.toStdString();
}

namespace {

constexpr char kAwayShareVar[] = "VORN_TEST_AWAY_SHARE";
constexpr char kAwayHoldingVar[] = "VORN_TEST_AWAY_HOLDING";
constexpr char kAwayGoVar[] = "VORN_TEST_AWAY_GO";
constexpr char kAwayConfigVar[] = "VORN_TEST_AWAY_CONFIG";
constexpr char kAwayLeftMark[] = "--- its temporary is left ---";

// The inode of the file at `path`; 0 when none stands there.
ino_t InodeAt(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// The program's side of the test below: an export into the share's top
// folder, stopped while the share holds its write; the share dies and the
// write leaves its temporary; the program ends once the share is unmounted.
TEST(ReportExportStall, ProgramEndsWithATemporaryOnAShareAway)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by TheRemoverKeepsATemporaryListedWhileItsShareIsAway";
    qputenv("XDG_CONFIG_HOME", qgetenv(kAwayConfigVar));
    TestApp::EnsureApp();
    const QString onShare = qEnvironmentVariable(kAwayShareVar);
    const QString holding = qEnvironmentVariable(kAwayHoldingVar);
    const AppMessageBox::THook oldBox =
        AppMessageBox::SetHook([](const AppMessageBox::TRequest &) { return int(AppMessageBox::mrYes); });
    const TFileHook oldFile =
        SetFileHook([&](const TFileRequest &) { return QDir(onShare).filePath(QStringLiteral("Отчет.pdf")); });
    StalledShare::WhenReady([&] { return QFileInfo::exists(holding) && TestWindows::VisibleProgressWindow(); },
                            [] { TestWindows::PressAbort(); }, [] {});
    QString folder;
    EXPECT_FALSE(ExportWithDialog(nullptr, NoiseSheets(25), ExportToPdf, QStringLiteral("Отчет"), folder));
    SetFileHook(oldFile);
    AppMessageBox::SetHook(oldBox);
    ASSERT_TRUE(TestWait::WaitFor(
        [&] { return ListedIn(onShare, false) > 0 && ListedIn(onShare, true) == 0; }, 60000));
    std::printf("%s\n", kAwayLeftMark);
    std::fflush(stdout);
    ASSERT_TRUE(TestWait::WaitFor([] { return QFileInfo::exists(qEnvironmentVariable(kAwayGoVar)); }, 120000));
    OffWindowWork::LetHeldWritesEnd();
}

// A temporary of an export left on a share that died, and the program's
// end while the share is not mounted (its mount point an empty folder): the
// remover keeps it listed while the share is away, and removes it once the
// share is mounted anew (other inode numbers: it is known by its bytes).
TEST(ReportExportStall, TheRemoverKeepsATemporaryListedWhileItsShareIsAway)
{
    if (ChildProcess::IsChild())
        GTEST_SKIP();
    TestApp::EnsureApp();
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    const QString kept = share.Kept();
    const QString config = TestPaths::ScratchDir();
    const QString go = TestPaths::ScratchDir() + QStringLiteral("/go");
    share.StallFrom(1 << 20, std::chrono::seconds(120));
    QProcessEnvironment env;
    env.insert(QLatin1String(kAwayShareVar), share.Folder());
    env.insert(QLatin1String(kAwayHoldingVar), share.HoldingMark());
    env.insert(QLatin1String(kAwayGoVar), go);
    env.insert(QLatin1String(kAwayConfigVar), config);
    QProcess program;
    ChildProcess::StartTest(program, QStringLiteral("ReportExportStall.ProgramEndsWithATemporaryOnAShareAway"), env);
    QByteArray output;
    ASSERT_TRUE(TestWait::WaitFor([&] { return share.Holding() || program.state() == QProcess::NotRunning; }, 120000));
    share.Die();
    ASSERT_TRUE(TestWait::WaitFor(
        [&] {
            program.waitForReadyRead(50);
            output += program.readAll();
            return output.contains(kAwayLeftMark) || program.state() == QProcess::NotRunning;
        },
        120000));
    ASSERT_TRUE(output.contains(kAwayLeftMark)) << output.toStdString();
    const QStringList left = TemporariesIn(kept);
    ASSERT_EQ(left.size(), 1);

    share.Unmount();
    ASSERT_TRUE(TestWait::WaitFor([&] { return !share.Mounted(); }, 30000));
    ASSERT_TRUE(TestFiles::WriteBytes(go, {}));
    EXPECT_TRUE(program.waitForFinished(60000));
    output += program.readAll();
    EXPECT_TRUE((ChildProcess::TResult{true, program.exitCode(), output}.Passed())) << output.toStdString();

    // The remover's sweep, while the share is away, writes the list anew
    // with the temporary on it (rather than dropping it with the list).
    const QDir lists(config + QStringLiteral("/VornDesk/temporaries"));
    const QStringList named = lists.entryList({QStringLiteral("*.list")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(named.size(), 1);
    const QString list = lists.filePath(named.front());
    const ino_t handed = InodeAt(list);
    ASSERT_TRUE(TestWait::WaitFor([&] { const ino_t now = InodeAt(list); return now != handed; }, 60000));
    EXPECT_TRUE(ListedForTheRemover(config, left.front()));
    EXPECT_EQ(TemporariesIn(kept), left);

    ASSERT_TRUE(share.ReviveRenumbered()) << share.Error.toStdString();
    EXPECT_TRUE(TestWait::WaitFor([&] { return TemporariesIn(kept).isEmpty(); }, 60000))
        << TemporariesIn(kept).join(' ').toStdString();
    EXPECT_TRUE(TestWait::WaitFor([&] { return !ListedForTheRemover(config, left.front()); }, 60000));
}
