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

#include <functional>

namespace EcgPictures {

using TMakePicture = std::function<QImage()>;

// The kept picture of `key`, made now when none is kept.
QImage KeptPicture(const QString &key, const TMakePicture &make);
// The bytes of the pictures kept now.
qint64 KeptPictureBytes();
// A new stamp for the keys of one laying out of a report: what its
// pictures show was read then.
quint64 NewPictureStamp();

// A drawing that draws the kept (or newly made) picture of `key` into its
// rectangle.
Report::TDrawing PictureDrawing(const QString &key, TMakePicture make);
// The drawing of a one-bit picture of `size` that `draw` draws on white.
Report::TDrawing OneBitDrawing(const QString &key, const QSize &size, std::function<void(QImage &)> draw);

} // namespace EcgPictures
