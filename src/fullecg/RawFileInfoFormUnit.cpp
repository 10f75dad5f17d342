/*
 * Shows the recording's description in a read-only text box and copies it to the clipboard. The
 * constructor creates the widgets and then fills the text once through FormCreate, which passes
 * each line from RawFileInfo::Build to AddLine and AppendBold. Those two write at the end of the
 * document, so the order of calls is the order of the text.
 */
#include "RawFileInfoFormUnit.h"

#include "FullEcgFrameUnit.h"
#include "RawFileInfo.h"

#include "Common/GuiHelpersUnit.h"
#include "Common/TypedText.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextDocument>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
constexpr uint32_t kRussianLocale = 1049;
}

TRawFileInfoForm::TRawFileInfoForm(QWidget *owner, const TFullEcgHost *cardView, const TRawData &rawData)
    : QDialog(owner), RawData(rawData), CardView(cardView)
{
    setWindowTitle(QStringLiteral("Инфо"));
    resize(520, 420);
    auto *layout = new QVBoxLayout(this);
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setReadOnly(true);
    // The labels end in tabs, so this distance, in pixels, decides where the values line up.
    RichEdit1->setTabStopDistance(40);
    layout->addWidget(RichEdit1, 1);
    auto *buttons = new QHBoxLayout;
    ButtonCopyInfo = new QPushButton(QStringLiteral("Копировать"), this);
    ButtonClose = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addStretch(1);
    buttons->addWidget(ButtonCopyInfo);
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);
    connect(ButtonCopyInfo, &QPushButton::clicked, this, &TRawFileInfoForm::ButtonCopyInfoClick);
    connect(ButtonClose, &QPushButton::clicked, this, &TRawFileInfoForm::ButtonCloseClick);
    // Escape in the read-only text box reaches the dialog, which rejects: the
    // same "cancel" result as the close button.
    FormCreate();
}

void TRawFileInfoForm::FormCreate()
{
    const int hour = CardView ? CardView->GetExamStartHour() : 0;
    const int minute = CardView ? CardView->GetExamStartMinute() : 0;
    for (const RawFileInfo::TLine &line : RawFileInfo::Build(RawData, hour, minute)) {
        AddLine(line.Label);
        if (!line.Value.isEmpty())
            AppendBold(line.Value);
    }
    // Moves the box's own cursor to the start, so the window opens at the top of the text with
    // nothing selected.
    QTextCursor c = RichEdit1->textCursor();
    c.movePosition(QTextCursor::Start);
    RichEdit1->setTextCursor(c);
}

void TRawFileInfoForm::AddLine(const QString &text)
{
    QTextCursor c(RichEdit1->document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat regular;
    regular.setFontWeight(QFont::Normal);
    // The break goes before each line but the first, so the text neither starts nor ends with an
    // extra one. A flag is needed since a line's text may itself be empty.
    if (HasLines)
        c.insertBlock();
    HasLines = true;
    // The format is given outright, or a label would take on the bold of the value before it.
    c.insertText(text, regular);
}

// Starts no new block: the value lands right after the label that AddLine wrote last.
void TRawFileInfoForm::AppendBold(const QString &text)
{
    QTextCursor c(RichEdit1->document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(text, bold);
}

void TRawFileInfoForm::ButtonCopyInfoClick()
{
    // A selection is copied alone; without one the whole text is.
    const QTextCursor c = RichEdit1->textCursor();
    // What the window shows, a no-break space or a line separator in a
    // file's name included.
    const QString text = TypedText::MemoStoredText(c.hasSelection() ? c.selection().toRawText()
                                                                    : RichEdit1->document()->toRawText());
    CopyTextToClipboard(text, kRussianLocale);
}

void TRawFileInfoForm::ButtonCloseClick()
{
    reject();
}
