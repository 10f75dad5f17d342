/*
 * Lets the user type a name or pick one from a list that lives in the global settings. The list
 * widget is only a copy of that setting: the add, edit and delete commands change the setting
 * first and then refill the widget from it. A click copies a row into the name field, and OK reads
 * the field alone, so it is the one source of the result. Changes to the list take effect at once
 * and stay when the dialog is cancelled.
 */
#include "RawNewFragmentDialogUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/Cp1251Validator.h"
#include "Common/ModalRunner.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QStringList &NameList()
{
    // A reference to the live setting, not a copy: whatever is appended, replaced or removed
    // through it changes the settings in memory.
    return GlobalConfig().RawSampleLabelNames;
}

void AddUnique(const QString &name)
{
    // Case counts, so "Pause" and "pause" are two entries, while a second "Pause" is dropped.
    if (!NameList().contains(name, Qt::CaseSensitive))
        NameList().append(name);
}

} // namespace

TRawNewFragmentDialog::TRawNewFragmentDialog(QWidget *owner, QWidget *cardView) : QDialog(owner), CardView(cardView)
{
    // Naming the hints one by one leaves a title bar without a close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *root = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Название фрагмента ЭКГ:"), this);
    EditName = new QLineEdit(this);
    // Names are kept in the card's label lines and the settings, one line
    // each, in code page 1251.
    GuardTypedText(EditName, TypedText::TStore::Cp1251);
    root->addWidget(Label1);
    root->addWidget(EditName);
    auto *middle = new QHBoxLayout;
    ListBoxNameList = new QListWidget(this);
    middle->addWidget(ListBoxNameList, 1);
    auto *tools = new QVBoxLayout;
    const auto tool = [this, tools](const QString &text, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(hint);
        b->setFixedSize(26, 26);
        tools->addWidget(b);
        return b;
    };
    SpeedButtonAddNameToList = tool(QStringLiteral("+"), QStringLiteral("Добавить название в список"));
    SpeedButtonEditNameInList = tool(QStringLiteral("✎"), QStringLiteral("Изменить название в списке"));
    SpeedButtonDeleteNameFromList = tool(QStringLiteral("−"), QStringLiteral("Удалить название из списка"));
    tools->addStretch(1);
    middle->addLayout(tools);
    root->addLayout(middle, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButtonOk = new QPushButton(QStringLiteral("Да"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    // Enter in the name field then acts as OK.
    ButtonOk->setDefault(true);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    root->addLayout(buttons);
    resize(360, 300);

    connect(ListBoxNameList, &QListWidget::itemClicked, this, [this] { ListBoxNameListClick(); });
    connect(ListBoxNameList, &QListWidget::itemDoubleClicked, this, [this] { ListBoxNameListDblClick(); });
    connect(ButtonOk, &QPushButton::clicked, this, &TRawNewFragmentDialog::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TRawNewFragmentDialog::ButtonCancelClick);
    connect(SpeedButtonAddNameToList, &QToolButton::clicked, this,
            &TRawNewFragmentDialog::SpeedButtonAddNameToListClick);
    connect(SpeedButtonEditNameInList, &QToolButton::clicked, this,
            &TRawNewFragmentDialog::SpeedButtonEditNameInListClick);
    connect(SpeedButtonDeleteNameFromList, &QToolButton::clicked, this,
            &TRawNewFragmentDialog::SpeedButtonDeleteNameFromListClick);
    // Must come after the widgets are made, since it fills ListBoxNameList.
    FormCreate();
}

void TRawNewFragmentDialog::FormCreate()
{
    FillList();
}

// Edit and delete use the widget's row as an index into the setting, so row n must show entry n.
// Refilling in the setting's order, with the widget left unsorted, keeps that true. The current
// row is lost on the way.
void TRawNewFragmentDialog::FillList()
{
    ListBoxNameList->clear();
    ListBoxNameList->addItems(NameList());
}

void TRawNewFragmentDialog::SetName(const QString &text)
{
    EditName->setText(text.trimmed());
}

QString TRawNewFragmentDialog::GetName() const
{
    // Trimmed here as well as in SetName, because the user may type spaces: "  Pause " gives
    // "Pause", and spaces alone give an empty name.
    return EditName->text().trimmed();
}

void TRawNewFragmentDialog::ListBoxNameListClick()
{
    // With no current row the typed name is left as it is.
    if (QListWidgetItem *item = ListBoxNameList->currentItem())
        EditName->setText(item->text().trimmed());
}

void TRawNewFragmentDialog::ListBoxNameListDblClick()
{
    // The row has to reach the name field first, as ButtonOkClick takes the name from there.
    ListBoxNameListClick();
    ButtonOkClick();
}

void TRawNewFragmentDialog::ButtonOkClick()
{
    const QString name = GetName();
    // An empty name keeps the dialog open, so an accepted dialog has a name to give.
    if (name.isEmpty())
        return;
    AddUnique(name);
    accept();
}

void TRawNewFragmentDialog::ButtonCancelClick()
{
    reject();
}

// `text` is both the starting value and the answer; it is written only on OK, so after a cancel
// the caller still has what it passed in.
bool TRawNewFragmentDialog::AskName(const QString &caption, const QString &prompt, QString &text)
{
    QInputDialog box(this);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(text);
    // The input box makes its own field, so it is looked up as a child to get the same code page
    // guard as EditName.
    if (auto *field = box.findChild<QLineEdit *>())
        GuardTypedText(field, TypedText::TStore::Cp1251);
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Отмена"));
    if (ModalRunner::Exec(box) != QDialog::Accepted)
        return false;
    text = box.textValue();
    return true;
}

void TRawNewFragmentDialog::SpeedButtonAddNameToListClick()
{
    QString text = QStringLiteral("Фрагмент без названия");
    if (!AskName(QStringLiteral("Новая метка"), QStringLiteral("Введите имя метки:"), text))
        return;
    AddUnique(text);
    FillList();
}

void TRawNewFragmentDialog::SpeedButtonEditNameInListClick()
{
    const int row = ListBoxNameList->currentRow();
    // The row is -1 when nothing is current; the upper bound guards the direct indexing below.
    if (row < 0 || row >= NameList().size())
        return;
    // Works on a copy, so the entry changes only after the box is accepted.
    QString text = NameList()[row];
    if (!AskName(QStringLiteral("Редактирование метки"), QStringLiteral("Введите новое имя метки:"), text))
        return;
    NameList()[row] = text;
    FillList();
}

void TRawNewFragmentDialog::SpeedButtonDeleteNameFromListClick()
{
    const int row = ListBoxNameList->currentRow();
    if (row < 0 || row >= NameList().size())
        return;
    // Any answer other than Yes keeps the entry.
    if (AppMessageBox::Show(this, QStringLiteral("Действительно удалить метку?"), QStringLiteral("Вопрос"),
                            AppMessageBox::IconQuestion, AppMessageBox::ButtonsYesNo) != AppMessageBox::mrYes)
        return;
    NameList().removeAt(row);
    FillList();
}
