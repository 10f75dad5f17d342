#include "ReportDrawing.h"

#include "ReportSheet.h"

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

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

// A paint engine that keeps what is drawn instead of drawing: the one
// picture, or that anything else was drawn.
class TCatchEngine : public QPaintEngine {
public:
    TCatchEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    QImage Caught;
    QRectF Target; // where it landed, in the device's units
    int Images = 0;
    bool Other = false;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &source, Qt::ImageConversionFlags) override
    {
        if (++Images == 1 && source == QRectF(image.rect())) {
            Caught = image;
            Target = painter()->combinedTransform().mapRect(r);
        }
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { Other = true; }
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override { Other = true; }
    void drawRects(const QRectF *, int) override { Other = true; }
    void drawRects(const QRect *, int) override { Other = true; }
    void drawLines(const QLineF *, int) override { Other = true; }
    void drawLines(const QLine *, int) override { Other = true; }
    void drawEllipse(const QRectF &) override { Other = true; }
    void drawEllipse(const QRect &) override { Other = true; }
    void drawPath(const QPainterPath &) override { Other = true; }
    void drawPoints(const QPointF *, int) override { Other = true; }
    void drawPoints(const QPoint *, int) override { Other = true; }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { Other = true; }
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override { Other = true; }
    void drawTextItem(const QPointF &, const QTextItem &) override { Other = true; }
};

// A device of `size` report units at one unit a pixel, painted through a
// catching engine.
class TCatchDevice : public QPaintDevice {
public:
    explicit TCatchDevice(const QSizeF &size) : Size(size) {}
    QPaintEngine *paintEngine() const override { return &Engine; }
    mutable TCatchEngine Engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return std::max(1, int(std::ceil(Size.width())));
        case PdmHeight: return std::max(1, int(std::ceil(Size.height())));
        case PdmWidthMM: return std::max(1, int(std::lround(Size.width() * 25.4 / kUnitsPerInch)));
        case PdmHeightMM: return std::max(1, int(std::lround(Size.height() * 25.4 / kUnitsPerInch)));
        case PdmNumColors: return 2;
        case PdmDepth: return 1;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return int(kUnitsPerInch);
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSizeF Size;
};

bool IsRasterDevice(const QPaintDevice *device)
{
    if (!device)
        return false;
    const int type = device->devType();
    return type == QInternal::Image || type == QInternal::Pixmap || type == QInternal::Widget;
}

// A two-colour picture made `k` times smaller each way: each pixel the mean
// of the k x k pixels it covers (fewer at the right and bottom edges). Read
// bit by bit, without the picture in full colour, which for a strip a
// sheet high is over 50 MB.
QImage ReduceTwoColour(const QImage &image, int k)
{
    const int sw = image.width(), sh = image.height();
    const int w = (sw + k - 1) / k, h = (sh + k - 1) / k;
    QImage out(w, h, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const QRgb colours[2] = {image.color(0), image.color(1)};
    const bool lsb = image.format() == QImage::Format_MonoLSB;
    std::vector<int> ones(static_cast<size_t>(w));
    for (int oy = 0; oy < h; ++oy) {
        std::fill(ones.begin(), ones.end(), 0);
        const int top = oy * k, rows = std::min(k, sh - top);
        for (int y = top; y < top + rows; ++y) {
            const uchar *line = image.constScanLine(y);
            for (int ox = 0, x = 0; ox < w; ++ox) {
                int n = 0;
                for (const int end = std::min(sw, x + k); x < end; ++x)
                    n += lsb ? (line[x >> 3] >> (x & 7)) & 1 : (line[x >> 3] >> (7 - (x & 7))) & 1;
                ones[static_cast<size_t>(ox)] += n;
            }
        }
        QRgb *o = reinterpret_cast<QRgb *>(out.scanLine(oy));
        for (int ox = 0; ox < w; ++ox) {
            const int all = rows * std::min(k, sw - ox * k), one = ones[static_cast<size_t>(ox)], zero = all - one;
            auto mean = [&](int (*channel)(QRgb)) { return (channel(colours[0]) * zero + channel(colours[1]) * one) / all; };
            o[ox] = qRgb(mean(qRed), mean(qGreen), mean(qBlue));
        }
    }
    return out;
}

} // namespace

QImage TwoColourImage(const TDrawing &drawing, const QSizeF &size)
{
    if (!drawing || size.isEmpty())
        return QImage();
    TCatchDevice device(size);
    {
        QPainter painter(&device);
        drawing(painter, QRectF(QPointF(0, 0), size));
    }
    const TCatchEngine &catcher = device.Engine;
    const QImage &image = catcher.Caught;
    const bool twoColour = (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) &&
                           image.colorCount() == 2;
    // Half a unit either way: the picture fills the rectangle, nothing of
    // it is cut off and nothing else is left white around it.
    const QRectF whole(QPointF(0, 0), size);
    const bool fills = std::abs(catcher.Target.left() - whole.left()) <= 0.5 &&
                       std::abs(catcher.Target.top() - whole.top()) <= 0.5 &&
                       std::abs(catcher.Target.right() - whole.right()) <= 0.5 &&
                       std::abs(catcher.Target.bottom() - whole.bottom()) <= 0.5;
    if (catcher.Images != 1 || catcher.Other || !twoColour || !fills)
        return QImage();
    return image;
}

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
                const int k = std::min(image.width() / pixels.width(), image.height() / pixels.height());
                const bool twoColour = (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) &&
                                       image.colorCount() == 2;
                const QImage full = twoColour && k >= 2 ? ReduceTwoColour(image, k) : image.convertToFormat(QImage::Format_RGB32);
                return full.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }));
            return;
        }
    }
    painter.drawImage(rect, image);
}

QImage TKeptImages::Get(const QString &key, const std::function<QImage()> &make)
{
    {
        std::unique_lock<std::mutex> lock(Mutex);
        while (true) {
            for (auto it = Kept.begin(); it != Kept.end(); ++it)
                if (it->Key == key) {
                    Kept.splice(Kept.begin(), Kept, it);
                    return it->Image;
                }
            if (std::find(Making.begin(), Making.end(), key) == Making.end())
                break;
            // The thread making it may be waiting for a step on the GUI
            // thread (OnGuiThread): the GUI thread serves those while it waits.
            QCoreApplication *app = QCoreApplication::instance();
            if (app && QThread::currentThread() == app->thread()) {
                lock.unlock();
                QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
                lock.lock();
                Made.wait_for(lock, std::chrono::milliseconds(2));
            } else {
                Made.wait(lock);
            }
        }
        Making.push_back(key);
    }
    // Made unlocked: making one may take a while and use other kept images.
    QImage made = make ? make() : QImage();
    std::lock_guard<std::mutex> lock(Mutex);
    Making.erase(std::find(Making.begin(), Making.end(), key));
    Made.notify_all();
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
