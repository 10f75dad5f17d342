#pragma once
// One QApplication per test program, made on first use. Call EnsureApp() at
// the top of any test (or fixture) that needs widgets, timers or an event loop.
class QApplication;
namespace TestApp {
QApplication *EnsureApp();
}
