#pragma once
// The one application object of a benchmark program, made on first use,
// offscreen unless the caller chose a platform. It is left to the system at
// exit: destroyed by the exit handlers it would outlive Qt's own global
// objects (the input devices' list) and crash after the run.
#include <QApplication>

inline QApplication &BenchApp()
{
    static int argc = 1;
    static char name[] = "vorndesk-bench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}
