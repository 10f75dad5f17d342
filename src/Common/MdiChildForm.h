#pragma once
// Base of the windows the main window owns as MDI children. A child decides
// in FormClose whether it may go (the save questions live there); the main
// window calls FormClose itself when it closes children in bulk, and a click
// on the frame's close box reaches it through closeEvent.
#include <QWidget>

#include "MainFormServices.h"

class QMdiSubWindow;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TMdiChildForm : public QWidget {
    Q_OBJECT
public:
    // `owner` is the main window; when it offers an MDI area the form is
    // placed there (hidden until ShowChild).
    explicit TMdiChildForm(QWidget *owner);
    ~TMdiChildForm() override;

    // Default: the window may close and is freed.
    virtual void FormClose(QObject *sender, TCloseAction &action);

    QWidget *Owner() const { return OwnerWidget; }
    TMainFormServices *MainForm() const { return Services; }
    QMdiSubWindow *Frame() const;

    // Shows the window maximised in the MDI area (or on its own).
    void ShowChild();
    // Brings the window to the front and maximises it.
    void BringToFrontMaximized();
    // Asks the window to close, as the frame's close box does.
    void CloseForm();
    // The save question of a card window with changes: an AppMessageBox
    // result, mrYes, mrNo or mrCancel (mrNo, unasked, while the program
    // ends at the system's word).
    int AskSaveCardChanges();

protected:
    // Runs once, when the window is first shown.
    virtual void FormShow() {}
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *OwnerWidget = nullptr;
    TMainFormServices *Services = nullptr;
    bool Shown = false;
};
