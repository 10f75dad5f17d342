#include "CardViewUnit.h"

#include "CardRecordingCarry.h"
#include "CardViewRecording.h"

#include "ArrhythmiaPage.h"
#include "AverageStPanel.h"
#include "IntervalsPage.h"

#include <QCheckBox>
#include <QFile>
#include "CardObject.h"
#include "CardTexts.h"
#include "CircadianPage.h"
#include "ConclusionPage.h"
#include "CountComboBox.h"
#include "DiaryPage.h"
#include "FragmentsPage.h"
#include "HrPage.h"
#include "InfoPage.h"
#include "ListPages.h"
#include "ReportPage.h"
#include "StPage.h"
#include "TrendLink.h"
#include "Common/AppMessageBox.h"
#include "Common/MailArchive.h"
#include "Common/CardSaveGuard.h"
#include "Common/LeftAtStart.h"
#include "Common/ColorPageControlUnit.h"
#include "fullecg/FullEcgFrameUnit.h" // full-ECG page
#include "Common/ConfigFileFormat.h"
#include "Common/GraphControlUnit.h"
#include "Common/DelphiTime.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/OffWindowWork.h"
#include "Common/QuitState.h"
#include "card/CardRecording.h"
#include "card/EcgCard.h"
#include "platform/PageSwitchKeys.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace {

QStringList ArrhythmiaHeaders()
{
    QStringList h{QStringLiteral("Время"), QStringLiteral("ЧСС макс"), QStringLiteral("ЧСС мин"), QStringLiteral("QRS")};
    for (const char *name : ArithmClassNames)
        h << QString::fromUtf8(name);
    return h;
}

QStringList StHourHeaders()
{
    QStringList h{QStringLiteral("Время")};
    for (const char *lead : {"ST1", "ST2"}) {
        const QString l = QString::fromLatin1(lead);
        h << l + QStringLiteral(" мин") << QStringLiteral("ЧСС") << QStringLiteral("Мин. ниже") << l + QStringLiteral(" макс")
          << QStringLiteral("ЧСС") << QStringLiteral("Мин. выше");
    }
    return h;
}

} // namespace

TCardView::TCardView(QWidget *owner, const QString &fileName, const TPackCardInfo *pack, bool hostLaunched,
                     bool readOnly, TTimerSource *timers)
    : TCardView(owner, fileName, pack, std::make_unique<TEcgCard>(), false, hostLaunched, readOnly, timers)
{
}

TCardView::TCardView(QWidget *owner, const QString &fileName, const TPackCardInfo *pack, std::unique_ptr<TEcgCard> read,
                     bool hostLaunched, bool readOnly, const QString &recording)
    : TCardView(owner, fileName, pack, std::move(read), true, hostLaunched, readOnly, nullptr, recording)
{
}

TCardView::TCardView(QWidget *owner, const QString &fileName, const TPackCardInfo *pack, std::unique_ptr<TEcgCard> card,
                     bool cardRead, bool hostLaunched, bool readOnly, TTimerSource *timers, const QString &recording)
    : TMdiChildForm(owner), HostLaunched(hostLaunched), ReadOnly(readOnly), CardFileName(fileName),
      EcgCard(std::move(card)), CardRead(cardRead), ReadRecording(recording)
{
    ReportData = std::make_unique<TCardObject>(this);
    if (pack)
        PackInfo = std::make_unique<TPackCardInfo>(*pack);
    CreatePages(timers);
    FormCreate();
    ShowChild();
    // The window and its reports cover the card's first 1,440 minutes: a
    // card with data past them says so once, as it opens, and how much.
    if (EcgCard->RunsPastShownDay())
        AppMessageBox::Show(this, CardTexts::PastDayText(EcgCard->GetRecordedLength()), QStringLiteral("Инфо"),
                            AppMessageBox::IconWarning);
}

TCardView::~TCardView()
{
    CardSaveGuard::UnregisterOpenCard(this);
    FormDestroy();
}

QString TCardView::GetCardDisplayName() const
{
    return PackInfo ? PackInfo->ArchiveFile : CardFileName;
}

void TCardView::CreatePages(TTimerSource *timers)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    layout->addWidget(Panel1);
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, Panel1);
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    panelLayout->addWidget(Splitter1);

    PageControl1 = new TColorPageControl(Splitter1);
    PageControl1->setMinimumHeight(24);
    TabSheetHSS = new THrPage(PageControl1, timers);
    PageControl1->addTab(TabSheetHSS, QString());

    // The lower pages in their fixed order; the ST graphs, fragments,
    // arrhythmia chart, conclusion and diary pages join them at their places.
    PageControl2 = new TColorPageControl(Splitter1);
    PageControl2->setMinimumHeight(24);
    TabSheetInfo = new TPatientInfoPage(PageControl2);
    TabSheetST = new TStPage(PageControl2, MakeTrendLink());
    ListViewArithm = new TCardListView(PageControl2, ArrhythmiaHeaders(), true);
    ListViewST = new TCardListView(PageControl2, StHourHeaders(), true);
    TabSheetArithm = new TArrhythmiaPage(PageControl2, MakeTrendLink());
    TabSheetReport = new TReportPage(PageControl2);
    PageControl2->addTab(TabSheetInfo, QString());
    PageControl2->addTab(TabSheetST, QString());
    PageControl2->addTab(ListViewArithm, QString());
    PageControl2->addTab(ListViewST, QString());
    PageControl2->addTab(TabSheetArithm, QString());
    PageControl2->addTab(TabSheetReport, QString());
    CreateFullSizePages();
    CreateIntervalsPage();
    CreateFullEcgPage(timers); // full-ECG page
    layout->addWidget(Panel2);

    // Conclusion and diary close the row.
    TabSheetDocReport = new TConclusionPage(PageControl2);
    TabSheetDiary = new TDiaryPage(PageControl2);
    PageControl2->addTab(TabSheetDocReport, QString());
    PageControl2->addTab(TabSheetDiary, QString());
    connect(TabSheetInfo->ButtonChangeInfo, &QPushButton::clicked, this, &TCardView::ButtonChangeInfoClick);

    TabSheetHSS->IsFragmentsPageShown = [this] { return PageControl2->currentWidget() == TabSheetFragments; };
    TabSheetHSS->ShowLowerPage = [this](bool fragments) {
        PageControl2->setCurrentWidget(fragments ? static_cast<QWidget *>(TabSheetFragments) : TabSheetST);
    };
    // Every move of the trend's cursor or view ends here, so the graphs that
    // show the cursor minute (the averaged ST views among them) follow it.
    TabSheetHSS->OnViewChanged = [this] {
        TabSheetST->RepaintGraphs();
        TabSheetST->AverageStPanel->RepaintViews();
        TabSheetArithm->RepaintGraphs();
        const THrTrendView &v = TabSheetHSS->View();
        if (TabSheetInt)
            TabSheetInt->HrViewChanged(v.HrZoom, v.HrBarsMode, v.HrFullLevelMode, v.HrZoomPending);
    };
    // Keys on the ST page move the trend's cursor.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this] {
        if (PageControl2->currentWidget() == TabSheetST)
            TabSheetHSS->PaintBoxHSS->setFocus();
    });
    TabSheetST->RequestStDrawMode = [this](int mode) { SetStDrawMode(mode); };
    TabSheetArithm->RequestStDrawMode = [this](int mode) { SetStDrawMode(mode); };
    TabSheetArithm->IsClassSelected = [this](int cls) { return IsArithmClassSelected(cls); };
    TabSheetArithm->ToggleClassSelected = [this](int cls) { ToggleArithmClassSelected(cls); };
    TabSheetCircade->MoveMarkedPeriodBound = [this](int minute) { MoveMarkedPeriodBound(minute); };
    TabSheetCircade->SetMarkedPeriodDay = [this](bool day) { SetMarkedPeriodDay(day); };

    ComboBoxFrag = new TCountComboBox(this, false);
    ComboBoxFrag->hide();
    ComboBoxFrag->CountOfItem = [this](int item) {
        const int type = GetFilterTypeOfItem(item);
        return type >= 0 ? Filters.FragmentTypeCounts[type] : 0;
    };
    connect(ComboBoxFrag, &QComboBox::currentIndexChanged, this, [this](int item) {
        FragmentFilterItem = item;
        ComboBoxFragChange();
    });
    CreateFragmentsPage();
}

TTrendLink TCardView::MakeTrendLink()
{
    TTrendLink link;
    link.View = [this]() -> const THrTrendView & { return TabSheetHSS->View(); };
    link.SetCurrentMinute = [this](int m) { SetCurrentMinute(m); };
    link.SetHrCursorMinute = [this](int m) { SetHrCursorMinute(m); };
    link.SetHrZoom = [this](int z) { SetHrZoom(z); };
    link.ClearCursorMode = [this] { ClearCursorMode(); };
    link.FocusTrend = [this] { TabSheetHSS->PaintBoxHSS->setFocus(); };
    return link;
}

// The full-size panel: the circadian page and the stub that leads back.
// Intervals and the full ECG join it with their own pages.
void TCardView::CreateFullSizePages()
{
    TabSheetCircadeStub = new QWidget(PageControl1);
    PageControl1->addTab(TabSheetCircadeStub, QStringLiteral("Циркадный индекс"));
    Panel2 = new QWidget(this);
    auto *layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl3 = new TColorPageControl(Panel2);
    layout->addWidget(PageControl3);
    TabSheetHSSStub = new QWidget(PageControl3);
    TabSheetCircade = new TCircadianPage(PageControl3);
    PageControl3->addTab(TabSheetHSSStub, QStringLiteral("ЧСС"));
    PageControl3->addTab(TabSheetCircade, QStringLiteral("Циркадный индекс"));
    Panel2->hide();
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == TabSheetCircadeStub)
            ShowCircadianTab();
    });
    connect(PageControl3, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl3->widget(index) == TabSheetHSSStub)
            ShowHrTab();
    });
}

void TCardView::SetRuntimeCaptions()
{
    PageControl1->setTabText(PageControl1->indexOf(TabSheetHSS), QStringLiteral("ЧСС"));
    PageControl2->setTabText(PageControl2->indexOf(TabSheetInfo), QStringLiteral("Информация о пациенте"));
    PageControl2->setTabText(PageControl2->indexOf(TabSheetST), QStringLiteral("ST1/ST2"));
    PageControl2->setTabText(PageControl2->indexOf(ListViewArithm), QStringLiteral("Таблица аритмий"));
    PageControl2->setTabText(PageControl2->indexOf(ListViewST), QStringLiteral("Таблица ST"));
    PageControl2->setTabText(PageControl2->indexOf(TabSheetFragments), QStringLiteral("Фрагменты"));
    PageControl2->setTabText(PageControl2->indexOf(TabSheetArithm), QStringLiteral("Аритмии"));
    PageControl2->setTabText(PageControl2->indexOf(TabSheetReport), QStringLiteral("Отчет"));
    PageControl2->setTabText(PageControl2->indexOf(TabSheetDocReport), QStringLiteral("Заключение врача"));
    PageControl2->setTabText(PageControl2->indexOf(TabSheetDiary), QStringLiteral("Дневник пациента"));
}

void TCardView::Panel1Resize()
{
    const int h = Splitter1->height();
    const int lower = h * 60 / 100;
    PageControl1->show();
    Splitter1->setSizes({std::max(h - lower - Splitter1->handleWidth(), 0), lower});
}

void TCardView::resizeEvent(QResizeEvent *event)
{
    TMdiChildForm::resizeEvent(event);
    Panel1Resize();
}

void TCardView::FormCreate()
{
    SetRuntimeCaptions();
    setWindowTitle(GetCardDisplayName());
    // The pages start in their initial view state (zooms, cursor modes, the
    // averaged ST panel hidden); only the repaint bracket is the window's.
    RepaintSuspended = false;
    const bool loaded = CardRead ? EcgCard->IsLoaded() : EcgCard->LoadCard(CardFileName, GlobalConfig().UseRRnFile) == 0;
    if (!loaded) {
        // A card received in an archive is named by the archive the user opened.
        const QString text = QStringLiteral("Ошибка при открытии карты:\n") + EcgCard->GetLastError()
                             + QStringLiteral("\n(") + CardFileName + QLatin1Char(')');
        AppMessageBox::ShowError(
            this, PackInfo ? MailArchive::NamedByArchive(text, PackInfo->ArchiveFile, PackInfo->ExtractFolder) : text);
        return;
    }
    // A writer about to replace this card's file (a read-out under the same
    // name) names this window and its unsaved changes in its question.
    CardSaveGuard::RegisterOpenCard(
        this, [this] { return EcgCard->GetFileName(); }, [this] { return IsModified(); });
    FillIntervalsPage();
    TabSheetDocReport->LoadText(EcgCard->GetReportText());
    ApplyConclusionFont();
    FillSampleMenu();
    FillDiary();
    TabSheetST->CheckBoxAverageSt->setEnabled(HasStComplexes());
    TabSheetST->AverageStPanel->GrabbedPoint = AverageSt::GrabIso;

    FillPatientFields();
    FillStMinuteList();
    FillStHourList();
    FillFragmentTypeFilter();
    EcgCard->ExtendStComplexCount();
    RefreshHrData();
    RefreshTrendPages();
    // The levels the recorder stored are replaced by the ones measured on the
    // averaged complexes at the card's points, before anything reports them.
    if (HasStComplexes())
        RecalcStLevels();

    TabSheetCircade->SetCircadianZeroBasedHr(false);
    TabSheetCircade->SetActivePeriodBound(1);
    CalcCircadianStats();
    {
        const bool circadian = GetMinuteCount() > 1;
        PageControl1->setTabVisible(PageControl1->indexOf(TabSheetCircadeStub), circadian);
        PageControl3->setTabVisible(PageControl3->indexOf(TabSheetCircade), circadian);
    }

    SetHrFirstMinute(0);
    UpdateHrScrollBar();
    SetFirstMiniFragment(0);
    TabSheetHSS->SelectFragment(0);
    TabSheetFragments->DeleteAllLabels();
    TabSheetFragments->SetFragmentInfoHints(false);
    SetLineThickness(1);
    TabSheetFragments->SetNewLabelKind(0);
    SetStDrawMode(1);
    SetStTableMode(false);
    SetHrFirstMinute(0);
    TabSheetReport->CheckListBox1->setCurrentRow(0);
    if (HostLaunched) {
        QPalette pal = TabSheetInfo->EditPatientName->palette();
        pal.setColor(QPalette::Base, VclColor::ToQColor(VclColor::clBtnFace));
        TabSheetInfo->EditPatientName->setPalette(pal);
    }
    // ---- Full-ECG page: the raw recording beside the card, if any ----
    ShowFullEcgTabs(false);
    ShowHrTab();
    ShowInfoTab();
    {
        QString raw = ReadRecording;
        if (!CardRead) {
            raw = RawRecordingPath();
            if (!raw.isEmpty() && !QFileInfo::exists(raw))
                raw.clear();
        }
        if (!raw.isEmpty() && OpenFullEcg(raw, false) == 0 && MainForm())
            MainForm()->PostMainMessage(TMainMessage::RawOpened);
    }
    // ---- end of the full-ECG page ----
}

void TCardView::FormShow()
{
    // A card that did not load leaves nothing to show.
    if (!EcgCard->IsLoaded()) {
        QMetaObject::invokeMethod(this, &TMdiChildForm::CloseForm, Qt::QueuedConnection);
        return;
    }
    Panel1Resize();
    TabSheetInfo->ButtonChangeInfo->setFocus();
}

QString TCardView::RawRecordingPath() const
{
    QString base = PackInfo ? PackInfo->ArchiveFile : CardFileName;
    if (HostLaunched && MainForm())
        base = MainForm()->GetWorkingDirectory() + MainForm()->GetExistingFilePrefix();
    const QString raw = CardRecording::RawPath(base);
    // The host names the prefix; a prefix that leads out of its working
    // folder is not followed.
    if (HostLaunched && MainForm() && !MainForm()->IsInWorkingDirectory(raw))
        return QString();
    return raw;
}

bool TCardView::IsModified() const
{
    return EcgCard->IsModified() || IsConclusionModified();
}

void TCardView::FormClose(QObject *, TCloseAction &action)
{
    action = caNone;
    bool saved = false;
    // The detached editor closes only with the window: its text comes back
    // to the page before anything is saved or dropped, and after "Отмена"
    // the doctor goes on writing in it.
    if (!IsModified()) {
        CloseReportEditor();
        CancelHostResult();
        action = caFree;
    } else if (ReadOnly) {
        // Changes that cannot be saved go with the window; ending at the
        // system's word, without the notice.
        const int answer = QuitState::WithoutQuestions() ? int(AppMessageBox::mrOk) : AppMessageBox::Show(
            this, QStringLiteral("Карта открыта только для просмотра.\nВнесенные изменения сохраняться не будут."),
            QStringLiteral("Инфо"), AppMessageBox::IconInformation, AppMessageBox::ButtonsOkCancel);
        if (answer == AppMessageBox::mrOk) {
            CloseReportEditor();
            CancelHostResult();
            action = caFree;
        }
    } else {
        const int answer = AskSaveCardChanges();
        if (answer == AppMessageBox::mrYes) {
            CloseReportEditor();
            if (SaveCardChanges()) {
                saved = true;
                action = caFree;
            } else if (!SaveStopped) {
                AppMessageBox::ShowError(this, SaveError);
            }
        } else if (answer == AppMessageBox::mrNo) {
            CloseReportEditor();
            CancelHostResult();
            action = caFree;
        }
    }
    if (action == caFree)
        UpdateArchive(saved);
}

bool TCardView::SaveCardChanges()
{
    SaveError.clear();
    SaveStopped = false;
    if (IsConclusionModified())
        StoreConclusion();
    if (!HostLaunched || !MainForm()) {
        SaveTarget = EcgCard->GetFileName();
        return SaveCardTo(QString());
    }
    // The host's working file is never overwritten: every save is a new
    // revision beside it, looked for off the window's thread; "Прервать"
    // leaves the card with its changes, as a stopped write does.
    TMainFormServices::TNextRevision next;
    if (!OffWindowWork::Run<TMainFormServices::TNextRevision>(
            this, QStringLiteral("Запись карты..."),
            [find = MainForm()->NextRevisionFinder()](TWorkStop &) { return find(); }, next)) {
        SaveStopped = true;
        SaveTarget.clear();
        return false;
    }
    const QString revision = next.Revision;
    if (!next.Found) {
        SaveTarget.clear();
        SaveError = CardSaveGuard::FailedText(QStringLiteral("Невозможно создать новую ревизию файла"), QString());
        return false;
    }
    const QString path = next.Path;
    SaveTarget = path;
    if (!next.Inside) {
        SaveError = CardSaveGuard::FailedText(path, QString());
        return false;
    }
    if (!SaveCardTo(path))
        return false;
    ReportHostRevision(revision);
    return true;
}

bool TCardView::SaveCardTo(const QString &path)
{
    const TEcgCard::TSaveReport &report = EcgCard->GetLastSave();
    // The card's folder may be on a share: its files are looked at and
    // written off the window's thread, and "Прервать" leaves them as they
    // were and the card with its changes.
    TEcgCard::TSaveJob job = EcgCard->PrepareSave(path);
    // The recording shown as the card's goes with it to its new name (a
    // card from an archive finds its recording beside the archive, which
    // keeps its name): noted before a card saved beside is there.
    const TRawData &raw = FullEcgFrame->RawData();
    const QFile *shown = ShownRecording(*this);
    const bool carry = !PackInfo && !HostLaunched && raw.IsLoaded() && shown;
    auto carryNote = std::make_shared<std::atomic<uint64_t>>(0);
    if (carry && path.isEmpty())
        job.BesidePlacing = [carryNote, from = raw.GetFileName()](const QString &beside) {
            *carryNote = CardRecordingCarry::NoteFor(beside, from);
        };
    TEcgCard::TSaveOutcome outcome;
    SaveStopped = !OffWindowWork::Run<TEcgCard::TSaveOutcome>(
        this, QStringLiteral("Запись карты..."),
        [job](TWorkStop &stop) {
            return TEcgCard::WriteSave(
                job, [&stop] { return stop.BeginPlacing(); }, [&stop] { return !stop.Stopped(); },
                [&stop](const QString &text) { stop.Tell(text); });
        },
        outcome);
    if (SaveStopped) {
        // Stopped before the placing: no card beside is made.
        LeftAtStart::Drop(*carryNote);
        return false;
    }
    if (EcgCard->FinishSave(outcome) != 0) {
        // No card took the new name: nothing is to follow it.
        LeftAtStart::Drop(*carryNote);
        // The card names the file it could not write and why; a card that
        // says nothing (not loaded, unknown format) is reported by the file
        // it was meant for.
        const QString failed = report.FailedPath.isEmpty() ? SaveTarget : report.FailedPath;
        SaveError = CardSaveGuard::FailedText(failed, report.Cause.isEmpty() ? EcgCard->GetLastError() : report.Cause);
        // A new file the user never chose is named: so is why the card went there.
        if (report.Kind == TEcgCard::TSaveKind::Beside) {
            const QString why =
                CardSaveGuard::BesideReasonText(report.Verdict, report.CardPath, !report.SavedPath.isEmpty());
            if (!why.isEmpty())
                SaveError += QStringLiteral("\n\n") + why;
        }
        return false;
    }
    if (PackInfo)
        PackInfo->Saved = true;
    if (report.Kind == TEcgCard::TSaveKind::Beside) {
        // Another file stood at the card's path: the card went beside it, and
        // this window now holds the file it wrote (its caption, the next
        // save, a mail or the archive's repack all take that one).
        CardFileName = report.SavedPath;
        if (PackInfo)
            PackInfo->CardFile = report.SavedPath;
        setWindowTitle(GetCardDisplayName());
    }
    // A sibling of a set that changed or appeared is named itself.
    QString notice = CardSaveGuard::SiblingNoticeText(report.Verdict, report.SavedPath);
    if (notice.isEmpty())
        notice = CardSaveGuard::NoticeText(report.Verdict, report.CardPath, report.SavedPath);
    uint64_t toldNote = 0, toldNotesNote = 0;
    if (report.Kind == TEcgCard::TSaveKind::Beside && carry) {
        const CardRecordingCarry::TCarried carried = CardRecordingCarry::Carry(
            this, {shown->handle(), raw.GetFileName(), raw.GetRecordingId(), raw.GetLoadedIdentity(),
                   raw.GetFileReads()},
            report.SavedPath, *carryNote);
        notice += CardRecordingCarry::Text(carried);
        toldNote = carried.Note;
        toldNotesNote = carried.NotesNote;
    }
    if (!notice.isEmpty())
        AppMessageBox::Show(this, notice, QStringLiteral("Инфо"), AppMessageBox::IconWarning);
    LeftAtStart::Told(toldNote);
    LeftAtStart::Told(toldNotesNote);
    return true;
}

void TCardView::CancelHostResult()
{
    if (!HostLaunched)
        return;
    HostLaunched = false;
    if (MainForm())
        MainForm()->SaveResultCanceled();
}

void TCardView::ReportHostRevision(const QString &revision)
{
    if (!HostLaunched)
        return;
    HostLaunched = false;
    if (MainForm())
        MainForm()->SaveResultUpdatedRevision(revision);
}

void TCardView::UpdateArchive(bool saved)
{
    if (PackInfo && MainForm())
        MainForm()->UpdateCardArchive(*PackInfo, saved);
}

void TCardView::SuspendRepaint()
{
    RepaintSuspended = true;
    TabSheetHSS->SetRepaintSuspended(true);
}

void TCardView::ResumeRepaint()
{
    RepaintSuspended = false;
    TabSheetHSS->SetRepaintSuspended(false);
}

void TCardView::FormDestroy()
{
    CancelHostResult();
}

// ---- Filling ----------------------------------------------------------------

void TCardView::FillPatientFields()
{
    TabSheetInfo->Fill(PatientFieldsOf(*EcgCard));
    FillInfoLabels();
}

void TCardView::FillInfoLabels()
{
    const QStringList texts = InfoLabelTexts(PatientFieldsOf(*EcgCard));
    for (int i = 0; i < 4; ++i)
        TabSheetST->LabelStInfo[i]->setText(texts[i] + QStringLiteral("     "));
}

void TCardView::FillArrhythmiaHourList()
{
    ListViewArithm->SetRows(CardFilling::ArrhythmiaHourRows(*EcgCard));
}

void TCardView::FillStMinuteList()
{
    TabSheetST->SetMinuteRows(CardFilling::StMinuteRows(*EcgCard), GetExamStartMinute());
}

void TCardView::FillStHourList()
{
    ListViewST->SetRows(CardFilling::StHourRows(*EcgCard));
}

void TCardView::FillFragmentTypeFilter()
{
    CardFilling::FillFragmentTypeFilter(*EcgCard, Filters);
    FragmentFilterItem = Filters.FragmentItems.isEmpty() ? -1 : 0;
    {
        const QSignalBlocker block(ComboBoxFrag);
        ComboBoxFrag->clear();
        ComboBoxFrag->addItems(Filters.FragmentItems);
        ComboBoxFrag->setCurrentIndex(FragmentFilterItem);
    }
    FillArrhythmiaHourList();
    FillArrhythmiaClassFilter();
}

void TCardView::FillArrhythmiaClassFilter()
{
    CardFilling::FillArrhythmiaClassFilter(*EcgCard, Filters);
    TabSheetArithm->SetClasses(Filters);
}

void TCardView::UpdateArithmCountsForTypeChange(int fragmentIndex, uint8_t oldFlags1, uint8_t oldFlags2,
                                                uint8_t oldFlags3, int newType)
{
    CardFilling::UpdateArithmCountsForTypeChange(*EcgCard, fragmentIndex, oldFlags1, oldFlags2, oldFlags3, newType);
}

void TCardView::CalcCircadianStats()
{
    Circadian = ::CalcCircadianStats(*EcgCard);
    RefreshCircadianPage();
    // The day and night rows of the report are these statistics: a moved
    // bound or a swap shows on the "Отчет" page and in print at once.
    BuildReportSummary();
}

void TCardView::BuildReportSummary()
{
    BuildReportSummaryTables(*EcgCard, Circadian, SummaryTables);
    TabSheetReport->Show(SummaryTables);
}

namespace {
std::function<void(TCardView *)> &PrintFormRunner()
{
    static std::function<void(TCardView *)> runner;
    return runner;
}
} // namespace

void TCardView::SetPrintFormRunner(std::function<void(TCardView *)> runner)
{
    PrintFormRunner() = std::move(runner);
}

void TCardView::PrintCard()
{
    try {
        BuildReportSummary();
        if (PrintFormRunner())
            PrintFormRunner()(this);
    } catch (const std::exception &e) {
        AppMessageBox::Show(this, QStringLiteral("Ошибка формы печати отчета:\n") + QString::fromUtf8(e.what()),
                            QStringLiteral("Ошибка"), AppMessageBox::IconError);
    }
}

void TCardView::RefreshCardData()
{
    FillPatientFields();
    FillArrhythmiaHourList();
    FillArrhythmiaClassFilter();
    FillStMinuteList();
    FillStHourList();
    SuspendRepaint();
    RefreshHrData();
    RefreshTrendPages();
    TabSheetHSS->SelectFragment(TabSheetHSS->View().CurrentFragment);
    SetHrFirstMinute(TabSheetHSS->View().HrFirstMinute);
    SetHrCursorMinute(TabSheetHSS->View().HrCursorMinute);
    ResumeRepaint();
    EcgCard->ResetDayNightBounds();
    CalcCircadianStats();
    RepaintGraphs();
}

void TCardView::RefreshHrData()
{
    TabSheetHSS->SetData(PrepareHrTrendData(*EcgCard, CardFilling::FilterOfItem(Filters, FragmentFilterItem)));
}

// ---- Fragment filter ----------------------------------------------------------

void TCardView::SetFragmentFilterItem(int item)
{
    FragmentFilterItem = Filters.FragmentItems.isEmpty() ? -1 : std::clamp(item, 0, int(Filters.FragmentItems.size()) - 1);
    {
        const QSignalBlocker block(ComboBoxFrag);
        ComboBoxFrag->setCurrentIndex(FragmentFilterItem);
    }
    RefreshHrData();
}

bool TCardView::IsFragmentFilterActive() const
{
    return FragmentFilterItem > 0;
}

int TCardView::FilteredToFragmentIndex(int n) const
{
    return CardFilling::FilteredToFragmentIndex(Filters, FragmentFilterItem, n);
}

int TCardView::GetFilterTypeOfItem(int item) const
{
    return CardFilling::FilterTypeOfItem(Filters, item);
}

void TCardView::GetFilterFlagMask(int &byte, uint8_t &mask) const
{
    const TFragTypeBit pair = CardFilling::FragmentTypeBit(GetFilterTypeOfItem(FragmentFilterItem));
    byte = pair.Byte;
    mask = pair.Mask;
}

bool TCardView::FragmentHasFlag(int index, int byte, uint8_t mask) const
{
    if (index < 0 || index >= GetFragmentCount())
        return false;
    return CardFilling::FragmentMatchesFilter(GetFragment(index), byte, mask);
}

QString TCardView::FragTypeText1(uint8_t flags) { return CardFilling::FragTypeText(1, flags); }
QString TCardView::FragTypeText2(uint8_t flags) { return CardFilling::FragTypeText(2, flags); }
QString TCardView::FragTypeText3(uint8_t flags) { return CardFilling::FragTypeText(3, flags); }

void TCardView::ComboBoxFragChange()
{
    // The fragment marks of the trend follow the filter.
    RefreshHrData();
    SetFirstMiniFragment(0);
    TabSheetHSS->SelectFragment(0);
}

void TCardView::ButtonFragTypePrevClick()
{
    ComboBoxFrag->SelectPrevious();
}

void TCardView::ButtonFragTypeNextClick()
{
    ComboBoxFrag->SelectNext();
}

// ---- Heart-rate page -------------------------------------------------------------

void TCardView::SetHrZoom(int z) { TabSheetHSS->SetHrZoom(z); }
void TCardView::UpdateHrScrollBar() { TabSheetHSS->UpdateHrScrollBar(); }
void TCardView::SetHrFirstMinute(int m) { TabSheetHSS->SetHrFirstMinute(m); }
void TCardView::SetHrCursorMinute(int m) { TabSheetHSS->SetHrCursorMinute(m); }
void TCardView::SetCurrentMinute(int m) { TabSheetHSS->SetCurrentMinute(m); }
void TCardView::SetCurrentFragment(int n) { TabSheetHSS->SetCurrentFragment(n); }
void TCardView::ClearCursorMode() { TabSheetHSS->ClearCursorMode(); }
void TCardView::RepaintGraphs()
{
    TabSheetHSS->RepaintGraphs(); // and, through the trend's view change, the pages that follow it
}

void TCardView::SetHrBarsMode(bool on) { TabSheetHSS->SetBarsMode(on); }
void TCardView::SetHrFullLevelMode(bool on) { TabSheetHSS->SetFullLevelMode(on); }

// Each switch sets its pages first, then shows one panel and hides the other.
void TCardView::ShowPanel(bool fullSize)
{
    QWidget *hidden = fullSize ? Panel1 : Panel2;
    const QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = focus && hidden->isAncestorOf(focus);
    (fullSize ? Panel2 : Panel1)->show();
    hidden->hide();
    // The upper pages are one row in two page controls: the keyboard goes
    // over with them, so Ctrl+Tab goes on through the row (and the arrow
    // keys, when the tabs had it).
    TColorPageControl *shown = fullSize ? PageControl3 : PageControl1;
    if (hadFocus && focus == (fullSize ? PageControl1 : PageControl3)->tabBar())
        shown->tabBar()->setFocus();
    else if (hadFocus)
        TPageSwitchKeysFilter::FocusCurrentPage(shown);
}

void TCardView::ShowHrTab()
{
    const QSignalBlocker block(PageControl1);
    PageControl1->setCurrentWidget(TabSheetHSS);
    ShowPanel(false);
}

void TCardView::ShowInfoTab()
{
    PageControl2->setCurrentWidget(TabSheetInfo);
    ShowPanel(false);
}

// ---- ST, arrhythmia and circadian pages -----------------------------------------

void TCardView::ShowStTab()
{
    ShowHrTab();
    PageControl2->setCurrentWidget(TabSheetST);
}

void TCardView::ShowArrhythmiaTab()
{
    ShowHrTab();
    PageControl2->setCurrentWidget(TabSheetArithm);
}

void TCardView::ShowCircadianTab()
{
    {
        const QSignalBlocker block(PageControl3);
        PageControl3->setCurrentWidget(TabSheetCircade);
    }
    ShowPanel(true);
}

void TCardView::SetStDrawMode(int mode)
{
    TabSheetST->SetStDrawMode(mode);
    TabSheetArithm->SetStDrawMode(mode);
}

void TCardView::SetStTableMode(bool on)
{
    TabSheetST->SetStTableMode(on);
}

void TCardView::RefreshTrendPages()
{
    TStTrendData st = PrepareStTrendData(*EcgCard);
    TabSheetArithm->SetData(PrepareArrhythmiaChartData(*EcgCard), st);
    TabSheetST->SetData(std::move(st));
}

void TCardView::RefreshCircadianPage()
{
    TabSheetCircade->SetData(PrepareCircadianChartData(*EcgCard), Circadian);
}

void TCardView::MoveMarkedPeriodBound(int minute)
{
    const TMarkedPeriod moved = ::MoveMarkedPeriodBound({GetMarkedPeriodBegin(), GetMarkedPeriodEnd()},
                                                        TabSheetCircade->ActivePeriodBound(), minute, GetMinuteCount());
    SetMarkedPeriodBegin(moved.Begin);
    SetMarkedPeriodEnd(moved.End);
    CalcCircadianStats();
}

void TCardView::SetCircadianZeroBasedHr(bool on)
{
    TabSheetCircade->SetCircadianZeroBasedHr(on);
}
