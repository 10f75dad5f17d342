// The full-ECG viewer's voice notes: the list read beside the recording and
// the one list window that plays them.
#include "FullEcgFrameUnit.h"

#include "AudioThreadUnit.h"
#include "VoiceRecListFormUnit.h"

#include <QPushButton>

void TFullEcgFrame::ReadVoiceRecordFile(const QString &name)
{
    ::ReadVoiceRecordFile(name, VoiceFileName, VoiceRecords);
}

void TFullEcgFrame::ButtonShowAudioListClick()
{
    const bool created = !VoiceListForm;
    if (created) {
        VoiceListForm = new TVoiceRecListForm(this, this, Timers, MakeAudioThread ? MakeAudioThread() : nullptr);
        VoiceListForm->SetRecords(VoiceFileName, VoiceRecords);
    } else {
        // A second press brings the list back where it belongs, even from the task bar.
        VoiceListForm->setWindowState(VoiceListForm->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    }
    // At the frame's top right corner, clear of the navigation boxes.
    VoiceListForm->move(mapToGlobal(QPoint(width() - 664, 0)));
    VoiceListForm->resize(640, 360);
    VoiceListForm->show();
    VoiceListForm->raise();
    VoiceListForm->activateWindow();
}

void TFullEcgFrame::ClearVoiceListForm()
{
    VoiceListForm = nullptr;
}

void TFullEcgFrame::CloseVoiceListForm()
{
    if (VoiceListForm)
        VoiceListForm->close();
    VoiceListForm = nullptr;
}

TVoiceRecListForm *TFullEcgFrame::GetVoiceListForm() const
{
    return VoiceListForm.data();
}
