#include "ProgramRunUnit.h"

#include "CommandLineUnit.h"
#include "MainUnit.h"
#include "SingleInstanceUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/LeftAtStart.h"
#include "Common/OffWindowWork.h"
#include "Common/SampleFormsUnit.h"

#include "platform/QuitSignals.h"

#include <QApplication>
#include <QSessionManager>

#include <exception>

namespace {

// The session manager's last word at a logout reaches the program as the
// application's Quit event, on which Qt would close the windows with their
// questions (or leave them unclosed). It ends the program as a signal does.
class TSessionQuit : public QObject {
public:
    explicit TSessionQuit(TVornDesk_MainForm &form) : Form(form) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != qApp || event->type() != QEvent::Quit || !Form.isVisible())
            return false;
        Form.EndWithoutQuestions();
        return true;
    }

private:
    TVornDesk_MainForm &Form;
};

} // namespace

int RunMainWindow(TVornDesk_MainForm &mainForm)
{
    const TSessionQuit sessionQuit(mainForm);
    QuitSignals::Watch(&mainForm, [&mainForm](int) { mainForm.EndWithoutQuestions(); });
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, &mainForm,
        [&mainForm](QSessionManager &manager) {
            if (!mainForm.CommitCardChanges([&manager] { return manager.allowsInteraction(); }))
                manager.cancel();
            manager.release();
        },
        Qt::DirectConnection);
    // The main window maximises itself.
    mainForm.show();
    // What a crash, a kill or a logout left is put right first thing.
    LeftAtStart::Sweep(&mainForm);
    const int result = QApplication::exec();
    // Nothing the program named as its own is left behind by a write that a
    // share still holds.
    OffWindowWork::LetHeldWritesEnd();
    return result;
}

int RunProgram(const QStringList &arguments)
{
    // A second start hands its file (or just a wake-up call) to the program
    // already running for this user and ends.
    const TCommandLineRequest request = ParseCommandLine(arguments);
    const QString serverName = TInstanceServer::DefaultServerName();
    TInstanceStart start(serverName);
    if (start.HandOver(request))
        return 0;
    // Requests are read from the event loop, once the main window takes them.
    TInstanceServer server;
    if (!start.Listen(server)) {
        // Another start took the name between this one's look and its
        // listening (a name without a lock leaves that open): that one is
        // the program.
        if (start.HandOver(request))
            return 0;
        // Or another program holds it: this start runs alone, says so, and
        // takes the name once it is free.
        TellInstanceNameHeld(serverName);
        server.ListenWhenFree(serverName);
    }

    try {
        TVornDesk_MainForm mainForm;
        mainForm.SetCommandLine(arguments);
        // The template dialogs live as long as the program, hidden until used.
        CreateSampleForms();
        struct TSampleFormsGuard {
            ~TSampleFormsGuard() { FreeSampleForms(); }
        } sampleForms;
        ServeMainWindow(server, mainForm);
        return RunMainWindow(mainForm);
    } catch (const std::exception &e) {
        server.Close();
        start.Release();
        AppMessageBox::ShowError(nullptr, AppMessageBox::FailureText(&e));
    } catch (...) {
        server.Close();
        start.Release();
        AppMessageBox::ShowError(nullptr, AppMessageBox::FailureText(nullptr));
    }
    return 0;
}
