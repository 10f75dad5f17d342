#include "ProgramRunUnit.h"

#include "CommandLineUnit.h"
#include "MainUnit.h"
#include "SingleInstanceUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/SampleFormsUnit.h"

#include <QApplication>

#include <exception>

int RunProgram(const QStringList &arguments)
{
    // A second start hands its file (or just a wake-up call) to the program
    // already running for this user and ends.
    TInstanceStart start(TInstanceServer::DefaultServerName());
    if (start.HandOver(ParseCommandLine(arguments)))
        return 0;

    try {
        TVornDesk_MainForm mainForm;
        mainForm.SetCommandLine(arguments);
        // The template dialogs live as long as the program, hidden until used.
        CreateSampleForms();
        struct TSampleFormsGuard {
            ~TSampleFormsGuard() { FreeSampleForms(); }
        } sampleForms;
        TInstanceServer server;
        ServeMainWindow(server, mainForm);
        start.Listen(server);
        // The main window maximises itself.
        mainForm.show();
        return QApplication::exec();
    } catch (const std::exception &e) {
        start.Release();
        AppMessageBox::ShowError(nullptr, AppMessageBox::FailureText(&e));
    } catch (...) {
        start.Release();
        AppMessageBox::ShowError(nullptr, AppMessageBox::FailureText(nullptr));
    }
    return 0;
}
