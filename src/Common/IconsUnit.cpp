/*
 * Blends 32-bit pictures with alpha onto a QImage and builds six 24 x 24 navigation pictures in
 * memory. Maker and blender share one layout, so a block from NavigationImage can go straight to
 * DrawAlphaImage.
 */
#include "IconsUnit.h"

#include <QImage>
#include <QtEndian>

#include <array>

namespace {
constexpr int kHeaderSize = 40;
}

bool DrawAlphaImage(QImage &canvas, int x, int y, int shift, const QByteArray &image)
{
    if (image.size() < kHeaderSize || canvas.isNull())
        return false;
    const auto *hdr = reinterpret_cast<const uchar *>(image.constData());
    const int32_t w = qFromLittleEndian<int32_t>(hdr + 4);
    const int32_t h = qFromLittleEndian<int32_t>(hdr + 8);
    // Positive sizes also keep zero out of the division below, and a shift above 31 would be
    // undefined on a 32-bit int.
    if (w <= 0 || h <= 0 || shift < 0 || shift > 31)
        return false;
    // Compare by division: w * h * 4 of a forged header does not fit 64 bits.
    const qint64 pixels = (qint64(image.size()) - kHeaderSize) / 4;
    // A 24 x 24 block of 2344 bytes gives 576 / 24 = 24 and passes; one byte less gives 575 / 24 =
    // 23 and is refused.
    if (pixels / w < h)
        return false;

    for (int r = 0; r < h; ++r) {
        const int cy = y + r;
        if (cy < 0 || cy >= canvas.height())
            continue;
        // Rows are stored bottom-up.
        const uchar *src = hdr + kHeaderSize + qint64(h - 1 - r) * w * 4;
        for (int c = 0; c < w; ++c) {
            const int cx = x + c;
            if (cx < 0 || cx >= canvas.width())
                continue;
            const uchar *s = src + c * 4; // blue, green, red, alpha
            const int a = s[3];
            const QRgb d = canvas.pixel(cx, cy);
            int ch[3] = {qBlue(d), qGreen(d), qRed(d)};
            for (int k = 0; k < 3; ++k) {
                // With s = 32, d = 255, a = 96 and shift 0: -21408 / 255 = -83, so the channel
                // becomes 172.
                const int delta = ((int(s[k]) - ch[k]) * a >> shift) / 255;
                ch[k] = (ch[k] + delta) & 0xFF;
            }
            // The canvas keeps its own alpha; the picture's alpha only weighs the colours.
            canvas.setPixel(cx, cy, qRgba(ch[2], ch[1], ch[0], qAlpha(d)));
        }
    }
    return true;
}

namespace {

// Simple arrow art: bars and triangles in dark green on a transparent ground,
// with a soft edge so the blending shows.
QByteArray MakeNavImage(TNavImage which)
{
    constexpr int n = 24;
    QByteArray block(kHeaderSize + n * n * 4, '\0');
    auto *b = reinterpret_cast<uchar *>(block.data());
    qToLittleEndian<int32_t>(40, b);
    qToLittleEndian<int32_t>(n, b + 4);
    qToLittleEndian<int32_t>(n, b + 8);
    qToLittleEndian<int16_t>(1, b + 12);
    qToLittleEndian<int16_t>(32, b + 14);
    qToLittleEndian<int32_t>(n * n * 4, b + 20);

    // Relies on the enum's order: the three backward values come first.
    const bool forward = which >= niSecondForward;
    const int arrows = (which == niMinuteBack || which == niMinuteForward) ? 2 : 1;
    const bool bar = which == niFirst || which == niLast;
    auto inside = [&](int px, int py) -> bool {
        // Work in "backward" orientation; mirror for forward pictures.
        const int ax = forward ? n - 1 - px : px;
        const int dy = py < 12 ? 12 - py : py - 11; // 1..12 from the middle
        if (bar && ax >= 4 && ax <= 6 && py >= 5 && py <= 18)
            return true;
        const int tipStart = arrows == 2 ? 4 : 7;
        for (int i = 0; i < arrows; ++i) {
            const int tip = tipStart + i * 8;
            // For a tip at 7, column 7 fills rows 11 and 12, and column 15 fills rows 5 to 18, the
            // bar's height.
            if (ax >= tip && ax < tip + 9 && dy <= (ax - tip) * 7 / 9 + 1)
                return true;
        }
        return false;
    };
    for (int row = 0; row < n; ++row) {
        const int py = n - 1 - row; // stored bottom-up
        for (int px = 0; px < n; ++px) {
            uchar *p = b + kHeaderSize + (row * n + px) * 4;
            if (inside(px, py)) {
                p[0] = 0x20; p[1] = 0x70; p[2] = 0x20; p[3] = 0xFF;
            } else if (inside(px + 1, py) || inside(px - 1, py) || inside(px, py + 1) || inside(px, py - 1)) {
                // Pixels reached by neither branch keep the zero alpha of the initial fill, so
                // blending leaves the canvas unchanged there.
                p[0] = 0x20; p[1] = 0x70; p[2] = 0x20; p[3] = 0x60;
            }
        }
    }
    return block;
}

} // namespace

const QByteArray &NavigationImage(TNavImage which)
{
    // Built once, on the first call; the returned reference stays valid until the program's static
    // objects are destroyed.
    static const std::array<QByteArray, 6> images = [] {
        std::array<QByteArray, 6> a;
        for (int i = 0; i < 6; ++i)
            a[i] = MakeNavImage(static_cast<TNavImage>(i));
        return a;
    }();
    // A value outside the enum gets the niFirst picture, which keeps the index inside the array.
    const int i = (which >= niFirst && which <= niLast) ? which : niFirst;
    return images[i];
}
