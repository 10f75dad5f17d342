#pragma once
// The blood-pressure card window: one ".bpm" card for the window's whole
// life. It owns the card, the report value lists and the measurement-table
// texts, and it is the room where the pages meet: each page is its own class,
// and one refresh (RefreshAllViews) walks every page through the same fixed
// order of steps after every change.
#include "PresExamTableText.h"
#include "PresViewPage.h"
#include "bpstats/StringMatrix.h"
#include "Common/MdiChildForm.h"
#include "bpstats/PresValueList.h"
#include "bpprint/PresReportView.h"

#include <memory>
#include <vector>

class QPlainTextEdit;
class TPresSignalPage;
class TPresBellPage;
class TSignalPlotChart;
struct TSignalSeriesSet;
class QPainter;
class TColorPageControl;
class TPresCardDocument;
class TAdExamRecord;
struct TPresAnalyseParams;
class TPresInfoPage;
class TPresExamTablePage;
class TPresAnalyseParamPage;
class TPresStatisticPage;
class TPresTrendChartPage;
class TPresConclusionPage;
// ---- record editing ----
class QPushButton;
class TChartSeries;
class TPresRecEditFrame;
struct TAdDataRecord;
// ---- end record editing ----
class TPresPrintCharts;

class TPressureViewForm : public TMdiChildForm, public TPresReportView {
    Q_OBJECT
public:
    // `pack` may be null; the window keeps its own copy. A card that cannot
    // be read is reported by the window itself.
    TPressureViewForm(QWidget *owner, const QString &fileName, const TPackCardInfo *pack);
    // The same over a card read off the window's thread (where the card's
    // folder may be on a share); one that failed to load is told here.
    TPressureViewForm(QWidget *owner, const QString &fileName, const TPackCardInfo *pack,
                      std::unique_ptr<TPresCardDocument> read);
    ~TPressureViewForm() override;

    void FormClose(QObject *sender, TCloseAction &action) override;

    bool IsCardModified() const;
    // 0 = saved. A save that found another file at the card's path, or none,
    // tells the user so; after a save beside it the window holds the new file.
    int SavePresCard();
    // The last save was stopped by the user: the card keeps its changes
    // and its file is as it was; nothing is told.
    bool SaveWasStopped() const { return m_saveStopped; }
    // The box after a failed save: the file that could not be written, why,
    // and, for a save beside, why it went beside.
    QString SaveFailureText() const { return m_saveFailText; }
    QString GetCardCaption() const;

    QString GetCardFileName() const { return CardFileName; }
    const TPackCardInfo *GetPackInfo() const { return PackInfo.get(); }
    bool IsLoadFailed() const;
    // The card: header, records, analysis parameters and its open document.
    TPresCardDocument *Card() const { return Document.get(); }
    bool HasKorotkoff() const;
    QString CardFormat() const override;
    TAdExamRecord *GetFirstMeasurement() const;
    TAdExamRecord *GetLastMeasurement() const;

    // Every editing path ends here.
    void CardChanged();
    // Recomputes and refills every page; `full` also redoes the automatic
    // rejection and the parameter page.
    void RefreshAllViews(bool full);
    // A page added later (charts, analysis pages) joins the refresh.
    void AddRefreshPage(TPresViewPage *page);

    // The parameter dialogs, run modally on the card's block; only "Сохранить"
    // reaches the card.
    void PNGButtonChangeParamsClick();
    void PNGButtonSetupVerifyMeasureClick();

    // Patient category chosen on the information page.
    void ComboBoxExamModeChange();
    // Exam start date or time changed on the information page.
    void ChangeExamBeginTime();
    // Sets the analysis mode of every measurement (0..3).
    void SetAnalysisMode(int mode);

    // Texts of a failed measurement by the card's recorder, and a record's
    // comment on one line.
    QString GetKx40ErrorText(int code) const;
    QString GetRt22mErrorText(int code) const;
    QString GetMeasurementErrorCode(int code) const;
    QString GetMeasurementErrorText(int code) const;
    QString GetRecordCommentText(const TAdExamRecord &record) const;

    // The measurement table and its columns.
    void FillExamTable();
    void LoadExamTableColumns(const QString &list);
    int GetExamColumnsWidth(int first, int last) const;
    void LayoutExamGroupHeader();
    void BuildExamColumnHeader();
    void SizeExamGrid();
    void CopyExamMatrixToGrid();
    void PanelTableResize();
    void NExamTableSelectColsClick();
    void StringGridExamClick();
    int GetSelectedRecordIndex() const;

    TPresValueList PrintValues;
    TPresValueList ConclusionValues;
    int PatientCategory = 0;
    TExamColumnFlags ExamColumnVisible{};
    TStringMatrix ExamTableText;

    TColorPageControl *PageControlCommon() const { return m_pageControlCommon; }
    TColorPageControl *PageControlAnalyseTypes() const { return m_pageControlAnalyseTypes; }
    TColorPageControl *PageControlStatistic() const { return m_pageControlStatistic; }
    TColorPageControl *ColorPageControl2() const;
    TPresInfoPage *InfoPage() const { return m_infoPage; }
    TPresExamTablePage *ExamTablePage() const { return m_examTablePage; }
    TPresAnalyseParamPage *AnalyseParamPage() const { return m_analyseParamPage; }
    TPresStatisticPage *StatisticPage() const { return m_statisticPage; }
    QPlainTextEdit *ReportEdit() const;

    // ---- signal and bell charts (pages of their own) ----
    TPresSignalPage *SignalPage() const { return SignalChartPage; }
    TPresBellPage *BellPage() const { return BellChartPage; }
    void RefreshMasterSignalChart();
    void RefreshSlaveSignalChart();
    void PlotSignalChannel(const TAdExamRecord &record, int type, TSignalPlotChart *chart,
                           const TSignalSeriesSet &series);
    void PaintSignalChartCaptions(int type, TSignalPlotChart *chart, QPainter &painter) const;
    bool IsStepInBell(const TAdExamRecord &record, int markIndex) const;
    int GetBellPointCount(const TAdExamRecord &record) const;
    void SelectBellStep(int index);
    void PNGButtonKorSignalEditClick();
    // ---- end signal and bell charts ----

    // ---- trend charts and conclusion (pages of their own) ----
    TPresTrendChartPage *TrendPage() const { return TrendChartPage; }
    TPresConclusionPage *ConclusionPage() const { return ReportPage; }
    void FillTrendCharts();
    // The current record's time as a mark on both trend charts.
    void MarkCurrentRecordTime(int recordIndex);
    void OpenReportEditor();
    void SyncReportFromEditor() override;
    void ReportEditorClosed(const QString &text, bool modified);
    void CloseReportEditor();
    bool IsReportModified() const;
    // ---- end trend charts and conclusion ----

    // ---- automatic conclusion (PressureViewConclusion.cpp) ----
    // Composes the conclusion through the wizard and puts it into ReportEdit.
    void GenerateAutoReportClick();
    // The exam settings the composer needs, into ConclusionValues.
    void SetConclusionValues();
    static QString FormatIntervalMinutes(int minutes);
    void PanelReportEditResize();
    // ---- end automatic conclusion ----

    // ---- record editing (PresRecordEditing.cpp) ----
    // Opens the dialog that fits the record of `row`; nothing for -1 or a row
    // outside the list.
    void EditSelectedRecord(int col, int row);
    void PNGButtonRecChangeClick();
    void StringGridExamDblClick(int col, int row);
    void PNGButtonAddEventClick();
    void PNGButtonDelEventClick();
    static void ApplyRecordEdits(uint32_t bits, const TAdDataRecord &source, TAdDataRecord &target);
    int GetMeasurementNumber(const TAdExamRecord *record) const;
    void GetExamStartTimes(double &examBegin, double &firstMeasurement) const;
    void EditStdBadRecord(TAdExamRecord &record);
    void EditStdAutoExcRecord(TAdExamRecord &record);
    void EditStdRecord(TAdExamRecord &record);
    void EditExtBadRecord(TAdExamRecord &record);
    void EditExtAutoExcRecord(TAdExamRecord &record);
    void EditExtRecord(TAdExamRecord &record);
    void EditEventRecord(TAdExamRecord &record);
    // Trend-chart mouse: the record nearest to a pixel x of the series' chart.
    int FindNearestRecord(const TChartSeries *series, double x) const;
    void SelectExamRow(int index);
    void ChartExamMouseDown(Qt::MouseButton button, int x);
    void ChartExamMouseMove(Qt::MouseButtons buttons, int x);
    void ChartExamMouseUp(Qt::MouseButton button);
    void ChartExamDblClick(int x);
    void ChartHrMouseDown(Qt::MouseButton button, int x);
    void ChartHrMouseMove(Qt::MouseButtons buttons, int x);
    void ChartHrMouseUp(Qt::MouseButton button);
    void ChartHrDblClick(int x);
    bool ExamChartTracking = false;
    bool HrChartTracking = false;
    QPushButton *PNGButtonRecChange = nullptr;
    QPushButton *PNGButtonAddEvent = nullptr;
    QPushButton *PNGButtonDelEvent = nullptr;
    // ---- end record editing ----

    // Day number of the last measurement, 0 without any (the report sizes
    // its per-day rows with it).
    int GetExamDayCount() const override;

    // ---- print entry and what the report reads (PresPrintEntry.cpp) ----
    // Opens the section chooser with the stored choice.
    void PrintReport();
    QString GetRecordExcludeCode(const TAdExamRecord &record) const override;
    QString GetRecordCommentForPrint(const TAdExamRecord &record) const override;
    QString GetRecordTypeText(const TAdExamRecord &record) const override;
    const TPresExam &Exam() const override;
    QString ReportCardFileName() const override { return CardFileName; }
    QString MailReplyAddress() const override;
    QString ControlText(const QString &name) const override;
    QDate ExamDate() const override;
    QTime ExamTime() const override;
    QString ReportText() const override;
    const TPresValueList &ReportPrintValues() const override { return PrintValues; }
    const TPresValueList &ReportCorrelationValues() const override { return CorrelationValues; }
    QString GridCell(const QString &grid, int col, int row) const override;
    int GridRowCount(const QString &grid) const override;
    bool HasExpertCorrections() const override;
    QString ControlCorrectionText() const override;
    void FillPrintTrendCharts() override;
    void FillPrintHistograms() override;
    void FillPrintPressureLoadCharts() override;
    void FillPrintCosinorCharts() override;
    void SetCorrelationReportValues(int pairCode) override;
    void DrawPrintChart(const QString &chart, QPicture &picture, const QSize &size) override;
    TPresPrintCharts *PrintCharts();
    TPresValueList CorrelationValues;
    QString CorrPrintNameX = QStringLiteral("-");
    QString CorrPrintNameY = QStringLiteral("-");
    // ---- end print entry ----

signals:
    // The record of the selected table row became current (-1: none).
    void CurrentRecordChanged(int recordIndex);

protected:
    void FormShow() override;

private:
    void FormCreate();
    void CreatePages();
    // ---- record editing ----
    void CreateRecordEditing();
    void RunMeasurementEditor(TPresRecEditFrame &dialog, TAdExamRecord &record, bool takeExclusion, bool takeMode,
                              bool takeValues);
    // ---- end record editing ----

    QString CardFileName;
    // The box for the last save's failure (empty after any other end).
    QString m_saveFailText;
    bool m_saveStopped = false;
    bool m_cardRead = false;
    std::unique_ptr<TPackCardInfo> PackInfo;
    std::unique_ptr<TPresCardDocument> Document;
    std::vector<TPresViewPage *> m_pages;

    TColorPageControl *m_pageControlCommon = nullptr;
    TColorPageControl *m_pageControlAnalyseTypes = nullptr;
    TColorPageControl *m_pageControlStatistic = nullptr;
    TPresInfoPage *m_infoPage = nullptr;
    TPresExamTablePage *m_examTablePage = nullptr;
    TPresAnalyseParamPage *m_analyseParamPage = nullptr;
    TPresStatisticPage *m_statisticPage = nullptr;
    // ---- trend charts and conclusion ----
    TPresTrendChartPage *TrendChartPage = nullptr;
    TPresConclusionPage *ReportPage = nullptr;
    // ---- signal and bell charts ----
    TPresSignalPage *SignalChartPage = nullptr;
    TPresBellPage *BellChartPage = nullptr;
    std::unique_ptr<TPresPrintCharts> m_printCharts;
};
