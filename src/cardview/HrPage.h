#pragma once
// The "ЧСС" tab: the heart-rate trend with its scroll bar, zoom and mode
// buttons and context menu. The page keeps the trend's view state and the
// prepared trend data; painting reads both and never touches the card.
#include "HrTrendPainter.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QScrollBar;
class QToolButton;
class TButtonTimer;
class TGraphCustomControl;
class TTimerSource;

class THrPage : public QWidget {
    Q_OBJECT
public:
    explicit THrPage(QWidget *parent, TTimerSource *timers = nullptr);
    ~THrPage() override;

    // New data after a load or a filter change; the view state stays.
    void SetData(THrTrendData data);
    const THrTrendData &Data() const { return TrendData; }
    const THrTrendView &View() const { return TrendView; }

    int GetMinuteCount() const { return static_cast<int>(TrendData.MinuteHr.size()); }
    int VisibleMinutes() const;
    void SetHrZoom(int z);
    void UpdateHrScrollBar();
    void SetHrFirstMinute(int m);
    void SetHrCursorMinute(int m);
    void SetCurrentMinute(int m);
    void SetCurrentFragment(int n);
    void SelectFragment(int n);
    void ClearCursorMode();
    void SetBarsMode(bool on);
    void SetFullLevelMode(bool on);
    void ZoomInHSS() { SetHrZoom(TrendView.HrZoom * 2); }
    void ZoomOutHSS() { SetHrZoom(TrendView.HrZoom / 2); }
    void Timer1Timer();
    // Redraws the trend at once unless repainting is suspended.
    void RepaintGraphs();
    void SetRepaintSuspended(bool on) { RepaintSuspended = on; }

    // The lower page control: which page shows and how to switch it.
    std::function<bool()> IsFragmentsPageShown;
    std::function<void(bool fragments)> ShowLowerPage;
    // Called whenever the trend's view changes, for the graphs that scroll,
    // zoom and show the cursor with it.
    std::function<void()> OnViewChanged;
    // After every fragment selection and every move of the cursor minute.
    std::function<void()> OnFragmentSelected;
    std::function<void()> OnCursorMinuteChanged;
    // The floating panel's fragment, marked on the trend while it is shown.
    void SetMiniFragPanel(bool shown, int filteredFragment);

    TGraphCustomControl *PaintBoxHSS = nullptr;
    QScrollBar *ScrollBarHSS = nullptr;
    QToolButton *SpeedButton110 = nullptr; // zoom in
    QToolButton *SpeedButton111 = nullptr; // zoom out
    QToolButton *SpeedButton112 = nullptr; // bars
    QToolButton *SpeedButton113 = nullptr; // scale from zero
    QToolButton *SpeedButton114 = nullptr; // the nearest fragment's floating panel
    QToolButton *SpeedButton115 = nullptr; // the same moment in the full ECG
    QMenu *PopupMenuHSS = nullptr;
    QAction *NHrFindMax = nullptr;
    QAction *NHrFindMin = nullptr;
    // The page image as the last paint left it (one block per paint).
    const QImage &PageImage() const { return Image; }
    // Paints the whole trend into `image` (sized by the caller).
    void RenderTrend(QImage &image);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void TabSheetHSSResize();
    void PaintBoxHSSResize();
    void PaintBoxHSSPaint();
    void PaintBoxHSSMouseDown(Qt::MouseButton button, int x, int y);
    void PaintBoxHSSMouseMove(int x, int y);
    void PaintBoxHSSMouseUp(Qt::MouseButton button);
    void PaintBoxHSSDblClick();
    void PaintBoxHSSKeyDown(int &key, Qt::KeyboardModifiers shift);
    void PopupMenuHSSPopup();
    int MinuteAtX(int x) const;
    int FilteredFragmentCount() const;

    QWidget *PanelHSS = nullptr;
    THrTrendData TrendData;
    THrTrendView TrendView;
    bool Dragging = false;
    bool RepaintSuspended = false;
    QImage Image;
    QImage Scratch;
    std::unique_ptr<TButtonTimer> Timer1;
};
