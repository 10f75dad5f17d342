#pragma once
// The moving strip of the recorder dialogs that wait without a known end: a
// band of slanted stripes that moves two pixels every 50 ms (phase 15 down
// to 0, then 15 again), drawn at x = −phase.
#include <QWidget>

class QTimer;

class TProcessStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TProcessStrip(QWidget *parent = nullptr);
    void Start();
    void Stop();
    int Phase() const { return m_phase; }
    QSize sizeHint() const override { return QSize(240, 14); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void TimerProcessTimer();

    QTimer *m_timer = nullptr;
    int m_phase = 15;
};
