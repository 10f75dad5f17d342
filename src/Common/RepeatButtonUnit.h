#pragma once
// Flat self-painted push button that repeats its click while held: one click
// at the press, then after DelayOne one click every DelayTwo until release.
// OnClick comes only from pressing and repeating, never from the release.
#include "TimerSourceUnit.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TRepeatButton : public QWidget
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TRepeatButton *Sender)>;

    // `timers` lets tests drive the timing; it must outlive the button.
    explicit TRepeatButton(QWidget *parent = nullptr, TTimerSource *timers = nullptr);
    ~TRepeatButton() override;

    QString Caption() const { return m_caption; }
    virtual void SetCaption(const QString &caption);
    // Colour of the caption text (the face is always the button face colour).
    QColor Color() const { return m_color; }
    void SetColor(const QColor &color);
    int DelayOne() const { return m_delayOne; }
    int DelayTwo() const { return m_delayTwo; }
    void SetDelayOne(int ms) { m_delayOne = ms; }
    void SetDelayTwo(int ms) { m_delayTwo = ms; }
    int Spacing() const { return m_spacing; }
    void SetSpacing(int spacing);
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout layout);
    bool Pressed() const { return m_pressed; }
    void SetPressed(bool pressed);
    bool Held() const { return m_held; }
    // Copies the picture; the caller keeps its own. A null image is ignored.
    void SetGlyph(const QImage &glyph);
    const QImage &Glyph() const { return m_glyph; }

    // Where glyph and caption are drawn (before the one-pixel shift of a
    // pressed button); an absent part gets an empty rectangle.
    struct TFacePlaces {
        QRect glyph;
        QRect caption;
    };
    static TFacePlaces FacePlaces(const QSize &button, const QSize &glyph, const QSize &caption,
                                  TButtonLayout layout, int spacing);

    TNotifyEvent OnClick;
    TNotifyEvent OnPressed;
    TNotifyEvent OnReleased;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void hideEvent(QHideEvent *) override;
    void changeEvent(QEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FuncOnPressed();
    void FuncOnReleased();
    void FuncOnTimer1();
    void FuncOnTimer2();
    void FClick();
    void FMouseReleased();
    bool HoldsCapture() const;

    bool m_pressed = false;
    bool m_held = false;
    bool m_inClick = false;
    int m_delayOne = 1000;
    int m_delayTwo = 250;
    int m_spacing = 4;
    QPointer<QWidget> m_savedCapture;
    bool m_captureLost = false;
    QPointer<QWidget> m_watchedWindow;
    std::unique_ptr<TButtonTimer> m_timer1;
    std::unique_ptr<TButtonTimer> m_timer2;
    QImage m_glyph;
    TButtonLayout m_layout = blGlyphLeft;
    QString m_caption;
    QColor m_color;
};
