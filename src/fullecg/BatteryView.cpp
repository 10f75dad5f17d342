/*
 * Computes the geometry of a battery level chart by the minute and draws its scales, plot and time
 * axis into separate images. The pieces line up because they share two mappings: ScaleRow turns
 * millivolts into rows, and BatteryMinuteX turns minutes into columns. The images must therefore
 * be drawn with the same scale, height, minute count and plot width. The remaining functions map
 * the mouse and the ECG cursor to minutes and write the levels out as text.
 */
#include "BatteryView.h"

#include "Common/CodePage.h"
#include "Common/CommonUnit.h"
#include "Common/GuiHelpersUnit.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace FullEcg {

namespace {

// Red sits in the low byte, so 0x0000FF is red and 0xFF0000 is blue.
QColor C(int32_t bgr)
{
    return VclColor::ToQColor(bgr);
}

// Scale labels are narrow columns of figures and keep a point whatever the user's separator.
QString ScaleVoltText(int mv)
{
    return QString::number(mv * 0.001, 'f', 2) + QStringLiteral(" В");
}

QString HourMinute(int startHour, int startMinute, int minute, bool hoursOnly)
{
    // Wraps at midnight: 23:50 plus 25 minutes is 1455, which leaves 15 and prints 00:15. The
    // remainder of a negative sum is negative in C++, hence the correction below.
    int total = (startHour * 60 + startMinute + minute) % 1440;
    if (total < 0)
        total += 1440;
    const QString hh = IntToStrZeroPad(total / 60, 2);
    return hoursOnly ? hh : hh + QLatin1Char(':') + IntToStrZeroPad(total % 60, 2);
}

QFont SmallFont(bool bold = false)
{
    QFont f(MapFontFamily(QStringLiteral("Arial")));
    f.setPointSize(8);
    f.setBold(bold);
    return f;
}

// Zero falls on the bottom row, h - 1, and s.Max on row -1, just outside the image. With h = 200
// and a maximum of 1000, 500 mV is row 99.
int ScaleRow(int h, int v, const TBatteryScale &s)
{
    return h - h * v / s.Max - 1;
}

} // namespace

// Unlike the scale labels, this line follows the user's locale: 1234 mV reads 1,23 where the comma
// is the separator.
QString BatteryLevelLine(int millivolts)
{
    return QStringLiteral("Уровень батареи = ") + QLocale().toString(millivolts * 0.001, 'f', 2) + QStringLiteral(" В");
}

// One empty pixel separates the plot from each strip. At 800 by 300 the time axis takes the last
// 24 rows, the scales take columns 0..47 and 752..799, and the plot takes 49..750. In a tiny
// window sizes shrink to 0 and never go negative.
TBatteryRects BatteryLayout(int W, int H)
{
    TBatteryRects r;
    const int a = std::min(H, 24);
    r.TimeAxis = QRect(0, H - a, W, a);
    const int b = std::max(0, H - a - 1);
    const int c = std::min(W, 48);
    r.LeftScale = QRect(0, 0, c, b);
    const int d = std::max(0, W - c - 1);
    const int e = std::min(d, 48);
    r.RightScale = QRect(W - e, 0, e, b);
    r.Plot = QRect(c + 1, 0, std::max(0, d - e - 1), b);
    return r;
}

// Picks a maximum that leaves about a tenth of the height free above g. The loop tests the maximum
// it has just raised, so it climbs one entry at a time: 1400 passes 1000 and 1500, as 90% of 1500
// is 1350, and stops at 2000 with step 100. Nothing goes above 3000.
TBatteryScale BatteryScale(int g)
{
    TBatteryScale s;
    if (g > 450)
        s.Max = 1000;
    const std::pair<int, int> next[] = {{1500, 50}, {2000, 100}, {2500, 100}, {3000, 100}};
    for (const auto &[max, step] : next)
        if (s.Max * 90 / 100 < g) {
            s.Max = max;
            s.Step = step;
        }
    return s;
}

// The table runs from the longest span down and the first match wins. The bounds are exclusive, so
// 720 minutes get a step of 30, not 60.
int BatteryGridStep(int p)
{
    const std::pair<int, int> steps[] = {{720, 60}, {360, 30}, {180, 15}, {120, 10}, {60, 5}, {30, 2}};
    for (const auto &[above, step] : steps)
        if (p > above)
            return step;
    return 1;
}

// The limits and the first number of each row match BatteryGridStep. Change both together, or
// labels and grid lines drift apart. The second number divides the first, so small ticks also fall
// on every label.
TBatteryAxisSteps BatteryAxisSteps(int p)
{
    if (p > 720)
        return {60, 15, true};
    if (p > 360)
        return {30, 10, false};
    if (p > 180)
        return {15, 5, false};
    if (p > 120)
        return {10, 5, false};
    if (p > 60)
        return {5, 1, false};
    if (p > 30)
        return {2, 1, false};
    return {1, 1, false};
}

// Minute 0 maps to column 0 and the last minute to width - 1. A single minute would give a zero
// divisor, so that is raised to 1.
int BatteryMinuteX(int minute, int width, int minutes)
{
    return int(int64_t(minute) * (width - 1) / std::max(1, minutes - 1));
}

// Inverse of BatteryMinuteX, with columns outside the plot taken as its nearest edge. With the
// plot at 49, 701 wide, and 1441 minutes, column 399 is minute 720. Both directions round down, so
// a round trip can land earlier but not later.
int BatteryMinuteAt(int x, int plotLeft, int plotWidth, int minutes)
{
    const int cx = std::clamp(x, plotLeft, plotLeft + std::max(0, plotWidth - 1));
    return int(int64_t(cx - plotLeft) * (minutes - 1) / std::max(1, plotWidth - 1));
}

int BatteryCursorMinute(int64_t cursorSample, int rate, int records)
{
    if (records < 2)
        return 0;
    // At 250 samples per second a minute is 15000 samples, so sample 45000 lies in minute 3. A
    // rate of zero or less counts as 1 to avoid dividing by zero.
    const int64_t k = cursorSample / (int64_t(rate > 0 ? rate : 1) * 60);
    return int(std::clamp<int64_t>(k, 0, records - 1));
}

void DrawBatteryScale(QImage &image, int side, const TBatteryScale &s)
{
    const int w = image.width(), h = image.height();
    image.fill(C(0xB0B0B0));
    QPainter p(&image);
    p.setFont(SmallFont());
    p.setPen(Qt::black);
    const QFontMetrics fm(p.font());
    const int th = fm.height();
    // Starting one text height below zero lets the first label through once it is more than half a
    // height above the bottom. Later labels need 1.5 heights between them; values in between get a
    // short tick only.
    double last = -th;
    for (int v = s.Step; v < s.Max; v += s.Step) {
        const int y = ScaleRow(h, v, s);
        const double up = double(h) * v / s.Max;
        if (up - last > 1.5 * th) {
            last = up;
            const QString text = ScaleVoltText(v);
            const int ty = y - th / 2;
            if (side == 1) {
                p.drawLine(0, y, 5, y);
                p.drawText(8, ty + fm.ascent(), text);
            } else {
                p.drawLine(w - 6, y, w - 1, y);
                p.drawText(w - 8 - fm.horizontalAdvance(text), ty + fm.ascent(), text);
            }
        } else if (side == 1) {
            p.drawLine(0, y, 2, y);
        } else {
            p.drawLine(w - 3, y, w - 1, y);
        }
    }
}

// Layers are painted in order: grid, cursor line, text box, and the curve on top. The grid is set
// pixel by pixel before the painter opens. It passes colours to setPixel, so the image must not be
// a paletted one.
void DrawBatteryPlot(QImage &image, const TBatteryPlotInput &in)
{
    const int w = image.width(), h = image.height();
    const int n = int(in.Levels.size());
    const int P = BatteryMinutesShown(n);
    image.fill(C(0xC0C0C0));
    const QRgb black = qRgb(0, 0, 0);
    for (int v = in.Scale.Step; v < in.Scale.Max; v += in.Scale.Step) {
        const int y = ScaleRow(h, v, in.Scale);
        if (y >= 0 && y < h)
            for (int x = 0; x < w; x += 4)
                image.setPixel(x, y, black);
    }
    const int s = BatteryGridStep(P);
    // Starting before the first minute puts the lines on round clock times: a start at 10:07 with
    // step 15 gives -7, 8 and 23, that is 10:15 and 10:30. Every step divides 60, so the start
    // hour does not matter.
    for (int m = -(in.StartMinute % s); m < P; m += s) {
        if (m < 0)
            continue;
        const int x = BatteryMinuteX(m, w, P);
        for (int y = 1; y < h; y += 4)
            if (x >= 0 && x < w)
                image.setPixel(x, y, black);
    }
    QPainter p(&image);
    const int k = std::clamp(in.CursorMinute, 0, std::max(0, n - 1));
    const int cx = BatteryMinuteX(k, w, P);
    p.setPen(QPen(C(0x0000FF), 1, Qt::DotLine));
    p.drawLine(cx, 0, cx, h - 1);

    const QString line1 = QStringLiteral("Время = ") + in.CursorTimeText;
    const int level = n > 0 ? in.Levels[size_t(k)] : 0;
    const QString line2 = BatteryLevelLine(level);
    p.setFont(SmallFont(true));
    const QFontMetrics fm(p.font());
    const int lh = fm.height();
    const int bw = std::max(fm.horizontalAdvance(line1), fm.horizontalAdvance(line2)) + 6;
    const int bh = 2 * lh + 4;
    // The box stands right of the cursor in the left half and left of it in the right half, so it
    // does not cover the line.
    const int left = cx < w / 2 ? cx + 3 : cx - bw - 2;
    p.setPen(C(0x000080));
    p.setBrush(C(0x8080F0));
    p.drawRoundedRect(QRect(left, 2, bw, bh), 2.5, 2.5);
    p.setPen(C(0x000040));
    p.drawText(left + 3, 4 + fm.ascent(), line1);
    p.drawText(left + 3, 4 + lh + fm.ascent(), line2);

    p.setBrush(Qt::NoBrush);
    p.setPen(C(0xFF0000));
    QPolygon curve;
    for (int i = 0; i < P; ++i) {
        // The span shown can be longer than the record; minutes past the end repeat the last
        // level, and an empty record draws a line at 0.
        const int v = n > 0 ? in.Levels[size_t(std::min(i, n - 1))] : 0;
        curve << QPoint(BatteryMinuteX(i, w, P), ScaleRow(h, v, in.Scale));
    }
    p.drawPolyline(curve);
}

// L shifts the columns to where the plot begins and pw is the plot's width, not this image's. Both
// must match the plot for the ticks to stand under its grid lines.
void DrawBatteryTimeAxis(QImage &image, int P, int L, int pw, int startHour, int startMinute)
{
    image.fill(C(0xB0B0B0));
    QPainter p(&image);
    p.setPen(Qt::black);
    p.setFont(SmallFont());
    const QFontMetrics fm(p.font());
    const TBatteryAxisSteps st = BatteryAxisSteps(P);
    const int o = -(startMinute % st.Label);
    for (int m = o; m < P; m += st.Tick)
        if (m >= 0) {
            const int x = BatteryMinuteX(m, pw, P) + L;
            p.drawLine(x, 0, x, 3);
        }
    int lastLeft = -1000;
    for (int m = o; m < P; m += st.Label) {
        if (m < 0)
            continue;
        const int x = BatteryMinuteX(m, pw, P) + L;
        p.drawLine(x, 0, x, 6);
        const QString text = HourMinute(startHour, startMinute, m, st.HoursOnly);
        const int tw = fm.horizontalAdvance(text);
        const int left = x - tw / 2;
        // Leaves at least half a label's width between neighbours. A label that does not fit is
        // dropped but keeps its long tick, and the start value of -1000 admits the first one.
        if (left > lastLeft + 1.5 * tw) {
            p.drawText(left, 6 + fm.ascent(), text);
            lastLeft = left;
        }
    }
}

// Writes one row per minute with time, average, minimum and maximum, separated by tabs. The time
// comes from the row's index, so a record that crosses midnight goes on from 00:00 without a date.
// An empty list gives empty text.
QByteArray BatteryLevelsFileText(const std::vector<TBatteryMinute> &minutes, int startHour, int startMinute)
{
    QString text;
    for (size_t i = 0; i < minutes.size(); ++i) {
        const TBatteryMinute &m = minutes[i];
        text += HourMinute(startHour, startMinute, int(i), false) + QLatin1Char('\t') + QString::number(m.Average) +
                QLatin1Char('\t') + QString::number(m.Min) + QLatin1Char('\t') + QString::number(m.Max) +
                QStringLiteral("\r\n");
    }
    return CodePage::ToCp1251(text);
}

} // namespace FullEcg
