#pragma once
// A paint device that keeps every text drawn on it: where it starts, on which
// baseline and how wide it is, before any clipping. A painter that clips a
// text to its cell shows here what it really tried to draw.
#include <QPaintDevice>
#include <QPointF>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class TTextPaintRecorder : public QPaintDevice {
public:
    struct TText {
        QPointF At; // start of the text on its baseline, on the device
        QString Text;
        qreal Width = 0; // on the device
    };

    // `dpi`: the resolution the device tells (a printer's, a mailed picture's).
    explicit TTextPaintRecorder(QSize size = QSize(2000, 2000), int dpi = 96);
    ~TTextPaintRecorder() override;

    // The pieces drawn (a line may come in several, one per font or script),
    // joined into lines: pieces on one baseline that follow each other.
    std::vector<TText> Lines() const;
    void Clear();

    QPaintEngine *paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class TEngine;
    QSize m_size;
    int m_dpi = 96;
    std::unique_ptr<TEngine> m_engine;
};
