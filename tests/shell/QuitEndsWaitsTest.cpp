// SIGTERM and SIGHUP (a shutdown, a kill) or a logout during a wait that has
// a stop of its own: the program stops it as its own button would (the
// mail dialog's "Отмена" during a send, the recorder read-out's "Отмена"),
// the wait's owner gets its cancelled result, and the program ends at once,
// as a quit, with nothing left behind. The recorder wizard's last page,
// which only its "Закрыть" ends, ends as that button ends it. A print to a
// file whose write a share holds: the program ends at once, and the
// temporary goes once the share answers. Each runs the program in a child
// process of its own.
#include "shell/MainUnit.h"

#include "shell/ProgramRunUnit.h"

#include "bplink/DevAdReadFormUnit.h"
#include "bplink/RegAdFormUnit.h"
#include "bplink/RegAdProgPages.h"
#include "Common/ConfigUnit.h"
#include "Common/MailDialogUnit.h"
#include "Common/MailSending.h"
#include "report/ReportDialogs.h"
#include "report/ReportPreview.h"
#include "report/ReportSheet.h"
#include "platform/SerialPort.h"
#include "BpRecorderSim.h"
#include "ChildProcess.h"
#include "ProgressWindow.h"
#include "ShellTestSupport.h"
#include "SmtpTestServer.h"
#include "StalledShare.h"
#include "StallingShare.h"
#include "TestSkip.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>

using namespace ShellTest;

namespace {

constexpr char kReadyMark[] = "--- the program waits for the signal ---";
constexpr char kQuitMark[] = "--- the program has quit ---";
constexpr char kPortVar[] = "VORN_TEST_WAIT_MAIL_PORT";
constexpr char kCaVar[] = "VORN_TEST_WAIT_MAIL_CA";
constexpr char kPrintVar[] = "VORN_TEST_WAIT_PRINT_FILE";
constexpr char kHoldingVar[] = "VORN_TEST_WAIT_HOLDING";
// Set: the child ends itself as the session manager's last word at a logout
// does, with the application's Quit event, instead of waiting for a signal.
constexpr char kLogoutVar[] = "VORN_TEST_WAIT_LOGOUT";

void Say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The state of the process `pid` as the kernel shows it: 'Z' once the
// program itself has ended (only a thread the kernel holds in a share's
// wait may keep it from being reaped); 0 once it is gone altogether.
char ProcessState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

// The child program started with `env`, its output collected.
struct TChild {
    QProcess Program;
    QByteArray Output;

    void Start(const QString &name, const QProcessEnvironment &env) { ChildProcess::StartTest(Program, name, env); }
    // Reads on until `mark` came or the program ended.
    bool Read(const char *mark, int timeoutMs = 120000)
    {
        return TestWait::WaitFor(
                   [&] {
                       Program.waitForReadyRead(50);
                       Output += Program.readAll();
                       return Output.contains(mark) || Program.state() == QProcess::NotRunning;
                   },
                   timeoutMs)
            && Output.contains(mark);
    }
    // Ended (and reaped) within `timeoutMs`, with exit code 0.
    bool Ended(int timeoutMs)
    {
        const bool finished = Program.state() == QProcess::NotRunning || Program.waitForFinished(timeoutMs);
        Output += Program.readAll();
        return finished && Program.exitStatus() == QProcess::NormalExit && Program.exitCode() == 0;
    }
    ~TChild()
    {
        if (Program.state() != QProcess::NotRunning) {
            Program.kill();
            Program.waitForFinished(10000);
        }
    }
};

// The child test `name`, sent `signal` once it waits for it: it ends at
// once (about a second; the bound only allows for a loaded machine), as a
// quit, exit code 0.
void EndsAtOnceOnSignal(const QString &name, int signal)
{
    TChild child;
    child.Start(name, QProcessEnvironment());
    ASSERT_TRUE(child.Read(kReadyMark)) << child.Output.toStdString();
    ::kill(pid_t(child.Program.processId()), signal);
    EXPECT_TRUE(child.Ended(10000)) << child.Output.toStdString();
    EXPECT_TRUE(child.Output.contains(kQuitMark)) << child.Output.toStdString();
}

// The system shows no serial port: the wizard finds only the simulated
// recorder named on COM3 (once the program has started, as its settings
// bring their own port mappings).
void HideSystemPorts()
{
    SerialPortNames::SystemView none;
    none.ttyNames = [] { return QStringList(); };
    none.isPresent = [](const QString &) { return false; };
    SerialPortNames::SetSystemView(none);
}
void RecorderOnCom3(const Rt22mRecorderSim &sim)
{
    SerialPortNames::SetExplicitMappings(QStringLiteral("COM3=") + sim.SlavePath());
}
void PortsAsBefore()
{
    SerialPortNames::SetExplicitMappings({});
    SerialPortNames::ResetSystemView();
}

// What a dialog of type T had as its result when it went.
template <class T>
class TResultWhenHidden : public QObject {
public:
    TResultWhenHidden() { qApp->installEventFilter(this); }
    ~TResultWhenHidden() override { qApp->removeEventFilter(this); }
    std::optional<int> Result;
    QString Text;
    std::function<QString(T &)> TextOf;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            if (auto *dialog = qobject_cast<T *>(watched)) {
                Result = dialog->result();
                if (TextOf)
                    Text = TextOf(*dialog);
            }
        return false;
    }
};

class QuitEndsWaits : public TMainWindowTest {};

// Sheets of noise: each is written as a picture of some size.
Report::TPreparedPages NoiseSheets(int count)
{
    Report::TPreparedPages pages;
    for (int i = 0; i < count; ++i) {
        Report::TSheet sheet;
        sheet.Size = QSizeF(210, 297) * Report::kUnitsPerMm;
        Report::TSheetItem picture;
        picture.Kind = Report::TSheetItem::PictureItem;
        picture.Rect = QRectF(40, 100, 600, 600);
        picture.Drawing = [i](QPainter &painter, const QRectF &rect) {
            QImage noise(400, 400, QImage::Format_RGB32);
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

} // namespace

// The program's side of the test below: an ECG card open, its mail command,
// "Отправить" to the server the parent names, until the signal ends it.
TEST_F(QuitEndsWaits, SendEndedBySignal)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by ASignalDuringASendStopsItAsItsCancelDoes";
    const QString card = Dir + QStringLiteral("/Сидоров.dat");
    ASSERT_TRUE(WriteEcgCard(card));
    Start({card});
    TMailConfig &mail = GlobalConfig().Mail;
    mail.MailSenderAddress = QStringLiteral("holter@sender.example");
    mail.MailServer = QStringLiteral("127.0.0.1");
    mail.MailPort = qEnvironmentVariableIntValue(kPortVar);
    mail.MailLogin = QStringLiteral("doctor");
    mail.MailPassword = QStringLiteral("secret");
    mail.MailAuthentication = true;
    mail.UseSSL = 0;
    mail.UseProxy = false;
    // Far longer than the test waits: only the stop can end the send.
    MailSending::SetTuning({qEnvironmentVariable(kCaVar), 600000, 600000});
    TResultWhenHidden<TMailForm> mailResult;
    bool pressed = false, told = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *form = qobject_cast<TMailForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        if (!pressed) {
            pressed = true;
            form->EditMailAddress->setEditText(QStringLiteral("expert@remote.example"));
            QTimer::singleShot(0, form->ButtonMailSend, &QPushButton::click);
        } else if (!told && form->IsSending()) {
            told = true;
            Say(kReadyMark);
            if (qEnvironmentVariableIsSet(kLogoutVar)) {
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(qApp, &quit);
            }
        }
    });
    driver.start(20);
    QTimer::singleShot(0, Form.get(), [this] { Form->MainToolButtonSendMailClick(); });
    EXPECT_EQ(RunMainWindow(*Form), 0);
    driver.stop();
    EXPECT_TRUE(told);
    // The dialog ended as its "Отмена" ends it, and nothing was asked or told.
    EXPECT_EQ(mailResult.Result, std::optional<int>(QDialog::Rejected));
    EXPECT_EQ(TMailForm::SendsRunning(), 0);
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
    EXPECT_FALSE(Form->isVisible());
    Say(kQuitMark);
}

// A send to a server that connects and never greets, and to one that takes
// the message and never answers it: the signal (or the logout) stops the
// send as "Отмена" does and the program ends at once, exit code 0; nothing
// was delivered and nothing of the send is left in the temporary folder.
TEST_F(QuitEndsWaits, ASignalDuringASendStopsItAsItsCancelDoes)
{
    if (ChildProcess::IsChild())
        GTEST_SKIP();
    TSmtpTestServer server;
    QString error;
    ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    const struct {
        const char *Name;
        int Port;
        const char *Event; // what the server tells once the send waits on it
        int Signal;
    } cases[] = {
        {"a server that never greets", server.SilentPort, nullptr, SIGTERM},
        {"a server that never answers the message", server.StallPort, "stall", SIGHUP},
        {"a server that never greets, and a logout", server.SilentPort, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString temp = Dir + QStringLiteral("/tmp-") + QString::number(c.Port) + QLatin1Char('-')
            + QString::number(c.Signal);
        ASSERT_TRUE(QDir().mkpath(temp));
        QProcessEnvironment env;
        env.insert(QLatin1String(kPortVar), QString::number(c.Port));
        env.insert(QLatin1String(kCaVar), server.CaFile);
        env.insert(QStringLiteral("TMPDIR"), temp);
        if (c.Signal == 0)
            env.insert(QLatin1String(kLogoutVar), QStringLiteral("1"));
        const qsizetype delivered = server.Events(QStringLiteral("data")).size();
        const qsizetype held = c.Event ? server.Events(QLatin1String(c.Event)).size() : 0;
        TChild child;
        child.Start(QStringLiteral("QuitEndsWaits.SendEndedBySignal"), env);
        ASSERT_TRUE(child.Read(kReadyMark)) << child.Output.toStdString();
        if (c.Event) {
            ASSERT_TRUE(TestWait::WaitFor([&] { return server.Events(QLatin1String(c.Event)).size() > held; }, 60000));
        }
        if (c.Signal != 0)
            ::kill(pid_t(child.Program.processId()), c.Signal);
        // About a second; the bound only allows for a loaded machine.
        EXPECT_TRUE(child.Ended(10000)) << child.Output.toStdString();
        EXPECT_TRUE(child.Output.contains(kQuitMark)) << child.Output.toStdString();
        EXPECT_EQ(server.Events(QStringLiteral("data")).size(), delivered);
        EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            << QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
}

// The program's side of the test below: the recorder wizard reading a
// simulated newer recorder whose first slot keeps failing its check, so the
// read-out waits ten seconds before each new try, until the signal ends it.
TEST_F(QuitEndsWaits, ReadOutEndedBySignal)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by ASignalDuringARecorderReadOutStopsItAsItsCancelDoes";
    Rt22mRecorderSim sim;
    Rt22mSimMeasurement m;
    m.Channels = Rt22mRecorderSim::StandardChannels(4, 0);
    sim.Series1.push_back(m);
    sim.SlotFaults = {{1, 0, 4, Rt22mRecorderSim::SlotFault::WrongCrc}};
    HideSystemPorts();
    sim.Start();
    Start({});
    RecorderOnCom3(sim);

    TResultWhenHidden<TDevAdReadForm> readResult;
    readResult.TextOf = [](TDevAdReadForm &read) { return read.ErrorText; };
    TResultWhenHidden<TRegAdForm> wizardResult;
    bool chosen = false, reading = false, told = false;
    int repliesAtSlot = -1;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *w = qobject_cast<TRegAdForm *>(modal); w && w->FoundCount > 0 && !reading) {
            if (!chosen && w->State == 0) {
                chosen = true;
                w->ListBoxDevicesList->setCurrentRow(0);
                w->NextStep(w->State); // the work mode: reading
            } else if (w->State == 1) {
                reading = true;
                // The parameters, then the read-out, in a loop of their own.
                QTimer::singleShot(0, w, [w] { w->NextStep(w->State); });
            }
        }
        auto *read = qobject_cast<TDevAdReadForm *>(modal);
        if (!read || told || !read->LabelInfo->text().contains(QStringLiteral("слот 0")))
            return;
        // The slot's reply came and failed: the next try is ten seconds off.
        if (repliesAtSlot < 0)
            repliesAtSlot = sim.RepliesSent();
        else if (sim.RepliesSent() > repliesAtSlot) {
            told = true;
            Say(kReadyMark);
        }
    });
    driver.start(20);
    QTimer::singleShot(0, Form.get(), [this] { Form->OpenRegAdWizard(); });
    EXPECT_EQ(RunMainWindow(*Form), 0);
    driver.stop();
    EXPECT_TRUE(told);
    // The read-out ended as its "Отмена" ends it, and so did the wizard.
    EXPECT_EQ(readResult.Result, std::optional<int>(2));
    EXPECT_EQ(readResult.Text, QStringLiteral("Отменено пользователем"));
    EXPECT_EQ(wizardResult.Result, std::optional<int>(TRegAdForm::mrCancel));
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(QDir(Dir).entryList({QStringLiteral("*.bpm")}, QDir::Files).isEmpty());
    sim.Stop();
    PortsAsBefore();
    Say(kQuitMark);
}

// SIGTERM during the read-out of a newer recorder, waiting between two tries
// of a slot: the read-out stops as its "Отмена" stops it, the wizard gets
// the cancelled read-out, and the program ends at once, exit code 0.
TEST_F(QuitEndsWaits, ASignalDuringARecorderReadOutStopsItAsItsCancelDoes)
{
    if (ChildProcess::IsChild())
        GTEST_SKIP();
    EndsAtOnceOnSignal(QStringLiteral("QuitEndsWaits.ReadOutEndedBySignal"), SIGTERM);
}

// The program's side of the test below: the recorder wizard has programmed
// a simulated newer recorder and shows its last page, where only "Закрыть"
// ends it, until the signal ends the program.
TEST_F(QuitEndsWaits, ProgrammedWizardEndedBySignal)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by ASignalOnTheWizardsLastPageEndsTheProgramAsAQuit";
    // An empty recorder: the wizard goes straight to the programming page.
    Rt22mRecorderSim sim;
    HideSystemPorts();
    sim.Start();
    Start({});
    RecorderOnCom3(sim);

    TResultWhenHidden<TRegAdForm> wizardResult;
    int stepped = -1;
    bool told = false;
    QStringList shown;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *w = qobject_cast<TRegAdForm *>(QApplication::activeModalWidget());
        if (!w || w->FoundCount == 0 || told)
            return;
        if (w->State == 30) {
            told = true;
            for (const QLabel *label : w->PanelProcess->currentWidget()->findChildren<QLabel *>())
                shown << label->text();
            EXPECT_FALSE(w->ButtonCancel->isEnabled());
            Say(kReadyMark);
            return;
        }
        // Each page once, as the user goes through it; each step in a loop
        // of its own.
        if (stepped == w->State)
            return;
        stepped = w->State;
        if (w->State == 0)
            w->ListBoxDevicesList->setCurrentRow(0);
        else if (w->State == 1)
            w->RadioButtonProgMode->setChecked(true);
        else if (w->State == 21)
            w->PanelState21->EditProgPatientName->setText(QStringLiteral("Петров Пётр"));
        QTimer::singleShot(0, w, [w] { w->NextStep(w->State); });
    });
    driver.start(20);
    QTimer::singleShot(0, Form.get(), [this] { Form->OpenRegAdWizard(); });
    EXPECT_EQ(RunMainWindow(*Form), 0);
    driver.stop();
    EXPECT_TRUE(told);
    EXPECT_TRUE(shown.contains(QStringLiteral("Программирование прибора успешно завершено"))) << shown.join('|').toStdString();
    // The wizard ended as its "Закрыть" ends it, and nothing was asked.
    EXPECT_EQ(wizardResult.Result, std::optional<int>(TRegAdForm::mrOk));
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
    EXPECT_FALSE(Form->isVisible());
    sim.Stop();
    PortsAsBefore();
    Say(kQuitMark);
}

// SIGTERM, or Ctrl+C in the terminal (SIGINT), on the wizard's last page
// after programming: the wizard ends as its "Закрыть" ends it, and the
// program ends at once, as a quit, exit code 0.
TEST_F(QuitEndsWaits, ASignalOnTheWizardsLastPageEndsTheProgramAsAQuit)
{
    if (ChildProcess::IsChild())
        GTEST_SKIP();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        EndsAtOnceOnSignal(QStringLiteral("QuitEndsWaits.ProgrammedWizardEndedBySignal"), signal);
    }
}

// The program's side of the test below: a print to a file on the share,
// whose write the share holds, until the signal ends the program.
TEST_F(QuitEndsWaits, PrintToFileEndedBySignal)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by ASignalDuringAHeldPrintToFileEndsTheProgramAtOnce";
    const QString path = qEnvironmentVariable(kPrintVar);
    const QString holding = qEnvironmentVariable(kHoldingVar);
    Start({});
    const Report::TPrintHook previous = Report::SetPrintHook([path](QWidget *, QPrinter &printer, const QString &) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    const Report::TPreparedPages pages = NoiseSheets(12);
    std::optional<bool> printed;
    StalledShare::WhenReady([&] { return QFileInfo::exists(holding) && TestWindows::VisibleProgressWindow(); },
                            [] { Say(kReadyMark); }, [] { Say("the share never held the print"); });
    QTimer::singleShot(0, Form.get(), [&] {
        Report::PrintSheets(Form.get(), pages, QStringLiteral("Отчет"), QString(), [&](bool p) { printed = p; });
    });
    EXPECT_EQ(RunMainWindow(*Form), 0);
    Report::SetPrintHook(previous);
    EXPECT_EQ(printed, std::optional<bool>(false));
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
    Say(kQuitMark);
}

// SIGTERM while the share holds the write of a print to a file: the program
// ends at once (all that may remain of it is the thread the kernel holds in
// the share's wait), and once the share answers, the temporary file is gone
// and no file took the name.
TEST_F(QuitEndsWaits, ASignalDuringAHeldPrintToFileEndsTheProgramAtOnce)
{
    if (ChildProcess::IsChild())
        GTEST_SKIP();
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    share.Stall(std::chrono::seconds(120));
    QProcessEnvironment env;
    env.insert(QLatin1String(kPrintVar), share.Folder() + QStringLiteral("/отчет.pdf"));
    env.insert(QLatin1String(kHoldingVar), share.HoldingMark());
    // A sanitized build's leak check stops every thread as the program
    // exits, which the thread the share holds in the kernel's wait never
    // lets it do: this child is not checked for leaks.
    const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));
    TChild child;
    child.Start(QStringLiteral("QuitEndsWaits.PrintToFileEndedBySignal"), env);
    ASSERT_TRUE(child.Read(kReadyMark)) << child.Output.toStdString();
    ::kill(pid_t(child.Program.processId()), SIGTERM);
    const qint64 pid = child.Program.processId();
    EXPECT_TRUE(child.Read(kQuitMark, 10000)) << child.Output.toStdString();
    // The program has ended while the share still holds the write.
    EXPECT_TRUE(TestWait::WaitFor([&] { return ProcessState(pid) == 'Z' || ProcessState(pid) == 0; }, 10000))
        << "state " << ProcessState(pid);
    EXPECT_TRUE(share.Holding());
    EXPECT_FALSE(QDir(share.Kept()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    share.Release();
    EXPECT_TRUE(child.Ended(60000)) << child.Output.toStdString();
    EXPECT_TRUE(TestWait::WaitFor([&] { return QDir(share.Kept()).entryList(QDir::Files | QDir::Hidden).isEmpty(); },
                                  30000))
        << QDir(share.Kept()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}
