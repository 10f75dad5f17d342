/*
 * Builds the test program's single QApplication with the program's own event filters; later calls
 * return the existing one without installing the filters twice.
 */
#include "TestApp.h"

#include "Common/PickerTyping.h"
#include "platform/EditAutoSelect.h"
#include "platform/MdiCloseKey.h"
#include "platform/PageSwitchKeys.h"
#include "platform/WheelFocusFilter.h"
#include "platform/WindowBorderIcons.h"

#include <QApplication>

namespace TestApp {

QApplication *EnsureApp()
{
    if (auto *existing = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return existing;
    // Static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "vorndesk-test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    // Widgets behave as in the program.
    TWheelFocusFilter::Install(*app);
    TEditAutoSelectFilter::Install(*app);
    TPickerTypingFilter::Install(*app);
    TPageSwitchKeysFilter::Install(*app);
    TMdiCloseKeyFilter::Install(*app);
    WindowBorderIcons::Install(*app);
    return app;
}

} // namespace TestApp
