#pragma once
// The integer spin edit of the parameter dialogs. An entry that is not a
// number or lies below the range becomes the minimum, one above it the
// maximum; nothing is ever refused with a message. A range of 0..0 means no
// bounds at all.
#include <QSpinBox>

// The value an entry stands for: clamped when it is a whole number, the
// minimum when it is not.
int ClampSpinText(const QString &text, int min, int max);

class TCSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TCSpinEdit(QWidget *parent = nullptr, int min = 0, int max = 0, int step = 1);
    // 0, 0 lifts the bounds.
    void SetBounds(int min, int max);
    // Applies the rule to the text on show now (the end of an entry).
    void ClampSpinEdit();

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    int valueFromText(const QString &text) const override;
};
