#include "EcgPictureDrawing.h"

#include "EcgReportPictures.h"

#include <QPainter>

#include <atomic>

namespace EcgPictures {

namespace {

// A one-bit strip of a sheet with one fragment is under 1 MB: the pictures
// of several sheets fit.
Report::TKeptImages &Kept()
{
    static Report::TKeptImages kept(64LL << 20);
    return kept;
}

} // namespace

QImage KeptPicture(const QString &key, const TMakePicture &make)
{
    return Kept().Get(key, make);
}

qint64 KeptPictureBytes()
{
    return Kept().Bytes();
}

quint64 NewPictureStamp()
{
    static std::atomic<quint64> next{0};
    return ++next;
}

Report::TDrawing PictureDrawing(const QString &key, TMakePicture make)
{
    return [key, make = std::move(make)](QPainter &painter, const QRectF &rect) {
        Report::DrawImage(painter, rect, KeptPicture(key, make));
    };
}

Report::TDrawing OneBitDrawing(const QString &key, const QSize &size, std::function<void(QImage &)> draw)
{
    return PictureDrawing(key, [size, draw = std::move(draw)] {
        QImage img = BlankPicture(size);
        if (img.isNull())
            return img;
        draw(img);
        return OneBitPicture(img);
    });
}

} // namespace EcgPictures
