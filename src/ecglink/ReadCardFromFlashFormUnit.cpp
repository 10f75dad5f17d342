/*
 * Runs one read of a data file behind a modal dialog and hands the outcome to the caller through
 * public fields. The caller sets the file name, target streams and card maker first; the start
 * timer then launches the work, which fills a private TRead. The closing callback copies that into
 * the fields and the caller's streams and, on success, runs the card maker before FinishWork. The
 * abort button reaches FinishWork by a shorter way, with Result −1.
 */
#include "ReadCardFromFlashFormUnit.h"

#include "CalcDataImport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

TReadCardFromFlashForm::TReadCardFromFlashForm(QWidget *owner) : TModalWorkDialog(owner)
{
    setWindowTitle(QStringLiteral("Считывание данных"));
    // No system buttons: the reading ends the dialog, or "Прервать" does.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    PanelInfo = new QWidget(this);
    LabelInfo = new QLabel(QStringLiteral("Считывание данных..."), PanelInfo);
    LabelInfo->setAlignment(Qt::AlignCenter);
    LabelInfo->setMinimumWidth(360);
    ProgressBarProcess = new QProgressBar(PanelInfo);
    ProgressBarProcess->setRange(0, 100);
    ProgressBarProcess->setValue(0);
    ProgressBarProcess->setTextVisible(false);
    ProgressBarProcess->setFixedHeight(14);
    ButtonAbort = new QPushButton(QStringLiteral("Прервать"), this);
    connect(ButtonAbort, &QPushButton::clicked, this, &TReadCardFromFlashForm::ButtonAbortClick);
    auto *info = new QVBoxLayout(PanelInfo);
    info->addWidget(LabelInfo);
    info->addWidget(ProgressBarProcess);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PanelInfo);
    layout->addWidget(ButtonAbort, 0, Qt::AlignHCenter);

    // The base class's timer under a second name: stopping one stops the other.
    TimerOnStart = WorkTimer;
    connect(TimerOnStart, &QTimer::timeout, this, &TReadCardFromFlashForm::TimerOnStartTimer);
}

void TReadCardFromFlashForm::SetSource(const QString &fileName, TRecorderStreams *streams)
{
    FileName = fileName;
    Streams = streams;
}

void TReadCardFromFlashForm::SetCardMaker(std::function<void()> makeCard)
{
    MakeCard = std::move(makeCard);
}

void TReadCardFromFlashForm::ButtonAbortClick()
{
    // A refused stop leaves Result and ErrorText as they are, and the dialog goes on.
    if (!StopWork())
        return;
    Result = -1;
    ErrorText.clear();
    FinishWork(false);
}

void TReadCardFromFlashForm::TimerOnStartTimer()
{
    // A QTimer repeats by default; stopping it first keeps a second read from starting.
    TimerOnStart->stop();
    struct TRead
    {
        CalcData::TResult Read;
        TRecorderStreams Streams;
    };
    RunWork<TRead>(
        [fileName = FileName, self = this](TWorkStop &stop, const TPost &post) {
            TRead read;
            CalcData::THooks hooks;
            hooks.Cancelled = [&stop] { return stop.Stopped(); };
            int shown = 0;
            hooks.Progress = [&post, &shown, self](int percent) {
                // The bar and `shown` both start at 0, so reports of 0, 0, 1, 1, 2 post just 1 and
                // 2.
                if (percent == shown)
                    return;
                shown = percent;
                post([self, percent] { self->ProgressBarProcess->setValue(percent); });
            };
            read.Read = CalcData::ReadCalcDataFile(fileName, read.Streams, hooks);
            return read;
        },
        [this](const TRead &read) {
            Result = read.Read.Result;
            ErrorText = read.Read.ErrorText;
            MeasurementId = read.Read.MeasurementId;
            DamagedFromBlock = read.Read.DamagedFromBlock;
            // Copied after a failed read too, so the caller must go by Result before using them.
            if (Streams)
                *Streams = read.Streams;
            if (Result == 0 && MakeCard) {
                // The card is the last of the work: the user sees the
                // dialog while it is written. Painted at once, without a
                // turn of the event loop, so that nothing else starts
                // before the card is made.
                ButtonAbort->setEnabled(false);
                ProgressBarProcess->setValue(100);
                repaint();
                MakeCard();
            }
            FinishWork(Result == 0);
        });
}
