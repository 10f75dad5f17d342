#pragma once
// The modal wait at the start of a live test: the thread's status line, a
// moving strip and "Отмена". A 100 ms timer polls the thread; the dialog
// ends with 1 once the stream runs, 2 when cancelled (the thread is asked to
// end, not waited for) and 3 when the thread ended without the stream.
#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;
class QWidget;
class TProcessStrip;
class TProbaThread;

class TWaitProbaForm : public QDialog
{
    Q_OBJECT
public:
    enum { mrStreaming = 1, mrCancelled = 2, mrFailed = 3 };

    TWaitProbaForm(QWidget *owner, TProbaThread *thread);

    void SetInfoText(const QString &text);
    void ButtonCancelClick();
    void TimerCheckThreadTimer();

    QWidget *PanelInfo = nullptr;
    QLabel *LabelInfo = nullptr;
    TProcessStrip *PaintBoxProcess = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QTimer *TimerCheckThread = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    TProbaThread *Thread;
    bool CancelRequested = false;
};
