#pragma once
// Pieces the signal and bell tabs share: the seven-item channel menu, the
// "no data" stub, and the measurement behind a table row.
#include "bpdata/PresSignalData.h"

#include <QString>
#include <array>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;
class TAdExamRecord;
class TPressureViewForm;

struct TChannelMenu {
    QMenu *Menu = nullptr;
    std::array<QAction *, AdSignalTypeCount> Items{}; // by channel code
};

// Items "Давление" ... "Уровень батареи" named `itemPrefix` + Pres, Puls,
// Ecg1, Ecg2, Kor, Acc, VBat, all disabled until a record enables them. On
// opening the menu checks the item of `current()`; an item runs `choose`.
// The button pops the menu up at its bottom-left corner.
TChannelMenu CreateChannelMenu(QWidget *owner, QToolButton *button, const QString &menuName,
                               const QString &itemPrefix, std::function<int()> current,
                               std::function<void(int)> choose);
// Enables exactly the items of the channels present.
void EnableChannelItems(const TChannelMenu &menu, const TSignalChannelSet &present);

QLabel *CreateStubLabel(QWidget *parent, const QString &name, const QString &text);

// The measurement at a record-list index; null for an event or no record.
TAdExamRecord *MeasurementAt(const TPressureViewForm &form, int index);
