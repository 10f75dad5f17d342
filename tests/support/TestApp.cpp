#include "TestApp.h"

#include <QApplication>

namespace TestApp {

QApplication *EnsureApp()
{
    if (auto *existing = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return existing;
    static int argc = 1;
    static char name[] = "vorndesk-test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return app;
}

} // namespace TestApp
