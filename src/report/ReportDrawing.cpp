#include "ReportDrawing.h"

#include "ReportSheet.h"

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QThread>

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
    // Replaying a picture moves a read position kept in the picture's shared
    // data, so sheets painted on two threads at once replay copies of their own.
    return [bytes = QByteArray(recording.data(), recording.size()), size](QPainter &painter, const QRectF &rect) {
        QPicture own;
        own.setData(bytes.constData(), uint(bytes.size()));
        PlayRecording(painter, rect, own, size);
    };
}

void OnGuiThread(const std::function<void()> &step)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        step();
    else
        QMetaObject::invokeMethod(app, step, Qt::BlockingQueuedConnection);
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

namespace {

bool IsRasterDevice(const QPaintDevice *device)
{
    if (!device)
        return false;
    const int type = device->devType();
    return type == QInternal::Image || type == QInternal::Pixmap || type == QInternal::Widget;
}

} // namespace

void DrawImage(QPainter &painter, const QRectF &rect, const QImage &image)
{
    if (image.isNull() || rect.isEmpty())
        return;
    const QTransform &transform = painter.worldTransform();
    if (IsRasterDevice(painter.device()) && transform.type() <= QTransform::TxScale) {
        const double ratio = painter.device()->devicePixelRatioF();
        const QRectF target = transform.mapRect(rect);
        const QSize pixels(std::max(1, int(std::lround(target.width() * ratio))),
                           std::max(1, int(std::lround(target.height() * ratio))));
        // Shrinking by less than half keeps enough of every line for the
        // platform's own smoothing.
        if (pixels.width() * 3 < image.width() * 2 && pixels.height() * 3 < image.height() * 2) {
            // Shrunk pictures of the sheets last shown: a repaint or a
            // scroll back costs no second shrinking.
            static TKeptImages shrunk(48LL << 20);
            const QString key = QStringLiteral("%1|%2x%3").arg(image.cacheKey()).arg(pixels.width()).arg(pixels.height());
            painter.drawImage(rect, shrunk.Get(key, [&] {
                return image.convertToFormat(QImage::Format_RGB32)
                    .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }));
            return;
        }
    }
    painter.drawImage(rect, image);
}

QImage TKeptImages::Get(const QString &key, const std::function<QImage()> &make)
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        for (auto it = Kept.begin(); it != Kept.end(); ++it)
            if (it->Key == key) {
                Kept.splice(Kept.begin(), Kept, it);
                return it->Image;
            }
    }
    // Made unlocked: making one may take a while and use other kept images.
    QImage made = make ? make() : QImage();
    std::lock_guard<std::mutex> lock(Mutex);
    Kept.push_front({key, made});
    Total += made.sizeInBytes();
    while (Total > Budget && Kept.size() > 1) {
        Total -= Kept.back().Image.sizeInBytes();
        Kept.pop_back();
    }
    return made;
}

qint64 TKeptImages::Bytes()
{
    std::lock_guard<std::mutex> lock(Mutex);
    return Total;
}

} // namespace Report
