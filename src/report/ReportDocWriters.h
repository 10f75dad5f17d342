#pragma once
// What the RTF and HTML writers of the export share.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace Report::DocWriters {

// A picture as a PNG file; a one-bit picture is written one bit a pixel.
inline QByteArray PngFile(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace Report::DocWriters
