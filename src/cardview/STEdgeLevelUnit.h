#pragma once
// The "Пороги ST" dialog: the card's ST rise and decline thresholds, kept as
// the card stores them (128 + steps of the device scale) and shown in
// millivolts. The values change only through the repeat buttons and the
// arrow and keypad keys; the edit boxes only show them.
#include <QDialog>

class QLineEdit;
class QPushButton;
class QLabel;
class TRepeatButton;
class TTimerSource;

class TSTEdgeLevelForm : public QDialog {
    Q_OBJECT
public:
    explicit TSTEdgeLevelForm(QWidget *parent, TTimerSource *timers = nullptr);

    void SetValues(int rise, int decline, int scale);
    void GetValues(int &rise, int &decline) const;
    void SetRiseValue(int v);
    void SetDeclineValue(int v);
    // "0,10 мВ": the stored value in millivolts at the scale.
    static QString ValueText(int v, int scale);

    QLabel *LabelRiseST = nullptr;
    QLineEdit *Edit1 = nullptr;
    TRepeatButton *RepeatButton1plus = nullptr;
    TRepeatButton *RepeatButton1minus = nullptr;
    QLabel *LabelDeclineST = nullptr;
    QLineEdit *Edit2 = nullptr;
    TRepeatButton *RepeatButton2plus = nullptr;
    TRepeatButton *RepeatButton2minus = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int Rise = 133, Decline = 123, Scale = 20;
};
