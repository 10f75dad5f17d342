#pragma once
// The button row of the record dialogs: a stretch, then the confirming
// button (the default one, Enter presses it) and the cancel button.
#include <functional>

class QBoxLayout;
class QPushButton;
class QString;
class QWidget;

// Adds both buttons to `row`; each runs its handler when clicked.
void AddOkCancelButtons(QWidget *parent, QBoxLayout *row, const QString &okCaption, std::function<void()> onOk,
                        std::function<void()> onCancel);
