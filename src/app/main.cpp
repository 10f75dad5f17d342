#include "ConfigUnit.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The settings object already holds every default (it is made with the
    // program's static data); the file only overrides what it names.
    LoadConfigAtStartup();

    QMainWindow w;
    w.setWindowTitle(QStringLiteral("VornDesk"));
    w.showMaximized();
    const int rc = app.exec();

    SaveConfigAtExit(nullptr);
    return rc;
}
