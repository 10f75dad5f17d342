#include "PressureViewFormUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/MessageFormUnit.h"
#include "bpdata/PresCardDocument.h"
// ---- trend charts and conclusion ----
#include "PresConclusionPage.h"
#include "PresTrendChartPage.h"
#include <QTabWidget>
#include <QVBoxLayout>
// ---- end trend charts and conclusion ----

TPressureViewForm::TPressureViewForm(QWidget *owner, const QString &fileName, const TPackCardInfo *pack)
    : TMdiChildForm(owner), CardFileName(fileName), Document(std::make_unique<TPresCardDocument>())
{
    if (pack)
        PackInfo = std::make_unique<TPackCardInfo>(*pack);
    FormCreate();
    ShowChild();
}

TPressureViewForm::~TPressureViewForm() = default;

QString TPressureViewForm::GetCardCaption() const
{
    return PackInfo ? PackInfo->ArchiveFile : CardFileName;
}

void TPressureViewForm::FormCreate()
{
    setWindowTitle(GetCardCaption());
    auto progress = std::make_unique<TMessageForm>(this);
    progress->show();
    progress->SetText(QStringLiteral("Загрузка карты АД..."));
    const bool loaded = Document->LoadPresCard(CardFileName);
    // Gone before any box about the load appears, failed or not.
    progress.reset();
    if (!loaded) {
        AppMessageBox::ShowError(this, Document->LoadErrorText);
        return;
    }
    Document->CardModified = false;
    CreateTrendAndReportPages(); // trend charts and conclusion
    for (const QString &warning : Document->LoadWarnings)
        AppMessageBox::Show(this, warning, QStringLiteral("Инфо"), AppMessageBox::IconWarning);
}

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

bool TPressureViewForm::IsCardModified() const
{
    return !Document->LoadFailed && (Document->CardModified || IsReportModified());
}

int TPressureViewForm::SavePresCard()
{
    // ---- conclusion: an open editor's text is taken back before every save ----
    // An untouched memo still holds the loaded text, so the card's own value
    // is written as it stands.
    if (ReportPage) {
        SyncReportFromEditor();
        if (ReportPage->IsReportModified())
            Document->Header.Report = ReportPage->ReportText();
    }
    const int result = Document->SavePresCard();
    if (result == 0 && ReportPage)
        ReportPage->ClearReportModified();
    return result;
}

// ---- trend charts and conclusion ----
void TPressureViewForm::CreateTrendAndReportPages()
{
    // Stand-in host until the window's page control takes both pages.
    auto *pages = new QTabWidget(this);
    TrendChartPage = new TPresTrendChartPage(pages);
    ReportPage = new TPresConclusionPage(pages);
    pages->addTab(TrendChartPage, QStringLiteral("Тренды"));
    pages->addTab(ReportPage, QStringLiteral("Заключение врача"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);
    ReportPage->SetReportText(Document->Header.Report);
    FillTrendCharts();
}

void TPressureViewForm::FillTrendCharts()
{
    if (TrendChartPage)
        TrendChartPage->FillTrendCharts(*Document);
}

void TPressureViewForm::OpenReportEditor()
{
    if (ReportPage)
        ReportPage->OpenReportEditor(this);
}

void TPressureViewForm::SyncReportFromEditor()
{
    if (ReportPage)
        ReportPage->SyncReportFromEditor();
}

void TPressureViewForm::ReportEditorClosed(const QString &text, bool modified)
{
    if (ReportPage)
        ReportPage->ReportEditorClosed(text, modified);
}

void TPressureViewForm::CloseReportEditor()
{
    if (ReportPage)
        ReportPage->CloseReportEditor();
}

bool TPressureViewForm::IsReportModified() const
{
    return ReportPage && ReportPage->IsReportModified();
}
// ---- end trend charts and conclusion ----

void TPressureViewForm::FormClose(QObject *, TCloseAction &action)
{
    action = caNone;
    bool saved = false;
    CloseReportEditor(); // the editor's text comes back before the save question
    if (!IsCardModified()) {
        action = caFree;
    } else {
        const int answer = AskSaveCardChanges();
        if (answer == AppMessageBox::mrYes) {
            if (SavePresCard() == 0) {
                saved = true;
                action = caFree;
            } else {
                AppMessageBox::ShowError(this, QStringLiteral("Невозможно сохранить файл:\n") + CardFileName);
            }
        } else if (answer == AppMessageBox::mrNo) {
            action = caFree;
        }
    }
    if (action == caFree && PackInfo && MainForm())
        MainForm()->UpdateCardArchive(*PackInfo, saved);
}
