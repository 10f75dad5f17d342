/*
 * Draws combo box items with a count after the name, in the popup through a delegate and in the
 * closed box through paintEvent. Both take their text from ItemText, which asks CountOfItem anew
 * on each call. Counts are therefore not stored, and a repaint is enough to show changed ones.
 */
#include "CountComboBox.h"

#include "GraphPrimitives.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

QFont ItemFont()
{
    QFont f = GraphPaint::AxisFont();
    f.setBold(true);
    return f;
}

class TCountDelegate : public QStyledItemDelegate {
public:
    // The combo is also the delegate's parent, so Qt deletes the delegate with it and the Combo
    // pointer does not outlive its target.
    TCountDelegate(TCountComboBox *combo, bool centre) : QStyledItemDelegate(combo), Combo(combo), Centre(centre) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        p->setFont(ItemFont());
        p->setPen(selected ? Qt::white : Qt::black);
        const QFontMetrics fm = p->fontMetrics();
        // drawText takes a baseline, so the ascent is added to this top edge. A 12-pixel font
        // centred in a 14-pixel row starts 1 pixel down.
        const int top = Centre ? option.rect.top() + (option.rect.height() - fm.height()) / 2 : option.rect.top();
        p->drawText(option.rect.left() + 2, top + fm.ascent(), Combo->ItemText(index.row()));
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Measured with the count included, as drawn, plus room for the 2-pixel inset.
        return {QFontMetrics(ItemFont()).horizontalAdvance(Combo->ItemText(index.row())) + 8, 14};
    }

private:
    TCountComboBox *Combo;
    bool Centre;
};

} // namespace

TCountComboBox::TCountComboBox(QWidget *parent, bool centreText) : QComboBox(parent)
{
    setItemDelegate(new TCountDelegate(this, centreText));
    setMaxVisibleItems(20);
}

QString TCountComboBox::ItemText(int item) const
{
    // Qt uses index -1 for no selection; the closed box then stays blank.
    if (item < 0 || item >= count())
        return QString();
    return itemText(item) + QStringLiteral(" (") + QString::number(CountOfItem ? CountOfItem(item) : 0) +
           QLatin1Char(')');
}

bool TCountComboBox::SelectPrevious()
{
    if (currentIndex() <= 0)
        return false;
    setCurrentIndex(currentIndex() - 1);
    return true;
}

bool TCountComboBox::SelectNext()
{
    // An empty list has index -1 and last index -1, so it stops here; with items but no selection,
    // the step goes to item 0.
    if (currentIndex() >= count() - 1)
        return false;
    setCurrentIndex(currentIndex() + 1);
    return true;
}

void TCountComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the label from this copy, so the count appears without changing the stored
    // item text.
    option.currentText = ItemText(currentIndex());
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.setFont(ItemFont());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
