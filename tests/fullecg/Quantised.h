#pragma once
// Colours as the viewer's 16-bit boxes store them, for comparing pixels.
#include "Common/GuiHelpersUnit.h"

#include <QColor>
#include <QImage>

inline QRgb Quantised(const QColor &c)
{
    QImage one(1, 1, QImage::Format_RGB16);
    one.fill(c);
    return one.pixel(0, 0);
}

// A 0xBBGGRR colour value.
inline QRgb Quantised(int32_t bgr)
{
    return Quantised(VclColor::ToQColor(bgr));
}
