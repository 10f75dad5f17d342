// The full-ECG viewer's voice notes: the list read beside the recording and
// the one list window that plays them.
#include "FullEcgFrameUnit.h"

#include "AudioThreadUnit.h"
#include "VoiceRecListFormUnit.h"

#include <QPushButton>

std::optional<uint32_t> TFullEcgFrame::ReadVoiceRecordFile(const QString &name, std::optional<uint32_t> examId)
{
    QString owner;
    std::vector<TAudioRecord> records;
    ::ReadVoiceRecordFile(name, owner, records);
    return TakeVoiceRecords(owner, std::move(records), examId);
}

std::optional<uint32_t> TFullEcgFrame::TakeVoiceRecords(const QString &name, std::vector<TAudioRecord> records,
                                                        std::optional<uint32_t> examId)
{
    VoiceFileName = name;
    VoiceRecords = std::move(records);
    // Every note of a file carries the id of its first block.
    if (!examId || VoiceRecords.empty() || VoiceRecords.front().MeasurementId == *examId)
        return std::nullopt;
    const uint32_t other = VoiceRecords.front().MeasurementId;
    VoiceRecords.clear();
    return other;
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
