/*
 * Builds a memo's context menu and fills its template submenu from the settings. A request for the
 * menu first runs PopupMenuPopup to set which items are enabled, then shows it; choosing a
 * template reads its text from the settings at that moment and inserts it.
 */
#include "ReportMemoMenu.h"

#include "ConfigFileFormat.h"
#include "SampleFormsUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>

QString SampleMenuCaption(const QString &name)
{
    // Cut before the ampersands are doubled, so a pair is never split: 65 characters give 64 plus
    // three dots, and each "&" then adds one more.
    QString caption = name.size() > 64 ? name.left(64) + QStringLiteral("...") : name;
    // A menu reads "&" as the mnemonic mark; doubled it shows as itself.
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return caption;
}

TReportMemoMenu::TReportMemoMenu(QPlainTextEdit *memo, QWidget *menuParent) : QObject(memo), Memo(memo)
{
    PopupMenu = new QMenu(menuParent);
    Undo = PopupMenu->addAction(QStringLiteral("Отменить"), Memo, &QPlainTextEdit::undo);
    PopupMenu->addSeparator();
    EditSamples = PopupMenu->addAction(QStringLiteral("Редактировать шаблоны"), this,
                                       &TReportMemoMenu::EditSamplesClick);
    PasteSampleMenu = PopupMenu->addMenu(QStringLiteral("Вставить шаблон"));
    PopupMenu->addSeparator();
    Copy = PopupMenu->addAction(QStringLiteral("Копировать"), Memo, &QPlainTextEdit::copy);
    Paste = PopupMenu->addAction(QStringLiteral("Вставить"), Memo, &QPlainTextEdit::paste);
    Cut = PopupMenu->addAction(QStringLiteral("Вырезать"), Memo, &QPlainTextEdit::cut);
    // Removes the selection without touching the clipboard, unlike Cut.
    Delete = PopupMenu->addAction(QStringLiteral("Удалить"), this, [this] { Memo->textCursor().removeSelectedText(); });
    PopupMenu->addSeparator();
    SelectAll = PopupMenu->addAction(QStringLiteral("Выделить все"), Memo, &QPlainTextEdit::selectAll);
    Memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupMenuPopup();
        PopupMenu->popup(Memo->mapToGlobal(pos));
    });
    FillSampleMenu();
}

void TReportMemoMenu::FillSampleMenu()
{
    PasteSampleMenu->clear();
    const QStringList &names = GlobalConfig().SampleNames;
    if (names.isEmpty()) {
        PasteSampleMenu->addAction(QStringLiteral("Пусто"))->setEnabled(false);
        return;
    }
    // Each item keeps an index, not the text, so the submenu has to be refilled when the templates
    // change order or number.
    for (int i = 0; i < names.size(); ++i)
        PasteSampleMenu->addAction(SampleMenuCaption(names[i]), this, [this, i] { InsertSample(i); });
}

void TReportMemoMenu::InsertSample(int index)
{
    const QStringList &texts = GlobalConfig().SampleTexts;
    // Names and texts are separate lists, so an index taken from the names is checked against the
    // texts; out of range, nothing is inserted.
    if (index >= 0 && index < texts.size())
        Memo->insertPlainText(texts[index]);
}

void TReportMemoMenu::PopupMenuPopup()
{
    const bool selection = Memo->textCursor().hasSelection();
    Copy->setEnabled(selection);
    Cut->setEnabled(selection);
    Delete->setEnabled(selection);
    Paste->setEnabled(!QApplication::clipboard()->text().isEmpty());
    Undo->setEnabled(true);
}

void TReportMemoMenu::EditSamplesClick()
{
    // On false the submenu stays as it was.
    if (EditConclusionSamples())
        FillSampleMenu();
}
