#include "ReportDrawing.h"

#include "ReportSheet.h"

#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace Report {

void PlayRecording(QPainter &painter, const QRectF &rect, const QPicture &recording, const QSizeF &size)
{
    if (recording.isNull() || size.isEmpty() || !painter.device())
        return;
    painter.save();
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / size.width(), rect.height() / size.height());
    // A picture replays its units as pixels of its own resolution and scales
    // them to the device's; the painter here already maps units to device
    // pixels, so that second scale is undone.
    const QPaintDevice *device = painter.device();
    painter.scale(double(recording.logicalDpiX()) / device->logicalDpiX(),
                  double(recording.logicalDpiY()) / device->logicalDpiY());
    painter.drawPicture(0, 0, recording);
    painter.restore();
}

TDrawing RecordingDrawing(const QPicture &recording, const QSizeF &size)
{
    return [recording, size](QPainter &painter, const QRectF &rect) { PlayRecording(painter, rect, recording, size); };
}

QFont UnitFont(const QFont &designed)
{
    if (designed.pixelSize() > 0)
        return designed;
    QFont f = designed;
    f.setPixelSize(std::max(1, int(std::lround(designed.pointSizeF() * kUnitsPerInch / 72.0))));
    return f;
}

QImage DrawingImage(const TDrawing &drawing, const QSizeF &size, int dpi)
{
    QImage image = PaperImage(size, dpi);
    if (drawing) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(image.width() / size.width(), image.height() / size.height());
        drawing(painter, QRectF(QPointF(0, 0), size));
    }
    return image;
}

} // namespace Report
