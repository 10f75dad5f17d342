/*
 * Shows intervals as a two-column table in which one pixel of the data column stands for one
 * interval, so the column's width is also the number of intervals per row. The model carries only
 * a row count; the delegate reads the graph data and the width straight from the table and paints
 * both columns itself. Setting data or resizing works out width and rows together, and painting,
 * hit testing, row selection and the Enter key all count on that same width. Requests to the page
 * leave through callbacks, which may be unset.
 */
#include "FullRrTable.h"

#include "CardTexts.h"
#include "RrNavigation.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

class TFullRrTable::TModel : public QAbstractTableModel {
public:
    explicit TModel(QObject *parent) : QAbstractTableModel(parent) {}
    int Rows = 0;
    // The reset makes the view drop its selection and current row, so after each new layout
    // nothing is selected.
    void SetRows(int rows)
    {
        beginResetModel();
        Rows = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : Rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &, int) const override { return {}; }
};

class TFullRrDelegate : public QStyledItemDelegate {
public:
    explicit TFullRrDelegate(TFullRrTable *table) : QStyledItemDelegate(table), Table(table) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const TRrGraphData *d = Table->Data;
        if (!d || d->Count() == 0)
            return;
        const QRect r = option.rect;
        const int w = Table->DataWidth;
        // With a width of 256 and 600 intervals, row 2 runs from 512 to 599: the last row is cut
        // at the end of the data.
        const int first = index.row() * w;
        const int last = std::min(first + w - 1, d->Count() - 1);
        if (index.column() == 0) {
            p->fillRect(r, option.palette.button());
            const TRRInterval a = d->At(first), b = d->At(last);
            const QString text = CardTexts::MinuteToClockText(d->StartHour, d->StartMinute, a.Hour, a.Minute) +
                                 QStringLiteral(" - ") +
                                 CardTexts::MinuteToClockText(d->StartHour, d->StartMinute, b.Hour, b.Minute);
            p->setPen(Qt::black);
            p->drawText(r, Qt::AlignCenter, text);
            // White top and left edges with grey right and bottom ones look raised. The white
            // lines stop a pixel short, which leaves the far corners to the grey.
            p->setPen(Qt::white);
            p->drawLine(r.left(), r.top(), r.right() - 1, r.top());
            p->drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
            p->setPen(QColor(0x80, 0x80, 0x80));
            p->drawLine(r.right(), r.top(), r.right(), r.bottom());
            p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        // A QImage with a zero side is null and cannot be painted on, hence at least one pixel
        // each way.
        QImage row(std::max(r.width(), 1), std::max(r.height(), 1), QImage::Format_RGB32);
        RrPaint::PaintFullRrRow(row, selected ? QColor(0xC0, 0xC0, 0xFF) : QColor(Qt::white), first, last, *d,
                                Table->ShowNoise);
        p->drawImage(r.topLeft(), row);
    }

private:
    TFullRrTable *Table;
};

TFullRrTable::TFullRrTable(QWidget *parent) : QTableView(parent)
{
    Model = new TModel(this);
    setModel(Model);
    setItemDelegate(new TFullRrDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(32);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setMinimumSectionSize(8);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    // Without tracking, moves arrive only while a button is held, and the hint would not follow
    // the mouse.
    setMouseTracking(true);
}

// Keeps just the pointer, which later paints and hit tests read, so the data must stay alive while
// it is set here. Null empties the table.
void TFullRrTable::SetData(const TRrGraphData *data)
{
    Data = data;
    PanelInt2Resize();
}

void TFullRrTable::SetShowRrNoise(bool on)
{
    ShowNoise = on;
    viewport()->update();
}

void TFullRrTable::PanelInt2Resize()
{
    setColumnWidth(0, 80);
    // The data column's width depends on whether the rows it makes need the
    // scroll bar, so it is worked out twice.
    for (int pass = 0; pass < 2; ++pass) {
        DataWidth = FullRrTable::DataColumnWidth(viewport()->width(), 2, showGrid() ? 1 : 0);
        setColumnWidth(1, DataWidth);
        // Rows follow from the width: going from 256 to 200 moves interval 250 from row 0 to row
        // 1.
        Model->SetRows(Data ? FullRrTable::RowCount(Data->Count(), DataWidth) : 0);
    }
}

void TFullRrTable::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    PanelInt2Resize();
}

int TFullRrTable::IntervalAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!Data || !index.isValid() || index.column() != 1)
        return -1;
    // Ten pixels into row 2 at width 256 is interval 522. In a short last row the pixels past the
    // data fall to the check below.
    const int i = index.row() * DataWidth + (pos.x() - visualRect(index).left());
    return i >= 0 && i < Data->Count() ? i : -1;
}

void TFullRrTable::SelectRowOf(int interval)
{
    if (DataWidth <= 0 || Model->Rows == 0)
        return;
    const int row = std::clamp(interval / DataWidth, 0, Model->Rows - 1);
    setCurrentIndex(Model->index(row, 1));
    // Takes all rows to be as tall as this one. With ten visible, row 20 scrolls to 15 and lands
    // near the middle.
    const int visibleRows = std::max(viewport()->height() / std::max(rowHeight(row), 1), 1);
    verticalScrollBar()->setValue(std::max(row - visibleRows / 2, 0)); // scrolled by rows
}

void TFullRrTable::RealignFullRRRows()
{
    verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    for (int r = 0; r < Model->Rows; ++r)
        verticalHeader()->resizeSection(r, verticalHeader()->defaultSectionSize());
}

void TFullRrTable::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        const int r = currentIndex().row();
        // Row 1 at width 256 holds 256 to 511, and (512 + 255) / 2 gives 383. The key is used up
        // even with no callback set.
        if (OnCentreInterval)
            OnCentreInterval((2 * r * DataWidth + DataWidth - 1) / 2);
        return;
    }
    QTableView::keyPressEvent(event);
}

void TFullRrTable::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int i = IntervalAt(event->position().toPoint());
    if (i >= 0 && OnShowInterval)
        OnShowInterval(i);
}

// The table's hint follows the interval under the mouse whatever the graph
// hint setting says.
void TFullRrTable::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    const QString hint = Data ? RrPaint::IntervalHint(*Data, IntervalAt(at)) : QString();
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(viewport()->mapToGlobal(at), hint, viewport());
}

void TFullRrTable::contextMenuEvent(QContextMenuEvent *event)
{
    // A popup of its own that goes once it closes: a menu running a loop on
    // this stack would be freed under it if the card window went meanwhile.
    auto *menu = new QMenu(this);
    // The deletion waits for the event loop, so an action picked as the menu closes still reaches
    // its handler.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    QAction *noise = menu->addAction(QStringLiteral("Показывать шумы"));
    noise->setCheckable(true);
    noise->setChecked(ShowNoise);
    // ShowNoise is not touched here; it changes only through SetShowRrNoise.
    connect(noise, &QAction::triggered, this, [this] {
        if (OnToggleNoise)
            OnToggleNoise();
    });
    menu->addAction(QStringLiteral("Выровнять высоту строк"), this, [this] { RealignFullRRRows(); });
    menu->addAction(QStringLiteral("Краткий график RR"), this, [this] {
        if (OnShowShortRR)
            OnShowShortRR();
    });
    menu->popup(event->globalPos());
}
