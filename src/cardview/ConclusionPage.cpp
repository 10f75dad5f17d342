/*
 * Shows the conclusion in a memo on a paper-wide sheet and lends its text to a detached editor.
 * Opening the editor copies the text out and disables the memo; the editor's closing signal brings
 * back the text and its modified flag. While ReportEditor is set, CurrentText answers from the
 * editor, otherwise from the memo. TakeText copies the editor's text into the memo before reading
 * it.
 */
#include "ConclusionPage.h"

#include "Common/Cp1251Validator.h"
#include "Common/ReportEditFormUnit.h"
#include "Common/ReportMemoMenu.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr float kA4WidthInches = 8.267716f;
} // namespace

// At 96 dpi the sheet is 793 pixels wide. A panel of 1000 by 600 places it at x = 103 with height
// 592; a panel 800 wide leaves 792, too little, so the sheet fills it between the margins. Tiny
// panels give a size of 0, not a negative one.
QRect ReportPageRect(double logicalDpi, int clientWidth, int clientHeight)
{
    const int pageWidth = static_cast<int>(static_cast<float>(logicalDpi) * kA4WidthInches);
    const int height = clientHeight > 8 ? clientHeight - 8 : 0;
    if (pageWidth < clientWidth - 8)
        return QRect((clientWidth - pageWidth) / 2, 4, pageWidth, height);
    return QRect(4, 4, std::max(clientWidth - 8, 0), height);
}

TConclusionPage::TConclusionPage(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QLabel(QStringLiteral("Заключение лечащего врача"), this);
    header->setTextFormat(Qt::PlainText);
    header->setAlignment(Qt::AlignCenter);
    header->setFrameShape(QFrame::StyledPanel);
    header->setMinimumHeight(22);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    layout->addWidget(header);
    PanelReportEdit = new QWidget(this);
    // The sheet is in no layout of this panel, so its geometry must be set by hand on each resize.
    // Without the filter it would not follow the panel.
    PanelReportEdit->installEventFilter(this);
    layout->addWidget(PanelReportEdit, 1);
    PanelReportPage = new QWidget(PanelReportEdit);
    auto *pageLayout = new QVBoxLayout(PanelReportPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // The card keeps its conclusion in code page 1251.
    auto *memo = new TTextMemo(PanelReportPage);
    memo->SetStore(TypedText::TStore::Cp1251);
    ReportEdit = memo;
    ReportEdit->setObjectName(QStringLiteral("ReportEdit"));
    ReportEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pageLayout->addWidget(ReportEdit);
    ReportMenu = new TReportMemoMenu(ReportEdit, this);
}

bool TConclusionPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PanelReportEdit && event->type() == QEvent::Resize)
        PanelReportEditResize();
    // The resize is observed, not consumed, so the panel still handles it.
    return QWidget::eventFilter(watched, event);
}

void TConclusionPage::PanelReportEditResize()
{
    PanelReportPage->setGeometry(ReportPageRect(logicalDpiX(), PanelReportEdit->width(), PanelReportEdit->height()));
}

// Fills the memo alone: if an editor is open, CurrentText goes on answering from that editor.
void TConclusionPage::LoadText(const QString &text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    ReportEdit->setPlainText(lines);
    ReportEdit->document()->setModified(false);
}

QString TConclusionPage::TakeText()
{
    // The editor stays open; its text is copied into the memo so that the result is read through
    // MemoText either way.
    if (ReportEditor)
        ReportEditor->StoreTo(*ReportEdit);
    return MemoText(*ReportEdit);
}

QString TConclusionPage::CurrentText() const
{
    return ReportEditor ? ReportEditor->Text() : MemoText(*ReportEdit);
}

bool TConclusionPage::IsModified() const
{
    // Changes made before the editor opened are flagged on the memo, later ones in the editor, so
    // either flag counts.
    return ReportEdit->document()->isModified() || (ReportEditor && ReportEditor->IsModified());
}

void TConclusionPage::ClearModified()
{
    ReportEdit->document()->setModified(false);
    if (ReportEditor)
        ReportEditor->SetModified(false);
}

void TConclusionPage::FillSampleMenu()
{
    ReportMenu->FillSampleMenu();
}

void TConclusionPage::SetConclusionFont(const QFont &font)
{
    ReportEdit->setFont(font);
    if (ReportEditor)
        ReportEditor->Memo1->setFont(font);
}

void TConclusionPage::ShowReportEditor(QWidget *window)
{
    // With an editor already open the text is not loaded again, which would overwrite what was
    // typed there; the window is just placed again.
    if (!ReportEditor) {
        auto *editor = new TReportEditForm(window);
        ReportEditor = editor;
        connect(editor, &TReportEditForm::EditorClosed, this, &TConclusionPage::ReportEditorClosed);
        editor->LoadFrom(*ReportEdit);
        TReportEditForm::SetOwnerMemoEnabled(ReportEdit, false);
    }
    ReportEditor->PlaceBeside(window);
}

void TConclusionPage::ReportEditorClosed(const QString &text, bool modified)
{
    // Once the pointer is cleared a repeated signal is ignored and cannot overwrite the memo.
    if (!ReportEditor)
        return;
    ReportEdit->setPlainText(text);
    // Setting the text resets the document's modified flag, so the editor's state has to be
    // applied after it.
    ReportEdit->document()->setModified(modified);
    ReportEditor = nullptr;
    // The templates may have been edited in the editor.
    FillSampleMenu();
    TReportEditForm::SetOwnerMemoEnabled(ReportEdit, true);
}

void TConclusionPage::CloseReportEditor()
{
    if (!ReportEditor)
        return;
    // Closing hands the text back through ReportEditorClosed first.
    ReportEditor->close();
    // Already null once ReportEditorClosed has run; from here on the memo is the text source.
    ReportEditor = nullptr;
}
