/*
 * Builds the channel menu and the stub label and finds the measurement at a list index. The menu
 * keeps no channel of its own: it asks `current` when it opens and hands a click to `choose`. Its
 * items appear in table order but are stored by channel code, so callers index them directly.
 */
#include "PresSignalParts.h"

#include "PressureViewFormUnit.h"
#include "bpdata/PresCardDocument.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace {

// Menu order; the code is the channel.
struct TChannelItem {
    int Code;
    const char *Suffix;
};
// Each code below AdSignalTypeCount needs an entry here: a missing one would leave a null in
// Items, which the loops over all codes dereference.
const TChannelItem kChannelItems[] = {{astPressure, "Pres"}, {astPulsation, "Puls"}, {astEcg1, "Ecg1"},
                                      {astEcg2, "Ecg2"},     {astKorotkoff, "Kor"},  {astAccel, "Acc"},
                                      {astBattery, "VBat"}};

} // namespace

TChannelMenu CreateChannelMenu(QWidget *owner, QToolButton *button, const QString &menuName,
                               const QString &itemPrefix, std::function<int()> current,
                               std::function<void(int)> choose)
{
    TChannelMenu m;
    m.Menu = new QMenu(owner);
    m.Menu->setObjectName(menuName);
    for (const TChannelItem &c : kChannelItems) {
        QAction *item = m.Menu->addAction(GetSignalChannelName(c.Code));
        item->setObjectName(itemPrefix + QLatin1String(c.Suffix));
        item->setCheckable(true);
        item->setEnabled(false);
        m.Items[size_t(c.Code)] = item;
        const int code = c.Code;
        // With `owner` as context the connection ends when the owner is destroyed, so callbacks
        // that capture the page are not run after it.
        QObject::connect(item, &QAction::triggered, owner, [choose, code] { choose(code); });
    }
    // The lambda needs its own copy of the pointers, as `m` is gone by the time the menu opens.
    const auto items = m.Items;
    QObject::connect(m.Menu, &QMenu::aboutToShow, owner, [items, current] {
        // A click toggles a checkable item by itself, so each opening sets all the marks anew from
        // the current channel.
        for (int code = 0; code < AdSignalTypeCount; ++code)
            items[size_t(code)]->setChecked(code == current());
    });
    QMenu *menu = m.Menu;
    QObject::connect(button, &QToolButton::clicked, owner,
                     [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    return m;
}

void EnableChannelItems(const TChannelMenu &menu, const TSignalChannelSet &present)
{
    for (int code = 0; code < AdSignalTypeCount; ++code)
        menu.Items[size_t(code)]->setEnabled(present[size_t(code)]);
}

QLabel *CreateStubLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *stub = new QLabel(text, parent);
    stub->setObjectName(name);
    stub->setAlignment(Qt::AlignCenter);
    stub->setAutoFillBackground(true);
    return stub;
}

TAdExamRecord *MeasurementAt(const TPressureViewForm &form, int index)
{
    const TAdRecordList &list = form.Card()->RecordList;
    // The range is tested before the kind is read, so -1 for no selection simply gives null.
    if (index < 0 || index >= int(list.size()) || list[size_t(index)]->Kind != adrMeasurement)
        return nullptr;
    // The list keeps ownership; the pointer holds only while the record stays in the list.
    return list[size_t(index)].get();
}
