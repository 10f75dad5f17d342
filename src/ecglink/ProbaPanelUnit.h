#pragma once
// The live-test page of the recorder window: the graph with its bands, the
// zoom, option, pause and stop buttons, the graph's popup menu, the monitor
// and battery blink timers, and the decoders that drain the live-test
// buffer. The window starts and ends the test (it owns the thread); this
// page shows it.
#include "ProbaGraphUnit.h"
#include "ProbaStreamUnit.h"

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class TRepeatButton;
class TProbaPanel;

// The paint box of the graph: paints and passes the mouse to the page.
class TProbaPaintBox : public QWidget
{
    Q_OBJECT
public:
    explicit TProbaPaintBox(TProbaPanel *panel, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TProbaPanel *m_panel;
};

class TProbaPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TProbaPanel(QWidget *parent);

    // A new live test on `portKind`: empty rings, options and labels as at
    // the start, the accelerometer button only for the framed stream.
    void StartProba(int portKind, bool framed, const std::array<int16_t, 3> &accelOffset);
    void EndProba();

    // The monitor's decoding step for the port kind and stream variant;
    // nothing while paused. One repaint however many packets came.
    void DecodeComProbaStream();
    void DecodeUsbProbaStream();
    void DecodeBthProbaStream(int variant);
    void Decode(int portKind, int variant);

    void SetShowGrid(bool on);
    void SetLabelType(int type);
    void SetShowAxes(bool on);
    void SetShowAccel(bool on);
    void SetPaused(bool on);
    void SetHZoom(int zoom);
    void SetVZoom(int zoom);
    bool Paused() const { return m_paused; }

    void ButtonProbaPauseClick() { SetPaused(!m_paused); }
    void ButtonVZoomPlusClick() { SetVZoom(View.VZoom + 1); }
    void ButtonVZoomMinusClick() { SetVZoom(View.VZoom - 1); }
    void ButtonHZoomPlusClick() { SetHZoom(View.HZoom + 1); }
    void ButtonHZoomMinusClick() { SetHZoom(View.HZoom - 1); }
    void ButtonLabelTypeClick() { SetLabelType(1 - View.LabelType); }
    void ButtonShowAxesClick() { SetShowAxes(!View.ShowAxes); }
    void ButtonAccelClick() { SetShowAccel(!View.ShowAccel); }
    void PanelProbaGraphResize();
    void PopupMenuProbaPopup();
    void MenuDeleteLastLabelClick();
    void MenuDeleteAllLabelsClick();
    void MenuShowGridClick() { SetShowGrid(!View.ShowGrid); }
    void ShowLabelAxesClick() { SetShowAxes(!View.ShowAxes); }
    void TimerBlinkBatteryTimer();

    void PaintBoxProbaGraphPaint(QPainter &painter);
    void PaintBoxProbaGraphMouseDown(QPoint pos, Qt::MouseButton button, bool shift);
    void PaintBoxProbaGraphMouseMove(QPoint pos, bool captured);
    void PaintBoxProbaGraphMouseUp(Qt::MouseButton button);
    void ShowMouseCursor();
    void HideMouseCursor();
    // Repaint requests coalesce: the paint box paints once per event loop turn.
    void Repaint();
    int ProbaLabelCount() const { return int(View.Labels.size()); }

    TFifo ProbaDataFifo{ProbaFifoSize};
    TProbaDecoder Decoder;
    TProbaView View;
    TProbaGraph Graph;

    QWidget *PanelProbaGraph = nullptr;
    TProbaPaintBox *PaintBoxProbaGraph = nullptr;
    QWidget *PanelProbaButton = nullptr;
    TRepeatButton *ButtonVZoomPlus = nullptr;
    TRepeatButton *ButtonVZoomMinus = nullptr;
    TRepeatButton *ButtonHZoomMinus = nullptr;
    TRepeatButton *ButtonHZoomPlus = nullptr;
    QPushButton *ButtonLabelType = nullptr;
    QPushButton *ButtonShowAxes = nullptr;
    QPushButton *ButtonAccel = nullptr;
    QLabel *LabelLabelsMode = nullptr;
    QLabel *LabelAxes = nullptr;
    QLabel *LabelAccelMode = nullptr;
    QLabel *LabelVZoom = nullptr;
    QLabel *LabelHZoom = nullptr;
    QPushButton *ButtonStopProba = nullptr;
    QPushButton *ButtonProbaPause = nullptr;
    QMenu *PopupMenuProba = nullptr;
    QAction *MenuDeleteLastLabel = nullptr;
    QAction *MenuDeleteAllLabels = nullptr;
    QAction *MenuShowGrid = nullptr;
    QAction *ShowLabelAxes = nullptr;
    QTimer *TimerProbaMonitor = nullptr;
    QTimer *TimerBlinkBattery = nullptr;
    // Painted pictures of the option buttons: 0 off, 1 on.
    std::array<QIcon, 2> ImageListLabelsMarks, ImageListAxesMode, ImageListAccelMode;

private:
    QWidget *BuildButtons();
    bool m_paused = false;
};
