#pragma once
// The program's drawing surface: a focusable widget that leaves all drawing to
// its owner's OnPaint handler. Unlike a bare paint area it takes the focus on
// a click, keeps the arrow keys inside dialogs and reports focus changes, which
// the graph windows use to move their cursors with the keyboard.
#include <QColor>
#include <QWidget>
#include <functional>

class QPainter;

class TGraphCustomControl : public QWidget
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TGraphCustomControl *Sender)>;
    using TMouseEvent = std::function<void(TGraphCustomControl *Sender, Qt::MouseButton Button,
                                           Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TMouseMoveEvent =
        std::function<void(TGraphCustomControl *Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TKeyEvent =
        std::function<void(TGraphCustomControl *Sender, int &Key, Qt::KeyboardModifiers Shift)>;
    using TKeyPressEvent = std::function<void(TGraphCustomControl *Sender, QChar &Key)>;
    using TMouseWheelEvent = std::function<void(TGraphCustomControl *Sender,
                                                Qt::KeyboardModifiers Shift, int WheelDelta, int X,
                                                int Y, bool &Handled)>;

    explicit TGraphCustomControl(QWidget *parent = nullptr);

    // Painter of the paint in progress; valid only inside OnPaint (and Paint).
    QPainter *Canvas() const { return m_canvas; }

    // Background colour. While ParentColor is set the parent's colour shows
    // through; setting a colour clears ParentColor.
    QColor Color() const;
    void SetColor(const QColor &color);
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool on);

    bool TabStop() const { return focusPolicy() == Qt::StrongFocus; }
    void SetTabStop(bool on);

    TNotifyEvent OnPaint;
    TNotifyEvent OnGetFocus;
    TNotifyEvent OnLostFocus;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

protected:
    // Draws the control; the canvas already holds the control's font, and the
    // background has been erased in Color().
    virtual void Paint();

    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void keyReleaseEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    // What every press does, the second one of a double click included.
    void MouseDown(QMouseEvent *e);

    QPainter *m_canvas = nullptr;
    QColor m_color;
    bool m_parentColor = true;
    bool m_pressedInside = false;
};
