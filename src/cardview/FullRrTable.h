#pragma once
// The full RR table: every interval of the card one pixel column wide, a
// row per run of intervals as wide as the data column, the clock span of the
// run in the first column. Rows can be resized by the user.
#include "RrPainter.h"

#include <QTableView>

#include <functional>

class QAbstractTableModel;

class TFullRrTable : public QTableView {
    Q_OBJECT
public:
    explicit TFullRrTable(QWidget *parent);

    void SetData(const TRrGraphData *data);
    void SetShowRrNoise(bool on);
    bool ShowRrNoise() const { return ShowNoise; }
    // Intervals per row: the data column's width.
    int RowWidth() const { return DataWidth; }
    // The interval under a point of the view, -1 outside the data.
    int IntervalAt(const QPoint &pos) const;
    void SelectRowOf(int interval);
    // Gives every row the user resized the default height back.
    void RealignFullRRRows();
    void PanelInt2Resize();

    // Double click or Enter on an interval: the page shows it in the short view.
    std::function<void(int interval)> OnShowInterval;
    // Enter on a row: the page centres the row's middle interval, cursor kept.
    std::function<void(int interval)> OnCentreInterval;
    std::function<void()> OnShowShortRR;
    std::function<void()> OnToggleNoise;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    friend class TFullRrDelegate;
    class TModel;
    TModel *Model = nullptr;
    const TRrGraphData *Data = nullptr;
    bool ShowNoise = true;
    int DataWidth = 256;
};
