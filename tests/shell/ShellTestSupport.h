#pragma once
// Shared pieces of the shell's window tests: message boxes answered from a
// queue, waits that also run deferred deletes, and card files.
#include "Common/AppMessageBox.h"
#include "shell/MainUnit.h"
#include "TestFiles.h"
#include "WaitFor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QList>
#include <QTime>
#include <QTimer>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ShellTest {

// The main window's children of one kind, in creation order.
template <class T>
QList<T *> ChildWindows(const TVornDesk_MainForm &form)
{
    QList<T *> found;
    for (TMdiChildForm *f : form.ChildForms())
        if (auto *w = qobject_cast<T *>(f))
            found << w;
    return found;
}

// The first of them, or null.
template <class T>
T *FirstChildWindow(const TVornDesk_MainForm &form)
{
    const QList<T *> found = ChildWindows<T>(form);
    return found.isEmpty() ? nullptr : found.first();
}

// Pumps events, deferred deletes included (a closed window's frame goes
// that way), until pred() holds or the generous deadline passes.
template <typename Pred>
bool WaitUntil(Pred &&pred, int timeoutMs = 10000)
{
    return TestWait::WaitFor(
        [&pred] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return bool(pred());
        },
        timeoutMs);
}

// Polls for the modal dialog of type T and hands it to `act` until `act`
// says it is done with it.
template <class T>
void WhenModal(QObject *context, std::function<bool(T *)> act)
{
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget()))
            if (act(dialog))
                timer->deleteLater();
    });
    timer->start(20);
}

// Handles everything the program has queued, and what that queued in turn
// (a posted message that posts the close, the closed frame's deferred
// delete): the queue is proven processed, however slow the machine.
void Settle();

// Shows the main window and waits until its start timer has handled the
// command line, and what that queued.
void ShowAndStart(TVornDesk_MainForm &form);

// Installs itself as the message box for its lifetime; every box is
// recorded and answered with the next queued answer (OK/Yes when empty).
class TBoxRecorder {
public:
    TBoxRecorder();
    ~TBoxRecorder();
    QList<AppMessageBox::TRequest> Boxes;
    QList<int> Answers;
    QStringList Texts() const;

private:
    AppMessageBox::THook Previous;
};

// Qt's own texts in Russian, as the program always runs, for the scope's
// life; the translators go with it, so later tests meet Qt as it starts.
class TRussianQtTexts {
public:
    TRussianQtTexts();
    ~TRussianQtTexts();
    bool BaseFound = false;
};

// A main window test: settings in a scratch folder of its own, boxes
// recorded, and the window gone and its queue handled when it ends.
class TMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Shows a main window started with `args` after the program's path.
    TVornDesk_MainForm *Start(const QStringList &args);

    QString Dir;
    TBoxRecorder Boxes;
    // Files the window gave to a new start of the program (none is made).
    QStringList StartedPrograms;
    std::unique_ptr<TVornDesk_MainForm> Form;
};

using TestFiles::ReadBytes;
using TestFiles::WriteBytes;
// A legacy ECG card set at `path` (one hour, patient name set).
bool WriteEcgCard(const QString &path);
// The same with a patient name, start and exam mode of the test's own.
bool WriteEcgCard(const QString &path, const QString &name, QDate date, QTime time, const QString &mode);
// A blood-pressure card whose structure the main window recognises; without
// `conclusions` the "Выводы" element is left out; `cp1251` writes the file
// in that code page with its declaration.
bool WriteBpCard(const QString &path, bool conclusions = true, bool cp1251 = false);

} // namespace ShellTest
