// The program's end, however it is asked for: closes of the main window that
// come while its close asks its questions or while a save is held are that
// same quit, so every changed card's save question is answered before the
// program ends; SIGTERM, SIGHUP and SIGINT end it as a quit does, without
// questions and without saving; the desktop's save request before a logout
// asks the save questions and may hold the logout back.
#include "shell/MainUnit.h"

#include "shell/ProgramRunUnit.h"

#include "bpdata/PresCardDocument.h"
#include "bpview/PressureViewFormUnit.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "Common/MailArchive.h"
#include "Common/MailDialogUnit.h"
#include "Common/ModalRunner.h"
#include "platform/OwnFiles.h"
#include "platform/X11Window.h"
#include "BpCardBuilder.h"
#include "ChildProcess.h"
#include "ProgressWindow.h"
#include "ShellTestSupport.h"
#include "StalledShare.h"
#include "StallingShare.h"
#include "WindowCloseRequest.h"
#include "TestSkip.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace ShellTest;

namespace {

const QString kSaveQuestion = QStringLiteral("Сохранить изменения в карте?");
const QString kExitQuestion = QStringLiteral("Вы действительно хотите выйти из программы?");

constexpr char kCardVar[] = "VORN_TEST_QUIT_CARD";
constexpr char kHoldingVar[] = "VORN_TEST_QUIT_HOLDING";
// Set: the child ends itself as the session manager's last word at a logout
// does, with the application's Quit event.
constexpr char kSessionEndVar[] = "VORN_TEST_QUIT_SESSION_END";
constexpr char kReadyMark[] = "--- the program waits for the signal ---";
constexpr char kQuitMark[] = "--- the program has quit ---";

QString WriteBpCard(const QString &dir, const QString &name)
{
    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    builder.Conclusion = "Заключение при открытии";
    builder.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 131, 84, 66));
    return builder.WriteTo(dir, name);
}

QString BpReport(const QString &path)
{
    TPresCardDocument card;
    return card.LoadPresCard(path) ? card.Header.Report : QStringLiteral("(не читается)");
}

void EditBpCard(TPressureViewForm &view)
{
    view.Card()->Header.Report = QStringLiteral("Заключение врача");
    view.CardChanged();
}

// The files of a folder named as the program's temporaries, and those saved
// beside a card.
QStringList LeftBeside(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.~new*"), QStringLiteral("*(сохранено)*")},
                                  QDir::Files | QDir::Hidden);
}

void Say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class ProgramQuit : public TMainWindowTest {
protected:
    TPressureViewForm *BpWindow() const { return FirstChildWindow<TPressureViewForm>(*Form); }
};

// Starts the child test `name`, sends it `signal` (none for 0) once it says
// it waits for it, and collects its output until it has quit (or ended).
struct TSignalledChild {
    QProcess Program;
    QByteArray Output;
    bool Ready = false;
    bool Quit = false;

    void Run(const QString &name, const QProcessEnvironment &env, int signal)
    {
        ChildProcess::StartTest(Program, name, env);
        const auto read = [this](const char *mark) {
            return TestWait::WaitFor(
                [&] {
                    Program.waitForReadyRead(50);
                    Output += Program.readAll();
                    return Output.contains(mark) || Program.state() == QProcess::NotRunning;
                },
                120000)
                && Output.contains(mark);
        };
        Ready = read(kReadyMark);
        if (!Ready)
            return;
        if (signal != 0)
            ::kill(pid_t(Program.processId()), signal);
        Quit = read(kQuitMark);
    }
    bool Finish()
    {
        const bool finished = Program.waitForFinished(60000);
        Output += Program.readAll();
        return finished && Program.exitStatus() == QProcess::NormalExit && Program.exitCode() == 0;
    }
};

} // namespace

// A card on a share, changed, closed with "Да" while the share holds its
// save: a close of the main window meanwhile waits, "Прервать" keeps the
// card, and the close then asks "Вы действительно хотите выйти из
// программы?". Closes that come while that question, and the save question
// after it, are up are the same quit: the window stays, the card's save
// question is asked, and the card is saved before the program ends. The
// same for the exit command's own question over a card on a local disk.
// The window manager's close needs an X server: off-screen the test runs
// itself again in a child on a private one.
TEST_F(ProgramQuit, ClosesDuringTheQuitsQuestionsAndAHeldSaveAreThatQuit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        const ChildProcess::TResult r =
            ChildProcess::RunTestOnX11(QStringLiteral("ProgramQuit.ClosesDuringTheQuitsQuestionsAndAHeldSaveAreThatQuit"));
        EXPECT_TRUE(r.Passed() || r.Skipped()) << r.Output.toStdString();
        return;
    }
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    ASSERT_FALSE(WriteBpCard(share.Kept(), QStringLiteral("exam.bpm")).isEmpty());
    const QString card = share.Folder() + QStringLiteral("/exam.bpm");
    const QString local = WriteBpCard(Dir, QStringLiteral("local.bpm"));
    ASSERT_FALSE(local.isEmpty());

    Start({});
    xcb_window_t main = X11Window::Native(Form.get());
    ASSERT_NE(main, 0u);
    // The window manager's close, twice, as a user does who sees nothing
    // happen; then whatever Qt does with them has been done. True when the
    // main window is still there, with its own window.
    const auto closeTwice = [&] {
        for (int i = 0; i < 2; ++i) {
            TCloseRequestSeen seen(main);
            SendCloseRequest(main);
            EXPECT_TRUE(WaitUntil([&] { return seen.Seen; }));
            TestWait::DrainPostedEvents();
        }
        return Form->isVisible() && Form->windowHandle() && Form->windowHandle()->handle();
    };
    // Each box: its text; at the questions of the quit, the closes first.
    QStringList asked;
    QList<bool> stayed;
    const AppMessageBox::THook previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        asked << r.Text;
        if (r.Text == kExitQuestion || (r.Text == kSaveQuestion && asked.size() > 1))
            stayed << closeTwice();
        return int(AppMessageBox::mrYes);
    });

    {
        SCOPED_TRACE("a card on a share, its save held");
        ASSERT_TRUE(Form->OpenCardFile(card, nullptr));
        ASSERT_NE(BpWindow(), nullptr);
        EditBpCard(*BpWindow());
        share.Stall(std::chrono::seconds(60));
        bool held = false;
        StalledShare::WhenReady(
            [&] { return share.Holding() && TestWindows::VisibleProgressWindow() != nullptr; },
            [&] {
                held = true;
                stayed << closeTwice();
                TestWindows::VisibleProgressWindow()->AbortButton()->click();
            },
            [&] { share.Release(); });
        // Ctrl+F4 on the card window.
        BpWindow()->CloseForm();
        EXPECT_TRUE(held);
        ASSERT_NE(BpWindow(), nullptr);
        EXPECT_TRUE(BpWindow()->IsCardModified());
        share.Release();
        EXPECT_TRUE(TestWait::WaitFor([&] { return !share.Holding() && LeftBeside(share.Kept()).isEmpty(); }, 30000));

        // The close that waited comes now: the exit question, then the
        // card's, each with two closes while it is up.
        EXPECT_TRUE(WaitUntil([&] { return !Form->isVisible(); }, 30000));
        EXPECT_EQ(asked, (QStringList{kSaveQuestion, kExitQuestion, kSaveQuestion}));
        EXPECT_EQ(stayed, (QList<bool>{true, true, true}));
        EXPECT_TRUE(Form->ChildForms().isEmpty());
        EXPECT_EQ(BpReport(share.Kept() + QStringLiteral("/exam.bpm")), QStringLiteral("Заключение врача"));
        EXPECT_TRUE(LeftBeside(share.Kept()).isEmpty());
    }
    {
        SCOPED_TRACE("a card on a local disk, the exit command");
        Start({local});
        main = X11Window::Native(Form.get());
        ASSERT_NE(BpWindow(), nullptr);
        EditBpCard(*BpWindow());
        asked.clear();
        stayed.clear();
        Form->MenuExitClick();
        EXPECT_EQ(asked, (QStringList{kExitQuestion, kSaveQuestion}));
        EXPECT_EQ(stayed, (QList<bool>{true, true}));
        EXPECT_FALSE(Form->isVisible());
        EXPECT_EQ(BpReport(local), QStringLiteral("Заключение врача"));
    }
    AppMessageBox::SetHook(previous);
}

// The program's side of the test below: a changed card on a share closed
// with "Да", held by the share, the program running as it does, until the
// signal ends it.
TEST_F(ProgramQuit, HeldSaveEndedBySignal)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by ASignalDuringAHeldSaveEndsTheProgramAsAQuitWithoutQuestions";
    const QString card = qEnvironmentVariable(kCardVar);
    const QString holding = qEnvironmentVariable(kHoldingVar);
    Start({});
    ASSERT_TRUE(Form->OpenCardFile(card, nullptr));
    ASSERT_NE(BpWindow(), nullptr);
    EditBpCard(*BpWindow());
    StalledShare::WhenReady([&] { return QFileInfo::exists(holding) && TestWindows::VisibleProgressWindow(); },
                            [] { Say(kReadyMark); }, [] { Say("the share never held the save"); });
    QTimer::singleShot(0, BpWindow(), [this] { BpWindow()->CloseForm(); });
    EXPECT_EQ(RunMainWindow(*Form), 0);
    // Only the question asked before the signal.
    EXPECT_EQ(Boxes.Texts(), QStringList{kSaveQuestion});
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Form->ChildForms().isEmpty());
    Say(kQuitMark);
}

// SIGTERM (a shutdown, a kill), SIGHUP (the session gone) or SIGINT (Ctrl+C
// in the terminal) while the share holds a card's save: the program ends as
// a quit does, at once, asking nothing and saving nothing; once the share
// answers the card's file is as it was and nothing of the save is left.
TEST_F(ProgramQuit, ASignalDuringAHeldSaveEndsTheProgramAsAQuitWithoutQuestions)
{
    if (ChildProcess::IsChild())
        GTEST_SKIP();
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "SIGINT");
        TStallingShare share;
        if (!share.Error.isEmpty())
            GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
        const QString kept = WriteBpCard(share.Kept(), QStringLiteral("exam.bpm"));
        ASSERT_FALSE(kept.isEmpty());
        const QByteArray before = ReadBytes(kept);
        share.Stall(std::chrono::seconds(120));
        QProcessEnvironment env;
        env.insert(QLatin1String(kCardVar), share.Folder() + QStringLiteral("/exam.bpm"));
        env.insert(QLatin1String(kHoldingVar), share.HoldingMark());
        TSignalledChild child;
        child.Run(QStringLiteral("ProgramQuit.HeldSaveEndedBySignal"), env, signal);
        EXPECT_TRUE(child.Ready && child.Quit) << child.Output.toStdString();
        // The windows went while the share still held the write.
        EXPECT_TRUE(share.Holding());
        share.Release();
        EXPECT_TRUE(child.Finish()) << child.Output.toStdString();
        EXPECT_TRUE(TestWait::WaitFor([&] { return LeftBeside(share.Kept()).isEmpty(); }, 30000))
            << LeftBeside(share.Kept()).join(' ').toStdString();
        EXPECT_EQ(ReadBytes(kept), before);
    }
}

// The program's side of the test below: the exit question up (the
// program's own box), a changed card open, until the signal ends it.
TEST_F(ProgramQuit, ExitQuestionEndedBySignal)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by ASignalDuringTheExitQuestionEndsTheProgramWithoutSaving";
    const QString card = qEnvironmentVariable(kCardVar);
    const QByteArray before = ReadBytes(card);
    Start({card});
    ASSERT_NE(BpWindow(), nullptr);
    EditBpCard(*BpWindow());
    const AppMessageBox::THook recorder = AppMessageBox::SetHook({});
    QString shown;
    StalledShare::WhenReady(
        [&] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; },
        [&] {
            shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())->text();
            Say(kReadyMark);
            if (qEnvironmentVariableIsSet(kSessionEndVar)) {
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(qApp, &quit);
            }
        },
        [] { Say("no box came"); });
    QTimer::singleShot(0, Form.get(), [this] { Form->MenuExitClick(); });
    EXPECT_EQ(RunMainWindow(*Form), 0);
    AppMessageBox::SetHook(recorder);
    EXPECT_EQ(shown, kExitQuestion);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Form->ChildForms().isEmpty());
    // The edit nobody agreed to save is not saved.
    EXPECT_EQ(ReadBytes(card), before);
    Say(kQuitMark);
}

// SIGTERM, or the session manager's last word at a logout, while the exit
// question is up: the box goes, nothing more is asked, the changed card is
// not saved, and the program ends.
TEST_F(ProgramQuit, ASignalDuringTheExitQuestionEndsTheProgramWithoutSaving)
{
    if (ChildProcess::IsChild())
        GTEST_SKIP();
    for (const bool session : {false, true}) {
        SCOPED_TRACE(session ? "the session's end" : "SIGTERM");
        const QString card = WriteBpCard(Dir, QStringLiteral("exit.bpm"));
        ASSERT_FALSE(card.isEmpty());
        QProcessEnvironment env;
        env.insert(QLatin1String(kCardVar), card);
        if (session)
            env.insert(QLatin1String(kSessionEndVar), QStringLiteral("1"));
        TSignalledChild child;
        child.Run(QStringLiteral("ProgramQuit.ExitQuestionEndedBySignal"), env, session ? 0 : SIGTERM);
        EXPECT_TRUE(child.Ready && child.Quit) << child.Output.toStdString();
        EXPECT_TRUE(child.Finish()) << child.Output.toStdString();
        EXPECT_EQ(BpReport(card), QStringLiteral("Заключение при открытии"));
        ASSERT_TRUE(QFile::remove(card));
    }
}

// The desktop's request to save before a logout: the changed card's save
// question; "Отмена" holds the logout back, "Нет" lets it go on with the
// card as it is, "Да" saves it; the window stays open either way. Nothing
// is asked without the session's leave, nor for an unchanged card, nor over
// a question already up (the logout is held back then).
TEST_F(ProgramQuit, TheLogoutsSaveRequestAsksTheSaveQuestion)
{
    const QString ecg = Dir + QStringLiteral("/logout.dat");
    ASSERT_TRUE(WriteEcgCard(ecg));
    const QString bp = WriteBpCard(Dir, QStringLiteral("logout.bpm"));
    ASSERT_FALSE(bp.isEmpty());
    const auto always = [] { return true; };
    for (const QString &card : {ecg, bp}) {
        SCOPED_TRACE(card.toStdString());
        ASSERT_TRUE(Form ? Form->OpenCardFile(card, nullptr) : Start({card}) != nullptr);
        TMdiChildForm *window = Form->ChildForms().value(0);
        ASSERT_NE(window, nullptr);
        auto *ecgWindow = qobject_cast<TCardView *>(window);
        auto *bpWindow = qobject_cast<TPressureViewForm *>(window);
        const auto modified = [&] { return ecgWindow ? ecgWindow->IsModified() : bpWindow->IsCardModified(); };
        const QByteArray before = ReadBytes(card);

        Boxes.Boxes.clear();
        EXPECT_TRUE(Form->CommitCardChanges(always));
        EXPECT_TRUE(Boxes.Boxes.isEmpty());

        if (ecgWindow)
            ecgWindow->Card()->SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Изменено"));
        else
            EditBpCard(*bpWindow);
        bool asked = false;
        EXPECT_TRUE(Form->CommitCardChanges([&] { return asked = true, false; }));
        EXPECT_TRUE(asked);
        EXPECT_TRUE(Boxes.Boxes.isEmpty());

        Boxes.Answers = {AppMessageBox::mrCancel};
        EXPECT_FALSE(Form->CommitCardChanges(always));
        Boxes.Answers = {AppMessageBox::mrNo};
        EXPECT_TRUE(Form->CommitCardChanges(always));
        EXPECT_EQ(Boxes.Texts(), (QStringList{kSaveQuestion, kSaveQuestion}));
        EXPECT_TRUE(modified());
        EXPECT_EQ(ReadBytes(card), before);

        // Asked while another box waits for its answer.
        Boxes.Boxes.clear();
        bool committed = true;
        int boxes = 0;
        const AppMessageBox::THook recorder = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &) {
            if (++boxes == 1)
                committed = Form->CommitCardChanges(always);
            return int(AppMessageBox::mrOk);
        });
        AppMessageBox::ShowInfo(Form.get(), QStringLiteral("Другой вопрос"));
        AppMessageBox::SetHook(recorder);
        EXPECT_FALSE(committed);
        EXPECT_EQ(boxes, 1);

        Boxes.Answers = {AppMessageBox::mrYes};
        EXPECT_TRUE(Form->CommitCardChanges(always));
        EXPECT_EQ(Boxes.Texts(), QStringList{kSaveQuestion});
        EXPECT_FALSE(modified());
        EXPECT_NE(ReadBytes(card), before);
        EXPECT_EQ(Form->ChildForms().size(), 1);
    }
}

namespace {

constexpr char kArchiveVar[] = "VORN_TEST_QUIT_ARCHIVE";
// The settings of the program and of its next start (the test program's
// own are set as it starts).
constexpr char kConfigVar[] = "VORN_TEST_QUIT_CONFIG";

} // namespace

// The program's side of the test below: a received archive's card changed
// and closed with "Да", its repack held by the share, until the signal.
TEST_F(ProgramQuit, HeldRepackEndedBySignal)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by ASignalDuringAHeldRepackIsNamedAtTheNextStart";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const QString archive = qEnvironmentVariable(kArchiveVar);
    const QString holding = qEnvironmentVariable(kHoldingVar);
    Start({});
    ASSERT_TRUE(Form->OpenCardFile(archive, nullptr));
    ASSERT_NE(BpWindow(), nullptr);
    EditBpCard(*BpWindow());
    StalledShare::WhenReady(
        [&] {
            TMessageForm *progress = TestWindows::VisibleProgressWindow();
            return QFileInfo::exists(holding) && progress
                && progress->FirstLine() == QStringLiteral("Обновление файлов карты...");
        },
        [] { Say(kReadyMark); }, [] { Say("the share never held the repack"); });
    QTimer::singleShot(0, BpWindow(), [this] { BpWindow()->CloseForm(); });
    EXPECT_EQ(RunMainWindow(*Form), 0);
    EXPECT_EQ(Boxes.Texts(), QStringList{kSaveQuestion});
    Say(kQuitMark);
}

// The next start's side: the sweep and its box.
TEST_F(ProgramQuit, StartAfterTheSignal)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by the tests below that start the program again";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const OwnFiles::TSwept swept = OwnFiles::SweepLeft();
    std::printf("BOX %s\n", swept.Texts.join(QStringLiteral("\n\n")).toUtf8().toHex().constData());
    std::fflush(stdout);
    // The box shown: what it names is told.
    for (const uint64_t note : swept.Notes)
        OwnFiles::DropNote(note);
}

// SIGTERM while the share holds the repack of a received archive: the
// program ends at once with the archive as it was, the edit kept in the
// home folder and no box; the next start's box names that file as the one
// holding the saved card.
TEST_F(ProgramQuit, ASignalDuringAHeldRepackIsNamedAtTheNextStart)
{
    if (ChildProcess::IsChild())
        GTEST_SKIP();
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    const QString card = WriteBpCard(Dir, QStringLiteral("Иванов.bpm"));
    ASSERT_FALSE(card.isEmpty());
    MailArchive::TSentFiles sent;
    QString error;
    ASSERT_TRUE(MailArchive::Create(share.Kept() + QStringLiteral("/received.vorn"), {card}, QStringLiteral("АД"),
                                    QString(), sent, &error))
        << error.toStdString();
    const QByteArray before = ReadBytes(share.Kept() + QStringLiteral("/received.vorn"));
    const QString home = Dir + QStringLiteral("/home"), config = Dir + QStringLiteral("/config");
    ASSERT_TRUE(QDir().mkpath(home));
    share.Stall(std::chrono::seconds(120));
    QProcessEnvironment env;
    const QString archive = share.Folder() + QStringLiteral("/received.vorn");
    env.insert(QLatin1String(kArchiveVar), archive);
    env.insert(QLatin1String(kHoldingVar), share.HoldingMark());
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QLatin1String(kConfigVar), config);
    TSignalledChild child;
    child.Run(QStringLiteral("ProgramQuit.HeldRepackEndedBySignal"), env, SIGTERM);
    EXPECT_TRUE(child.Ready && child.Quit) << child.Output.toStdString();
    share.Release();
    EXPECT_TRUE(child.Finish()) << child.Output.toStdString();
    EXPECT_TRUE(TestWait::WaitFor([&] { return LeftBeside(share.Kept()).isEmpty(); }, 30000))
        << LeftBeside(share.Kept()).join(' ').toStdString();
    EXPECT_EQ(ReadBytes(share.Kept() + QStringLiteral("/received.vorn")), before);
    const QString kept = home + QStringLiteral("/Иванов (сохранено).bpm");
    EXPECT_EQ(BpReport(kept), QStringLiteral("Заключение врача"));

    // The remover the program's end started has done its part first.
    const QString lists = config + QStringLiteral("/VornDesk/temporaries");
    EXPECT_TRUE(TestWait::WaitFor(
        [&] {
            for (const QString &name : QDir(lists).entryList({QStringLiteral("*.lock")}, QDir::Files)) {
                const int fd = ::open(QFile::encodeName(lists + QLatin1Char('/') + name).constData(), O_RDONLY | O_CLOEXEC);
                const bool free = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
                if (fd >= 0)
                    ::close(fd);
                if (!free)
                    return false;
            }
            return true;
        },
        60000));
    const ChildProcess::TResult start = ChildProcess::RunTest(QStringLiteral("ProgramQuit.StartAfterTheSignal"), env);
    ASSERT_TRUE(start.Passed()) << start.Output.toStdString();
    const qsizetype at = start.Output.indexOf("BOX ");
    const QString box = QString::fromUtf8(QByteArray::fromHex(start.Output.mid(at + 4).split('\n').front()));
    EXPECT_EQ(box, QStringLiteral("Программа была прервана во время обновления файлов карты:\n") + archive
                       + QStringLiteral("\n\nФайл остался прежним; сохранённая карта оставлена в файле:\n") + kept);
    // Told once: the list has gone.
    EXPECT_TRUE(QDir(config + QStringLiteral("/VornDesk/temporaries")).entryList({QStringLiteral("*.list")}, QDir::Files).isEmpty());
}

// The program's side of the test below: an ECG card's mail command, its
// dialog up with the card's archive in the send's folder, until the kill.
TEST_F(ProgramQuit, MailDialogKilled)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by AKillWithTheMailDialogUpLeavesItsFolderToTheNextStart";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const QString card = Dir + QStringLiteral("/Сидоров.dat");
    ASSERT_TRUE(WriteEcgCard(card));
    Start({card});
    ModalRunner::SetHook([](QDialog &dialog) {
        if (auto *mail = qobject_cast<TMailForm *>(&dialog))
            std::printf("ARCHIVE %s\n", mail->GetAttachmentPath().toUtf8().toHex().constData());
        Say(kReadyMark);
        for (;;)
            ::pause();
        return int(QDialog::Rejected);
    });
    Form->MainToolButtonSendMailClick();
    Say("the mail dialog ended before the kill");
}

// The program killed (or crashed) while the mail dialog is up: the folder
// holding the patient's card archive stays in the temporary folder only
// until the next start, whose sweep removes it with the archive.
TEST_F(ProgramQuit, AKillWithTheMailDialogUpLeavesItsFolderToTheNextStart)
{
    if (ChildProcess::IsChild())
        GTEST_SKIP();
    const QString temp = Dir + QStringLiteral("/tmp"), config = Dir + QStringLiteral("/config");
    ASSERT_TRUE(QDir().mkpath(temp));
    QProcessEnvironment env;
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.insert(QLatin1String(kConfigVar), config);
    TSignalledChild child;
    child.Run(QStringLiteral("ProgramQuit.MailDialogKilled"), env, SIGKILL);
    ASSERT_TRUE(child.Ready) << child.Output.toStdString();
    EXPECT_TRUE(child.Program.state() == QProcess::NotRunning || child.Program.waitForFinished(60000));
    EXPECT_EQ(child.Program.exitStatus(), QProcess::CrashExit);
    const qsizetype at = child.Output.indexOf("ARCHIVE ");
    ASSERT_GE(at, 0) << child.Output.toStdString();
    const QString archive = QString::fromUtf8(QByteArray::fromHex(child.Output.mid(at + 8).split('\n').front()));
    // The kill left the send's folder and the archive in it.
    const QString folder = QFileInfo(archive).absolutePath();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(temp).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(archive).isFile()) << archive.toStdString();

    const ChildProcess::TResult start = ChildProcess::RunTest(QStringLiteral("ProgramQuit.StartAfterTheSignal"), env);
    ASSERT_TRUE(start.Passed()) << start.Output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QDir(temp).entryList({QStringLiteral("VornDesk-mail-*")}, QDir::AllEntries | QDir::Hidden).isEmpty())
        << QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
}
