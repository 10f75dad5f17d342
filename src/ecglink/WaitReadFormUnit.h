#pragma once
// The modal wait of a recorder read-out: the thread's status line, a moving
// strip until the recorder is connected and a progress bar after, and
// "Отмена". A 100 ms timer polls the thread; the dialog ends with 1 when the
// read succeeded, 3 when it failed and 2 when it was cancelled.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TProcessStrip;
class TReadDeviceThread;

class TWaitReadForm : public QDialog
{
    Q_OBJECT
public:
    enum { mrSuccess = 1, mrCancelled = 2, mrError = 3 };

    TWaitReadForm(QWidget *owner, TReadDeviceThread *thread);

    // What "Отмена" does; also used when the owner window is closed.
    void ButtonCancelClick();
    void TimerCheckTimer();

    QLabel *LabelInfo = nullptr;
    TProcessStrip *Strip = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QTimer *TimerCheck = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    TReadDeviceThread *Thread;
    bool Cancelled = false;
    QString ShownText;
};
