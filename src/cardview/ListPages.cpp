/*
 * Shows prepared rows in a flat tree widget, replacing the whole content at each SetRows call.
 */
#include "ListPages.h"

#include "GraphPrimitives.h"

#include <QHeaderView>

TCardListView::TCardListView(QWidget *parent, const QStringList &headers, bool colourRows)
    : QTreeWidget(parent), ColourRows(colourRows)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    // Qt's own striping is on only when SetRows doesn't paint the row backgrounds itself.
    setAlternatingRowColors(!colourRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHeaderLabels(headers);
    header()->setDefaultAlignment(Qt::AlignCenter);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

QColor TCardListView::RowColour(int row, int rowCount)
{
    // Tested before the parity, so a single row counts as the last one. Of five rows, 0 and 2 are
    // light, 1 and 3 darker, and 4 stands out.
    if (row == rowCount - 1)
        return GraphPaint::Bgr(0x80C0FF);
    return GraphPaint::Bgr((row & 1) ? 0xE0E0E0 : 0xF0F0F0);
}

void TCardListView::SetRows(const CardFilling::TListRows &rows)
{
    // Repainting is held back until the rows are in; they are added in one call, which also gives
    // the tree ownership of them.
    setUpdatesEnabled(false);
    clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(static_cast<int>(rows.size()));
    const int count = static_cast<int>(rows.size());
    for (int r = 0; r < count; ++r) {
        QStringList texts{rows[r].Caption};
        texts += rows[r].SubItems;
        auto *item = new QTreeWidgetItem(texts);
        // Starts at 1: the caption column keeps its default alignment.
        for (int c = 1; c < texts.size(); ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
        if (ColourRows)
            for (int c = 0; c < texts.size(); ++c)
                item->setBackground(c, RowColour(r, count));
        items << item;
    }
    addTopLevelItems(items);
    setUpdatesEnabled(true);
}
