#pragma once
// The one application object of a benchmark program, made on first use,
// offscreen unless the caller chose a platform.
#include <QApplication>

inline QApplication &BenchApp()
{
    static int argc = 1;
    static char name[] = "vorndesk-bench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}
