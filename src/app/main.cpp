#include "Common/AppMessageBox.h"
#include "Common/SampleFormsUnit.h"
#include "platform/EditAutoSelect.h"
#include "platform/MdiCloseKey.h"
#include "platform/PageSwitchKeys.h"
#include "platform/WheelFocusFilter.h"
#include "platform/WindowBorderIcons.h"
#include "shell/CommandLineUnit.h"
#include "shell/MainUnit.h"
#include "shell/QtTranslationsUnit.h"
#include "shell/SingleInstanceUnit.h"

#include <QApplication>

#include <exception>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TWheelFocusFilter::Install(app);
    TEditAutoSelectFilter::Install(app);
    TPageSwitchKeysFilter::Install(app);
    TMdiCloseKeyFilter::Install(app);
    WindowBorderIcons::Install(app);
    QtTranslations::InstallRussian();

    // A second start hands its file (or just a wake-up call) to the program
    // already running for this user and ends.
    TInstanceStart start(TInstanceServer::DefaultServerName());
    if (start.HandOver(ParseCommandLine(QCoreApplication::arguments())))
        return 0;

    try {
        TVornDesk_MainForm mainForm;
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
        return app.exec();
    } catch (const std::exception &e) {
        start.Release();
        AppMessageBox::ShowError(nullptr, QString::fromUtf8(e.what()));
    } catch (...) {
        start.Release();
        AppMessageBox::ShowError(nullptr, QString());
    }
    return 0;
}
