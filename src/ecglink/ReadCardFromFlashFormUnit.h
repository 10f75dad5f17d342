#pragma once
// The modal reading of the memory card's calculated-data file into the
// eight recorder streams: "Считывание данных...", a progress bar and
// "Прервать". The reading runs inside the dialog's start timer and lets
// pending events run once per block (and once per chunk while the chunk
// layout is gathered), which is when "Прервать" is seen. The
// dialog cannot be closed while it reads.
#include "ModalWorkDialog.h"
#include "card/RecorderStreams.h"

#include <cstdint>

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

    void ButtonAbortClick();
    void TimerOnStartTimer();

    // 0 read, 1 error (ErrorText), −1 cancelled by the user.
    int Result = 1;
    QString ErrorText;
    uint32_t MeasurementId = 0;
    // With result 0: the damaged data block (from 1) the card's data stops
    // before, 0 when none.
    int DamagedFromBlock = 0;

    QWidget *PanelInfo = nullptr;
    QLabel *LabelInfo = nullptr;
    QProgressBar *ProgressBarProcess = nullptr;
    QPushButton *ButtonAbort = nullptr;
    QTimer *TimerOnStart = nullptr;


private:
    QString FileName;
    TRecorderStreams *Streams = nullptr;
    bool Cancel = false;
};
