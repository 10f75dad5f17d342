#pragma once
// The 450-dpi pictures of the ECG reports are made when a sheet is drawn on
// a device, not when the report is laid out: a report of hundreds of strips
// then costs only the pictures that are shown or written, and an option
// change lays the sheets out again without drawing one strip. Made pictures
// are kept by what they show while they fit a memory budget, so a sheet
// drawn again (the preview scrolled back, the same calibration column on
// every row, the printer after the preview) costs nothing and a PDF embeds a
// repeated picture once.
#include "report/ReportDrawing.h"

#include <QImage>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Report {
class TPreparedPages;
}

namespace EcgPictures {

using TMakePicture = std::function<QImage()>;

// The kept picture of `key`, made now when none is kept.
QImage KeptPicture(const QString &key, const TMakePicture &make);
// The bytes of the pictures kept now.
qint64 KeptPictureBytes();
// A new stamp for the keys of one laying out of a report: what its
// pictures show was read then.
quint64 NewPictureStamp();

// What a picture's drawing holds: the key it is kept by, how it is made, and
// whether another thread than the painter's may make it (it reads nothing
// that only the window's thread may read).
struct TKeptDrawing {
    QString Key;
    TMakePicture Make;
    bool AnyThread = false;
    void operator()(QPainter &painter, const QRectF &rect) const;
};

// A drawing that draws the kept (or newly made) picture of `key` into its
// rectangle.
Report::TDrawing PictureDrawing(const QString &key, TMakePicture make, bool anyThread = false);
// The drawing of a one-bit picture of `size` that `draw` draws on white.
Report::TDrawing OneBitDrawing(const QString &key, const QSize &size, std::function<void(QImage &)> draw,
                               bool anyThread = false);

// Makes the pictures of sheets that a writer goes through one by one on a
// few threads of its own, a few sheets ahead of the writer, so the writer
// finds them made (or waits for the one being made) while it spends its own
// time on writing. Pictures not to be made on other threads are left to the
// writer. Stops, and waits for the pictures being made, when destroyed.
class TPictureMaker {
public:
    explicit TPictureMaker(const Report::TPreparedPages &pages);
    ~TPictureMaker();
    TPictureMaker(const TPictureMaker &) = delete;
    TPictureMaker &operator=(const TPictureMaker &) = delete;
    // The writer is done with `sheet` (0-based).
    void SheetDone(int sheet);

private:
    struct TJob {
        int Sheet;
        QString Key;
        TMakePicture Make;
    };
    void Work();

    std::vector<TJob> Jobs;
    std::mutex Mutex;
    std::condition_variable Moved;
    size_t Next = 0;
    int Done = -1;
    bool Stop = false;
    std::vector<std::thread> Threads;
};

} // namespace EcgPictures
