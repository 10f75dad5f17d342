// The card window's full-ECG page: opening the raw recording beside the card
// in the embedded viewer, and showing or hiding its pages.
#include "CardViewUnit.h"

#include "Common/ColorPageControlUnit.h"
#include "FragmentsPage.h"
#include "card/EcgCard.h"
#include "card/EcgCardRecords.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "fullecg/VoiceRecordUnit.h"

#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// What the viewer reads of the card, answered by the card window.
class TCardViewHost : public TFullEcgHost
{
public:
    explicit TCardViewHost(const TCardView &view) : View(view) {}
    int GetExamStartHour() const override { return View.GetExamStartHour(); }
    int GetExamStartMinute() const override { return View.GetExamStartMinute(); }
    std::vector<int32_t> GetRrLengths() const override
    {
        std::vector<int32_t> lengths(static_cast<size_t>(std::max(0, View.GetRrCount())));
        for (size_t i = 0; i < lengths.size(); ++i)
            lengths[i] = View.Card()->GetRrInterval(int(i)).RR;
        return lengths;
    }

private:
    const TCardView &View;
};

} // namespace

void TCardView::CreateFullEcgPage(TTimerSource *timers)
{
    TabSheetFullEcgStub = new QWidget(PageControl1);
    PageControl1->addTab(TabSheetFullEcgStub, QStringLiteral("Полная ЭКГ"));
    FullEcgFrame = new TFullEcgFrame(PageControl3, timers);
    PageControl3->addTab(FullEcgFrame, QStringLiteral("Полная ЭКГ"));
    FullEcgHost = std::make_unique<TCardViewHost>(*this);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == TabSheetFullEcgStub)
            ShowFullEcgTab();
    });
}

int TCardView::OpenFullEcg(const QString &rawFileName, bool showPage)
{
    if (FullEcgFrame->LoadRawFile(rawFileName) != 0) {
        CloseFullEcg();
        return 1;
    }
    FullEcgFrame->CloseVoiceListForm();
    FullEcgFrame->ReadVoiceRecordFile(VoiceFileForRaw(rawFileName));
    FullEcgFrame->ButtonShowAudioList->setEnabled(!FullEcgFrame->GetVoiceRecords().empty());
    FullEcgFrame->SetCardView(FullEcgHost.get());
    FullEcgFrame->ResetView();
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
