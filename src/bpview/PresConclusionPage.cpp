/*
 * Shows the doctor's conclusion as a sheet on a panel and moves its text between the memo and a
 * detached editor. OpenReportEditor copies the memo into a TReportEditForm and disables the memo,
 * SyncReportFromEditor copies the text back while the editor stays open, and ReportEditorClosed
 * takes it over and enables the memo again. Whether ReportEditor is null tells the methods which
 * of the two states holds.
 */
#include "PresConclusionPage.h"

#include "Common/Cp1251Validator.h"
#include "Common/ReportEditFormUnit.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QEvent>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

// At 96 pixels per inch the sheet is int(793.7) = 793 pixels wide. A panel 1000 wide has room for
// it (793 < 992), so Page starts at (1000 - 793) / 2 = 103; a panel 600 wide has not, and Page is
// 592 wide from x = 4.
TReportPageLayout ReportPageLayout(int pixelsPerInch, int clientWidth, int clientHeight)
{
    // 8.267716 inches: the width of an A4 sheet.
    const int w = int(pixelsPerInch * 8.267716);
    TReportPageLayout layout;
    int left = 4;
    // Below 9 pixels the size counts as 0, so the rectangle cannot get a negative width.
    int width = clientWidth < 9 ? 0 : clientWidth - 8;
    if (w < clientWidth - 8) {
        left = (clientWidth - w) / 2;
        width = w;
    }
    const int height = clientHeight < 9 ? 0 : clientHeight - 8;
    layout.Page = QRect(left, 4, width, height);
    layout.ButtonLeft = std::max(left, 8);
    return layout;
}

TPresConclusionPage::TPresConclusionPage(QWidget *parent) : QWidget(parent)
{
    auto *header = new QLabel(QStringLiteral("Заключение лечащего врача"), this);
    header->setTextFormat(Qt::PlainText);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);

    // The sheet lies on a darker desk, as a page in a word processor does.
    PanelReportEdit = new QWidget(this);
    PanelReportEdit->setObjectName(QStringLiteral("PanelReportEdit"));
    PanelReportEdit->setAutoFillBackground(true);
    PanelReportEdit->setBackgroundRole(QPalette::Mid);
    // PanelReportPage is in no layout of the panel, so its geometry must be set by hand when the
    // panel changes size; the filter catches that event.
    PanelReportEdit->installEventFilter(this);
    PanelReportPage = new QWidget(PanelReportEdit);
    PanelReportPage->setObjectName(QStringLiteral("PanelReportPage"));
    auto *memo = new TTextMemo(PanelReportPage);
    memo->SetStore(TypedText::TStore::Xml10);
    ReportEdit = memo;
    ReportEdit->setObjectName(QStringLiteral("ReportEdit"));
    auto *pageLayout = new QVBoxLayout(PanelReportPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(ReportEdit);

    m_buttonBar = new QWidget(this);
    GenerateAutoReport = new QPushButton(QStringLiteral("Автоматическое заключение"), m_buttonBar);
    GenerateAutoReport->setObjectName(QStringLiteral("GenerateAutoReport"));
    GenerateAutoReport->setToolTip(QStringLiteral("Создание автоматического заключения"));
    // The button is in no layout either and needs its size before the bar's height is worked out
    // from it: 4 pixels above, where PanelReportEditResize puts it, and 4 below.
    GenerateAutoReport->resize(GenerateAutoReport->sizeHint());
    m_buttonBar->setFixedHeight(GenerateAutoReport->height() + 8);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(PanelReportEdit, 1);
    layout->addWidget(m_buttonBar);
}

bool TPresConclusionPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PanelReportEdit && event->type() == QEvent::Resize)
        PanelReportEditResize();
    return QWidget::eventFilter(watched, event);
}

void TPresConclusionPage::PanelReportEditResize()
{
    const TReportPageLayout l =
        ReportPageLayout(PanelReportEdit->logicalDpiX(), PanelReportEdit->width(), PanelReportEdit->height());
    PanelReportPage->setGeometry(l.Page);
    GenerateAutoReport->move(l.ButtonLeft, 4);
}

// An editor still open when the window goes is a child of the window and
// goes with it.
TPresConclusionPage::~TPresConclusionPage() = default;

QString TPresConclusionPage::ReportText() const
{
    return MemoText(*ReportEdit);
}

void TPresConclusionPage::SetReportText(const QString &text)
{
    ReportEdit->setPlainText(text);
    ReportEdit->document()->setModified(false);
}

void TPresConclusionPage::ReplaceReportText(const QString &text)
{
    // Editing through a cursor keeps the undo history and marks the document modified;
    // setPlainText, as used in SetReportText, would drop that history.
    QTextCursor cursor(ReportEdit->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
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
    // A second call must not load the memo's older text over the edits in the open editor, so it
    // only places the window again.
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
    // The text goes in before the flag, because setPlainText leaves the document with a modified
    // state of its own.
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
    // Either copy can carry unsaved edits: the memo those made before the editor was opened, the
    // editor those made since.
    return ReportEdit->document()->isModified() || (ReportEditor && ReportEditor->IsModified());
}
