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
    if (VoiceListForm) {
        VoiceListForm->raise();
        VoiceListForm->activateWindow();
        return;
    }
    VoiceListForm = new TVoiceRecListForm(this, this, Timers, MakeAudioThread ? MakeAudioThread() : nullptr);
    VoiceListForm->SetRecords(VoiceFileName, VoiceRecords);
    // Over the middle of the card window, not in a corner of the screen.
    VoiceListForm->move(window()->geometry().center() - VoiceListForm->rect().center());
    VoiceListForm->show();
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
