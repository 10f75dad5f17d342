#include "VoiceRecListFormUnit.h"

#include "FullEcgFrameUnit.h"

#include "platform/ModalStacking.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWindow>

TVoiceRecListForm::TVoiceRecListForm(QWidget *owner, TFullEcgFrame *frame, TTimerSource *timers,
                                     std::unique_ptr<TAudioThread> thread)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), Frame(frame)
{
    setAttribute(Qt::WA_DeleteOnClose);
    ModalStacking::Install(); // questions must not open behind this window
    setWindowTitle(QStringLiteral("Список голосовых заметок"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Player = new TVoicePlayer(this, QStringLiteral("Список голосовых заметок"), 36, timers, std::move(thread));
    layout->addWidget(Player);
    resize(640, 360);
    // Owned by the frame but not transient for the program's window: window
    // managers minimise a transient window together with the window it
    // belongs to, so minimising the list would hide the whole program. It
    // stays above the program by its stay-on-top flag.
    create();
    if (QWindow *handle = windowHandle())
        handle->setTransientParent(nullptr);
    // Nor does it stay on screen alone when the program is minimised.
    if (owner)
        owner->window()->installEventFilter(this);
}

bool TVoiceRecListForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange && parentWidget() && watched == parentWidget()->window()) {
        const bool ownerMinimised = parentWidget()->window()->isMinimized();
        if (ownerMinimised && isVisible() && !isMinimized()) {
            MinimisedWithOwner = true;
            showMinimized();
        } else if (!ownerMinimised && MinimisedWithOwner) {
            // Only what went down with the program comes back with it.
            MinimisedWithOwner = false;
            if (isMinimized())
                showNormal();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TVoiceRecListForm::SetRecords(const QString &fileName, const std::vector<TAudioRecord> &records)
{
    Player->SetRecords(fileName, records);
}

void TVoiceRecListForm::showEvent(QShowEvent *event)
{
    Player->Start();
    QWidget::showEvent(event);
}

void TVoiceRecListForm::closeEvent(QCloseEvent *event)
{
    // The sound stops with the window, not when the deferred delete comes.
    Player->Stop();
    if (Frame)
        Frame->ClearVoiceListForm();
    Frame = nullptr;
    event->accept();
}
