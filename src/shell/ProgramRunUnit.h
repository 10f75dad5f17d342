#pragma once
// The program from its start to its end, after the application object and
// its filters exist: a later start hands its request to the program already
// running for this user; the first runs the main window until it closes.
#include <QStringList>

// `arguments` as QCoreApplication::arguments(); returns the exit code.
int RunProgram(const QStringList &arguments);

class TVornDesk_MainForm;

// The main window shown and run until the program ends, then the end's own
// wait for writes a share holds. A logout, a shutdown, a kill asked
// politely (SIGTERM, SIGHUP) or Ctrl+C in its terminal (SIGINT) ends it as a
// quit does, without questions; the desktop's request to save before a
// logout asks each changed card's save question and may hold the logout
// back.
int RunMainWindow(TVornDesk_MainForm &mainForm);
