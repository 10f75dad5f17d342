#include "ProgramRunUnit.h"

#include "CommandLineUnit.h"
#include "MainUnit.h"
#include "SingleInstanceUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/LeftAtStart.h"
#include "Common/OffWindowWork.h"
#include "Common/SampleFormsUnit.h"

#include <QApplication>

#include <exception>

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
        // The main window maximises itself.
        mainForm.show();
        // What a crash, a kill or a logout left is put right first thing.
        LeftAtStart::Sweep(&mainForm);
        const int result = QApplication::exec();
        // Nothing the program named as its own is left behind by a write
        // that a share still holds.
        OffWindowWork::LetHeldWritesEnd();
        return result;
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
