#pragma once
// The modal copy of a full recording and its voice notes from the memory
// card beside a card: where from, where to, a progress bar and "Отмена".
// The copy runs off the window's thread, started by the dialog's timer;
// "Отмена" ends the dialog at once, even while the card's reader holds a
// read (the copy then ends on its own and removes what it wrote). Once the
// copies are being put in place the button goes: the copy ends as done.
// The dialog cannot be closed while it copies.
#include "ModalWorkDialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TRawFileCopyForm : public TModalWorkDialog
{
    Q_OBJECT
public:
    explicit TRawFileCopyForm(QWidget *owner);

    // The four names, before the dialog shows; an empty voice source skips
    // the voice copy.
    void SetFiles(const QString &rawSource, const QString &rawDestination, const QString &voiceSource,
                  const QString &voiceDestination);

    void ButtonCancelClick();
    void TimerProcessTimer();

    // 0 copied, 1 error (ErrorText), 2 cancelled.
    int Result = 1;
    QString ErrorText;

    QLabel *Label1 = nullptr;
    QLabel *LabelSrcFileName = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *LabelDstFileName = nullptr;
    QProgressBar *ProgressBarProcess = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QTimer *TimerProcess = nullptr;

protected:
    QPushButton *StopButton() const override { return ButtonCancel; }

private:
    void ShowNames(const QString &caption, const QString &source, const QString &destination);

    QString RawSource, RawDestination, VoiceSource, VoiceDestination;
};
