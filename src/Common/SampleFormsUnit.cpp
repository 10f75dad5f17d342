/*
 * Shows two modal dialogs that edit name and text pairs, and copies the result back into the
 * global config. EditConclusionSamples fills the list form, runs it, and takes the lists back only
 * on acceptance. Adding and editing both go through the one shared editor form in a fixed order:
 * SetSample, exec, then GetSample if accepted. In the list form Names, Texts and the widget's rows
 * share one index, so each change has to touch all three. CreateSampleForms has to run first;
 * without the forms the entry points return quietly.
 */
#include "SampleFormsUnit.h"

#include "AppMessageBox.h"
#include "ConfigFileFormat.h"
#include "Cp1251Validator.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QVBoxLayout>

TSampleListForm *SampleListForm = nullptr;
TSampleEditForm *SampleEditForm = nullptr;

namespace {

QLabel *BoldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel guesses the format by default; plain text keeps characters such as "<" from being
    // read as markup.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QFont ArialFont()
{
    return QFont(QStringLiteral("Arial"), 9);
}

void CentreOnScreen(QWidget *form)
{
    // A form with no screen of its own falls back to the primary one, and with no screen at all it
    // stays where it is.
    const QScreen *screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // On an available area of 1920 by 1040 at the origin the centre is (959, 519), so a form of
    // 792 by 413 goes to (563, 313).
    form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
}

} // namespace

// ---- One template ----------------------------------------------------------

TSampleEditForm::TSampleEditForm(QWidget *owner) : QDialog(owner)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(792, 413);
    Label1 = BoldLabel(QStringLiteral("Название шаблона"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setFont(ArialFont());
    // Templates are kept in the settings and pasted into conclusions, both
    // in code page 1251; the name is one line.
    GuardTypedText(Edit1, TypedText::TStore::Cp1251);
    Label2 = BoldLabel(QStringLiteral("Текст шаблона"), this);
    // The local pointer is needed because Memo1 is declared as a plain QPlainTextEdit, through
    // which SetStore cannot be reached.
    auto *memo = new TTextMemo(this);
    memo->SetStore(TypedText::TStore::Cp1251);
    Memo1 = memo;
    Memo1->setFont(ArialFont());
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ButtonOk = new QPushButton(QStringLiteral("Да"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    // Enter in the name field presses this button. With auto-default off, the cancel button does
    // not take that role over when it gets the focus. Inside the memo Enter still makes a new
    // line.
    ButtonOk->setDefault(true);
    ButtonOk->setAutoDefault(false);
    ButtonCancel->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addWidget(Label2);
    layout->addWidget(Memo1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonOk, &QPushButton::clicked, this, &TSampleEditForm::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Call before every exec: the form is reused, so whatever was typed last time stays in the fields
// until they are overwritten here. Setting the texts this way also clears the undo history, so
// Ctrl+Z cannot bring back the previous template.
void TSampleEditForm::SetSample(const QString &caption, const QString &name, const QString &text)
{
    CentreOnScreen(this);
    setWindowTitle(caption);
    Edit1->setText(name);
    Memo1->setPlainText(text);
}

// Meant for use after an accepted exec, when ButtonOkClick has already checked both fields and
// trimmed the name.
void TSampleEditForm::GetSample(QString &name, QString &text) const
{
    name = Edit1->text();
    text = MemoText(*Memo1);
}

void TSampleEditForm::ButtonOkClick()
{
    const QString name = Edit1->text().trimmed();
    if (name.isEmpty()) {
        AppMessageBox::Show(this, QStringLiteral("Название шаблона пустое"), QStringLiteral("Ошибка"),
                            AppMessageBox::IconNone);
        // Returning without accept keeps the dialog open with the typed text intact.
        return;
    }
    // Blanks and line breaks are a text too: only a truly empty memo is
    // refused.
    if (Memo1->document()->isEmpty()) {
        AppMessageBox::Show(this, QStringLiteral("Текст шаблона пуст"), QStringLiteral("Ошибка"),
                            AppMessageBox::IconNone);
        return;
    }
    // GetSample reads the field again, so the trimmed name has to be put back: "  A " is stored as
    // "A". The text itself is not trimmed.
    Edit1->setText(name);
    accept();
}

// The reused form would otherwise open with the focus where the last session left it.
void TSampleEditForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
}

// ---- The list ----------------------------------------------------------------

TSampleListForm::TSampleListForm(QWidget *owner) : QDialog(owner)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QStringLiteral("Шаблоны"));
    resize(792, 323);
    LabelInfo = BoldLabel(QStringLiteral("Список шаблонов"), this);
    ListBoxSample = new QListWidget(this);
    ListBoxSample->setFont(ArialFont());
    ListBoxSample->setUniformItemSizes(true);
    // Lets eventFilter see the list's keys before the list widget handles them itself.
    ListBoxSample->installEventFilter(this);
    ButtonOk = new QPushButton(QStringLiteral("Сохранить"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonAddSample = new QPushButton(QStringLiteral("Добавить шаблон"), this);
    ButtonEditSample = new QPushButton(QStringLiteral("Редактировать шаблон"), this);
    ButtonDeleteSample = new QPushButton(QStringLiteral("Удалить шаблон"), this);
    // With no default or auto-default button, Enter in the list is free to mean "edit" and cannot
    // close the dialog by pressing a button.
    for (QPushButton *b : {ButtonOk, ButtonCancel, ButtonAddSample, ButtonEditSample, ButtonDeleteSample})
        b->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelInfo);
    layout->addWidget(ListBoxSample, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ButtonAddSample);
    buttons->addWidget(ButtonEditSample);
    buttons->addWidget(ButtonDeleteSample);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonAddSample, &QPushButton::clicked, this, &TSampleListForm::ButtonAddSampleClick);
    connect(ButtonEditSample, &QPushButton::clicked, this, &TSampleListForm::ButtonEditSampleClick);
    connect(ButtonDeleteSample, &QPushButton::clicked, this, &TSampleListForm::ButtonDeleteSampleClick);
    // The signal's item is dropped; the slot looks the row up from the selection, which the first
    // click has already set.
    connect(ListBoxSample, &QListWidget::itemDoubleClicked, this, &TSampleListForm::ButtonEditSampleClick);
}

// Rebuilds all three parallel lists from nothing. With 3 names and 2 texts the third pair gets an
// empty text; texts beyond the last name are dropped.
void TSampleListForm::SetSamples(const QStringList &names, const QStringList &texts)
{
    CentreOnScreen(this);
    Names.clear();
    Texts.clear();
    ListBoxSample->clear();
    for (int i = 0; i < names.size(); ++i) {
        Names << names[i];
        // The settings keep the lists in step; a short text list reads as
        // empty texts rather than shifting the pairs.
        Texts << (i < texts.size() ? texts[i] : QString());
        ListBoxSample->addItem(names[i]);
    }
}

void TSampleListForm::GetSamples(QStringList &names, QStringList &texts) const
{
    names = Names;
    texts = Texts;
}

// Asks for the selection and not the current row, since Qt can make a row current without
// selecting it. -1 means nothing is selected, and the callers then do nothing.
int TSampleListForm::FirstSelectedRow() const
{
    for (int row = 0; row < ListBoxSample->count(); ++row)
        if (ListBoxSample->item(row)->isSelected())
            return row;
    return -1;
}

void TSampleListForm::ButtonAddSampleClick()
{
    if (!SampleEditForm)
        return;
    SampleEditForm->SetSample(QStringLiteral("Добавление нового шаблона"), QString(), QString());
    if (SampleEditForm->exec() != QDialog::Accepted)
        return;
    QString name, text;
    SampleEditForm->GetSample(name, text);
    // The new pair goes to the end of all three lists, which keeps the existing indexes valid.
    Names << name;
    Texts << text;
    ListBoxSample->addItem(name);
}

void TSampleListForm::ButtonEditSampleClick()
{
    const int row = FirstSelectedRow();
    if (row < 0 || !SampleEditForm)
        return;
    // The editor is modal, so the list cannot change while it is open and the row still names the
    // same pair afterwards.
    SampleEditForm->SetSample(QStringLiteral("Редактирование шаблона"), Names[row], Texts[row]);
    if (SampleEditForm->exec() != QDialog::Accepted)
        return;
    // Writes straight into the stored pair through the references; the visible row has to be
    // refreshed separately.
    SampleEditForm->GetSample(Names[row], Texts[row]);
    ListBoxSample->item(row)->setText(Names[row]);
}

void TSampleListForm::ButtonDeleteSampleClick()
{
    const int row = FirstSelectedRow();
    if (row < 0)
        return;
    Names.removeAt(row);
    Texts.removeAt(row);
    // takeItem hands the item over to the caller, so it must be deleted here.
    delete ListBoxSample->takeItem(row);
}

void TSampleListForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ListBoxSample->setFocus();
}

bool TSampleListForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListBoxSample && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The modifier tells the keypad plus from the one in the main block, which goes on to the
        // list as usual. Returning true stops the list from handling the key too.
        if (key->key() == Qt::Key_Plus && (key->modifiers() & Qt::KeypadModifier)) {
            ButtonAddSampleClick();
            return true;
        }
        // Key_Return is the main key and Key_Enter the one on the keypad.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            ButtonEditSampleClick();
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            ButtonDeleteSampleClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Program-wide forms ---------------------------------------------------------

void CreateSampleForms()
{
    // Each form is made only if absent, so a repeated call changes nothing. They have no parent,
    // hence FreeSampleForms has to delete them.
    if (!SampleListForm)
        SampleListForm = new TSampleListForm;
    if (!SampleEditForm)
        SampleEditForm = new TSampleEditForm;
}

void FreeSampleForms()
{
    delete SampleListForm;
    // Null again, so the checks elsewhere hold and the forms can be created anew.
    SampleListForm = nullptr;
    delete SampleEditForm;
    SampleEditForm = nullptr;
}

bool EditConclusionSamples()
{
    if (!SampleListForm || !SampleEditForm)
        return false;
    TConfigFile &config = GlobalConfig();
    SampleListForm->SetSamples(config.SampleNames, config.SampleTexts);
    if (SampleListForm->exec() != QDialog::Accepted)
        return false;
    // Both lists are replaced together, which keeps the pairs in step. True means the dialog was
    // accepted, even if nothing was edited.
    SampleListForm->GetSamples(config.SampleNames, config.SampleTexts);
    return true;
}
