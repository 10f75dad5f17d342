#pragma once
// Pictures of a sheet are drawn where they land: a drawing gets the painter
// of whatever device the sheet goes to (preview, printer, PDF, exported or
// mailed picture), already mapped to report units, and the rectangle it
// fills. Nothing of one device's resolution is kept for another, so a
// picture has the same extent and the same text sizes in every output.
#include <QImage>
#include <QPicture>
#include <QString>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <condition_variable>
#include <list>
#include <mutex>
#include <vector>

class QFont;
class QImage;
class QPainter;

namespace Report {

using TDrawing = std::function<void(QPainter &painter, const QRectF &rect)>;

// A picture drawn with QPainter calls by a component that can only paint
// onto a device of its own (a chart): its recording, made at `size` in report
// units with fonts sized in units (UnitFont), drawn into `rect`. The replay
// would otherwise scale the recording once more by the device's resolution.
void PlayRecording(QPainter &painter, const QRectF &rect, const QPicture &recording, const QSizeF &size);
TDrawing RecordingDrawing(const QPicture &recording, const QSizeF &size);

// Runs `step` on the GUI thread: at once when called there, else handed to
// it and waited for. For a drawing's steps that read what only the GUI
// thread may read (a recording read through a window of its own) when a
// sheet is painted on another thread; the GUI thread keeps its event loop
// running while it waits for such sheets.
void OnGuiThread(const std::function<void()> &step);

// A font designed in points as a drawing in report units needs it: sized in
// units, so that no device's resolution enters the text's size.
QFont UnitFont(const QFont &designed);

// A drawing as an image of its rectangle at `dpi` on white.
QImage DrawingImage(const TDrawing &drawing, const QSizeF &size, int dpi);

// The picture a drawing of `size` consists of when all it draws is one
// two-colour (one bit a pixel) picture filling its rectangle, as the strips
// of the ECG reports are: that picture itself, at its own resolution, for
// writers that store it as compactly as the PDF does. A null image for any
// other drawing.
QImage TwoColourImage(const TDrawing &drawing, const QSizeF &size);

// Draws a picture stretched into `rect`. A picture of many more pixels than
// a screen or an image gives it is first shrunk by averaging the pixels each
// target pixel covers: sampled pixels of fine lines and dot grids beat into
// moire patterns or drop thin lines. Printers and PDF get the picture as it
// is, at its own resolution and depth.
void DrawImage(QPainter &painter, const QRectF &rect, const QImage &image);

// Images kept by a key while they fit a budget of bytes; the one used least
// recently goes first. Any thread may ask: an image another thread is making
// is waited for, not made twice.
class TKeptImages {
public:
    explicit TKeptImages(qint64 budget) : Budget(budget) {}
    // The kept image of `key`, made now when none is kept.
    QImage Get(const QString &key, const std::function<QImage()> &make);
    qint64 Bytes();

private:
    struct TEntry {
        QString Key;
        QImage Image;
    };
    const qint64 Budget;
    std::mutex Mutex;
    std::condition_variable Made;
    std::list<TEntry> Kept;
    std::vector<QString> Making;
    qint64 Total = 0;
};

} // namespace Report
