// Openings that meet each other run one after another, and neither an
// opening nor the main window's close frees a window while a loop of its own
// (a card's progress wait, a menu, a drag, the exit question) still runs.
#include "shell/MainUnit.h"

#include "BpCardBuilder.h"
#include "cardview/CardViewUnit.h"
#include "cardview/FullRrTable.h"
#include "cardview/IntervalsPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "ecglink/CurrentTimeDrag.h"
#include "ecglink/RegEcgFormUnit.h"
#include "shell/SingleInstanceUnit.h"
#include "shell/CardFromRamFormUnit.h"
#include "shell/ConfigEditFormUnit.h"
#include "shell/ProgramRunUnit.h"
#include "bplink/RegAdFormUnit.h"
#include "bplink/SelectCardFormUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "platform/SerialPort.h"
#include "platform/X11Window.h"
#include "ChildProcess.h"
#include "RecorderImage.h"
#include "EnvScope.h"
#include "ShellTestSupport.h"
#include "WindowCloseRequest.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QDrag>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <functional>

#include <sys/stat.h>

using namespace ShellTest;

namespace {

class OpeningsInTurn : public TMainWindowTest {
protected:
    // The one card window and its file, or an empty text.
    QString OpenCard() const
    {
        QStringList files;
        for (TMdiChildForm *f : Form->ChildForms()) {
            if (auto *ecg = qobject_cast<TCardView *>(f))
                files << ecg->GetCardFileName();
            if (auto *bp = qobject_cast<TPressureViewForm *>(f))
                files << bp->GetCardFileName();
        }
        return files.size() == 1 ? files.first() : QString();
    }

    QString BpCard(const QString &name) const
    {
        BpCardBuilder builder = BpCardBuilder::Kx40Card();
        for (int i = 0; i < 40; ++i)
            builder.Records.push_back(BpCardBuilder::Measurement(
                QDateTime(QDate(2026, 12, 13), QTime(10, 0)).addSecs(i * 1800), 120 + i % 20, 80, 66));
        return builder.WriteTo(Dir, name);
    }

    QString EcgCard(const QString &name) const
    {
        const QString path = Dir + QLatin1Char('/') + name;
        return WriteEcgCard(path) ? path : QString();
    }
};

// The card windows in the order they were first shown.
class TShownCards : public QObject {
public:
    TShownCards() { qApp->installEventFilter(this); }
    ~TShownCards() override { qApp->removeEventFilter(this); }
    QStringList Files;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !Seen.contains(watched)) {
            QString file;
            if (auto *ecg = qobject_cast<TCardView *>(watched))
                file = ecg->GetCardFileName();
            if (auto *bp = qobject_cast<TPressureViewForm *>(watched))
                file = bp->GetCardFileName();
            if (!file.isEmpty()) {
                Seen << watched;
                Files << file;
            }
        }
        return false;
    }

private:
    QList<QPointer<QObject>> Seen;
};

// Runs `action` from the event loop as soon as a popup menu is open, in
// whichever loop is running then (the menu's own, for a menu that runs one).
void WhenPopupOpen(const std::function<void(QWidget *)> &action)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            poll->stop();
            poll->deleteLater();
            action(popup);
        }
    });
    poll->start();
}

void RightClick(QWidget *viewport)
{
    const QPoint at = viewport->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &event);
}

} // namespace

// The start's own file falls due while a handed-over card still waits for
// its progress window's first paint: it opens once that card is whole.
TEST_F(OpeningsInTurn, TheStartsOwnFileWaitsForAHandedOverCardBeingBuilt)
{
    const QString bp1 = BpCard(QStringLiteral("first.bpm")), bp2 = BpCard(QStringLiteral("second.bpm"));
    const QString ecg = EcgCard(QStringLiteral("ecg.vorn"));
    const struct {
        QString Own, Handed;
    } cases[] = {{bp1, bp2}, {bp1, bp1}, {ecg, bp1}};
    Start({});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Own.toStdString() + " after " + c.Handed.toStdString());
        Form->SetCommandLine({QStringLiteral("vorndesk"), c.Own});
        // Due at the first turn of any loop: the handed-over card's wait.
        Form->OnStartTimer->start(0);
        TShownCards shown;
        Form->WMCopyData(2, c.Handed);
        EXPECT_TRUE(WaitUntil([&] { return OpenCard() == c.Own && Form->PendingOpeningCount() == 0; }));
        Settle();
        EXPECT_EQ(OpenCard(), c.Own);
        EXPECT_EQ(shown.Files, (QStringList{c.Handed, c.Own}));
    }
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
}

// The full RR table's menu is open: a card handed over meanwhile opens, and
// the main window closes, only once the menu has gone.
TEST_F(OpeningsInTurn, NothingFreesTheCardWindowUnderTheRrTableMenu)
{
    const QString ecg = EcgCard(QStringLiteral("ecg.vorn"));
    const QString bp = BpCard(QStringLiteral("exam.bpm"));
    Start({ecg});
    for (const bool closeMain : {false, true}) {
        SCOPED_TRACE(closeMain ? "main window closed" : "card handed over");
        Form->OpenCardFile(ecg, nullptr);
        auto *view = FirstChildWindow<TCardView>(*Form);
        ASSERT_NE(view, nullptr);
        TIntervalsPage *page = view->IntervalsPage();
        page->ShowFullRR();
        QPointer<TCardView> held(view);
        bool acted = false, heldWhileOpen = false;
        WhenPopupOpen([&](QWidget *popup) {
            if (closeMain)
                Form->close();
            else
                Form->WMCopyData(2, bp);
            acted = true;
            heldWhileOpen = !held.isNull() && Form->isVisible();
            if (QApplication::activePopupWidget() == popup)
                popup->close();
        });
        RightClick(page->StringGridRR->viewport());
        EXPECT_TRUE(WaitUntil([&] { return acted; }));
        EXPECT_TRUE(heldWhileOpen);
        if (closeMain) {
            EXPECT_TRUE(WaitUntil([&] { return !Form->isVisible(); }));
            EXPECT_TRUE(Form->ChildForms().isEmpty());
        } else {
            EXPECT_TRUE(WaitUntil([&] { return OpenCard() == bp; }));
        }
        Settle();
    }
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Вы действительно хотите выйти из программы?")});
}

// The main window is closed while the current time is dragged from the
// recorder window's clock: it closes once the drop is over.
TEST_F(OpeningsInTurn, TheMainWindowClosesAfterADragFromTheRecorderWindow)
{
    Start({});
    Form->OpenRegEcgWindow(QString());
    TRegEcgForm *reg = FirstChildWindow<TRegEcgForm>(*Form);
    ASSERT_NE(reg, nullptr);
    bool visibleInDrag = false;
    // The platform's drag runs a loop of its own until the drop.
    reg->TimeDragSource->ExecDrag = [&](QDrag &) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            Form->close();
            visibleInDrag = Form->isVisible();
            loop.quit();
        });
        loop.exec();
    };
    QWidget *clock = reg->PaintBoxCurrentTime;
    const QPointF from(4, 4), to = from + QPointF(QApplication::startDragDistance() + 1, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, clock->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, clock->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(clock, &press);
    QCoreApplication::sendEvent(clock, &move);
    EXPECT_TRUE(visibleInDrag);
    EXPECT_TRUE(WaitUntil([&] { return !Form->isVisible(); }));
    EXPECT_TRUE(Form->ChildForms().isEmpty());
}

// A file handed over while the exit question is on screen: "Нет" opens it
// here; "Да" gives it to a new start, which finds nobody listening any more
// and runs a program of its own.
TEST_F(OpeningsInTurn, AFileHandedOverDuringTheExitQuestionIsNotLost)
{
    const QString card = EcgCard(QStringLiteral("ecg.vorn"));
    Start({});
    const QString name = QStringLiteral("vorndesk-test-") + QUuid::createUuid().toString(QUuid::Id128);
    TInstanceServer server;
    ServeMainWindow(server, *Form);
    ASSERT_TRUE(server.Listen(name));
    QStringList started;
    bool listenedThen = true;
    Form->StartOwnProgram = [&](const QString &path) {
        started << path;
        listenedThen = InstanceIsRunning(name, 500);
        return true;
    };
    auto closeHandingOver = [&](int answer) {
        const AppMessageBox::THook previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &) {
            Q_EMIT server.OpenFileRequested(card);
            return answer;
        });
        Form->close();
        AppMessageBox::SetHook(previous);
    };
    closeHandingOver(AppMessageBox::mrNo);
    EXPECT_TRUE(WaitUntil([&] { return OpenCard() == card; }));
    Settle();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(started.isEmpty());

    closeHandingOver(AppMessageBox::mrYes);
    Settle();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(started, QStringList{card});
    EXPECT_FALSE(listenedThen);
    EXPECT_EQ(Form->PendingOpeningCount(), 0);
}

namespace {

const char kHandedCardVar[] = "VORN_TEST_HANDED_CARD";

// No serial ports: the recorder wizard finds nothing and waits for the user.
struct TNoSerialPorts {
    TNoSerialPorts()
    {
        SerialPortNames::SystemView none;
        none.ttyNames = [] { return QStringList(); };
        none.isPresent = [](const QString &) { return false; };
        SerialPortNames::SetSystemView(none);
    }
    ~TNoSerialPorts() { SerialPortNames::ResetSystemView(); }
};

// Runs the test `test` of this program again as a later start of the
// program (it hands over the file in kHandedCardVar) and waits until that
// file waits in the main window's queue and the start has ended.
bool HandOverFromALaterStart(const QString &test, const QString &file, const QString &runtime,
                             const TVornDesk_MainForm &form, QByteArray &output)
{
    QProcess start;
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kHandedCardVar), file);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ChildProcess::StartTest(start, QStringLiteral("OpeningsInTurn.") + test, env);
    const qsizetype before = form.PendingOpeningCount();
    const bool waits = WaitUntil([&] { return form.PendingOpeningCount() == before + 1; }, 60000);
    const bool ended = WaitUntil([&] { return start.state() == QProcess::NotRunning; }, 60000);
    if (!ended) {
        start.kill();
        start.waitForFinished();
    }
    output = start.readAll();
    return waits && ended && start.exitCode() == 0;
}

// A runtime folder of the test's own for the program's socket.
QString PrivateRuntimeFolder(const QString &dir)
{
    const QString runtime = dir + QStringLiteral("/run");
    if (!QDir().mkpath(runtime) || ::chmod(QFile::encodeName(runtime).constData(), 0700) != 0)
        return {};
    return runtime;
}

} // namespace

// While the card chooser or the blood-pressure wizard is open, a later start
// of the program hands a card over; then the user chooses a card in the
// dialog. The handed-over card opens first and the user's own choice last,
// so that it is the one left open. The later start is a real one: this test
// program run again as the program, with the card on its command line.
TEST_F(OpeningsInTurn, ACardChosenInADialogOpensAfterOneHandedOverMeanwhile)
{
    if (ChildProcess::IsChild()) {
        EXPECT_EQ(RunProgram({QStringLiteral("vorndesk"), qEnvironmentVariable(kHandedCardVar)}), 0);
        return;
    }
    const QString handed = BpCard(QStringLiteral("handed.bpm"));
    const QString cards = Dir + QStringLiteral("/cards");
    ASSERT_TRUE(QDir().mkpath(cards));
    const QString chosen = EcgCard(QStringLiteral("cards/chosen.vorn"));
    ASSERT_FALSE(chosen.isEmpty());
    const QString runtime = PrivateRuntimeFolder(Dir);
    ASSERT_FALSE(runtime.isEmpty());
    EnvScope run("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const TConfigFile saved = GlobalConfig();
    const TNoSerialPorts noPorts;

    Start({});
    GlobalConfig().card_directory = {cards};
    GlobalConfig().Card_Select_Mode = 1; // ECG cards: the chosen one alone
    TInstanceServer server;
    ServeMainWindow(server, *Form);
    ASSERT_TRUE(server.Listen(TInstanceServer::DefaultServerName()));

    // Runs the later start and waits until its card waits in the queue.
    QByteArray output;
    auto laterStart = [&] {
        return HandOverFromALaterStart(QStringLiteral("ACardChosenInADialogOpensAfterOneHandedOverMeanwhile"), handed,
                                       runtime, *Form, output);
    };

    for (const bool wizard : {false, true}) {
        SCOPED_TRACE(wizard ? "blood-pressure wizard" : "card chooser");
        TShownCards shown;
        bool handedOver = false;
        if (wizard) {
            WhenModal<TRegAdForm>(Form.get(), [&](TRegAdForm *w) {
                handedOver = laterStart();
                // The wizard's "Открыть карту" on a card it made.
                w->CardFileName = chosen;
                w->NextStep(8);
                return true;
            });
            Form->OpenRegAdWizard();
        } else {
            WhenModal<TSelectCardForm>(Form.get(), [&](TSelectCardForm *chooser) {
                if (chooser->IsListing() || chooser->CardList->topLevelItemCount() == 0)
                    return false;
                handedOver = laterStart();
                chooser->ButtonSelectCardClick(); // "Выбрать карту" on the listed card
                return true;
            });
            Form->MainMenuOpenCardClick();
        }
        EXPECT_TRUE(handedOver) << output.constData();
        EXPECT_TRUE(WaitUntil([&] { return Form->PendingOpeningCount() == 0 && !OpenCard().isEmpty(); }));
        Settle();
        EXPECT_EQ(OpenCard(), chosen);
        EXPECT_EQ(shown.Files, (QStringList{handed, chosen}));
    }
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
    GlobalConfig() = saved;
}

// The memory-dump dialog has made a card and asks "Открыть созданную
// карту?"; meanwhile a later start (a real one) hands over another dump.
// "Да" opens the new card, and the handed-over dump opens in a dialog of its
// own rather than going into the one that closes.
TEST_F(OpeningsInTurn, ADumpHandedOverWhileTheDumpDialogAsksOpensInADialogOfItsOwn)
{
    if (ChildProcess::IsChild()) {
        EXPECT_EQ(RunProgram({QStringLiteral("vorndesk"), qEnvironmentVariable(kHandedCardVar)}), 0);
        return;
    }
    const auto content = RecorderImage::MakeContent(90, 12, 7);
    const QByteArray image = RecorderImage::BuildImage(content.Streams());
    const QByteArray dump = RecorderImage::DumpFromImage(image, RecorderImage::DumpSizeFor(image));
    const QString own = Dir + QStringLiteral("/own.ram"), handed = Dir + QStringLiteral("/handed.ram");
    ASSERT_TRUE(WriteBytes(own, dump));
    ASSERT_TRUE(WriteBytes(handed, dump));
    const QString runtime = PrivateRuntimeFolder(Dir);
    ASSERT_FALSE(runtime.isEmpty());
    EnvScope run("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    Start({own});
    TInstanceServer server;
    ServeMainWindow(server, *Form);
    ASSERT_TRUE(server.Listen(TInstanceServer::DefaultServerName()));
    TCardFromRamForm *dialog = FirstChildWindow<TCardFromRamForm>(*Form);
    ASSERT_NE(dialog, nullptr);
    dialog->EditCardName->setText(Dir + QStringLiteral("/made"));
    dialog->EditPacientName->setText(QStringLiteral("Иванова Анна"));

    QByteArray output;
    bool handedOver = false;
    QStringList asked;
    const AppMessageBox::THook previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        asked << r.Text;
        handedOver = HandOverFromALaterStart(
            QStringLiteral("ADumpHandedOverWhileTheDumpDialogAsksOpensInADialogOfItsOwn"), handed, runtime, *Form,
            output);
        return int(AppMessageBox::mrYes);
    });
    dialog->ButtonMakeCardClick();
    AppMessageBox::SetHook(previous);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Карта и дополнительные файлы успешно созданы\nОткрыть созданную карту?")});
    EXPECT_TRUE(handedOver) << output.constData();

    EXPECT_TRUE(WaitUntil([&] { return Form->PendingOpeningCount() == 0 && !OpenCard().isEmpty(); }));
    Settle();
    EXPECT_EQ(OpenCard(), Dir + QStringLiteral("/made.vorn"));
    const QList<TCardFromRamForm *> dialogs = ChildWindows<TCardFromRamForm>(*Form);
    ASSERT_EQ(dialogs.size(), 1) << "the handed-over dump has no dialog";
    EXPECT_EQ(dialogs.first()->RamFileName, handed);
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
}

// The main window is closed while a handed-over card is being built, and a
// second card is handed over after the close: the exit question comes
// before that card opens. "Нет" then opens it; "Да" gives it to a start of
// its own.
TEST_F(OpeningsInTurn, ACloseDuringAnOpeningIsAskedBeforeOpeningsThatCameAfterIt)
{
    const QString first = BpCard(QStringLiteral("first.bpm")), second = BpCard(QStringLiteral("second.bpm"));
    const QString question = QStringLiteral("Вы действительно хотите выйти из программы?");
    Start({});
    for (const int answer : {int(AppMessageBox::mrNo), int(AppMessageBox::mrYes)}) {
        SCOPED_TRACE(answer == AppMessageBox::mrYes ? "Да" : "Нет");
        TShownCards shown;
        bool closedInOpening = false;
        // Due at the first turn of any loop: the first card's wait.
        QTimer::singleShot(0, Form.get(), [&] {
            closedInOpening = Form->MustWait();
            Form->close();
            Form->WMCopyData(2, second);
        });
        QStringList asked, shownAtQuestion;
        const AppMessageBox::THook previous = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
            asked << r.Text;
            shownAtQuestion = shown.Files;
            return answer;
        });
        Form->WMCopyData(2, first);
        EXPECT_TRUE(WaitUntil([&] {
            return Form->PendingOpeningCount() == 0 && !shownAtQuestion.isEmpty()
                   && (answer == AppMessageBox::mrYes ? !Form->isVisible() : OpenCard() == second);
        }));
        Settle();
        AppMessageBox::SetHook(previous);
        EXPECT_TRUE(closedInOpening);
        EXPECT_EQ(asked, QStringList{question});
        EXPECT_EQ(shownAtQuestion, QStringList{first});
        if (answer == AppMessageBox::mrYes) {
            EXPECT_EQ(shown.Files, QStringList{first});
            EXPECT_EQ(StartedPrograms, QStringList{second});
        } else {
            EXPECT_EQ(shown.Files, (QStringList{first, second}));
            EXPECT_TRUE(StartedPrograms.isEmpty());
        }
    }
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('|').toStdString();
}

// The user closes the main window by its close button while a dialog is up:
// the window system's request is not lost, and the exit question comes once
// the dialog is over, once. Off-screen the test runs itself again in a child
// on a private X server.
TEST_F(OpeningsInTurn, TheCloseButtonUsedDuringADialogIsAskedAboutWhenItEnds)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        const ChildProcess::TResult r = ChildProcess::RunTestOnX11(
            QStringLiteral("OpeningsInTurn.TheCloseButtonUsedDuringADialogIsAskedAboutWhenItEnds"));
        EXPECT_TRUE(r.Passed()) << r.Output.toStdString();
        return;
    }
    const TConfigFile saved = GlobalConfig();
    const TNoSerialPorts noPorts;
    Start({});
    const xcb_window_t main = X11Window::Native(Form.get());
    ASSERT_NE(main, 0u);
    const QString question = QStringLiteral("Вы действительно хотите выйти из программы?");

    // Each dialog ends by its own cancel; "Нет" keeps the window for the
    // next, "Да" at the last one ends it.
    struct TCase {
        const char *Name;
        std::function<void()> Run;
        std::function<void(QWidget *)> Cancel;
    };
    const TCase cases[] = {
        {"settings dialog", [&] { Form->MainMenuConfigClick(); },
         [](QWidget *d) { static_cast<TConfigEditForm *>(d)->ButtonCancel->click(); }},
        {"card chooser", [&] { Form->MainMenuOpenCardClick(); },
         [](QWidget *d) { static_cast<TSelectCardForm *>(d)->ButtonCancelClick(); }},
        {"blood-pressure wizard", [&] { Form->OpenRegAdWizard(); },
         [](QWidget *d) { static_cast<TRegAdForm *>(d)->done(TRegAdForm::mrCancel); }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const bool last = i + 1 == std::size(cases);
        Boxes.Boxes.clear();
        Boxes.Answers = {last ? AppMessageBox::mrYes : AppMessageBox::mrNo};
        bool seenInDialog = false, askedInDialog = true;
        WhenModal<QDialog>(Form.get(), [&](QDialog *dialog) {
            TCloseRequestSeen seen(main);
            SendCloseRequest(main);
            seenInDialog = WaitUntil([&] { return seen.Seen; });
            // Whatever Qt does with it has been done by now.
            TestWait::DrainPostedEvents();
            askedInDialog = !Boxes.Boxes.isEmpty();
            cases[i].Cancel(dialog);
            return true;
        });
        cases[i].Run();
        EXPECT_TRUE(seenInDialog);
        EXPECT_FALSE(askedInDialog);
        EXPECT_TRUE(WaitUntil([&] { return !Boxes.Boxes.isEmpty(); }));
        Settle();
        EXPECT_EQ(Boxes.Texts(), QStringList{question});
        EXPECT_EQ(Form->isVisible(), !last);
    }
    GlobalConfig() = saved;
}
