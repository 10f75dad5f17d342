/*
 * Turns a comma list of flags into check boxes and back. The functions of the namespace do the
 * list work without a widget: one reads a list, one writes the flags over an old list, one
 * supplies the preset sets. The dialog copies flags into its boxes on opening and on a preset
 * click, and back into ColumnConfig on the confirming button alone, so cancelling leaves the text
 * as it came in. A column's id is at once its place in the list, its label index and its slot in
 * m_boxes.
 */
#include "ExamTableSelectColsFormUnit.h"

#include "DialogButtons.h"
#include "Common/ConfigUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace ExamColumnChoice {

// The default list and the fixed ids come from ConfigUnit, while the arrays here are sized by
// kColumns; a column added on one side alone must stop the build.
static_assert(kColumns == kExamTableColumnCount, "one column count for the setting and the chooser");

// For "1,0, 0" box 0 is ticked, box 1 is not, box 2 is (the leading space makes its item differ
// from "0"), and boxes 3 to 24 are ticked for want of an item.
TFlags FlagsFromList(const QString &list)
{
    const QStringList items = list.split(QLatin1Char(','));
    TFlags flags{};
    for (int i = 0; i < kColumns; ++i)
        flags[size_t(i)] = i >= items.size() || items[i] != QLatin1String("0");
    return flags;
}

QString StoreFlags(const QString &list, const TFlags &flags)
{
    QStringList items = list.split(QLatin1Char(','));
    // The loop below assigns by index, so a short list must be padded first: "1,0" grows to 25
    // items, while one of 27 keeps items 25 and 26.
    while (items.size() < kColumns)
        items << QString();
    for (int i = 0; i < kColumns; ++i)
        items[i] = flags[size_t(i)] ? QStringLiteral("1") : QStringLiteral("0");
    return items.join(QLatin1Char(','));
}

bool IsFixed(int id)
{
    return std::find(std::begin(kExamTableFixedColumns), std::end(kExamTableFixedColumns), id) !=
           std::end(kExamTableFixedColumns);
}

TFlags Preset(TPreset preset)
{
    TFlags flags{};
    switch (preset) {
    case cpMinimum:
        for (int id = 0; id < kColumns; ++id)
            flags[size_t(id)] = IsFixed(id);
        break;
    case cpAll: flags.fill(true); break;
    case cpDefault: flags = FlagsFromList(DefaultExamTableColumnConfig()); break;
    }
    return flags;
}

} // namespace ExamColumnChoice

using namespace ExamColumnChoice;

TExamTableSelectColsForm::TExamTableSelectColsForm(QWidget *owner, const QString &columnConfig)
    : QDialog(owner), ColumnConfig(columnConfig)
{
    setWindowTitle(QStringLiteral("Выбор выводимых колонок"));
    static const char *const kLabels[kColumns] = {
        "Номер измерения", "День", "Время", "Тип измерения", "Положение тела", "САД", "СрАД", "ДАД", "ПАД",
        "ИДП", "Пульс", "САД", "СрАД", "ДАД", "ПАД", "ИДП", "Пульс", "САД", "СрАД", "ДАД", "ПАД", "ИДП", "Пульс",
        "Режим анализа", "Инфо"};
    // Each id from 0 to 24 has to stand in exactly one group: SetFlags and StoreColumnFlags go
    // through all slots of m_boxes, and an id left out would leave a null pointer there.
    const struct {
        const char *Caption;
        std::vector<int> Ids;
    } groups[] = {{" Общие ", {0, 1, 2, 3, 24, 4}},
                  {" Осциллометрия ", {5, 6, 7, 8, 9, 10}},
                  {" Тоны Короткова ", {11, 12, 13, 14, 15, 16}},
                  {" Итоговые данные ", {17, 18, 19, 20, 21, 22, 23}}};
    auto *layout = new QVBoxLayout(this);
    auto *boxes = new QHBoxLayout;
    for (const auto &g : groups) {
        auto *group = new QGroupBox(QString::fromUtf8(g.Caption), this);
        auto *column = new QVBoxLayout(group);
        for (int id : g.Ids) {
            auto *box = new QCheckBox(QString::fromUtf8(kLabels[id]), group);
            box->setObjectName(QStringLiteral("CheckBox%1").arg(id, 2, 10, QLatin1Char('0')));
            box->setChecked(true);
            // The user cannot click a fixed column's box; its state comes from SetFlags alone.
            box->setEnabled(!IsFixed(id));
            m_boxes[size_t(id)] = box;
            column->addWidget(box);
        }
        column->addStretch();
        boxes->addWidget(group);
    }
    layout->addLayout(boxes);

    auto *buttons = new QHBoxLayout;
    const struct {
        const char *Caption;
        void (TExamTableSelectColsForm::*Handler)();
    } presets[] = {{"Выбрать минимум", &TExamTableSelectColsForm::ButtonSelMinClick},
                   {"Выбрать все", &TExamTableSelectColsForm::ButtonSelMaxClick},
                   {"По умолчанию", &TExamTableSelectColsForm::ButtonSelDefClick}};
    for (const auto &p : presets) {
        auto *button = new QPushButton(QString::fromUtf8(p.Caption), this);
        // Enter stays with the confirming button even while a preset button has the focus.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, p.Handler);
        buttons->addWidget(button);
    }
    AddOkCancelButtons(this, buttons, QStringLiteral("Да"), [this] { ButtonOkClick(); }, [this] { ButtonCancelClick(); });
    layout->addLayout(buttons);

    // Has to follow the loops above, which fill m_boxes.
    LoadColumnFlags();
}

void TExamTableSelectColsForm::SetFlags(const TFlags &flags)
{
    for (int id = 0; id < kColumns; ++id)
        m_boxes[size_t(id)]->setChecked(flags[size_t(id)]);
}

void TExamTableSelectColsForm::LoadColumnFlags()
{
    SetFlags(FlagsFromList(ColumnConfig));
}

void TExamTableSelectColsForm::StoreColumnFlags()
{
    TFlags flags{};
    for (int id = 0; id < kColumns; ++id)
        flags[size_t(id)] = m_boxes[size_t(id)]->isChecked();
    // The old list goes in as well, because the items behind the last box are taken from it.
    ColumnConfig = StoreFlags(ColumnConfig, flags);
}

void TExamTableSelectColsForm::ButtonSelMinClick()
{
    SetFlags(Preset(cpMinimum));
}

void TExamTableSelectColsForm::ButtonSelMaxClick()
{
    SetFlags(Preset(cpAll));
}

void TExamTableSelectColsForm::ButtonSelDefClick()
{
    SetFlags(Preset(cpDefault));
}

void TExamTableSelectColsForm::ButtonOkClick()
{
    StoreColumnFlags();
    accept();
}

void TExamTableSelectColsForm::ButtonCancelClick()
{
    reject();
}
