/*
 * Builds and drives one blood-pressure card window: it loads the card, lays out the tabs, passes
 * edits on to the pages, and saves and closes the card. The constructor stores the document first,
 * then FormCreate builds the pages, loads the file unless an already read document was handed in,
 * and runs the first refresh. Later edits follow one pattern: change Document, call
 * RefreshAllViews so the registered pages recompute, and call CardChanged so that closing asks
 * about saving. The report text is the exception: it stays in the conclusion page with its own
 * modified flag until SavePresCard copies it into the header. Many of the remaining methods just
 * forward to the page or free function that does the work.
 */
#include "PressureViewFormUnit.h"
#include "bpprint/PresPrintCharts.h"

#include "PresAnalyseParamPage.h"
#include "PresConclusionValues.h"
#include "PresExamTablePage.h"
#include "PresInfoItems.h"
#include "PresInfoPage.h"
#include "PresPageParts.h"
#include "PresStatisticPage.h"
// ---- trend charts and conclusion ----
#include "PresConclusionPage.h"
#include "PresTrendChartPage.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"
// ---- end trend charts and conclusion ----
// ---- analysis pages I ----
#include "PresCosinorPage.h"
#include "PresHistogramPage.h"
#include "PresLoadPage.h"
#include "PresMorningPage.h"
#include "PresNightDipPage.h"
#include "bpstats/PresMorning.h"
// ---- end analysis pages I ----
// ---- analysis pages II ----
#include "PresComparePage.h"
#include "PresControlPage.h"
#include "PresCorrelationPage.h"
#include "PresDiagramPage.h"
#include "PresWhiteCoatPage.h"
// ---- end analysis pages II ----
// ---- signal and bell charts ----
#include "PresBellPage.h"
#include "PresSignalPage.h"
#include "bpdata/PresSignalData.h"
#include "bpdialogs/PresSignalPlot.h"
// ---- end signal and bell charts ----
#include "Common/AppMessageBox.h"
#include "Common/MailArchive.h"
#include "Common/CardSaveGuard.h"
#include "Common/OffWindowWork.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/MessageFormUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpdata/PresErrorText.h"
#include "bpdata/PresRejection.h"
#include "bpdialogs/ExamTableSelectColsFormUnit.h"
#include "bpdialogs/PresAnalyseParamEditFormUnit.h"
#include "bpdialogs/PresVerifyMeasureEditFormUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The category-dependent part of the analysis parameters: rejection limits,
// normal ranges and the statistics norms (the 24-hour lower bound stays).
void CopyCategoryPreset(const TPresAnalyseParams &from, TPresAnalyseParams &to)
{
    // Copies two fields and no more, so whatever else the card's rejection limits hold survives a
    // change of category.
    auto minMax = [](const TPresLimits &f, TPresLimits &t) {
        t.Min = f.Min;
        t.Max = f.Max;
    };
    // The normal ranges differ by period of the day, so these four values are copied while Min and
    // Max of the target stay as they are.
    auto periods = [](const TPresLimits &f, TPresLimits &t) {
        t.Day = f.Day;
        t.Night = f.Night;
        t.Spec1 = f.Spec1;
        t.Spec2 = f.Spec2;
    };
    minMax(from.AutoRejectSad, to.AutoRejectSad);
    minMax(from.AutoRejectDad, to.AutoRejectDad);
    minMax(from.AutoRejectPad, to.AutoRejectPad);
    minMax(from.AutoRejectHr, to.AutoRejectHr);
    periods(from.NormalHyperSad, to.NormalHyperSad);
    periods(from.NormalHyperDad, to.NormalHyperDad);
    periods(from.NormalHypoSad, to.NormalHypoSad);
    periods(from.NormalHypoDad, to.NormalHypoDad);
    // Day and night norms are assigned whole, while the 24-hour norms below are copied field by
    // field. A new field in the norm type therefore follows by itself here but needs its own line
    // for StatSadAll and StatDadAll.
    to.StatSadDay = from.StatSadDay;
    to.StatSadNight = from.StatSadNight;
    to.StatDadDay = from.StatDadDay;
    to.StatDadNight = from.StatDadNight;
    to.StatSadAll.NormMax = from.StatSadAll.NormMax;
    to.StatSadAll.LimitMax = from.StatSadAll.LimitMax;
    to.StatDadAll.NormMax = from.StatDadAll.NormMax;
    to.StatDadAll.LimitMax = from.StatDadAll.LimitMax;
}
// Puts `page` in place of the placeholder tab named `caption`.
template <class TPage>
TPage *ReplacePlaceholder(QTabWidget *tabs, const QString &caption, TPage *page)
{
    // Tabs are matched by their exact text, and the search ends at the first match. If no tab
    // carries the caption, the page is returned without being put into any tab, so the captions
    // passed in must equal the ones the placeholders were created with, quotation marks included.
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) != caption)
            continue;
        // The widget is fetched before the tab goes, because QTabWidget::removeTab only takes the
        // page out and does not delete it; afterwards index i would name the next tab.
        QWidget *placeholder = tabs->widget(i);
        tabs->removeTab(i);
        delete placeholder;
        // Inserting at the same index keeps the tab order laid down by the placeholders, whatever
        // order the real pages are created in.
        tabs->insertTab(i, page, caption);
        break;
    }
    return page;
}
} // namespace

// Passes a null document on, which makes FormCreate load the file itself behind a progress box.
TPressureViewForm::TPressureViewForm(QWidget *owner, const QString &fileName, const TPackCardInfo *pack)
    : TPressureViewForm(owner, fileName, pack, nullptr)
{
}

// m_cardRead is set in the initializer list, while `read` still holds its pointer; the body then
// moves the document away, and a test made after that would find null.
TPressureViewForm::TPressureViewForm(QWidget *owner, const QString &fileName, const TPackCardInfo *pack,
                                     std::unique_ptr<TPresCardDocument> read)
    : TMdiChildForm(owner), CardFileName(fileName), m_cardRead(read != nullptr)
{
    // Without a document handed in, an empty one is created so that Document is never null while
    // the pages are being built; FormCreate then loads the file into it.
    Document = read ? std::move(read) : std::make_unique<TPresCardDocument>();
    if (pack)
        PackInfo = std::make_unique<TPackCardInfo>(*pack);
    // Needs Document and PackInfo in place: the window title, the load and the error text read
    // them.
    FormCreate();
    // A recorder's card writer about to replace this card's file names this
    // window in its question.
    if (!IsLoadFailed())
        CardSaveGuard::RegisterOpenCard(
            this, [this] { return CardFileName; }, [this] { return IsCardModified(); });
    // A card that failed to load comes through here as well; FormShow then arranges for the window
    // to close.
    ShowChild();
}

TPressureViewForm::~TPressureViewForm()
{
    // The registered callbacks capture `this`, so the entry must not outlive the window. A window
    // whose card failed to load gets here too, although it was never registered.
    CardSaveGuard::UnregisterOpenCard(this);
}

QString TPressureViewForm::GetCardCaption() const
{
    // For a card from an archive the title stays the archive's name, even after a save has moved
    // CardFileName to another file.
    return PackInfo ? PackInfo->ArchiveFile : CardFileName;
}

void TPressureViewForm::CreatePages()
{
    QVBoxLayout *layout = CreatePageLayout(this);
    // On a screen smaller than the pages need, the window scrolls instead of
    // growing past the screen: every page and every tab stays in reach.
    m_pageControlCommon = new TColorPageControl;
    CreateScrollBox(layout, QStringLiteral("ScrollBoxPages"), m_pageControlCommon);

    m_infoPage = new TPresInfoPage(this);
    m_pageControlCommon->addTab(m_infoPage, QStringLiteral("Информация о пациенте"));
    m_examTablePage = new TPresExamTablePage(this);
    m_pageControlCommon->addTab(m_examTablePage, QStringLiteral("Результаты исследования"));

    m_pageControlAnalyseTypes = new TColorPageControl;
    m_pageControlCommon->addTab(m_pageControlAnalyseTypes, QStringLiteral("Анализ"));
    m_analyseParamPage = new TPresAnalyseParamPage(this);
    m_pageControlAnalyseTypes->addTab(m_analyseParamPage, QStringLiteral("Параметры"));
    m_pageControlStatistic = new TColorPageControl;
    m_pageControlStatistic->setTabPosition(QTabWidget::South);
    m_pageControlAnalyseTypes->addTab(m_pageControlStatistic, QStringLiteral("Статистика"));
    m_statisticPage = new TPresStatisticPage(this);
    m_pageControlStatistic->addTab(m_statisticPage, QStringLiteral("Таблица"));
    // These placeholders, and the ones in the next loop, fix the order of the tabs;
    // ReplacePlaceholder swaps the real pages in further down by the same captions.
    for (const char *caption : {"Диаграмма", "Гистограмма"})
        m_pageControlStatistic->addTab(CreatePlaceholderPage(QString::fromUtf8(caption)), QString::fromUtf8(caption));
    for (const char *caption : {"Ночное снижение", "Утренняя динамика", "Нагрузка давлением", "Косинорный анализ",
                                "Корреляция", "Феномен \"Белого халата\"", "Сравнение"})
        m_pageControlAnalyseTypes->addTab(CreatePlaceholderPage(QString::fromUtf8(caption)), QString::fromUtf8(caption));

    auto *controlPage = new TPresControlPage(this);
    m_pageControlCommon->addTab(controlPage, QStringLiteral("Контрольные измерения"));
    ReportPage = new TPresConclusionPage;
    m_pageControlCommon->addTab(ReportPage, QStringLiteral("Заключение врача"));
    connect(ReportPage->GenerateAutoReport, &QPushButton::clicked, this, &TPressureViewForm::GenerateAutoReportClick);
    TrendChartPage = new TPresTrendChartPage;
    // This tab control belongs to the exam-table page, so that page must exist by now. The trend
    // page takes the first tab by position, while the signal and bell pages find theirs by
    // caption.
    ColorPageControl2()->removeTab(0);
    ColorPageControl2()->insertTab(0, TrendChartPage, QStringLiteral("Тренды"));
    ColorPageControl2()->setCurrentIndex(0);
    connect(this, &TPressureViewForm::CurrentRecordChanged, this, &TPressureViewForm::MarkCurrentRecordTime);

    // The pages' order within each refresh step. The assignment replaces the whole vector, so it
    // has to stand before the AddRefreshPage calls, which append to it. The trend, conclusion,
    // signal and bell pages are not entered here: RefreshAllViews fills the trend charts itself,
    // and the signal and bell pages follow CurrentRecordChanged.
    m_pages = {m_infoPage, m_analyseParamPage, m_statisticPage, m_examTablePage, controlPage};
    // ---- analysis pages I ----
    AddRefreshPage(
        ReplacePlaceholder(m_pageControlStatistic, QStringLiteral("Гистограмма"), new TPresHistogramPage(this)));
    AddRefreshPage(
        ReplacePlaceholder(m_pageControlAnalyseTypes, QStringLiteral("Ночное снижение"), new TPresNightDipPage(this)));
    AddRefreshPage(
        ReplacePlaceholder(m_pageControlAnalyseTypes, QStringLiteral("Утренняя динамика"), new TPresMorningPage(this)));
    AddRefreshPage(
        ReplacePlaceholder(m_pageControlAnalyseTypes, QStringLiteral("Нагрузка давлением"), new TPresLoadPage(this)));
    AddRefreshPage(
        ReplacePlaceholder(m_pageControlAnalyseTypes, QStringLiteral("Косинорный анализ"), new TPresCosinorPage(this)));
    // ---- end analysis pages I ----
    // ---- analysis pages II ----
    AddRefreshPage(
        ReplacePlaceholder(m_pageControlStatistic, QStringLiteral("Диаграмма"), new TPresDiagramPage(this)));
    AddRefreshPage(
        ReplacePlaceholder(m_pageControlAnalyseTypes, QStringLiteral("Корреляция"), new TPresCorrelationPage(this)));
    AddRefreshPage(ReplacePlaceholder(m_pageControlAnalyseTypes, QStringLiteral("Феномен \"Белого халата\""),
                                      new TPresWhiteCoatPage(this)));
    AddRefreshPage(ReplacePlaceholder(m_pageControlAnalyseTypes, QStringLiteral("Сравнение"), new TPresComparePage(this)));
    // ---- end analysis pages II ----
    // ---- signal and bell charts ----
    // The signal charts fill before the bell: both follow the table's row.
    SignalChartPage = ReplacePlaceholder(ColorPageControl2(), QStringLiteral("Сигналы"), new TPresSignalPage(this));
    BellChartPage = ReplacePlaceholder(ColorPageControl2(), QStringLiteral("Колокол"), new TPresBellPage(this));
    // Qt runs slots in the order they were connected, so on a change of row the trend mark moves
    // first, then the signal page fills, then the bell page. Swapping these two connects would
    // swap the last two.
    connect(this, &TPressureViewForm::CurrentRecordChanged, SignalChartPage, &TPresSignalPage::ShowRecord);
    connect(this, &TPressureViewForm::CurrentRecordChanged, BellChartPage, &TPresBellPage::ShowRecord);
    ColorPageControl2()->setCurrentIndex(0);
    // ---- end signal and bell charts ----

    CreateRecordEditing(); // record editing

    // No caption of this window is ever read as markup: card texts must show
    // exactly as typed.
    for (QLabel *label : findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);

    m_pageControlCommon->setCurrentWidget(m_infoPage);
    // Opening the analysis tab shows the statistics first rather than the parameters tab, which
    // was added before it.
    m_pageControlAnalyseTypes->setCurrentWidget(m_pageControlStatistic);
    m_pageControlStatistic->setCurrentWidget(m_statisticPage);
}

void TPressureViewForm::FormCreate()
{
    setWindowTitle(GetCardCaption());
    // Starts from the user's configured columns; a card without Korotkoff data gets its own fixed
    // set further down, once the load has told what the card holds.
    LoadExamTableColumns(GlobalConfig().Pres_Exam_Table_Column_Config);
    CreatePages();

    // Counts only for a document that was read beforehand; otherwise the result of LoadPresCard
    // below replaces it.
    bool loaded = !Document->LoadFailed;
    if (!m_cardRead) {
        auto progress = std::make_unique<TMessageForm>(this);
        progress->show();
        progress->SetText(QStringLiteral("Загрузка карты АД..."));
        loaded = Document->LoadPresCard(CardFileName);
        // Gone before any box about the load appears, failed or not.
        progress.reset();
    }
    if (!loaded) {
        // A card received in an archive is named by the archive the user opened.
        AppMessageBox::ShowError(this, PackInfo ? MailArchive::NamedByArchive(Document->LoadErrorText,
                                                                               PackInfo->ArchiveFile,
                                                                               PackInfo->ExtractFolder)
                                                : Document->LoadErrorText);
        // Leaves the pages built but unfilled. The constructor then skips the registration with
        // CardSaveGuard.
        return;
    }
    // Set before the header is shown: ComboBoxExamModeChange compares the combo with this value
    // and returns when they agree, so a loaded category of 0 to 4 appearing in the combo is not
    // taken for a user's switch.
    PatientCategory = Document->Header.ExamMode;
    m_infoPage->ShowHeader();
    ReportPage->SetReportText(Document->Header.Report);
    // Filling the controls from the card is no edit, so a mark left by the steps above is dropped.
    Document->CardModified = false;
    // Without Korotkoff data there is no analysis mode to choose, so the mode controls and the
    // table's menu go, and the column set is picked by recorder format.
    if (!HasKorotkoff()) {
        m_examTablePage->SetAnalyseModeVisible(false);
        m_examTablePage->DetachExamTableMenu();
        // Changes this window's column flags alone; the list in the global configuration stays as
        // the user chose it.
        LoadExamTableColumns(CardFormat() == QLatin1String("rt22m") ? ExamColumnsNoKorotkoffRt22m
                                                                    : ExamColumnsNoKorotkoffKx40);
    }
    // A full refresh, so the automatic rejection has run over the freshly loaded records before
    // the pages show them.
    RefreshAllViews(true);
    ReportPage->ReportEdit->setFont(MakeConfigFont(GlobalConfig().AppDocReportFont));
    for (const QString &warning : Document->LoadWarnings)
        AppMessageBox::Show(this, warning, QStringLiteral("Инфо"), AppMessageBox::IconWarning);
}

// The close is queued, so it runs from the event loop once showing has finished; closing directly
// would take the window down in the middle of its own show.
void TPressureViewForm::FormShow()
{
    // A card that did not load leaves nothing to show.
    if (IsLoadFailed())
        QMetaObject::invokeMethod(this, &TMdiChildForm::CloseForm, Qt::QueuedConnection);
}

bool TPressureViewForm::IsLoadFailed() const
{
    return Document->LoadFailed;
}

bool TPressureViewForm::HasKorotkoff() const
{
    return Document->HasKorotkoffData;
}

QString TPressureViewForm::CardFormat() const
{
    return Document->CardFormat;
}

TAdExamRecord *TPressureViewForm::GetFirstMeasurement() const
{
    return Document->GetFirstMeasurement();
}

TAdExamRecord *TPressureViewForm::GetLastMeasurement() const
{
    return Document->GetLastMeasurement();
}

QPlainTextEdit *TPressureViewForm::ReportEdit() const
{
    return ReportPage->ReportEdit;
}

TColorPageControl *TPressureViewForm::ColorPageControl2() const
{
    return m_examTablePage->ColorPageControl2();
}

// A card that failed to load never counts as modified, so FormClose lets that window go without a
// question. The report is asked separately because its edits reach Document only when the card is
// saved.
bool TPressureViewForm::IsCardModified() const
{
    return !Document->LoadFailed && (Document->CardModified || IsReportModified());
}

void TPressureViewForm::CardChanged()
{
    // Sets the flag and nothing more; a caller that needs the pages recomputed runs
    // RefreshAllViews itself.
    Document->CardModified = true;
}

// Works in stages: the report goes into the header, PrepareSave makes the job, WriteSave carries
// it out off the window's thread, and FinishSave takes the outcome back into the document. The
// result is 1 both for a failure and for a stop by the user; SaveWasStopped tells them apart, and
// the failure text is filled only for a real failure.
int TPressureViewForm::SavePresCard()
{
    // ---- conclusion: an open editor's text is taken back before every save ----
    // An untouched memo still holds the loaded text, so the card's own value
    // is written as it stands.
    SyncReportFromEditor();
    if (ReportPage->IsReportModified())
        Document->Header.Report = ReportPage->ReportText();
    // The card's folder may be on a share: its file is looked at and
    // written off the window's thread, and "Прервать" leaves it as it was
    // and the card with its changes.
    const TPresCardSaveJob job = Document->PrepareSave();
    TPresCardSaveOutcome outcome;
    m_saveStopped = !OffWindowWork::Run<TPresCardSaveOutcome>(
        this, QStringLiteral("Запись карты..."),
        [job](TWorkStop &stop) {
            // The job is captured by value, so the writing works on its own copy instead of this
            // method's local. The stop object carries the user's stop to the writer and the
            // progress text back.
            return TPresCardDocument::WriteSave(
                job, [&stop] { return stop.BeginPlacing(); }, [&stop] { return !stop.Stopped(); },
                [&stop](const QString &text) { stop.Tell(text); });
        },
        outcome);
    // Cleared before the stop is looked at, so a stopped save does not leave the text of an
    // earlier failure behind.
    m_saveFailText.clear();
    // Returns ahead of FinishSave and ClearReportModified, so the report still counts as unsaved
    // and the next attempt takes it again.
    if (m_saveStopped)
        return 1;
    const TPresCardSaveResult saved = Document->FinishSave(outcome);
    if (!saved.Ok) {
        // Names the file that failed, or the card's own file when the outcome gives no path, and
        // puts the cause on a line of its own if there is one.
        m_saveFailText = QStringLiteral("Невозможно сохранить файл:\n")
                         + (saved.FailedPath.isEmpty() ? CardFileName : saved.FailedPath)
                         + (saved.Cause.isEmpty() ? QString() : QLatin1Char('\n') + saved.Cause);
        // The last argument is true when the file that failed is not the card's own path, which is
        // the case when the save was going to another file.
        const QString beside =
            CardSaveGuard::BesideReasonText(saved.Verdict, saved.CardPath, saved.FailedPath != saved.CardPath);
        if (!beside.isEmpty())
            m_saveFailText += QStringLiteral("\n\n") + beside;
        return 1;
    }
    // Remembers any successful save during the window's life. The `saved` value in FormClose
    // covers only the save made while closing, so a card saved earlier and then closed with "Нет"
    // still has this flag set.
    if (PackInfo)
        PackInfo->Saved = true;
    // Cleared only after success; a failed save returns above and leaves the report marked as
    // unsaved.
    ReportPage->ClearReportModified();
    // The window moves over to the file actually written. The callback registered in the
    // constructor reads CardFileName when it is called, so it gives the new name without
    // registering again.
    if (saved.Verdict.Decision == CardSaveGuard::TDecision::SaveBeside) {
        CardFileName = saved.SavedPath;
        setWindowTitle(GetCardCaption());
    }
    const QString notice = CardSaveGuard::NoticeText(saved.Verdict, saved.CardPath, saved.SavedPath);
    if (!notice.isEmpty())
        AppMessageBox::Show(this, notice, QStringLiteral("Инфо"), AppMessageBox::IconWarning);
    return 0;
}

// ---- trend charts and conclusion ----
void TPressureViewForm::FillTrendCharts()
{
    TrendChartPage->FillTrendCharts(*Document);
}

void TPressureViewForm::MarkCurrentRecordTime(int recordIndex)
{
    static const QColor kCurrentColor = VclColor::ToQColor(0x60FF60);
    // Both marks are removed before the index is checked, so -1 or an index past the list leaves
    // the charts without a mark instead of with the previous one.
    TrendChartPage->SeriesExamCurr->Clear();
    TrendChartPage->SeriesHrCurr->Clear();
    if (recordIndex >= 0 && recordIndex < int(Document->RecordList.size())) {
        const double t = Document->RecordList[size_t(recordIndex)]->GetEffectiveTime();
        // Both ends share the time t, which makes the arrow a vertical line; it spans -1000 to
        // 1000 on the value axis.
        TrendChartPage->SeriesExamCurr->AddArrow(t, -1000, t, 1000, kCurrentColor);
        TrendChartPage->SeriesHrCurr->AddArrow(t, -1000, t, 1000, kCurrentColor);
    }
    // A hidden chart has its series changed as well but is not redrawn here.
    for (TVornChart *chart : {TrendChartPage->ChartExam, TrendChartPage->ChartHr})
        if (chart->isVisible())
            chart->replot();
}

void TPressureViewForm::OpenReportEditor()
{
    ReportPage->OpenReportEditor(this);
}

void TPressureViewForm::SyncReportFromEditor()
{
    ReportPage->SyncReportFromEditor();
}

void TPressureViewForm::ReportEditorClosed(const QString &text, bool modified)
{
    ReportPage->ReportEditorClosed(text, modified);
}

void TPressureViewForm::CloseReportEditor()
{
    ReportPage->CloseReportEditor();
}

bool TPressureViewForm::IsReportModified() const
{
    return ReportPage->IsReportModified();
}
// ---- end trend charts and conclusion ----

// ---- signal and bell charts ----
void TPressureViewForm::RefreshMasterSignalChart()
{
    SignalChartPage->RefreshMasterSignalChart();
}

void TPressureViewForm::RefreshSlaveSignalChart()
{
    SignalChartPage->RefreshSlaveSignalChart();
}

// The `::` reaches the free function of the same name, which this member would otherwise hide. The
// battery axis limit comes from the signal page, so a chart drawn through this method uses the
// same scale value the page holds.
void TPressureViewForm::PlotSignalChannel(const TAdExamRecord &record, int type, TSignalPlotChart *chart,
                                          const TSignalSeriesSet &series)
{
    ::PlotSignalChannel(record, type, chart, series, SignalChartPage->BatteryAxisMax);
}

void TPressureViewForm::PaintSignalChartCaptions(int type, TSignalPlotChart *chart, QPainter &painter) const
{
    SignalChartPage->PaintSignalChartCaptions(type, chart, painter);
}

bool TPressureViewForm::IsStepInBell(const TAdExamRecord &record, int markIndex) const
{
    return ::IsStepInBell(record.Data, markIndex);
}

int TPressureViewForm::GetBellPointCount(const TAdExamRecord &record) const
{
    return ::GetBellPointCount(record.Data);
}

void TPressureViewForm::SelectBellStep(int index)
{
    BellChartPage->SelectBellStep(index);
}

void TPressureViewForm::PNGButtonKorSignalEditClick()
{
    SignalChartPage->PNGButtonKorSignalEditClick();
}
// ---- end signal and bell charts ----

int TPressureViewForm::GetExamDayCount() const
{
    return ::GetExamDayCount(*Document);
}

void TPressureViewForm::AddRefreshPage(TPresViewPage *page)
{
    // Keeps a plain pointer: the page must live as long as refreshes can run, and adding one twice
    // would refresh it twice. Nothing is filled at this point; the page gets its data at the next
    // RefreshAllViews.
    m_pages.push_back(page);
}

void TPressureViewForm::RefreshAllViews(bool full)
{
    // The values are collected anew during the steps below, so those of the previous run must not
    // linger.
    ConclusionValues.Clear();
    // Comes before the first step because the steps compute from the records, and a changed
    // rejection has to be visible to all of them.
    if (full)
        ApplyAutoRejection(*Document);
    // Steps form the outer loop and pages the inner one, so all pages finish a step before any of
    // them starts the next, and a later step may build on results of an earlier one from another
    // page. The loop counts through the enum's values, so a new step must lie between these two
    // bounds to run at all. At the trend and conclusion steps the window does its own part before
    // the pages get their call.
    for (int step = prsShowAnalyseParams; step <= prsConclusionValues; ++step) {
        if (step == prsTrendCharts)
            FillTrendCharts();
        if (step == prsConclusionValues)
            SetConclusionValues();
        for (TPresViewPage *page : m_pages)
            page->RefreshStep(TPresRefreshStep(step), full);
    }
}

void TPressureViewForm::FillExamTable()
{
    // Refills the table alone, without a new rejection run; the other pages keep what they show.
    m_examTablePage->RefreshStep(prsExamTable, false);
}

void TPressureViewForm::StringGridExamClick()
{
    m_examTablePage->RefreshStep(prsCurrentRecord, false);
}

int TPressureViewForm::GetSelectedRecordIndex() const
{
    return m_examTablePage->GetSelectedRecordIndex();
}

void TPressureViewForm::PNGButtonChangeParamsClick()
{
    auto dialog = std::make_unique<TPresAnalyseParamEditForm>(this);
    dialog->LoadParams(Document->AnalyseParams, m_infoPage->ComboBoxExamMode()->currentIndex());
    if (dialog->exec() != QDialog::Accepted)
        return;
    dialog->StoreParams(Document->AnalyseParams);
    // Full, because the stored parameters include the rejection limits, and the automatic
    // rejection has to be repeated with the new ones.
    RefreshAllViews(true);
    CardChanged();
}

void TPressureViewForm::PNGButtonSetupVerifyMeasureClick()
{
    auto dialog = std::make_unique<TPresVerifyMeasureEditForm>(this, *Document);
    dialog->LoadParams(Document->AnalyseParams);
    if (dialog->exec() != QDialog::Accepted)
        return;
    dialog->StoreParams(Document->AnalyseParams);
    // Stands between the store and the refresh, so the pages are filled after the corrections have
    // been applied.
    Document->ApplyControlCorrections();
    RefreshAllViews(true);
    CardChanged();
}

void TPressureViewForm::NExamTableSelectColsClick()
{
    auto chooser = std::make_unique<TExamTableSelectColsForm>(this, GlobalConfig().Pres_Exam_Table_Column_Config);
    if (chooser->exec() != QDialog::Accepted)
        return;
    // The choice goes into the global configuration, so card windows opened later start with it,
    // while others already open keep their flags. It is a matter of display, so the card is not
    // marked as changed.
    GlobalConfig().Pres_Exam_Table_Column_Config = chooser->ColumnConfig;
    LoadExamTableColumns(chooser->ColumnConfig);
    FillExamTable();
    // Other columns mean another total width, so the table's panel is laid out again after the
    // refill.
    PanelTableResize();
}

void TPressureViewForm::LoadExamTableColumns(const QString &list)
{
    ExamColumnVisible = ExamColumnFlagsFromList(list);
}

int TPressureViewForm::GetExamColumnsWidth(int first, int last) const
{
    return GetColumnSpanWidth(ExamColumnVisible, first, last);
}

void TPressureViewForm::LayoutExamGroupHeader()
{
    m_examTablePage->LayoutExamGroupHeader();
}

void TPressureViewForm::BuildExamColumnHeader()
{
    m_examTablePage->BuildExamColumnHeader();
}

void TPressureViewForm::SizeExamGrid()
{
    m_examTablePage->SizeExamGrid();
}

void TPressureViewForm::CopyExamMatrixToGrid()
{
    m_examTablePage->CopyExamMatrixToGrid();
}

void TPressureViewForm::PanelTableResize()
{
    m_examTablePage->PanelTableResize();
}

QString TPressureViewForm::GetKx40ErrorText(int code) const
{
    // Without the `::` this would call itself without end, since the member has the same name and
    // parameter.
    return ::GetKx40ErrorText(code);
}

QString TPressureViewForm::GetRt22mErrorText(int code) const
{
    return ::GetRt22mErrorText(code);
}

QString TPressureViewForm::GetMeasurementErrorCode(int code) const
{
    return ::GetMeasurementErrorCode(CardFormat(), code);
}

QString TPressureViewForm::GetMeasurementErrorText(int code) const
{
    return ::GetMeasurementErrorText(CardFormat(), code);
}

QString TPressureViewForm::GetRecordCommentText(const TAdExamRecord &record) const
{
    return ::GetRecordCommentText(record);
}

void TPressureViewForm::ComboBoxExamModeChange()
{
    QComboBox *combo = m_infoPage->ComboBoxExamMode();
    // QComboBox gives -1 when nothing is selected; the clamp turns that into category 0, and an
    // index such as 7 into 4.
    const int category = std::clamp(combo->currentIndex(), 0, 4);
    if (category == PatientCategory)
        return;
    // Category 0 brings no preset: the card's analysis parameters stay as they are, so there is no
    // question and no refresh, only the new category to store.
    if (category == 0) {
        CardChanged();
        PatientCategory = 0;
        Document->Header.ExamMode = 0;
        return;
    }
    const QStringList items = PresInfoItems::PatientCategory();
    const QString text = QStringLiteral("Вы действительно хотите поменять параметры анализа давления\nс режима \"") +
                         PresInfoItems::Text(items, PatientCategory) + QStringLiteral("\" на режим \"") +
                         PresInfoItems::Text(items, category) + QStringLiteral("\"?");
    if (AppMessageBox::Show(this, text, QStringLiteral("Вопрос"), AppMessageBox::IconQuestion,
                            AppMessageBox::ButtonsYesNo) != AppMessageBox::mrYes) {
        // Putting the old category back must not emit the combo's change signal, which could bring
        // control into this method again. The blocker holds until the return.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(PatientCategory);
        return;
    }
    // The norms are read into a separate block and only the category part is copied over, so the
    // card's other analysis parameters are kept.
    TPresAnalyseParams preset;
    GlobalConfig().GetPressureNorms(category, preset);
    CopyCategoryPreset(preset, Document->AnalyseParams);
    RefreshAllViews(true);
    CardChanged();
    // The window's category and the card's header value are set together; the first decides
    // whether the next choice is a change, the second belongs to the card.
    PatientCategory = category;
    Document->Header.ExamMode = category;
}

void TPressureViewForm::ChangeExamBeginTime()
{
    // The records get the new start first, then their days are numbered, and the refresh comes
    // last so that the pages read both results.
    Document->SetRecordsExamStart();
    Document->NumberRecordDays();
    RefreshAllViews(true);
    CardChanged();
}

void TPressureViewForm::SetAnalysisMode(int mode)
{
    // Events and other kinds of records are passed over. The mode is stored as given, without a
    // range check, and it also overwrites modes set earlier on single measurements.
    for (auto &r : Document->RecordList)
        if (r->Kind == adrMeasurement)
            r->AnalyseMode = mode;
    RefreshAllViews(true);
    CardChanged();
}

void TPressureViewForm::FormClose(QObject *, TCloseAction &action)
{
    // The default keeps the window open, so a cancelled question, a failed save and a stopped save
    // need no branch of their own.
    action = caNone;
    bool saved = false;
    // The open editor counts in IsCardModified; it closes (handing its text
    // back) only once the window is sure to close or to save, so that
    // "Отмена" leaves the doctor's editor where it was.
    if (!IsCardModified()) {
        CloseReportEditor();
        action = caFree;
    } else {
        const int answer = AskSaveCardChanges();
        if (answer == AppMessageBox::mrYes) {
            // The editor is closed before the save so that its text is in the conclusion page in
            // time. If the save then fails or is stopped, the window stays open but the editor is
            // already gone.
            CloseReportEditor();
            if (SavePresCard() == 0) {
                saved = true;
                action = caFree;
            } else if (!m_saveStopped) {
                // A stop was the user's own decision, so only a real failure opens a box.
                AppMessageBox::ShowError(this, m_saveFailText);
            }
        } else if (answer == AppMessageBox::mrNo) {
            CloseReportEditor();
            action = caFree;
        }
    }
    // Runs only when the window is really going to close and the card came from an archive.
    // `saved` is true after "Да" with a successful save, and false after "Нет" or when there was
    // nothing to save.
    if (action == caFree && PackInfo && MainForm())
        MainForm()->UpdateCardArchive(*PackInfo, saved);
}
