/*
 * Base of the windows shown in the main window's MDI area: it registers itself with the owner's
 * services and sends show and close to its MDI frame when it has one, else to itself. A close
 * reaches closeEvent, which asks FormClose for the action; the first showEvent runs FormShow once.
 */
#include "MdiChildForm.h"

#include "AppMessageBox.h"
#include "QuitState.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {
TMainFormServices *GlobalServices = nullptr;
}

TMainFormServices *MainFormServices() { return GlobalServices; }
void SetMainFormServices(TMainFormServices *services) { GlobalServices = services; }

// An owner that is null or does not implement the services leaves Services null, and the window
// stays a plain top-level one. AddMdiChild runs before a derived class's constructor body.
TMdiChildForm::TMdiChildForm(QWidget *owner)
    : QWidget(nullptr), OwnerWidget(owner), Services(dynamic_cast<TMainFormServices *>(owner))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (Services)
        Services->AddMdiChild(this);
}

TMdiChildForm::~TMdiChildForm()
{
    // Deleted directly (not through its frame): take the frame with it. While
    // the frame itself is being destroyed the cast fails and nothing happens.
    if (QMdiSubWindow *frame = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        // Detached first, or deleting the frame would delete this child a second time.
        setParent(nullptr);
        delete frame;
    }
}

QMdiSubWindow *TMdiChildForm::Frame() const
{
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

void TMdiChildForm::FormClose(QObject *, TCloseAction &action)
{
    action = caFree;
}

void TMdiChildForm::ShowChild()
{
    if (QMdiSubWindow *frame = Frame()) {
        frame->showMaximized();
        if (QMdiArea *area = frame->mdiArea())
            area->setActiveSubWindow(frame);
    } else {
        show();
    }
}

void TMdiChildForm::BringToFrontMaximized()
{
    if (QMdiSubWindow *frame = Frame()) {
        frame->showMaximized();
        frame->raise();
        if (QMdiArea *area = frame->mdiArea())
            area->setActiveSubWindow(frame);
    } else {
        showMaximized();
        raise();
        activateWindow();
    }
}

void TMdiChildForm::CloseForm()
{
    // The frame's close asks this widget in turn, so closeEvent can still refuse it.
    if (QMdiSubWindow *frame = Frame())
        frame->close();
    else
        close();
}

int TMdiChildForm::AskSaveCardChanges()
{
    // Ending at the system's word: nothing is saved that nobody agreed to.
    if (QuitState::WithoutQuestions())
        return AppMessageBox::mrNo;
    return AppMessageBox::Show(this, QStringLiteral("Сохранить изменения в карте?"), QStringLiteral("Вопрос"),
                               AppMessageBox::IconQuestion, AppMessageBox::ButtonsYesNoCancel);
}

void TMdiChildForm::closeEvent(QCloseEvent *event)
{
    TCloseAction action = caFree;
    FormClose(this, action);
    if (action == caFree)
        event->accept();
    else
        event->ignore();
}

void TMdiChildForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!Shown) {
        // Set before the call, so a show event raised inside FormShow does not run it again.
        Shown = true;
        FormShow();
    }
}
