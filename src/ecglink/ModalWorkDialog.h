#pragma once
// A modal dialog that does one job from a timer shortly after it
// shows (so the user sees it first) and lets pending events run inside that
// work. The user cannot close it meanwhile, not by its close box nor by
// Escape; it ends itself when the work is done.
#include <QDialog>

class QTimer;

class TModalWorkDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TModalWorkDialog(QWidget *owner);

protected:
    // Ends the dialog once the work is done.
    void FinishWork(bool succeeded);

    // Fires once, 100 ms after the dialog is shown.
    QTimer *WorkTimer = nullptr;

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool Finished = false;
};
