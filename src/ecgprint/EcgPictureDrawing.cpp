#include "EcgPictureDrawing.h"

#include "EcgReportPictures.h"

#include <QPainter>

#include <atomic>
#include <list>
#include <mutex>

namespace EcgPictures {

namespace {

class TKept {
public:
    QImage Get(const QString &key, const TMakePicture &make)
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            for (auto it = Pictures.begin(); it != Pictures.end(); ++it)
                if (it->Key == key) {
                    Pictures.splice(Pictures.begin(), Pictures, it);
                    return it->Image;
                }
        }
        QImage made = make ? make() : QImage();
        std::lock_guard<std::mutex> lock(Mutex);
        Pictures.push_front({key, made});
        Bytes += made.sizeInBytes();
        while (Bytes > kBudget && Pictures.size() > 1) {
            Bytes -= Pictures.back().Image.sizeInBytes();
            Pictures.pop_back();
        }
        return made;
    }

    qint64 Size()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Bytes;
    }

private:
    // A one-bit strip of a sheet with one fragment is under 1 MB: the
    // pictures of several sheets fit.
    static constexpr qint64 kBudget = 64LL << 20;
    struct TEntry {
        QString Key;
        QImage Image;
    };
    std::mutex Mutex;
    std::list<TEntry> Pictures;
    qint64 Bytes = 0;
};

TKept &Kept()
{
    static TKept kept;
    return kept;
}

} // namespace

QImage KeptPicture(const QString &key, const TMakePicture &make)
{
    return Kept().Get(key, make);
}

qint64 KeptPictureBytes()
{
    return Kept().Size();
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
