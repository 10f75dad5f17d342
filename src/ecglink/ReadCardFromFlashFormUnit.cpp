#include "ReadCardFromFlashFormUnit.h"

#include "CalcDataImport.h"

#include <QCoreApplication>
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
    Cancel = true;
}

void TReadCardFromFlashForm::TimerOnStartTimer()
{
    TimerOnStart->stop();
    Cancel = false;
    CalcData::THooks hooks;
    hooks.Cancelled = [this] { return Cancel; };
    hooks.Progress = [this](int percent) {
        ProgressBarProcess->setValue(percent);
        QCoreApplication::processEvents();
    };
    TRecorderStreams scratch;
    const CalcData::TResult r = CalcData::ReadCalcDataFile(FileName, Streams ? *Streams : scratch, hooks);
    Result = r.Result;
    ErrorText = r.ErrorText;
    MeasurementId = r.MeasurementId;
    DamagedFromBlock = r.DamagedFromBlock;
    if (Result == 0 && MakeCard) {
        // The card is the last of the work: the user sees the dialog while
        // it is written.
        ButtonAbort->setEnabled(false);
        ProgressBarProcess->setValue(100);
        QCoreApplication::processEvents();
        MakeCard();
    }
    FinishWork(Result == 0);
}
