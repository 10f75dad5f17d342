#pragma once
// A dialog that stays open while it works: its title-bar close and Escape
// do nothing then, since closing would end the modal loop in the middle of
// an exchange (or free the windows a send still reads). The dialog's own
// buttons are the way out.
#include <QDialog>

class TBusyDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    void reject() override;

protected:
    // True while the work runs.
    virtual bool Busy() const = 0;
    void closeEvent(QCloseEvent *event) override;
};
