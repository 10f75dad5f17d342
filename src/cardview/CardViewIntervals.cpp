// The card window's intervals page: built with the full-size pages, filled
// after a load, shown through its stub tab on the upper pages. Also the ST
// threshold dialog's entry from the ST page.
#include "CardViewUnit.h"

#include "AverageStPanel.h"
#include "Common/GraphControlUnit.h"
#include "FragmentsPage.h"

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
    // Averaged ST panel of the "ST1/ST2" page: it reads the card, the cursor
    // minute and the fragment strip's zooms here.
    TAverageStSource st;
    st.Card = [this] { return EcgCard.get(); };
    st.CurrentMinute = [this] { return TabSheetHSS->View().HrCursorMinute; };
    st.HZoom = [this] { return TabSheetFragments ? TabSheetFragments->View().FragHZoom : 2; };
    st.VZoom = [this] { return TabSheetFragments ? TabSheetFragments->View().FragVZoom : 2; };
    st.LineWidth = [this] { return TabSheetFragments ? TabSheetFragments->View().LineThickness : 1; };
    st.MinuteText = [this](int m) { return MinuteToShortHourMinText(0, m); };
    st.RecalcStLevels = [this] { RecalcStLevels(); };
    st.FocusTrend = [this] { TabSheetHSS->PaintBoxHSS->setFocus(); };
    st.FragmentAtCurrentMinute = [this] {
        const int m = TabSheetHSS->View().HrCursorMinute;
        for (int i = 0; i < GetFragmentCount(); ++i) {
            const TFragment f = GetFragment(i);
            if (f.Hour[0] == m / 60 && f.Minute[0] == m % 60)
                return i;
        }
        return -1;
    };
    st.Fragment = [this](int i) { return GetFragment(i); };
    st.FragmentClassText = [](const TFragment &f) {
        return FragTypeText1(f.Flags1[0]) + FragTypeText2(f.Flags2[0]) + FragTypeText3(f.Flags3[0]);
    };
    TabSheetST->AverageStPanel->SetSource(std::move(st));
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
    RefreshTrendPages();
    FillStMinuteList();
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
