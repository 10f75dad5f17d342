/*
 * Shows and steers a record copy that runs on a worker. The caller sets the file names first; the
 * timer then starts the work, whose hooks post captions and progress back to the widgets. The
 * dialog ends either through the copy's own result or through the cancel button, and both set
 * Result and ErrorText before finishing. Cancelling works only until the copies begin to be put in
 * place.
 */
#include "RawFileCopyFormUnit.h"

#include "RecordCopy.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

TRawFileCopyForm::TRawFileCopyForm(QWidget *owner) : TModalWorkDialog(owner)
{
    setWindowTitle(QStringLiteral("Копирование"));
    // With customised hints and no close button among them, the title bar offers no way to close
    // the dialog during the copy.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Label1 = new QLabel(QStringLiteral("Откуда:"), this);
    Label2 = new QLabel(QStringLiteral("Куда:"), this);
    LabelSrcFileName = new QLabel(this);
    LabelDstFileName = new QLabel(this);
    for (QLabel *l : {LabelSrcFileName, LabelDstFileName}) {
        // Plain text keeps a path that contains markup characters from being rendered as rich
        // text.
        l->setTextFormat(Qt::PlainText);
        // A path is cut to 370 pixels before its "..." goes in: room for both.
        l->setFixedWidth(RecordCopy::PathLabelWidth + l->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 4);
    }
    ProgressBarProcess = new QProgressBar(this);
    ProgressBarProcess->setRange(0, 100);
    ProgressBarProcess->setValue(0);
    ProgressBarProcess->setTextVisible(false);
    ProgressBarProcess->setFixedHeight(14);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setDefault(true);
    connect(ButtonCancel, &QPushButton::clicked, this, &TRawFileCopyForm::ButtonCancelClick);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(LabelSrcFileName, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(LabelDstFileName, 1, 1);
    grid->addWidget(ProgressBarProcess, 2, 0, 1, 2);
    grid->addWidget(ButtonCancel, 3, 0, 1, 2, Qt::AlignHCenter);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // The same timer under a second name; it belongs to the base dialog.
    TimerProcess = WorkTimer;
    connect(TimerProcess, &QTimer::timeout, this, &TRawFileCopyForm::TimerProcessTimer);
}

void TRawFileCopyForm::SetFiles(const QString &rawSource, const QString &rawDestination, const QString &voiceSource,
                                const QString &voiceDestination)
{
    RawSource = rawSource;
    RawDestination = rawDestination;
    VoiceSource = voiceSource;
    VoiceDestination = voiceDestination;
}

void TRawFileCopyForm::ButtonCancelClick()
{
    if (!StopWork()) {
        // Already being put in place: it ends as done.
        ButtonCancel->setEnabled(false);
        return;
    }
    // Set here because the dialog ends now, while the copy may still be waiting on a read and has
    // no result to give.
    Result = 2;
    ErrorText.clear();
    FinishWork(false);
}

void TRawFileCopyForm::ShowNames(const QString &caption, const QString &source, const QString &destination)
{
    setWindowTitle(caption);
    for (auto [label, path] : {std::pair{LabelSrcFileName, source}, std::pair{LabelDstFileName, destination}}) {
        // Measured in the label's own font, so the pixel limit matches what is drawn.
        const QFontMetrics metrics(label->font());
        label->setText(RecordCopy::ShortenPath(path, [&metrics](const QString &t) {
            return metrics.horizontalAdvance(t);
        }));
    }
}

void TRawFileCopyForm::TimerProcessTimer()
{
    // One tick starts the copy; a timer left running would start it again.
    TimerProcess->stop();
    Result = 0;
    // The names are captured by value because the copy may go on after the dialog is gone. For the
    // same reason the dialog pointer is used only inside posted steps, never by the copy directly.
    RunWork<RecordCopy::TResult>(
        [rawSource = RawSource, rawDestination = RawDestination, voiceSource = VoiceSource,
         voiceDestination = VoiceDestination, self = this](TWorkStop &stop, const TPost &post) {
            RecordCopy::THooks hooks;
            hooks.Started = [&post, self](const QString &caption, const QString &source, const QString &destination) {
                post([self, caption, source, destination] { self->ShowNames(caption, source, destination); });
            };
            hooks.Cancelled = [&stop] { return stop.Stopped(); };
            // Matches the bar's initial 0. Reports of 0, 0, 1, 1, 2 post just 1 and 2, which keeps
            // a copy of many chunks from flooding the window with events.
            int shown = 0;
            hooks.Progress = [&post, &shown, self](int percent) {
                if (percent == shown)
                    return;
                shown = percent;
                post([self, percent] { self->ProgressBarProcess->setValue(percent); });
            };
            // Asked before the finished copies are put in place; from then on StopWork refuses and
            // the cancel button can no longer end the dialog.
            hooks.Placing = [&stop] { return stop.BeginPlacing(); };
            // The one chunk buffer is the copy's own: it may outlive the dialog.
            QByteArray buffer(RecordCopy::ChunkSize, '\0');
            return RecordCopy::CopyRecord(rawSource, rawDestination, voiceSource, voiceDestination, hooks, buffer);
        },
        [this](const RecordCopy::TResult &r) {
            // Stored before FinishWork, which ends the dialog; only a result of 0 counts as
            // accepted.
            Result = r.Result;
            ErrorText = r.ErrorText;
            FinishWork(Result == 0);
        });
}
