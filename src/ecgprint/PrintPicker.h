#pragma once
// The strip of 160-pixel thumbnails in a report part's header from which the
// user picks what the part prints: the fragments of report 03 and the
// full-ECG print labels of report 08. The strip knows cells, scrolling, the
// press position and its one-item menu; what a cell shows and what a pick
// does belong to the print form.
#include <QPoint>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QPainter;
class QScrollBar;
class TGraphCustomControl;

namespace PrintPicker {
constexpr int kCellWidth = 160;
// Cells in a paint box `width` wide, at least 1.
int Capacity(int width);
// First shown item: inside the list, and no empty cell while earlier items exist.
int ClampTop(int n, int count, int capacity);
// Points of one lead of a fragment (500 samples per lead) in `rect`: both
// leads share one scale, each is centred in its own strip.
std::vector<QPoint> FragmentLeadPoints(const std::vector<int> (&leads)[2], int lead, const QRect &rect);
// Points of `count` samples across `rect`; a sample of +range reaches its top,
// -range its bottom. Empty when there are fewer than 2 samples or range < 1.
std::vector<QPoint> ChannelPoints(const std::function<int(int)> &sample, int count, int range, const QRect &rect);
} // namespace PrintPicker

class TPrintPicker : public QWidget {
public:
    TPrintPicker(QWidget *parent, const QString &partNumber);

    std::function<int()> Count;
    // Paints item `item` into the cell whose left edge is x.
    std::function<void(QPainter &, int item, int x, int height)> PaintItem;
    std::function<bool(int item)> IsPicked;  // the menu item's check mark
    std::function<void(int item)> OnPick;    // the menu item and a double click

    int Top() const { return ListTop; }
    int GetCapacity() const;
    void SetTop(int n);
    // Lays the strip out again: the bar is enabled only when items are hidden.
    void PanelResize();
    // The item under a paint-box column, -1 when none lies there.
    int ItemAt(int x) const;
    // What the menu shows for a point of the paint box.
    void MenuPopup(int x);
    void MouseDown(Qt::MouseButton button, int x, int y);
    void DblClick();

    TGraphCustomControl *PaintBox = nullptr;
    QScrollBar *ScrollBar = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *NSelectForPrint = nullptr;
    QPoint LastMouse{-1, -1};

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int ListTop = 0;
    int MenuItem = -1;
};
