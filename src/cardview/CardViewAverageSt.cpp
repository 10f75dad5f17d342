// The averaged ST panel's ties to the window: what it reads of the card and
// the cursor, the fragment strip's factors it shares, and the accessors over
// the averaged complexes that the printed reports read.
#include "CardViewUnit.h"

#include "AverageStPanel.h"
#include "FragmentsPage.h"
#include "HrPage.h"
#include "IntervalsPage.h"
#include "StPage.h"
#include "Common/GraphControlUnit.h"
#include "card/EcgCard.h"

// Gives the panel a set of callbacks in place of copied values. Each one reads the window when
// called, so the panel follows a new card or a moved cursor without reconnecting. They capture
// this, so the window must exist for as long as the panel may call them.
void TCardView::ConnectAverageStPanel()
{
    TAverageStSource st;
    // A plain pointer is lent out; ownership stays with the window, so the panel must not delete
    // it.
    st.Card = [this] { return EcgCard.get(); };
    st.CurrentMinute = [this] { return TabSheetHSS->View().HrCursorMinute; };
    // Until the fragments page exists the panel gets defaults: zoom 2 both ways and line width 1.
    // The setters further down have no such fallback and need the page.
    st.HZoom = [this] { return TabSheetFragments ? TabSheetFragments->View().FragHZoom : 2; };
    st.VZoom = [this] { return TabSheetFragments ? TabSheetFragments->View().FragVZoom : 2; };
    st.LineWidth = [this] { return TabSheetFragments ? TabSheetFragments->View().LineThickness : 1; };
    st.SetHZoom = [this](int z) { SetFragmentHZoom(z); };
    st.SetVZoom = [this](int z) { SetFragmentVZoom(z); };
    st.SetLineWidth = [this](int t) { SetLineThickness(t); };
    st.MinuteText = [this](int m) { return MinuteToShortHourMinText(0, m); };
    st.RecalcStLevels = [this] { RecalcStLevels(); };
    st.FocusTrend = [this] { TabSheetHSS->PaintBoxHSS->setFocus(); };
    st.FragmentAtCurrentMinute = [this] { return FindFragmentAtCurrentMinute(); };
    st.Fragment = [this](int i) { return GetFragment(i); };
    // Joins the texts of the three flag groups, reading only element 0 of each array.
    st.FragmentClassText = [](const TFragment &f) {
        return FragTypeText1(f.Flags1[0]) + FragTypeText2(f.Flags2[0]) + FragTypeText3(f.Flags3[0]);
    };
    // The source is moved into the panel, so every callback has to be assigned before this line.
    TabSheetST->AverageStPanel->SetSource(std::move(st));
}

void TCardView::SetFragmentHZoom(int z) { TabSheetFragments->SetFragmentHZoom(z); }
void TCardView::SetFragmentVZoom(int z) { TabSheetFragments->SetFragmentVZoom(z); }
void TCardView::SetLineThickness(int t) { TabSheetFragments->SetLineThickness(t); }

// Passes changes of the fragment strip on to the pages that share its factors. The beat strip is
// given its values directly, while the averaged panel can fetch the zooms through its source. Its
// resize comes before the repaint so that the views are drawn with the new layout.
void TCardView::FragmentViewChanged()
{
    const TFragmentsView &v = TabSheetFragments->View();
    TabSheetInt->SetBeatStripView(v.LineThickness, v.FragVZoom);
    TabSheetST->AverageStPanel->ShowLineWidth(v.LineThickness);
    TabSheetST->AverageStPanel->AverageStCurrentResize();
    TabSheetST->AverageStPanel->RepaintViews();
}

// The three getters answer 0 without a card, so they may be called early; the setters below
// require one.
int TCardView::GetStIsoPoint() const { return EcgCard ? EcgCard->GetStBaselinePoint() : 0; }
int TCardView::GetStJPoint() const { return EcgCard ? EcgCard->GetStJPoint() : 0; }
int TCardView::GetStMeasurePoint() const { return EcgCard ? EcgCard->GetStLevelPoint() : 0; }
void TCardView::SetStIsoPoint(int value) { EcgCard->SetStBaselinePoint(value); }
void TCardView::SetStJPoint(int value) { EcgCard->SetStJPoint(value); }
void TCardView::SetStMeasurePoint(int value) { EcgCard->SetStLevelPoint(value); }

int TCardView::GetSelectedAverageComplexCount() const
{
    int count = 0;
    for (int m = 0; m < GetMinuteCount(); ++m)
        count += EcgCard->IsStComplexSelected(m) ? 1 : 0;
    return count;
}

// Returns the minute of the n-th selected complex, counting from 0, or -1 when there are fewer.
int TCardView::GetSelectedAverageComplex(int n) const
{
    if (n < 0)
        return -1;
    for (int m = 0; m < GetMinuteCount(); ++m)
        if (EcgCard->IsStComplexSelected(m) && n-- == 0)
            return m;
    return -1;
}

int TCardView::GetAverageComplexMin(int lead) const
{
    return lead == 0 ? EcgCard->GetStComplexMin1() : lead == 1 ? EcgCard->GetStComplexMin2() : 0;
}

int TCardView::GetAverageComplexMax(int lead) const
{
    return lead == 0 ? EcgCard->GetStComplexMax1() : lead == 1 ? EcgCard->GetStComplexMax2() : 0;
}

int TCardView::GetAverageComplexSample(int minute, int index, int lead) const
{
    // LastSample is itself a valid index, hence > and not >=. Minutes are checked against the
    // number of stored complexes, not the recording's length.
    if (minute < 0 || minute >= EcgCard->GetStComplexCount() || index < 0 || index > AverageSt::LastSample ||
        (lead != 0 && lead != 1))
        return 0;
    const TSTSpectrum complex = EcgCard->GetStComplex(minute);
    return lead == 0 ? complex.A[index] : complex.B[index];
}

int TCardView::FindFragmentAtCurrentMinute() const
{
    const int m = TabSheetHSS->View().HrCursorMinute;
    for (int i = 0; i < GetFragmentCount(); ++i) {
        const TFragment f = GetFragment(i);
        // The cursor minute is split without adding the exam start: 135 is compared as hour 2,
        // minute 15. If several fragments share the minute, the first one wins.
        if (f.Hour[0] == m / 60 && f.Minute[0] == m % 60)
            return i;
    }
    return -1;
}

void TCardView::SetAverageStShown(bool on) { TabSheetST->SetAverageStShown(on); }
