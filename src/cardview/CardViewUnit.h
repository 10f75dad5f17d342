#pragma once
// The ECG card window: one ECG card for the window's whole life, loaded
// through its own TEcgCard. The window is where the card's pages meet: it
// holds the card's life cycle (load, modified state, the save question on
// close, the host launch's revisions), reads the card for every page through
// the accessors below, and hands each page what it shows. The pages live in
// their own classes (HrPage, StPage, ArrhythmiaPage, CircadianPage, InfoPage,
// ListPages, ReportPage); the numbers and pictures they show come from
// GUI-free units (CardFilling, ReportSummary, CircadianStats, the painters).
#include "CardFilling.h"
#include "CircadianStats.h"
#include "ReportSummary.h"
#include "Common/MdiChildForm.h"

#include <QStringList>

#include <functional>
#include <memory>

class QSplitter;
class TCardListView;
class TCardObject;
class TColorPageControl;
class TConclusionPage;
class TDiaryPage;
class TEcgCard;
class THrPage;
class TPacientInfoEditForm;
class TPatientInfoPage;
class TReportPage;
class TStPage;
class TArrhythmiaPage;
class TCircadianPage;
class TIntervalsPage;
class TCountComboBox;
class TFragmentsPage;
class TFragSortingForm;
class TMiniFragPanel;
class QToolButton;
struct TTrendLink;
class TTimerSource;
class TFullEcgFrame;
class TFullEcgHost;
struct TFragment;
struct TFragmentTime;
struct TArithm;

class TCardView : public TMdiChildForm {
    Q_OBJECT
public:
    // `pack` may be null; the window keeps its own copy. `timers` drives the
    // zoom caption's timer (tests pass a hand-driven clock).
    TCardView(QWidget *owner, const QString &fileName, const TPackCardInfo *pack, bool hostLaunched, bool readOnly,
              TTimerSource *timers = nullptr);
    // The same over a card read off the window's thread (where the card's
    // folder may be on a share); one that failed to load is told as one
    // that fails here. `recording` is the full recording the same read found
    // beside the card (empty when none): the window never looks for it.
    TCardView(QWidget *owner, const QString &fileName, const TPackCardInfo *pack, std::unique_ptr<TEcgCard> read,
              bool hostLaunched = false, bool readOnly = false, const QString &recording = QString());
    ~TCardView() override;

    void FormClose(QObject *sender, TCloseAction &action) override;

    bool IsModified() const;
    bool SaveCardChanges();
    // The last save was stopped by the user: the card keeps its changes
    // and its file is as it was; nothing is told.
    bool SaveWasStopped() const { return SaveStopped; }
    void CancelHostResult();
    void ReportHostRevision(const QString &revision);
    void UpdateArchive(bool saved);
    QString GetCardDisplayName() const;
    // ---- Full-ECG page (CardViewFullEcg.cpp) -----------------------------------
    // 0 opened (the pages shown), 1 failed (the pages hidden).
    int OpenFullEcg(const QString &rawFileName, bool showPage);
    // Hides the full-ECG page after its recording could not be read.
    void CloseFullEcg();
    void ShowFullEcgTabs(bool visible);
    void ShowFullEcgTab();
    // The jump commands work only while a raw recording is open.
    void EnableFullEcgJumps(bool on);
    // Shows filtered fragment n at its place in the full recording.
    void JumpToFragmentInFullEcg(int n);
    TFullEcgFrame *FullEcg() const { return FullEcgFrame; }
    // The full-ECG page's tab is shown exactly while a raw recording is open.
    bool IsFullEcgTabVisible() const;
    // "Перейти на график полной ЭКГ" under the heart-rate trend and on the RR graph.
    void SpeedButton115Click();
    void SpeedButtonRRtoFullECGClick();
    void ShowIntervalsTab();
    void SetCurrentRrInterval(int i);
    // ---- end of the full-ECG page ---------------------------------------------------
    void SuspendRepaint();
    void ResumeRepaint();
    // The raw recording that belongs beside the card (empty when a host's
    // working folder would be left).
    QString RawRecordingPath() const;

    TEcgCard *Card() const { return EcgCard.get(); }
    bool IsHostLaunched() const { return HostLaunched; }
    bool IsReadOnly() const { return ReadOnly; }
    QString GetCardFileName() const { return CardFileName; }
    const TPackCardInfo *GetPackInfo() const { return PackInfo.get(); }
    QString GetSaveTarget() const { return SaveTarget; }
    // Why the last save failed: the whole text of the error box ("Ошибка при
    // сохранении карты", the file and the cause).
    QString GetSaveError() const { return SaveError; }

    // ---- Card accessors: the pages and the reports read the card here ----
    int GetRrCount() const;
    bool HasRrData() const;
    bool HasGrnData() const;
    bool HasDiaryText() const;
    bool HasStComplexes() const;
    int GetMinuteCount() const;
    int GetMinuteHr(int minute) const;
    int GetMinHr() const;
    int GetMaxHr() const;
    int GetMinHrMinute() const;
    int GetMaxHrMinute() const;
    int GetMinuteSt(int lead, int minute) const;
    void SetMinuteSt(int lead, int minute, int value);
    int GetStScale() const;
    void SetStScale(int value);
    int GetDeviceScale() const;
    int GetStRiseThreshold() const;
    void SetStRiseThreshold(int value);
    int GetStDropThreshold() const;
    void SetStDropThreshold(int value);

    int GetFragmentCount() const;
    TFragment GetFragment(int index) const;
    void SetFragment(int index, const TFragment &fragment);
    TFragmentTime GetFragmentRawPosition(int index) const;
    bool HasFragmentRawPositions() const;
    bool IsFragmentSelected(int slot) const;
    void ToggleFragmentSelected(int slot);
    int GetSelectedFragmentCount() const;
    bool IsArithmClassSelected(int cls) const;
    void ToggleArithmClassSelected(int cls);
    int GetSelectedArrhythmiaClassCount() const;
    uint16_t GetReportPartsMask() const;
    void SetReportPartsMask(uint16_t mask);

    int GetArithmPeriodCount() const;
    TArithm GetArithmRecord(int period) const;
    void SetArithmRecord(int period, const TArithm &record);
    void SetShownArithmRecord(int period, const TArithm &record);
    int GetArithmCount(int period, int cls) const;
    void SetArithmCount(int period, int cls, int count);
    int GetShownArithmCount(int period, int cls) const;
    void SetShownArithmCount(int period, int cls, int count);
    int GetPatientMarkType(int mark) const;
    int GetPatientMarkMinute(int mark) const;

    bool IsMarkedPeriodDay() const;
    void SetMarkedPeriodDay(bool day);
    int GetMarkedPeriodBegin() const;
    void SetMarkedPeriodBegin(int minute);
    int GetMarkedPeriodEnd() const;
    void SetMarkedPeriodEnd(int minute);

    QString GetPatientName() const;
    QString GetPatientAgeText() const;
    QString GetPatientSexText() const;
    QString GetPatientHeightText() const;
    QString GetPatientWeightText() const;
    QString GetPatientAddress() const;
    QString GetDoctorName() const;
    QString GetDoctorNameTrimmed() const;
    QString GetRegNumber() const;
    QString GetRegCard() const;
    QString GetHistoryNumber() const;
    QString GetRoomNumber() const;
    QString GetTreatment() const;
    QString GetTreatmentKindText() const;
    QString GetExamDateText() const;
    QString GetExamBeginTimeText() const;
    QString GetExamEndTimeText() const;
    QString GetExamDurationText() const;
    QString GetDayPeriodText() const;
    QString GetNightPeriodText() const;
    int GetExamStartHour() const;
    int GetExamStartMinute() const;

    QString MinuteToClockText(int hoursOffset, int minutesOffset) const;
    QString MinuteToFullClockText(int hoursOffset, int minutesOffset) const;
    QString MinuteToShortHourMinText(int hoursOffset, int minutesOffset) const;
    QString MinuteToPaddedClockText(int hoursOffset, int minutesOffset) const;
    QString MinuteToHourMinText(int hoursOffset, int minutesOffset) const;

    // ---- Filling (after a load, a fragment type change, a patient edit) ---
    void FillPatientFields();
    void FillInfoLabels();
    void FillArrhythmiaHourList();
    void FillStMinuteList();
    void FillStHourList();
    void FillFragmentTypeFilter();
    void FillArrhythmiaClassFilter();
    void UpdateArithmCountsForTypeChange(int fragmentIndex, uint8_t oldFlags1, uint8_t oldFlags2, uint8_t oldFlags3,
                                         int newType);
    // The day and night statistics of the marked period, the circadian page
    // and the report summary, whose day and night rows they are.
    void CalcCircadianStats();
    // The one rebuild of the summary tables and the "Отчет" page: every
    // command that changes a value they show ends here.
    void BuildReportSummary();
    void RefreshCardData();
    // The print command: summary tables refreshed, then the print window,
    // which the report printing registers (it is built after this window).
    void PrintCard();
    static void SetPrintFormRunner(std::function<void(TCardView *)> runner);
    const TReportSummary &Summary() const { return SummaryTables; }
    const TCircadianStats &CircadianStats() const { return Circadian; }
    const CardFilling::TFilterTables &FilterTables() const { return Filters; }

    // ---- Fragment filter (the fragment page's combo box) -------------------
    // Selected item of the fragment combo, -1 when it has none.
    int GetFragmentFilterItem() const { return FragmentFilterItem; }
    void SetFragmentFilterItem(int item);
    bool IsFragmentFilterActive() const;
    int FilteredToFragmentIndex(int n) const;
    int GetFilterTypeOfItem(int item) const;
    void GetFilterFlagMask(int &byte, uint8_t &mask) const;
    bool FragmentHasFlag(int index, int byte, uint8_t mask) const;
    static QString FragTypeText1(uint8_t flags);
    static QString FragTypeText2(uint8_t flags);
    static QString FragTypeText3(uint8_t flags);
    void ComboBoxFragChange();
    void ButtonFragTypePrevClick();
    void ButtonFragTypeNextClick();
    // The fragment page places it; the window keeps it with the filter.
    TCountComboBox *ComboBoxFrag = nullptr;

    // ---- Heart-rate page --------------------------------------------------
    void SetHrZoom(int z);
    void UpdateHrScrollBar();
    void SetHrFirstMinute(int m);
    void SetHrCursorMinute(int m);
    void SetCurrentMinute(int m);
    void SetCurrentFragment(int n);
    void ClearCursorMode();
    void RepaintGraphs();

    // ---- Pages ---------------------------------------------------------------
    void ShowHrTab();
    void ShowInfoTab();
    void SetHrBarsMode(bool on);
    void SetHrFullLevelMode(bool on);

    // ---- ST, arrhythmia and circadian pages ----------------------------------
    void ShowStTab();
    void ShowArrhythmiaTab();
    void ShowCircadianTab();
    void SetStDrawMode(int mode);
    void SetStTableMode(bool on);
    void MoveMarkedPeriodBound(int minute);
    void SetCircadianZeroBasedHr(bool on);
    TArrhythmiaPage *ArrhythmiaPage() const { return TabSheetArithm; }
    TCircadianPage *CircadianPage() const { return TabSheetCircade; }
    TColorPageControl *FullSizePages() const { return PageControl3; }
    QWidget *MainPanel() const { return Panel1; }
    QWidget *FullSizePanel() const { return Panel2; }
    THrPage *HrPage() const { return TabSheetHSS; }
    TPatientInfoPage *InfoPage() const { return TabSheetInfo; }
    TCardListView *ArrhythmiaList() const { return ListViewArithm; }
    TCardListView *StHourList() const { return ListViewST; }
    TStPage *StPage() const { return TabSheetST; }
    TReportPage *ReportPage() const { return TabSheetReport; }
    TColorPageControl *UpperPages() const { return PageControl1; }
    TColorPageControl *LowerPages() const { return PageControl2; }

    // ---- Patient information and diary ------------------------------------
    // "Изменить": the patient dialog; an accepted one is stored into the card
    // and the whole window refreshed.
    void ButtonChangeInfoClick();
    void LoadPatientInfoForm(TPacientInfoEditForm &form) const;
    void StorePatientInfoForm(const TPacientInfoEditForm &form);
    // Every minute's ST level from the averaged complexes, then the ST views.
    void RecalcStLevels();
    // ---- Averaged complexes and their measuring points (the reports read them) ----
    int GetStIsoPoint() const;
    int GetStJPoint() const;
    int GetStMeasurePoint() const;
    void SetStIsoPoint(int value); // unchecked: the callers clamp and order
    void SetStJPoint(int value);
    void SetStMeasurePoint(int value);
    int GetSelectedAverageComplexCount() const;
    // Minute of the n-th marked complex in minute order, -1 for none.
    int GetSelectedAverageComplex(int n) const;
    int GetAverageComplexMin(int lead) const;
    int GetAverageComplexMax(int lead) const;
    // 0 outside the complexes, samples 0..77 and leads 0 and 1.
    int GetAverageComplexSample(int minute, int index, int lead) const;
    // First fragment recorded in the cursor minute, -1 for none.
    int FindFragmentAtCurrentMinute() const;
    void SetAverageStShown(bool on);
    // ---- Fragment strip factors, shared by the beat strip and the averaged ST views ----
    void SetFragmentHZoom(int z);
    void SetFragmentVZoom(int z);
    void SetLineThickness(int t);
    void FillDiary();
    bool HasDiary() const { return DiaryPresent; }
    // The diary's lines, padded to the questionnaire's 105; longer diaries
    // keep every line.
    const QStringList &DiaryLines() const { return Diary; }
    TDiaryPage *DiaryPage() const { return TabSheetDiary; }

    // ---- Conclusion ------------------------------------------------------------
    void ShowReportEditor();
    void CloseReportEditor();
    // The page memo's (or the open editor's) text into the card.
    void StoreConclusion();
    void FillSampleMenu();
    // The settings' conclusion font (after the settings dialog, too), on the
    // page memo and on the detached editor while it is open.
    void ApplyConclusionFont();
    bool IsConclusionModified() const;
    TConclusionPage *ConclusionPage() const { return TabSheetDocReport; }

    // ---- Report data for the print form ------------------------------------------
    TCardObject *CardObject() const { return ReportData.get(); }
    TIntervalsPage *IntervalsPage() const { return TabSheetInt; }
    // ---- Fragments page, fragment types, sorting, floating fragment panel ----
    void ShowFragmentsTab();
    void SelectFragment(int n);
    void SetFirstMiniFragment(int first);
    void RepaintMiniFragments();
    int GetFilteredFragmentCount() const;
    void ChangeFragmentType(int newType);
    void NFragSortingClick();
    // Tests answer the modal sorting dialog here; it returns the modal result.
    static void SetFragSortingRunner(std::function<int(TFragSortingForm &)> runner);
    void ShowMiniFragPanel(bool on);
    void SelectMiniFragNearCursor();
    // The fragments page over the whole main panel until the panel is laid out again.
    void MaximizeFragmentsPage();
    bool IsNearestFragmentShown() const { return NearestFragmentShown; }
    TFragmentsPage *FragmentsPage() const { return TabSheetFragments; }
    TMiniFragPanel *MiniFragPanel() const { return PanelHssMiniFrag; }

protected:
    void FormShow() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Both public constructors end here: `cardRead` when the card came
    // loaded already.
    TCardView(QWidget *owner, const QString &fileName, const TPackCardInfo *pack, std::unique_ptr<TEcgCard> card,
              bool cardRead, bool hostLaunched, bool readOnly, TTimerSource *timers,
              const QString &recording = QString());
    void FormCreate();
    void FormDestroy();
    void CreatePages(TTimerSource *timers);
    void SetRuntimeCaptions();
    void Panel1Resize();
    bool SaveCardTo(const QString &path);
    void RefreshHrData();
    TTrendLink MakeTrendLink();
    void CreateFullSizePages();
    void RefreshTrendPages();
    // Everything that shows the ST levels against the thresholds: the
    // per-minute list, the hour table and the trends.
    void RefreshStViews();
    void RefreshCircadianPage();
    void ShowPanel(bool fullSize);

    bool HostLaunched = false;
    bool ReadOnly = false;
    QString SaveTarget;
    QString SaveError;
    bool SaveStopped = false;
    QString CardFileName;
    std::unique_ptr<TPackCardInfo> PackInfo;
    std::unique_ptr<TEcgCard> EcgCard;
    // The card came read off the window's thread: the window does not load it,
    // nor look for its recording, which the read found (empty: none).
    bool CardRead = false;
    QString ReadRecording;
    bool RepaintSuspended = false;
    TReportSummary SummaryTables;
    TCircadianStats Circadian;
    CardFilling::TFilterTables Filters;
    int FragmentFilterItem = -1;

    QWidget *Panel1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    TColorPageControl *PageControl1 = nullptr;
    TColorPageControl *PageControl2 = nullptr;
    THrPage *TabSheetHSS = nullptr;
    TPatientInfoPage *TabSheetInfo = nullptr;
    TStPage *TabSheetST = nullptr;
    TArrhythmiaPage *TabSheetArithm = nullptr;
    QWidget *Panel2 = nullptr;
    TColorPageControl *PageControl3 = nullptr;
    QWidget *TabSheetCircadeStub = nullptr;
    QWidget *TabSheetHSSStub = nullptr;
    TCircadianPage *TabSheetCircade = nullptr;
    // Intervals page: the stub on the upper pages brings up the full-size one.
    QWidget *TabSheetIntStub = nullptr;
    TIntervalsPage *TabSheetInt = nullptr;
    void CreateIntervalsPage();
    void ConnectAverageStPanel();
    void FragmentViewChanged();
    void FillIntervalsPage();
    void TabSheetIntStubShow();
    void STLevelsButtonClick();
    TCardListView *ListViewArithm = nullptr;
    TCardListView *ListViewST = nullptr;
    TReportPage *TabSheetReport = nullptr;

    // Patient diary, conclusion, report data.
    TConclusionPage *TabSheetDocReport = nullptr;
    TDiaryPage *TabSheetDiary = nullptr;
    QStringList Diary;
    bool DiaryPresent = false;
    std::unique_ptr<TCardObject> ReportData;
    // Fragments page and the floating fragment panel.
    void CreateFragmentsPage();
    void FragmentSelected();
    QString FragmentHint(int fragment) const;
    TFragmentsPage *TabSheetFragments = nullptr;
    TMiniFragPanel *PanelHssMiniFrag = nullptr;
    bool NearestFragmentShown = false;

    // ---- Full-ECG page (CardViewFullEcg.cpp) -------------------------------------
    void CreateFullEcgPage(TTimerSource *timers);
    QWidget *TabSheetFullEcgStub = nullptr;
    TFullEcgFrame *FullEcgFrame = nullptr;
    std::unique_ptr<TFullEcgHost> FullEcgHost;
    // ---- end of the full-ECG page ---------------------------------------------------
};
