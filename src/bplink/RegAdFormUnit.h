#pragma once
// The blood-pressure recorder wizard, run modally by the main window. It
// ends with mrYes (QDialog result 6) when it made a card that the main
// window should open; CardFileName then holds that card's full path.
#include <QDialog>

class TRegAdForm : public QDialog {
    Q_OBJECT
public:
    explicit TRegAdForm(QWidget *owner);

    static constexpr int mrYes = 6;

    QString CardFileName;
};
