#pragma once
// The small floating panel over the heart-rate trend that shows the fragment
// nearest to the trend's cursor as a two-lead thumbnail. It can be stepped
// through the fragment list, dragged over the window's main panel, and opens
// its fragment on the fragments page.
#include <QFrame>
#include <QImage>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class TGraphCustomControl;
struct TFragment;

class TMiniFragPanel : public QFrame {
    Q_OBJECT
public:
    explicit TMiniFragPanel(QWidget *parent);
    ~TMiniFragPanel() override;

    std::function<int()> FilteredCount;
    std::function<int(int n)> FilteredToFragmentIndex;
    std::function<bool(int card, TFragment &out)> ReadFragment;
    std::function<void()> OnClose;
    std::function<void(int filtered)> OnOpenFragment; // the fragments page on that fragment
    std::function<void()> OnChanged;                 // the trend marks the panel's fragment

    int MiniFragCurrent = -1; // filtered index
    void RefreshMiniFragPanel();
    void HssMiniFragPrevButtonClick();
    void HssMiniFragNextButtonClick();
    void HssMiniFragGraphDblClick();
    // Nearest fragment (first on ties) of the filtered list to a minute.
    static int NearestFragment(int count, const std::function<int(int n)> &minuteOfFiltered, int minute);

    QToolButton *HssMiniFragPrevButton = nullptr;
    QToolButton *HssMiniFragNextButton = nullptr;
    QToolButton *HssMiniFragMoveButton = nullptr;
    QToolButton *HssMiniFragCloseButton = nullptr;
    TGraphCustomControl *HssMiniFragGraph = nullptr;
    QLabel *HssMiniFragInfo = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void HssMiniFragGraphPaint();
    void DragStart(QWidget *control, const QPoint &screen);
    void DragMove(QWidget *control, const QPoint &screen);
    void DragEnd(QWidget *control);

    bool MiniFragDragging = false;
    int MiniFragDragScreenX = 0, MiniFragDragScreenY = 0;
    QImage Scratch;
    std::unique_ptr<TFragment> Record;
};
