#include "platform/EditAutoSelect.h"
#include "platform/MdiCloseKey.h"
#include "platform/PageSwitchKeys.h"
#include "platform/WheelFocusFilter.h"
#include "platform/WindowBorderIcons.h"
#include "shell/ProgramRunUnit.h"
#include "shell/QtTranslationsUnit.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TWheelFocusFilter::Install(app);
    TEditAutoSelectFilter::Install(app);
    TPageSwitchKeysFilter::Install(app);
    TMdiCloseKeyFilter::Install(app);
    WindowBorderIcons::Install(app);
    QtTranslations::InstallRussian();
    return RunProgram(QCoreApplication::arguments());
}
