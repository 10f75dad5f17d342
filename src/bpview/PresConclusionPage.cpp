#include "PresConclusionPage.h"

#include "Common/ReportEditFormUnit.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPresConclusionPage::TPresConclusionPage(QWidget *parent) : QWidget(parent)
{
    auto *header = new QLabel(QStringLiteral("Заключение лечащего врача"), this);
    header->setTextFormat(Qt::PlainText);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    ReportEdit = new QPlainTextEdit(this);
    ReportEdit->setObjectName(QStringLiteral("ReportEdit"));
    GenerateAutoReport = new QPushButton(QStringLiteral("Автоматическое заключение"), this);
    GenerateAutoReport->setObjectName(QStringLiteral("GenerateAutoReport"));
    GenerateAutoReport->setToolTip(QStringLiteral("Создание автоматического заключения"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(ReportEdit, 1);
    layout->addWidget(GenerateAutoReport, 0, Qt::AlignLeft);
}

// An editor still open when the window goes is a child of the window and
// goes with it.
TPresConclusionPage::~TPresConclusionPage() = default;

QString TPresConclusionPage::ReportText() const
{
    return ReportEdit->toPlainText();
}

void TPresConclusionPage::SetReportText(const QString &text)
{
    ReportEdit->setPlainText(text);
    ReportEdit->document()->setModified(false);
}

void TPresConclusionPage::ClearReportModified()
{
    ReportEdit->document()->setModified(false);
    if (ReportEditor)
        ReportEditor->SetModified(false);
}

void TPresConclusionPage::SetMemoEnabled(bool enabled)
{
    GenerateAutoReport->setEnabled(enabled);
    TReportEditForm::SetOwnerMemoEnabled(ReportEdit, enabled);
}

void TPresConclusionPage::OpenReportEditor(QWidget *window)
{
    if (!ReportEditor) {
        auto *editor = new TReportEditForm(window);
        ReportEditor = editor;
        connect(editor, &TReportEditForm::EditorClosed, this, &TPresConclusionPage::ReportEditorClosed);
        SetMemoEnabled(false);
        editor->LoadFrom(*ReportEdit);
    }
    ReportEditor->PlaceBeside(window);
}

void TPresConclusionPage::SyncReportFromEditor()
{
    if (ReportEditor)
        ReportEditor->StoreTo(*ReportEdit);
}

void TPresConclusionPage::ReportEditorClosed(const QString &text, bool modified)
{
    if (!ReportEditor)
        return;
    ReportEdit->setPlainText(text);
    ReportEdit->document()->setModified(modified);
    ReportEditor = nullptr;
    SetMemoEnabled(true);
}

void TPresConclusionPage::CloseReportEditor()
{
    if (!ReportEditor)
        return;
    // Closing hands the text back through ReportEditorClosed first.
    ReportEditor->close();
    ReportEditor = nullptr;
}

bool TPresConclusionPage::IsReportModified() const
{
    return ReportEdit->document()->isModified() || (ReportEditor && ReportEditor->IsModified());
}
