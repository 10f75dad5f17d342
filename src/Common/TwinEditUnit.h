#pragma once
// Two spin edits that show one value: a threshold that ends one band and
// starts the next is typed in either place. Focusing either edit lights both
// in the highlight colour so the user sees where else the number appears.
#include <QColor>
#include <QObject>

class QSpinBox;

class TTwinEdits : public QObject {
    Q_OBJECT
public:
    // Both edits must outlive this object or share its parent.
    TTwinEdits(QSpinBox *a, QSpinBox *b, QObject *parent, const QColor &highlight = HighlightColor());

    static QColor HighlightColor() { return QColor(0xC0, 0xFF, 0xC0); }

    QSpinBox *EditA() const { return A; }
    QSpinBox *EditB() const { return B; }

    void HighlightTwinEdits();
    void UnhighlightTwinEdits();
    // `to` takes `from`'s value. A spin box that already shows the value
    // raises no change, so the copy back to `from` ends the exchange.
    static void CopyToTwinEdit(QSpinBox *from, QSpinBox *to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetBackground(const QColor &color);
    QSpinBox *A;
    QSpinBox *B;
    QColor Highlight;
};
