#pragma once
// Picture files written row by row: a sheet can be encoded while it is
// still being painted band by band, so no whole sheet in full colour has to
// be held. Both take rows of colour indexes (one byte a pixel) into a
// palette fixed at the start.
#include <QByteArray>
#include <QList>
#include <QRgb>

#include <memory>

class QImage;

namespace Report {

class TPictureStream {
public:
    virtual ~TPictureStream() = default;
    // The next rows, top down: an 8-bit indexed image as wide as the picture.
    // False once writing failed (later calls do nothing).
    virtual bool AddRows(const QImage &indexed) = 0;
    // The file; empty when writing failed or rows are missing.
    virtual QByteArray Finish() = 0;
};

// PNG, 4 bits a pixel, compression 9; `palette` of at most 16 colours;
// `dotsPerMeter` recorded when positive.
std::unique_ptr<TPictureStream> NewPng4Stream(int width, int height, const QList<QRgb> &palette,
                                              int dotsPerMeterX, int dotsPerMeterY);
// GIF with LZW compression; `palette` of at most 256 colours.
std::unique_ptr<TPictureStream> NewGifStream(int width, int height, const QList<QRgb> &palette);

} // namespace Report
