#include "ReportEditFormUnit.h"

#include "ConfigFileFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TReportEditForm::TReportEditForm(QWidget *owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Заключение лечащего врача"));
    setMaximumSize(800, 600);
    resize(628, 326);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);

    PopupMenu1 = new QMenu(this);
    m_undo = PopupMenu1->addAction(QStringLiteral("Отменить"), Memo1, &QPlainTextEdit::undo);
    PopupMenu1->addSeparator();
    // The template list dialog belongs to the settings windows; until it is
    // there the item is shown but not offered.
    PopupMenu1->addAction(QStringLiteral("Редактировать шаблоны"))->setEnabled(false);
    m_sampleMenu = PopupMenu1->addMenu(QStringLiteral("Вставить шаблон"));
    PopupMenu1->addSeparator();
    m_copy = PopupMenu1->addAction(QStringLiteral("Копировать"), Memo1, &QPlainTextEdit::copy);
    m_paste = PopupMenu1->addAction(QStringLiteral("Вставить"), Memo1, &QPlainTextEdit::paste);
    m_cut = PopupMenu1->addAction(QStringLiteral("Вырезать"), Memo1, &QPlainTextEdit::cut);
    m_delete = PopupMenu1->addAction(QStringLiteral("Удалить"), this,
                                     [this] { Memo1->textCursor().removeSelectedText(); });
    PopupMenu1->addSeparator();
    QAction *all = PopupMenu1->addAction(QStringLiteral("Выделить все"), Memo1, &QPlainTextEdit::selectAll);
    all->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupMenu1Popup();
        PopupMenu1->popup(Memo1->mapToGlobal(pos));
    });
    FillSampleMenu();
}

TReportEditForm::~TReportEditForm() = default;

QString TReportEditForm::Text() const
{
    return Memo1->toPlainText();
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
    Memo1->setPlainText(memo.toPlainText());
    SetModified(memo.document()->isModified());
}

void TReportEditForm::FillSampleMenu()
{
    m_sampleMenu->clear();
    const QStringList &names = GlobalConfig().SampleNames;
    if (names.isEmpty()) {
        m_sampleMenu->addAction(QStringLiteral("Пусто"))->setEnabled(false);
        return;
    }
    for (int i = 0; i < names.size(); ++i) {
        const QString caption = names[i].size() > 64 ? names[i].left(64) + QStringLiteral("...") : names[i];
        m_sampleMenu->addAction(caption, this, [this, i] { InsertSample(i); });
    }
}

void TReportEditForm::InsertSample(int index)
{
    const QStringList &texts = GlobalConfig().SampleTexts;
    if (index >= 0 && index < texts.size())
        Memo1->insertPlainText(texts[index]);
}

void TReportEditForm::PopupMenu1Popup()
{
    const bool selection = Memo1->textCursor().hasSelection();
    m_copy->setEnabled(selection);
    m_cut->setEnabled(selection);
    m_delete->setEnabled(selection);
    m_paste->setEnabled(!QApplication::clipboard()->text().isEmpty());
    m_undo->setEnabled(true);
}

void TReportEditForm::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        m_closed = true;
        emit EditorClosed(Text(), IsModified());
    }
    event->accept();
}
