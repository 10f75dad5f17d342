// The recorder window's voice panel: the doctor's note from the memory card,
// played in the card area before a card is made. The panel is the voice
// player of the full-ECG viewer; the window only finds the note and lays the
// card area out around it.
#include "RegEcgFormUnit.h"

#include "MemoryCardFiles.h"
#include "RecorderLinksUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/OffWindowWork.h"
#include "fullecg/VoicePlayerUnit.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The card area's height without and with the panel; the panel takes the
// difference above the card description.
constexpr int kFaceHeight = 480;
constexpr int kFaceHeightWithPanel = 668;
constexpr int kMuteGap = 42;

} // namespace

void TRegEcgForm::InitVoicePanel()
{
    const TRecorderLinks &links = RecorderLinks();
    PanelAudioRec = new TVoicePlayer(PanelCardFace, QStringLiteral("Голосовая заметка врача"), kMuteGap, nullptr,
                                     links.MakeAudioThread ? links.MakeAudioThread() : nullptr);
    for (int c = 1; c < 5; ++c)
        PanelAudioRec->ListViewRecords->setColumnWidth(c, 150);
    PanelAudioRec->setFixedHeight(kFaceHeightWithPanel - kFaceHeight);
    PanelAudioRec->hide();

    PNGButtonAudioRec = new QToolButton(PanelCardFace);
    PNGButtonAudioRec->setText(QStringLiteral("Прослушать голосовую запись врача"));
    PNGButtonAudioRec->setToolTip(PNGButtonAudioRec->text());
    connect(PNGButtonAudioRec, &QToolButton::clicked, this, &TRegEcgForm::PNGButtonAudioRecClick);

    // The current time and the button share a row; the panel opens below it.
    auto *face = static_cast<QBoxLayout *>(PanelCardFace->layout());
    const int at = face->indexOf(PaintBoxCurrentTime);
    face->removeWidget(PaintBoxCurrentTime);
    auto *row = new QHBoxLayout;
    row->addWidget(PaintBoxCurrentTime, 1);
    row->addWidget(PNGButtonAudioRec);
    face->insertLayout(at, row);
    face->insertWidget(at + 1, PanelAudioRec);
    PanelCardFace->setMinimumHeight(kFaceHeight);
}

void TRegEcgForm::StartVoicePanel()
{
    if (PanelAudioRec)
        PanelAudioRec->Start();
}

void TRegEcgForm::FreeVoicePanel()
{
    // The player ends its audio thread before the note's audio goes.
    delete PanelAudioRec;
    PanelAudioRec = nullptr;
}

void TRegEcgForm::FillVoiceRecordList(const QString &fileName, const std::vector<TAudioRecord> &records)
{
    PanelAudioRec->SetRecords(fileName, records);
}

void TRegEcgForm::PNGButtonAudioRecClick()
{
    if (PanelAudioRec->isVisible()) {
        PanelAudioRec->PNGButtonStopClick();
        PanelAudioRec->hide();
        PanelCardFace->setMinimumHeight(kFaceHeight);
        PanelCardFace->updateGeometry();
        return;
    }
    const QString info = QStringLiteral("Инфо");
    auto warn = [this, &info](const QString &text, AppMessageBox::TIcon icon = AppMessageBox::IconWarning) {
        AppMessageBox::Show(this, text, info, icon);
    };
    QString rawFile, voiceFile;
    uint32_t tag = 0;
    if (!FindCardRecording(rawFile, voiceFile, tag))
        return;
    // Only a recording that starts with a text header carries voice notes.
    if (tag != MemoryCard::RawTextHeaderKind)
        return warn(QStringLiteral("К данному измерению нет голосовых заметок"), AppMessageBox::IconInformation);
    if (voiceFile.isEmpty())
        return warn(QStringLiteral("Файл голосовых заметок не найден\nПроверьте карту памяти и попробуйте снова"));
    // The notes are read off the window's thread: the card's reader may stop
    // answering, and "Прервать" leaves the panel as it was.
    struct TNotes
    {
        QString Owner;
        std::vector<TAudioRecord> Records;
    } notes;
    const QPointer<TRegEcgForm> self = this;
    if (!OffWindowWork::Run<TNotes>(
            this, QStringLiteral("Чтение карты памяти..."),
            [voiceFile](TWorkStop &) {
                TNotes n;
                ReadVoiceRecordFile(voiceFile, n.Owner, n.Records);
                return n;
            },
            notes)
        || !self)
        return;
    CardVoiceFileName = notes.Owner;
    CardVoiceRecords = notes.Records;
    if (CardVoiceRecords.empty())
        return warn(QStringLiteral("Файл голосовых заметок пуст"));
    // The doctor speaks first; a file that starts with a patient's mark has
    // no doctor's note, whatever follows.
    if (CardVoiceRecords.front().Kind() != 0)
        return warn(QStringLiteral("Файл голосовых заметок не содержит заметки врача"));
    CardVoiceRecords.resize(1);
    FillVoiceRecordList(CardVoiceFileName, CardVoiceRecords);

    PanelCardFace->setMinimumHeight(kFaceHeightWithPanel);
    PanelAudioRec->show();
    PanelCardFace->updateGeometry();
    PanelAudioRec->PNGButtonPlayClick();
}
