// The card window's full-ECG page: opening the raw recording beside the card
// in the embedded viewer, and showing or hiding its pages.
#include "CardViewUnit.h"
#include "CardViewRecording.h"

#include "Common/ColorPageControlUnit.h"
#include "FragmentsPage.h"
#include "Common/AppMessageBox.h"
#include "Common/OffWindowWork.h"
#include "card/CardRecording.h"
#include "card/EcgCard.h"
#include "card/EcgCardRecords.h"
#include "fullecg/FullEcgCardLink.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "fullecg/RawFileReads.h"
#include "fullecg/VoiceRecordUnit.h"

#include "HrPage.h"
#include "IntervalsPage.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What the viewer reads of the card and the pages its jumps end in, answered
// by the card window.
class TCardViewHost : public TFullEcgHost, public TFullEcgCardLink
{
public:
    explicit TCardViewHost(TCardView &view) : View(view) {}
    int GetExamStartHour() const override { return View.GetExamStartHour(); }
    int GetExamStartMinute() const override { return View.GetExamStartMinute(); }
    std::vector<int32_t> GetRrLengths() const override
    {
        std::vector<int32_t> lengths(static_cast<size_t>(std::max(0, View.GetRrCount())));
        for (size_t i = 0; i < lengths.size(); ++i)
            lengths[i] = View.Card()->GetRrInterval(int(i)).RR;
        return lengths;
    }

    TEcgCard *GetCard() const override { return View.Card(); }
    bool HasRrData() const override { return View.HasRrData(); }
    int GetFragmentCount() const override { return View.GetFragmentCount(); }
    TFragment GetFragment(int index) const override { return View.GetFragment(index); }
    TFragmentTime GetFragmentRawPosition(int index) const override { return View.GetFragmentRawPosition(index); }
    QString GetFragmentClassText(int index) const override
    {
        const TFragment f = View.GetFragment(index);
        return (TCardView::FragTypeText1(f.Flags1[0]) + TCardView::FragTypeText2(f.Flags2[0]) +
                TCardView::FragTypeText3(f.Flags3[0]))
            .trimmed();
    }
    bool HasFragmentRawPositions() const override { return View.HasFragmentRawPositions(); }
    int FragTypeCount(int type) const override
    {
        const auto &counts = View.FilterTables().FragmentTypeCounts;
        return type >= 0 && type < int(counts.size()) ? counts[size_t(type)] : 0;
    }
    int FragComboItemCount() const override { return int(View.FilterTables().FragmentItems.size()); }
    int FragComboType(int item) const override { return View.GetFilterTypeOfItem(item); }
    void SelectFragComboItem(int item) override
    {
        View.SetFragmentFilterItem(item);
        View.ComboBoxFragChange();
    }
    void SetCurrentFragment(int n) override { View.SetCurrentFragment(n); }
    void SetCurrentMinute(int minute) override { View.SetCurrentMinute(minute); }
    void SetCurrentRrInterval(int i) override { View.SetCurrentRrInterval(i); }
    QString MinuteToHourMinText(int hours, int minutes) const override
    {
        return View.MinuteToHourMinText(hours, minutes);
    }
    void ShowHrTab() override { View.ShowHrTab(); }
    void ShowStTab() override { View.ShowStTab(); }
    void ShowArrhythmiaTab() override { View.ShowArrhythmiaTab(); }
    void ShowFragmentsTab() override { View.ShowFragmentsTab(); }
    void ShowIntervalsTab() override { View.ShowIntervalsTab(); }

private:
    TCardView &View;
};

const char kShownRecording[] = "ShownRecording";

// False, after telling so, when the card knows its exam's measurement id
// and `recordingId` (of `rawFileName`) is another.
bool RecordingOfExam(TCardView &view, const QString &rawFileName, std::optional<uint32_t> recordingId)
{
    const std::optional<uint32_t> exam = CardRecording::ExamId(*view.Card());
    if (!exam || !recordingId || *recordingId == *exam)
        return true;
    AppMessageBox::Show(&view, CardRecording::OtherExamText(rawFileName, *recordingId, *exam), QStringLiteral("Инфо"),
                        AppMessageBox::IconWarning);
    return false;
}

// The window keeps the recording it shows open under a descriptor of its
// own, so that a save beside can give that very file the card's new name:
// a duplicate of the viewer's, whatever has become of the name since.
void HoldShownRecording(TCardView &view, const TRawData &raw)
{
    const int fd = raw.Descriptor() >= 0 ? ::fcntl(raw.Descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0)
        return;
    auto *file = new QFile(&view);
    file->setObjectName(QLatin1String(kShownRecording));
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        delete file;
    }
}

} // namespace

QFile *ShownRecording(TCardView &view)
{
    return view.findChild<QFile *>(QLatin1String(kShownRecording), Qt::FindDirectChildrenOnly);
}

void TCardView::CreateFullEcgPage(TTimerSource *timers)
{
    TabSheetFullEcgStub = new QWidget(PageControl1);
    PageControl1->addTab(TabSheetFullEcgStub, QStringLiteral("Полная ЭКГ"));
    FullEcgFrame = new TFullEcgFrame(PageControl3, timers);
    PageControl3->addTab(FullEcgFrame, QStringLiteral("Полная ЭКГ"));
    FullEcgHost = std::make_unique<TCardViewHost>(*this);
    connect(TabSheetHSS->SpeedButton115, &QToolButton::clicked, this, [this] { SpeedButton115Click(); });
    connect(TabSheetInt->SpeedButtonRRtoFullECG, &QToolButton::clicked, this,
            [this] { SpeedButtonRRtoFullECGClick(); });
    // Nothing to jump to until a recording opens.
    TabSheetHSS->SpeedButton115->setEnabled(false);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == TabSheetFullEcgStub)
            ShowFullEcgTab();
    });
}

int TCardView::OpenFullEcg(const QString &rawFileName, bool showPage)
{
    delete ShownRecording(*this);
    // A card that knows its exam's measurement id shows no other exam's
    // recording as its own: the open looks at the file's id before it reads
    // it through (on the open's thread, as every read of the file), and the
    // recording read is checked again.
    std::optional<uint32_t> other;
    if (FullEcgFrame->LoadRawFile(rawFileName, CardRecording::ExamId(*Card()), &other) != 0) {
        RecordingOfExam(*this, rawFileName, other);
        CloseFullEcg();
        return 1;
    }
    TRawData &raw = FullEcgFrame->RawData();
    if (!RecordingOfExam(*this, rawFileName, raw.GetRecordingId())) {
        raw.Clear();
        CloseFullEcg();
        return 1;
    }
    HoldShownRecording(*this, raw);
    FullEcgFrame->CloseVoiceListForm();
    const QString voice = VoiceFileForRaw(rawFileName);
    const std::optional<uint32_t> exam = CardRecording::ExamId(*Card());
    // The notes lie beside the recording, perhaps on a share: they are read
    // off the window's thread, as the recording is (through its reads, in
    // its large pieces); "Прервать" shows the recording without them and
    // ends their reading at the next piece.
    struct TNotes {
        QString Name;
        std::vector<TAudioRecord> Records;
    } notes;
    notes.Name = voice;
    const QPointer<TCardView> self = this;
    const std::shared_ptr<TRawFileReads> reads = raw.GetFileReads();
    if (!OffWindowWork::Run<TNotes>(
            this, QStringLiteral("Загрузка полной записи ЭКГ..."),
            [voice, reads](TWorkStop &stop) {
                TNotes read;
                ::ReadVoiceRecordFile(voice, read.Name, read.Records, reads ? *reads : TRawFileReads::Plain(),
                                      [&stop] { return stop.Stopped(); });
                return read;
            },
            notes))
        notes.Records.clear();
    if (!self)
        return 1;
    if (const std::optional<uint32_t> other = FullEcgFrame->TakeVoiceRecords(notes.Name, std::move(notes.Records), exam))
        AppMessageBox::Show(this, CardRecording::OtherExamNotesText(voice, *other, *exam), QStringLiteral("Инфо"),
                            AppMessageBox::IconWarning);
    FullEcgFrame->ButtonShowAudioList->setEnabled(!FullEcgFrame->GetVoiceRecords().empty());
    FullEcgFrame->SetCardView(FullEcgHost.get());
    FullEcgFrame->SetCardLink(static_cast<TCardViewHost *>(FullEcgHost.get()));
    FullEcgFrame->ResetView();
    FullEcgFrame->LoadPrintLabels();
    ShowFullEcgTabs(true);
    EnableFullEcgJumps(true);
    if (showPage)
        ShowFullEcgTab();
    return 0;
}

void TCardView::CloseFullEcg()
{
    ShowFullEcgTabs(false);
    ShowHrTab();
    EnableFullEcgJumps(false);
}

void TCardView::EnableFullEcgJumps(bool on)
{
    TabSheetFragments->EnableFullEcgJumps(on);
    TabSheetHSS->SpeedButton115->setEnabled(on);
    TabSheetInt->SpeedButtonRRtoFullECG->setEnabled(on);
}

bool TCardView::IsFullEcgTabVisible() const
{
    return PageControl3->isTabVisible(PageControl3->indexOf(FullEcgFrame));
}

void TCardView::SpeedButton115Click()
{
    if (!TabSheetHSS->SpeedButton115->isEnabled())
        return;
    const int m = TabSheetHSS->View().HrCursorMinute;
    FullEcgFrame->GoToMinute(m / 60, m % 60);
    ShowFullEcgTab();
}

void TCardView::SpeedButtonRRtoFullECGClick()
{
    if (!TabSheetInt->SpeedButtonRRtoFullECG->isEnabled())
        return;
    // The intervals laid end to end from -800 ms, as the viewer lays its RR
    // boxes; the last interval's start is as far as the sum goes.
    const int upTo = std::min(TabSheetInt->Navigator().CurrentRr, GetRrCount() - 1);
    int64_t t = -800;
    for (int i = 0; i < upTo; ++i)
        t += Card()->GetRrInterval(i).RR;
    const int64_t s = t / 1000;
    FullEcgFrame->GoToTime(s / 3600, (s / 60) % 60, s % 60, t % 1000);
    ShowFullEcgTab();
}

void TCardView::ShowIntervalsTab()
{
    {
        const QSignalBlocker block(PageControl3);
        PageControl3->setCurrentWidget(TabSheetInt);
    }
    ShowPanel(true);
}

void TCardView::SetCurrentRrInterval(int i)
{
    TabSheetInt->SetCurrentRrInterval(i);
}

void TCardView::JumpToFragmentInFullEcg(int n)
{
    const int f = FilteredToFragmentIndex(n);
    // The jump items are enabled exactly while a recording is open in the frame.
    if (f < 0 || f >= GetFragmentCount() || !TabSheetFragments->NFragJmpToFullECG->isEnabled())
        return;
    const TFragmentTime pos = GetFragmentRawPosition(f);
    // An exact position needs no marking of where the jump landed.
    FullEcgFrame->GoToFragment(pos.Hour, pos.Minute, pos.Millisecond / 1000, pos.Millisecond % 1000,
                               (pos.Flags & 1) != 0);
    ShowFullEcgTab();
}

void TCardView::ShowFullEcgTabs(bool visible)
{
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheetFullEcgStub), visible);
    PageControl3->setTabVisible(PageControl3->indexOf(FullEcgFrame), visible);
    if (!visible)
        FullEcgFrame->CloseVoiceListForm();
}

void TCardView::ShowFullEcgTab()
{
    PageControl3->setCurrentWidget(FullEcgFrame);
    ShowPanel(true);
}
