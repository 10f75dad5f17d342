#pragma once
// The filter combo boxes of the card window: each item drawn in bold 8 pt
// with its count after the name, "PAUSE (12)"; white on the selection.
#include <QComboBox>

#include <functional>

class TCountComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TCountComboBox(QWidget *parent, bool centreText);
    // Count shown after item i's text.
    std::function<int(int item)> CountOfItem;
    QString ItemText(int item) const;
    // Next or previous item, without wrapping; false when there is none.
    bool SelectPrevious();
    bool SelectNext();

protected:
    void paintEvent(QPaintEvent *event) override;
};
