#pragma once
// The card window's list views: one row per hour or minute, in the row
// colours of the table pages (alternating greys, the sums row orange).
#include "CardFilling.h"

#include <QTreeWidget>


class TCardListView : public QTreeWidget {
    Q_OBJECT
public:
    TCardListView(QWidget *parent, const QStringList &headers, bool colourRows);
    void SetRows(const CardFilling::TListRows &rows);
    // Row colour by index, the last row standing out.
    static QColor RowColour(int row, int rowCount);

private:
    bool ColourRows = false;
};
