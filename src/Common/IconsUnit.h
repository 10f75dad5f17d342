#pragma once
// Drawing of 32-bit images with an alpha channel in the classic bitmap layout
// (40-byte info header, then bottom-up rows of blue, green, red, alpha), and
// the six navigation pictures of the full-ECG viewer's buttons.
#include <QByteArray>

class QImage;

// Blends `image` onto `canvas` with its top-left corner at (x, y). Per colour
// channel: d += (((s - d) * a) >> shift) / 255, the division truncating
// toward zero; each step of `shift` (0..31) halves the picture's opacity.
// Parts outside the canvas are left out. Returns false (drawing nothing) when
// the block is shorter than its header says or its size is not positive.
bool DrawAlphaImage(QImage &canvas, int x, int y, int shift, const QByteArray &image);

enum TNavImage {
    niFirst = 0,    // to the start of the record
    niMinuteBack,   // back a minute
    niSecondBack,   // back a second
    niSecondForward,
    niMinuteForward,
    niLast,         // to the end
};
// 24 x 24 pictures in the layout DrawAlphaImage takes.
const QByteArray &NavigationImage(TNavImage which);
