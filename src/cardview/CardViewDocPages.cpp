// The card window's patient dialog, diary, conclusion and report data: the
// window's side of the pages in DiaryPage, ConclusionPage and CardObject.
#include "CardViewUnit.h"
#include "AverageStPanel.h"

#include <QCheckBox>
#include "StPage.h"

#include "ConclusionPage.h"
#include "DiaryPage.h"
#include "InfoPage.h"
#include "PacientInfoEditUnit.h"
#include "PatientInfoData.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/GuiHelpersUnit.h"
#include "card/EcgCard.h"

// ---- Patient information and diary -----------------------------------------

void TCardView::ButtonChangeInfoClick()
{
    TPacientInfoEditForm form(this);
    LoadPatientInfoForm(form);
    const int oldScale = GetDeviceScale();
    // A name handed over by a host whose result is still pending stays.
    if (HostLaunched)
        form.SetNameReadOnly();
    if (form.exec() != QDialog::Accepted)
        return;
    StorePatientInfoForm(form);
    if (GetDeviceScale() != oldScale) {
        // The averaged complexes are decoded with the device scale, so every
        // ST value follows the recorder model.
        EcgCard->RebuildStComplexes();
        EcgCard->RebuildStLevels();
        TabSheetST->CheckBoxAverageSt->setEnabled(HasStComplexes());
        TabSheetST->AverageStPanel->GrabbedPoint = AverageSt::GrabIso;
        EcgCard->ExtendStComplexCount();
        if (HasStComplexes())
            RecalcStLevels();
    }
    RefreshCardData();
}

void TCardView::LoadPatientInfoForm(TPacientInfoEditForm &form) const
{
    form.SetValues(PatientInfoOf(*EcgCard));
    form.SetNameStore(EcgCard->GetFormatText() == QLatin1String(TEcgCard::XmlFormatText) ? TypedText::TStore::Xml10
                                                                                          : TypedText::TStore::Cp866);
}

void TCardView::StorePatientInfoForm(const TPacientInfoEditForm &form)
{
    StorePatientInfo(*EcgCard, form.Values());
}

void TCardView::RecalcStLevels()
{
    RecalcCardStLevels(*EcgCard);
    RefreshStViews();
    // The report's ST extremes come from the same levels.
    BuildReportSummary();
    RepaintGraphs();
}

void TCardView::RefreshStViews()
{
    FillStMinuteList();
    FillStHourList();
    RefreshTrendPages();
}

void TCardView::FillDiary()
{
    Diary.clear();
    DiaryPresent = HasDiaryText();
    PageControl2->setTabVisible(PageControl2->indexOf(TabSheetDiary), DiaryPresent);
    if (!DiaryPresent)
        return;
    Diary = DiaryLinesOf(EcgCard->GetDiaryText());
    TabSheetDiary->Show(Diary);
}

// ---- Conclusion ----------------------------------------------------------------

void TCardView::ShowReportEditor()
{
    // The editor is a convenience: when it cannot be opened the page memo
    // stays in use.
    try {
        TabSheetDocReport->ShowReportEditor(this);
    } catch (...) {
    }
}

void TCardView::CloseReportEditor()
{
    TabSheetDocReport->CloseReportEditor();
}

void TCardView::StoreConclusion()
{
    // The conclusion file keeps DOS line ends, as the memo of the card's
    // other readers writes them.
    QString text = TabSheetDocReport->TakeText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    EcgCard->SetReportText(text);
    TabSheetDocReport->ClearModified();
}

void TCardView::FillSampleMenu()
{
    TabSheetDocReport->FillSampleMenu();
}

void TCardView::ApplyConclusionFont()
{
    TabSheetDocReport->SetConclusionFont(MakeConfigFont(GlobalConfig().AppDocReportFont));
}

bool TCardView::IsConclusionModified() const
{
    return TabSheetDocReport->IsModified();
}
