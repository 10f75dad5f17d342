#pragma once
// The blood-pressure recorder wizard, run modally by the main window. It
// ends with mrYes (QDialog result 6) when it made a card that the main
// window should open; CardFileName then holds that card's full path.
#include <QDialog>

class QLineEdit;
class QToolButton;
class QWidget;

class TRegAdForm : public QDialog {
    Q_OBJECT
public:
    explicit TRegAdForm(QWidget *owner);

    static constexpr int mrYes = 6;

    QString CardFileName;

    // The existing card the measurements are added to, picked with the
    // program's card chooser.
    QWidget *PanelState03 = nullptr;
    QLineEdit *EditCardName = nullptr;
    QToolButton *PNGButtonSelectCard = nullptr;
    void PNGButtonSelectCardClick();
};
