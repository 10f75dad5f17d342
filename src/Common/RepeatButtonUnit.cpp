/*
 * Drives a held button on a mouse grab. A left press takes the grab and runs FuncOnPressed, which
 * clicks and starts the first timer; that one hands over to the second, which clicks on each tick.
 * Moving off the face releases it but keeps the hold, and moving back presses it again. Handlers
 * may open a modal window, so HoldsCapture is asked after them, and a lost grab ends the hold in
 * FMouseReleased.
 */
#include "RepeatButtonUnit.h"

#include "GuiHelpersUnit.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

TRepeatButton::TRepeatButton(QWidget *parent, TTimerSource *timers)
    : QWidget(parent), m_color(VclColor::ToQColor(VclColor::clNavy))
{
    resize(128, 32);
    TTimerSource *source = timers ? timers : QtTimerSource();
    m_timer1 = source->MakeTimer();
    m_timer2 = source->MakeTimer();
    m_timer1->OnTimer = [this] { FuncOnTimer1(); };
    m_timer2->OnTimer = [this] { FuncOnTimer2(); };
}

TRepeatButton::~TRepeatButton()
{
    m_timer1->Stop();
    m_timer2->Stop();
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

void TRepeatButton::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TRepeatButton::SetColor(const QColor &color)
{
    m_color = color;
    update();
}

void TRepeatButton::SetSpacing(int spacing)
{
    m_spacing = spacing;
    update();
}

void TRepeatButton::SetLayout(TButtonLayout layout)
{
    m_layout = layout;
    update();
}

void TRepeatButton::SetPressed(bool pressed)
{
    m_pressed = pressed;
    update();
}

void TRepeatButton::SetGlyph(const QImage &glyph)
{
    if (glyph.isNull())
        return;
    m_glyph = glyph.copy();
    update();
}

// --- press and repeat ------------------------------------------------------

bool TRepeatButton::HoldsCapture() const
{
    // m_captureLost stays set until the next left press, so a grab dropped in eventFilter is still
    // noticed after the modal window has closed.
    if (m_captureLost || QWidget::mouseGrabber() != this)
        return false;
    // A modal window that is not ours takes the mouse the way a message box
    // takes the capture.
    const QWidget *modal = QApplication::activeModalWidget();
    return !modal || modal == window();
}

void TRepeatButton::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    if (e->button() != Qt::LeftButton)
        return;
    // Read before grabMouse(), which would make this button the answer; FMouseReleased hands the
    // grab back to that widget.
    m_savedCapture = QWidget::mouseGrabber();
    m_captureLost = false;
    grabMouse();
    // A modal window opened by a handler blocks ours; that ends the hold the
    // way a lost mouse capture does.
    if (QWidget *w = window(); w && w != this) {
        m_watchedWindow = w;
        w->installEventFilter(this);
    }
    m_held = true;
    FuncOnPressed();
}

// Runs on the press and again whenever the pointer comes back onto the face. Both handlers run
// before the first timer starts, so one that loses the grab leaves no repeat running, and the
// first delay counts from their return.
void TRepeatButton::FuncOnPressed()
{
    SetPressed(true);
    FClick();
    if (!HoldsCapture()) {
        FMouseReleased();
        return;
    }
    if (OnPressed)
        OnPressed(this);
    if (!HoldsCapture()) {
        FMouseReleased();
        return;
    }
    m_timer2->Stop();
    m_timer1->Start(m_delayOne);
}

void TRepeatButton::FClick()
{
    // A click handler that runs the event loop can let a timer tick in; that nested click is
    // dropped, not queued.
    if (m_inClick)
        return;
    m_inClick = true;
    if (OnClick)
        OnClick(this);
    m_inClick = false;
}

void TRepeatButton::FuncOnTimer1()
{
    // The first delay is served once per press and does not click by itself: with 1000 and 250 ms,
    // clicks fall at about 0, 1250, 1500 and 1750 ms.
    m_timer1->Stop();
    m_timer2->Start(m_delayTwo);
}

void TRepeatButton::FuncOnTimer2()
{
    FClick();
    if (!HoldsCapture())
        FMouseReleased();
}

void TRepeatButton::mouseMoveEvent(QMouseEvent *e)
{
    e->accept();
    if (!m_held)
        return;
    const QPoint p = e->position().toPoint();
    // Row 0 and column 0 count as outside: at 128 x 32 the inside is x 1..127, y 1..31.
    const bool inside = p.x() > 0 && p.x() < width() && p.y() > 0 && p.y() < height();
    if (inside && !m_pressed)
        FuncOnPressed();
    else if (!inside && m_pressed)
        FuncOnReleased();
}

// Clears the pressed flag before OnReleased and before FMouseReleased, which calls back here only
// while pressed, so the two can call each other without looping and OnReleased comes once.
void TRepeatButton::FuncOnReleased()
{
    m_timer1->Stop();
    m_timer2->Stop();
    SetPressed(false);
    if (OnReleased)
        OnReleased(this);
    if (!HoldsCapture())
        FMouseReleased();
}

void TRepeatButton::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    if (e->button() == Qt::LeftButton)
        FMouseReleased();
}

void TRepeatButton::FMouseReleased()
{
    if (m_pressed)
        FuncOnReleased();
    if (!m_held)
        return;
    m_held = false;
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = nullptr;
    }
    // If eventFilter has already dropped the grab, the earlier holder does not get it back either:
    // it would take the mouse from the modal window.
    if (QWidget::mouseGrabber() == this) {
        releaseMouse();
        if (m_savedCapture && m_savedCapture != this)
            m_savedCapture->grabMouse();
    }
    m_savedCapture = nullptr;
}

bool TRepeatButton::eventFilter(QObject *watched, QEvent *event)
{
    // This only drops the grab; the pressed look and m_held are left to the next HoldsCapture
    // check.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowBlocked) {
        // Let go of the mouse at once: a grab kept by a blocked window would
        // keep every click from reaching the modal window.
        m_captureLost = true;
        if (QWidget::mouseGrabber() == this)
            releaseMouse();
    }
    return QWidget::eventFilter(watched, event);
}

void TRepeatButton::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    if (m_held) {
        // Set first, so that HoldsCapture is already false when FuncOnReleased asks for it.
        m_captureLost = true;
        FMouseReleased();
    }
}

void TRepeatButton::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange && !isEnabled() && m_held) {
        // A disabled widget gets no mouse events, so the release could not end the hold.
        m_captureLost = true;
        FMouseReleased();
    }
}

// --- painting --------------------------------------------------------------

TRepeatButton::TFacePlaces TRepeatButton::FacePlaces(const QSize &button, const QSize &glyph,
                                                     const QSize &caption, TButtonLayout layout,
                                                     int spacing)
{
    const int W = button.width(), H = button.height();
    const int gw = glyph.width(), gh = glyph.height();
    const int tw = caption.width(), th = caption.height();
    TFacePlaces places;
    if (gw != 0 && tw != 0) {
        int gl = 0, gt = 0, cl = 0, ct = 0;
        switch (layout) {
        case blGlyphLeft:
            // The pair is centred without the spacing, which then pushes the second part on. With
            // W = 128, gw = 16, tw = 40 and spacing 4, gl = 36 and cl = 56: 36 pixels stay free on
            // the left, 32 on the right.
            gl = (W - gw - tw) / 2;
            cl = gl + gw + spacing;
            gt = (H - gh) / 2;
            ct = (H - th) / 2;
            break;
        case blGlyphRight:
            cl = (W - gw - tw) / 2;
            gl = cl + tw + spacing;
            gt = (H - gh) / 2;
            ct = (H - th) / 2;
            break;
        case blGlyphTop:
            gt = (H - gh - th) / 2;
            ct = gt + gh + spacing;
            gl = (W - gw) / 2;
            cl = (W - tw) / 2;
            break;
        case blGlyphBottom:
            ct = (H - gh - th) / 2;
            gt = ct + th + spacing;
            gl = (W - gw) / 2;
            cl = (W - tw) / 2;
            break;
        }
        places.glyph = QRect(gl, gt, gw, gh);
        places.caption = QRect(cl, ct, tw, th);
    } else if (gw != 0) {
        places.glyph = QRect((W - gw) / 2, (H - gh) / 2, gw, gh);
    } else if (tw != 0) {
        places.caption = QRect((W - tw) / 2, (H - th) / 2, tw, th);
    }
    return places;
}

void TRepeatButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int W = width(), H = height();
    p.setFont(font());
    p.fillRect(rect(), VclColor::ToQColor(VclColor::clBtnFace));

    const QFontMetrics fm(font());
    const QSize captionSize =
        m_caption.isEmpty() ? QSize(0, 0) : QSize(fm.horizontalAdvance(m_caption), fm.height());
    const QSize glyphSize = m_glyph.isNull() ? QSize(0, 0) : m_glyph.size();
    TFacePlaces places = FacePlaces(size(), glyphSize, captionSize, m_layout, m_spacing);
    if (m_pressed) {
        places.glyph.translate(1, 1);
        places.caption.translate(1, 1);
    }
    if (glyphSize.width() != 0) {
        // The bottom-left pixel names the transparent colour.
        QImage img = m_glyph.convertToFormat(QImage::Format_ARGB32);
        // Alpha is forced to full on both sides of the comparison, so only red, green and blue
        // decide. Each match becomes 0, fully transparent, in this copy; m_glyph keeps its pixels.
        const QRgb key = img.pixel(0, img.height() - 1) | 0xFF000000u;
        for (int y = 0; y < img.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] | 0xFF000000u) == key)
                    line[x] = 0;
        }
        p.drawImage(places.glyph.topLeft(), img);
    }
    if (captionSize.width() != 0) {
        p.setPen(m_color);
        // drawText takes the baseline, so the ascent is added to the rectangle's top.
        p.drawText(places.caption.x(), places.caption.y() + fm.ascent(), m_caption);
    }

    const QColor white(255, 255, 255), gray(0x80, 0x80, 0x80), black(0, 0, 0);
    if (!m_pressed) {
        GdiLine(p, 0, H - 2, 0, 0, white);
        GdiLine(p, 0, 0, W - 1, 0, white);
        GdiLine(p, 1, H - 2, W - 2, H - 2, gray);
        GdiLine(p, W - 2, H - 2, W - 2, 0, gray);
        GdiLine(p, 0, H - 1, W - 1, H - 1, black);
        GdiLine(p, W - 1, H - 1, W - 1, -1, black);
    } else {
        GdiLine(p, 0, H - 1, 0, 0, black);
        GdiLine(p, 0, 0, W, 0, black);
        GdiLine(p, 1, H - 2, 1, 1, gray);
        GdiLine(p, 1, 1, W - 1, 1, gray);
        GdiLine(p, 1, H - 1, W - 1, H - 1, white);
        GdiLine(p, W - 1, H - 1, W - 1, 0, white);
    }
}
