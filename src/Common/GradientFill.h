#pragma once
// Vertical gradient fills of the ECG views (the full-ECG RR boxes and the
// card window's RR groups): one line per pixel row, each channel stepping
// from the top colour toward the bottom one, which the last row never quite
// reaches.
#include <QColor>
#include <QRect>

class QPainter;

void FillGradientRect(QPainter &canvas, const QColor &top, int left, int y, int width, int height,
                      const QColor &bottom);
// The same with the first and last rows one pixel shorter at both ends, which
// rounds the corners.
void FillGradientRoundRect(QPainter &canvas, const QColor &top, int left, int y, int width, int height,
                           const QColor &bottom);
// Colour of row i of a gradient `height` rows high.
QColor GradientRowColor(const QColor &top, const QColor &bottom, int i, int height);
