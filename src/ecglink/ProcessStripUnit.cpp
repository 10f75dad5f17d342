/*
 * Animates a busy strip: the timer handler steps the phase and asks for a repaint, and painting
 * works out the stripes from that phase alone, so stopping leaves the picture where it stands.
 */
#include "ProcessStripUnit.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

TProcessStrip::TProcessStrip(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &TProcessStrip::TimerProcessTimer);
    setMinimumHeight(14);
}

void TProcessStrip::Start()
{
    m_timer->start();
}

void TProcessStrip::Stop()
{
    m_timer->stop();
}

void TProcessStrip::TimerProcessTimer()
{
    // The phase runs 15, 13, 11 down to 1; then −1 becomes 15. That adds 16, exactly one stripe
    // period, so the wrap shows no jump.
    m_phase -= 2;
    if (m_phase < 0)
        m_phase = 15;
    update();
}

void TProcessStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor light(0xD0, 0xD0, 0xFF);
    const QColor dark(0x20, 0x20, 0x60);
    p.fillRect(rect(), light);
    p.setRenderHint(QPainter::Antialiasing);
    const int h = height();
    // One stripe every 16 pixels, so the picture repeats with the phase.
    for (int x = -m_phase - h; x < width() + 16; x += 16) {
        QPainterPath stripe;
        stripe.moveTo(x, h);
        stripe.lineTo(x + h, 0);
        stripe.lineTo(x + h + 8, 0);
        stripe.lineTo(x + 8, h);
        stripe.closeSubpath();
        p.fillPath(stripe, dark);
    }
    p.setPen(dark);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
