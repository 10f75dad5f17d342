#pragma once
// The program from its start to its end, after the application object and
// its filters exist: a later start hands its request to the program already
// running for this user; the first runs the main window until it closes.
#include <QStringList>

// `arguments` as QCoreApplication::arguments(); returns the exit code.
int RunProgram(const QStringList &arguments);
