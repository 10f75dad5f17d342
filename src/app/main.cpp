#include "Common/PickerTyping.h"
#include "platform/EditAutoSelect.h"
#include "platform/MdiCloseKey.h"
#include "platform/PageSwitchKeys.h"
#include "platform/ProcessEnd.h"
#include "platform/ScreenFit.h"
#include "platform/WheelFocusFilter.h"
#include "platform/WindowBorderIcons.h"
#include "shell/CommandLineUnit.h"
#include "shell/ProgramRunUnit.h"
#include "shell/QtTranslationsUnit.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    int exitCode = 0;
    {
        TProgramStart start(argc, argv);
        QApplication app(start.QtArgc(), start.QtArgv());
        TWheelFocusFilter::Install(app);
        TEditAutoSelectFilter::Install(app);
        TPickerTypingFilter::Install(app);
        TPageSwitchKeysFilter::Install(app);
        TMdiCloseKeyFilter::Install(app);
        WindowBorderIcons::Install(app);
        // Last: it sizes a window before the others look at its size.
        ScreenFit::Install(app);
        QtTranslations::InstallRussian();
        // Not QCoreApplication::arguments(): it replaces the bytes of a file
        // name that are no UTF-8 text, and the name with them.
        exitCode = RunProgram(start.Arguments());
    }
    // Every window is closed and every file written: the libraries' exit
    // handlers have nothing of ours left to do (see ProcessEnd.h).
    ProcessEnd::End(exitCode);
}
