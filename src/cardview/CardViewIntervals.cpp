// The card window's intervals page: built with the full-size pages, filled
// after a load, shown through its stub tab on the upper pages. Also the ST
// threshold dialog's entry from the ST page.
#include "CardViewUnit.h"

#include "Common/GraphControlUnit.h"

#include "HrPage.h"
#include "IntervalsPage.h"
#include "STEdgeLevelUnit.h"
#include "StPage.h"
#include "card/EcgCard.h"

#include "Common/ColorPageControlUnit.h"

void TCardView::CreateIntervalsPage()
{
    TabSheetIntStub = new QWidget(PageControl1);
    PageControl1->insertTab(PageControl1->indexOf(TabSheetHSS) + 1, TabSheetIntStub, QStringLiteral("Интервалы"));
    TabSheetInt = new TIntervalsPage(PageControl3);
    PageControl3->insertTab(PageControl3->indexOf(TabSheetHSSStub) + 1, TabSheetInt, QStringLiteral("Интервалы"));
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == TabSheetIntStub)
            TabSheetIntStubShow();
    });
    TabSheetST->STLevelsButtonClick = [this] { STLevelsButtonClick(); };
    TabSheetInt->OnSetHrZoom = [this](int z) { SetHrZoom(z); };
    TabSheetInt->OnSetBarsMode = [this](bool on) { SetHrBarsMode(on); };
    TabSheetInt->OnSetFullLevelMode = [this](bool on) { SetHrFullLevelMode(on); };
    TabSheetInt->OnSetVZoom = [this](int z) { SetFragmentVZoom(z); };
    TabSheetInt->OnSetLineWidth = [this](int t) { SetLineThickness(t); };
    ConnectAverageStPanel();
}

void TCardView::STLevelsButtonClick()
{
    TSTEdgeLevelForm form(this);
    form.SetValues(GetStRiseThreshold(), GetStDropThreshold(), GetDeviceScale());
    if (form.exec() != QDialog::Accepted)
        return;
    int rise = 0, decline = 0;
    form.GetValues(rise, decline);
    SetStRiseThreshold(rise);
    SetStDropThreshold(decline);
    // The trends' bands and the hour table's minutes below and above both
    // count against the thresholds.
    RefreshStViews();
}

void TCardView::FillIntervalsPage()
{
    const TEcgCard *card = EcgCard.get();
    TabSheetInt->SetData(PrepareIntervalsGraphData(*card), PrepareRrGraphData(*card),
                         [card](int m) { return card->GetMinuteFirstRr(m); });
    const bool rr = HasRrData();
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheetIntStub), rr);
    PageControl3->setTabVisible(PageControl3->indexOf(TabSheetInt), rr);
}

void TCardView::TabSheetIntStubShow()
{
    {
        const QSignalBlocker block(PageControl3);
        PageControl3->setCurrentWidget(TabSheetInt);
    }
    TabSheetInt->GoToIntervalsMinute(TabSheetHSS->View().HrCursorMinute, false);
    ShowPanel(true);
    TabSheetInt->UpdateIntervalGraphs();
}
