#pragma once
// The modal reading of the memory card's calculated-data file into the
// eight recorder streams: "Считывание данных...", a progress bar and
// "Прервать". The reading runs off the window's thread into streams of its
// own, started by the dialog's start timer; "Прервать" ends the dialog at
// once, even while the card's reader holds a read (the reading then ends on
// its own and its streams are dropped). After a successful reading the card
// is made from the streams while the dialog still shows. The dialog cannot
// be closed while it works.
#include "ModalWorkDialog.h"
#include "card/RecorderStreams.h"

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

class TReadCardFromFlashForm : public TModalWorkDialog
{
    Q_OBJECT
public:
    explicit TReadCardFromFlashForm(QWidget *owner);

    // The file and the streams it fills (not owned); before the dialog shows.
    void SetSource(const QString &fileName, TRecorderStreams *streams);
    // What makes the card from the filled streams; run only when the
    // reading succeeded, before the dialog closes.
    void SetCardMaker(std::function<void()> makeCard);

    void ButtonAbortClick();
    void TimerOnStartTimer();

    // 0 read, 1 error (ErrorText), −1 cancelled by the user.
    int Result = 1;
    QString ErrorText;
    uint32_t MeasurementId = 0;
    // With result 0: the block (from 0) the card's data stops before, −1
    // when it holds all of the file's data.
    int DamagedFromBlock = -1;

    QWidget *PanelInfo = nullptr;
    QLabel *LabelInfo = nullptr;
    QProgressBar *ProgressBarProcess = nullptr;
    QPushButton *ButtonAbort = nullptr;
    QTimer *TimerOnStart = nullptr;

protected:
    QPushButton *StopButton() const override { return ButtonAbort; }

private:
    QString FileName;
    TRecorderStreams *Streams = nullptr;
    std::function<void()> MakeCard;
};
