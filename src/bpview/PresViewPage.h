#pragma once
// A page of the blood-pressure card window. The window refreshes in a fixed
// order of steps; at each step it asks every page, and a page fills what it
// owns at that step and ignores the others. A page reads the card through the
// window and writes only its own controls and the window's value lists.
class TPressureViewForm;

// Steps of TPressureViewForm::RefreshAllViews, in the order they run.
enum TPresRefreshStep : int {
    prsClearConclusion = 1,
    prsAutoRejection = 2,
    prsShowAnalyseParams = 3, // full refresh only
    prsStatisticTable = 4,
    prsDiagramLimits = 5,
    prsDiagramSad = 6,
    prsDiagramDad = 7,
    prsHistogram = 8,
    prsNightDip = 9,
    prsMorning = 10,
    prsCorrelation = 11,
    prsWhiteCoat = 12,
    prsPressureLoadHyper = 13,
    prsPressureLoadHypo = 14,
    prsCompare = 15,
    prsExamTable = 16,
    prsTrendCharts = 17,
    prsCurrentRecord = 18,
    prsConclusionValues = 19,
};

class TPresViewPage {
public:
    virtual ~TPresViewPage() = default;
    virtual void RefreshStep(TPresRefreshStep step, bool full) = 0;
};
