/*
 * Records the text painted through a QPainter without rasterising anything. A private engine
 * accepts every drawing call but stores only text items, in the order they arrive and in device
 * coordinates. Reading the result joins the stored pieces into lines in a new list, so more can be
 * painted and read again until the store is cleared.
 */
#include "TextPaintRecorder.h"

#include <QPaintEngine>
#include <QTextItem>

#include <algorithm>
#include <cmath>

class TTextPaintRecorder::TEngine : public QPaintEngine {
public:
    TEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::vector<TText> Pieces;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        const QTransform &t = painter()->transform();
        // Only the horizontal scale is applied to the width: an item 50 wide under a scale of 2 is
        // stored as 100. This suits painters that move or scale, not ones that rotate.
        Pieces.push_back({t.map(p), item.text(), item.width() * t.m11()});
    }
    Type type() const override { return QPaintEngine::User; }
};

TTextPaintRecorder::TTextPaintRecorder(QSize size, int dpi)
    : m_size(size), m_dpi(dpi), m_engine(std::make_unique<TEngine>())
{
}

TTextPaintRecorder::~TTextPaintRecorder() = default;

QPaintEngine *TTextPaintRecorder::paintEngine() const
{
    return m_engine.get();
}

int TTextPaintRecorder::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return m_size.width();
    case PdmHeight: return m_size.height();
    // 254 / (10 * dpi) is 25.4 mm an inch in whole numbers: 2000 pixels at 96 dpi give 508000 /
    // 960 = 529. The dpi must not be zero.
    case PdmWidthMM: return m_size.width() * 254 / (10 * m_dpi);
    case PdmHeightMM: return m_size.height() * 254 / (10 * m_dpi);
    case PdmNumColors: return 0x7fffffff;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return m_dpi;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
    }
}

void TTextPaintRecorder::Clear()
{
    m_engine->Pieces.clear();
}

std::vector<TTextPaintRecorder::TText> TTextPaintRecorder::Lines() const
{
    std::vector<TText> lines;
    for (const TText &piece : m_engine->Pieces) {
        // A line that starts at 10 and is 40 wide takes a piece starting at 50.2 on its baseline,
        // but not one at 51.
        auto follows = [&piece](const TText &line) {
            return std::abs(line.At.y() - piece.At.y()) < 0.5 && std::abs(line.At.x() + line.Width - piece.At.x()) < 0.5;
        };
        auto it = std::find_if(lines.begin(), lines.end(), follows);
        if (it == lines.end()) {
            lines.push_back(piece);
        } else {
            it->Text += piece.Text;
            it->Width += piece.Width;
        }
    }
    return lines;
}
