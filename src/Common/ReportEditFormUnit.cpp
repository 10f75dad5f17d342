/*
 * Holds a card's conclusion in a window of its own: LoadFrom copies it in, the user edits it, and
 * closeEvent sends the text and modified flag out through EditorClosed. StoreTo writes the same
 * two into a memo, and SetOwnerMemoEnabled switches a memo off or on.
 */
#include "ReportEditFormUnit.h"

#include "Cp1251Validator.h"
#include "GuiHelpersUnit.h"
#include "ReportMemoMenu.h"

#include "platform/ModalStacking.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TReportEditForm::TReportEditForm(QWidget *owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    ModalStacking::Install(); // questions must not open behind this window
    setWindowTitle(QStringLiteral("Заключение лечащего врача"));
    setMaximumSize(800, 600);
    resize(628, 326);
    // LoadFrom casts Memo1 back to TTextMemo, so it must stay one.
    Memo1 = new TTextMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);

    Menu = new TReportMemoMenu(Memo1, this);
    PopupMenu1 = Menu->PopupMenu;
    Menu->SelectAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
}

TReportEditForm::~TReportEditForm() = default;

QString TReportEditForm::Text() const
{
    return MemoText(*Memo1);
}

bool TReportEditForm::IsModified() const
{
    return Memo1->document()->isModified();
}

void TReportEditForm::SetModified(bool modified)
{
    Memo1->document()->setModified(modified);
}

void TReportEditForm::LoadFrom(const QPlainTextEdit &memo)
{
    Memo1->setFont(memo.font());
    // The editor takes what the conclusion's card can keep.
    if (const auto *from = qobject_cast<const TTextMemo *>(&memo))
        static_cast<TTextMemo *>(Memo1)->SetStore(from->GetStore());
    Memo1->setPlainText(MemoText(memo));
    // Comes last because setPlainText() clears the document's modified flag; StoreTo keeps the
    // same order.
    SetModified(memo.document()->isModified());
}

void TReportEditForm::StoreTo(QPlainTextEdit &memo) const
{
    memo.setPlainText(Text());
    memo.document()->setModified(IsModified());
}

void TReportEditForm::PlaceBeside(QWidget *window)
{
    constexpr int kRightOffset = 664, kWidth = 640, kHeight = 240;
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    // A window 1000 wide gives x = 1000 - 664 = 336, so the editor covers 336 to 976 and leaves 24
    // pixels to the right edge.
    setGeometry(QRect(window->mapToGlobal(QPoint(window->width() - kRightOffset, 0)), QSize(kWidth, kHeight)));
    show();
    raise();
    activateWindow();
}

void TReportEditForm::SetOwnerMemoEnabled(QPlainTextEdit *memo, bool enabled)
{
    memo->setEnabled(enabled);
    QPalette pal = memo->palette();
    // Enabling puts the active base colour back into the disabled group, so a memo disabled later
    // by other means is not silver.
    pal.setColor(QPalette::Disabled, QPalette::Base,
                 enabled ? memo->palette().color(QPalette::Active, QPalette::Base)
                         : VclColor::ToQColor(VclColor::clSilver));
    memo->setPalette(pal);
}

void TReportEditForm::FillSampleMenu()
{
    Menu->FillSampleMenu();
}

void TReportEditForm::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        // Set before the signal, so a close() called from a connected slot cannot send it twice.
        m_closed = true;
        emit EditorClosed(Text(), IsModified());
    }
    event->accept();
}
