/*
 * Paints the live-test picture band by band and turns mouse drags into measuring labels. Paint has
 * each band drawn into its own 16-bit image, bottom layer first: background, rulers, middle line,
 * trace, labels, title and, in the first band, the info box, whose blink state goes back to the
 * caller. A label keeps its measured axis in samples or signal units and the other axis in pixels;
 * ScreenOf turns both into band pixels for drawing and for hit tests alike. MouseDown puts the
 * grabbed or new label last in the list, MouseMove changes that last one, and MouseUp ends the
 * drag.
 */
#include "ProbaGraphUnit.h"

#include "Common/GuiHelpersUnit.h"
#include "bpdata/PresExam.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Indexed by the zoom step, 0 to 4, like the four tables below. At 3 pixels a millimetre, 150
// pixels for 2 seconds are 50 mm, which matches the "25" at the same index of kMmPerSec.
constexpr int kTimeStep[5] = {30, 60, 75, 150, 300};
// 30 pixels for 1 mV are 10 mm, hence the "1" at the same index of kMvPerCm. A changed step needs
// its text changed too.
constexpr int kAmplitudeStep[5] = {6, 15, 30, 60, 150};
// Twice the amplitude step at each zoom, so one ruler period stands for 2 mV.
constexpr int kRulerSpacing[5] = {12, 30, 60, 120, 300};
const char *const kMmPerSec[5] = {"5", "10", "12.5", "25", "50"};
const char *const kMvPerCm[5] = {"5", "2", "1", "0.5", "0.2"};

// Grid colours per lead (0xBBGGRR): 3, 15, 30 and 150 pixel lines, and the
// flat colour without the grid.
constexpr std::array<int32_t, 4> kGridColors[3] = {
    {0xC8F0C8, 0xB0D0B0, 0x90C090, 0x60A060},
    {0xF0C8C8, 0xD0B0B0, 0xC09090, 0xA06060},
    {0xC8F0F0, 0xB0D0D0, 0x90C0C0, 0x60A0A0},
};
constexpr int32_t kFlatColors[3] = {0xD8F0D8, 0xF0D8D8, 0xD8F0F0};
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kSilver = 0xC0C0C0;
constexpr int32_t kLevelColor = 0x006000;
constexpr int kInfoWidth = 222;
constexpr int kInfoRow = 16;
// 20 accelerometer readings for 400 ECG samples.
constexpr int kAccelPer2s = 20;

QColor C(int32_t bgr)
{
    return VclColor::ToQColor(bgr);
}

QString Comma(double v, int decimals)
{
    // QString::number writes a point whatever the system's locale, so replacing the point is
    // enough.
    return QString::number(v, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

int Clamp(int v, int lo, int hi)
{
    // The lower bound wins when the bounds cross, as they do for a band under 10 pixels high in
    // DrawProbaLabels; std::clamp would be undefined there.
    return std::max(lo, std::min(v, hi));
}

// Writes 16-bit pixels straight into the image, so the image must be Format_RGB16, as
// DrawProbaBand makes it. Whatever lies outside the image is cut off, and a stroke wholly outside
// draws nothing.
void Stroke(QImage &img, int x, int y0, int y1)
{
    if (x < 0 || x >= img.width())
        return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, img.height() - 1);
    for (int y = y0; y <= y1; ++y)
        reinterpret_cast<quint16 *>(img.scanLine(y))[x] = 0; // black
}

} // namespace

namespace ProbaScale {
int TimeStep(int z) { return kTimeStep[Clamp(z, 0, MaxZoom)]; }
int AmplitudeStep(int z) { return kAmplitudeStep[Clamp(z, 0, MaxZoom)]; }
int RulerSpacing(int z) { return kRulerSpacing[Clamp(z, 0, MaxZoom)]; }
QString MmPerSecText(int z) { return QString::fromLatin1(kMmPerSec[Clamp(z, 0, MaxZoom)]); }
QString MvPerCmText(int z) { return QString::fromLatin1(kMvPerCm[Clamp(z, 0, MaxZoom)]); }
} // namespace ProbaScale

void ProbaBandLayout(int portKind, int w, int h, std::array<QRect, 3> &bands)
{
    if (portKind == 1 || portKind == 2) {
        // One pixel row stays free between the bands for the separator that Paint draws. A height
        // of 101 gives two bands of 50 rows, starting at 0 and 51.
        const int a = std::max((h - 1) / 2, 0);
        bands[0] = QRect(0, 0, w, a);
        bands[1] = QRect(0, a + 1, w, std::max(h - 1 - a, 0));
    } else if (portKind == 3) {
        // The last band takes what the division leaves over: a height of 100 gives 32, 32 and 34
        // rows.
        const int b = std::max((h - 2) / 3, 0);
        bands[0] = QRect(0, 0, w, b);
        bands[1] = QRect(0, b + 1, w, b);
        bands[2] = QRect(0, 2 * b + 2, w, std::max(h - 2 - 2 * b, 0));
    }
}

int ProbaBatteryPercent(int mv)
{
    // Linear over the 400 mV range and rounded down: 1290 mV gives 29000 / 400 = 72. Readings
    // outside the range count as its nearer end.
    return (Clamp(mv, 1000, 1400) * 100 - 100000) / 400;
}

QString ProbaBatteryAdvice(int p)
{
    if (p <= 72)
        return QStringLiteral("Требуется зарядить батарею");
    if (p <= 82)
        return QStringLiteral("Рекомендуется дозарядить батарею");
    return QStringLiteral("Батарея заряжена");
}

bool ProbaBlinkAfter(int percent, bool running)
{
    // The gap between the two limits keeps a reading that wavers around one of them from switching
    // the blinking on and off.
    if (percent <= 72)
        return true;
    if (percent > 77)
        return false;
    return running;
}

QString ProbaPositionText(int x, int y, int z)
{
    // The one body-position rule of the program (the blood-pressure exam
    // classifies its accelerometer means with it too); it negates the axes
    // itself.
    const char *text = "лежит на животе";
    // Codes without a case of their own keep the text set above.
    switch (TPresExam::ClassifyBodyPosition(x, y, z)) {
    case 0: text = "стоит/идет"; break;
    case 3: text = "наклонился"; break;
    case 8: text = "вверх ногами"; break;
    case 4: text = "лежит на правом боку"; break;
    case 5: text = "лежит на левом боку"; break;
    case 6: text = "лежит на спине"; break;
    default: break;
    }
    return QStringLiteral("Положение: ") + QString::fromUtf8(text);
}

QStringList ProbaInfoTexts(const TProbaView &view, const TProbaRings &rings)
{
    QStringList texts{QStringLiteral("Масштаб") + QStringLiteral(":  ") + ProbaScale::MmPerSecText(view.HZoom)
                      + QStringLiteral(" мм/сек  ") + ProbaScale::MvPerCmText(view.VZoom) + QStringLiteral(" мВ/см")};
    // The texts stand in the order of the box's rows. DrawProbaInfoBox derives its row count from
    // the same two conditions and indexes this list by row, so both must change together.
    if (view.PortKind != 3)
        return texts;
    const int32_t mv = rings.NewestBattery();
    const int percent = ProbaBatteryPercent(mv);
    texts << QStringLiteral("Уровень батареи") + QStringLiteral(":  ") + Comma(mv / 1000.0, 2) + QStringLiteral("В")
                 + QStringLiteral("  (") + QString::number(percent) + QStringLiteral("%)")
          << ProbaBatteryAdvice(percent);
    if (view.AccelAvailable) {
        const TProbaTriple &a = rings.AccelBack(0);
        texts << ProbaPositionText(a[0], a[1], a[2]);
    }
    return texts;
}

QString ProbaTimeLabelText(const TProbaLabel &l, bool accel)
{
    // The ends may have been dragged past each other, so only the distance counts. 200 samples of
    // 5 ms read as 1,000 s and 12000 / 200 = 60 beats; a distance of 0 gets no rate, which also
    // avoids dividing by zero.
    const int d = std::abs(l.X2 - l.X1);
    QString s = Comma(d * 0.005, 3) + QStringLiteral("с");
    // Beats a minute at 200 samples a second.
    if (!accel && d > 0)
        s += QStringLiteral(" (") + QString::number(12000 / d) + QStringLiteral("уд") + QLatin1Char(')');
    return s;
}

QString ProbaLevelLabelText(const TProbaLabel &l, bool accel)
{
    // With the accelerometer shown the difference is printed as it stands; otherwise it is in
    // microvolts, so 1500 reads as 1,50 mV.
    const int d = std::abs(l.Y2 - l.Y1);
    if (accel)
        return QString::number(d) + QStringLiteral("мG");
    return Comma(d * 0.001, 2) + QStringLiteral("мВ");
}

// ---- Graph -------------------------------------------------------------------

TProbaGraph::TProbaGraph()
{
    CreateProbaGridBitmaps();
}

void TProbaGraph::CreateProbaGridBitmaps()
{
    for (int k = 0; k < 3; ++k) {
        m_grid[k] = QImage(ProbaGridSize, ProbaGridSize, QImage::Format_RGB16);
        BuildProbaGridBitmap(m_grid[k], kWhite, kGridColors[k]);
    }
}

// With the tiles gone DrawProbaBackground falls back to the flat colours, until
// CreateProbaGridBitmaps builds them again.
void TProbaGraph::FreeProbaGridBitmaps()
{
    for (QImage &g : m_grid)
        g = QImage();
}

void TProbaGraph::BuildProbaGridBitmap(QImage &bitmap, int32_t background, const std::array<int32_t, 4> &colors)
{
    bitmap.fill(C(background));
    QPainter p(&bitmap);
    // Finest lines first, so that a coarser line covers the finer ones it falls on: at pixel 150
    // all four are drawn and the last colour stays. Each spacing divides the tile size of 300, so
    // the pattern runs on across neighbouring tiles.
    const int spacing[4] = {3, 15, 30, 150};
    for (int k = 0; k < 4; ++k) {
        p.setPen(C(colors[k]));
        for (int at = 0; at < std::max(bitmap.width(), bitmap.height()); at += spacing[k]) {
            p.drawLine(0, at, bitmap.width() - 1, at);
            p.drawLine(at, 0, at, bitmap.height() - 1);
        }
    }
}

QFont TProbaGraph::TitleFont() const
{
    QFont f = MakeVornFont(QStringLiteral("Verdana"), 9);
    f.setBold(true);
    return f;
}

QFont TProbaGraph::LabelFont() const
{
    return MakeVornFont(QStringLiteral("Arial"), 7);
}

QFont TProbaGraph::InfoFont() const
{
    QFont f = MakeVornFont(QStringLiteral("Verdana"), 7);
    f.setBold(true);
    return f;
}

bool TProbaGraph::Paint(QPainter &p, const TProbaView &view, const TProbaRings &rings)
{
    // Handed to each band by reference, but changed only by the first; if that band is empty, the
    // view's own state comes back.
    bool blink = view.BlinkRunning;
    const int count = view.BandCount();
    for (int lead = 1; lead <= count; ++lead) {
        const QRect &band = view.Bands[lead - 1];
        if (band.width() <= 0 || band.height() <= 0)
            continue;
        p.drawImage(band.topLeft(), DrawProbaBand(view, rings, lead, blink));
    }
    p.setPen(Qt::black);
    // The line falls in the row just below the band, which ProbaBandLayout left free.
    for (int k = 0; k + 1 < count; ++k) {
        const int y = view.Bands[k].top() + view.Bands[k].height();
        const int w = std::max(view.Bands[0].width(), view.Bands[1].width());
        p.drawLine(0, y, w - 1, y);
    }
    return blink;
}

QImage TProbaGraph::DrawProbaBand(const TProbaView &view, const TProbaRings &rings, int lead, bool &blink)
{
    const QRect &band = view.Bands[lead - 1];
    QImage img(band.size(), QImage::Format_RGB16);
    DrawProbaBackground(img, lead, view);
    {
        // The scope ends this painter before the trace writes the pixels directly, and before the
        // second painter below opens on the same image.
        QPainter p(&img);
        DrawProbaRulers(p, img, view);
        QPen dots(Qt::black);
        dots.setStyle(Qt::DotLine);
        p.setPen(dots);
        p.drawLine(0, img.height() / 2, img.width() - 1, img.height() / 2);
    }
    DrawProbaTrace(img, view, rings, lead);
    QPainter p(&img);
    DrawProbaLabels(p, img, view, lead);
    DrawProbaBandTitle(p, img, view, lead);
    if (lead == 1) {
        // The view is const, so a copy carries the blink state into the info box.
        TProbaView shown = view;
        shown.BlinkRunning = blink;
        blink = DrawProbaInfoBox(p, shown, rings);
    }
    return img;
}

void TProbaGraph::DrawProbaBackground(QImage &img, int lead, const TProbaView &view) const
{
    if (!view.ShowGrid || m_grid[lead - 1].isNull()) {
        img.fill(C(kFlatColors[lead - 1]));
        return;
    }
    // Tiles end at the right edge and start at the middle line, so the
    // middle is always a 150-pixel line and the paper does not move.
    QPainter p(&img);
    const int mid = img.height() / 2;
    // Rounds the way up to whole tiles so that a tile edge lands on the middle: at a height of 700
    // the middle is 350, two tiles are needed, and the first starts at -250.
    const int top = mid - ((mid + ProbaGridSize - 1) / ProbaGridSize) * ProbaGridSize;
    for (int x = img.width() - ProbaGridSize; x + ProbaGridSize > 0; x -= ProbaGridSize)
        for (int y = top; y < img.height(); y += ProbaGridSize)
            p.drawImage(x, y, m_grid[lead - 1]);
}

void TProbaGraph::DrawProbaRulers(QPainter &p, const QImage &img, const TProbaView &view) const
{
    const int w = img.width(), h = img.height();
    const int right = w - 1, mid = h / 2;
    const int step = ProbaScale::TimeStep(view.HZoom);
    const int spacing = ProbaScale::RulerSpacing(view.VZoom);
    p.fillRect(0, h - 3, w, 3, C(kWhite));
    // The marks count back from the newest sample, and each covers half a time step, or 1 second.
    // With a step of 150 and a width of 600 the first fills pixels 525 to 599.
    for (int end = right; end + step / 2 > 0; end -= step)
        p.fillRect(end - step / 2 + 1, h - 3, step / 2, 3, C(kSilver));
    for (int x : {0, w - 4}) {
        p.fillRect(x, 0, 4, h, C(kWhite));
        // A mark is half a spacing, or 1 mV. Marks run down and up from the middle line
        // separately, so the pattern stays fixed to zero at any band height.
        for (int y = mid; y < h; y += spacing)
            p.fillRect(x, y, 4, spacing / 2, C(kSilver));
        for (int y = mid - spacing; y + spacing / 2 > 0; y -= spacing)
            p.fillRect(x, y, 4, spacing / 2, C(kSilver));
    }
}

void TProbaGraph::DrawProbaTrace(QImage &img, const TProbaView &view, const TProbaRings &rings, int lead) const
{
    const int right = img.width() - 1, mid = img.height() / 2;
    // 64-bit, so that the products with the sample index and the sample value below do not
    // overflow.
    const int64_t step = ProbaScale::TimeStep(view.HZoom);
    const int64_t amplitude = ProbaScale::AmplitudeStep(view.VZoom);
    const int64_t per = view.ShowAccel ? kAccelPer2s : 400;
    int column = right, low = 0, high = 0, last = 0;
    // Goes from the newest sample back, so the column only stays or moves left. Samples that share
    // a column are gathered into its lowest and highest pixel and drawn as one stroke.
    for (int i = 0; i < ProbaRingSize; ++i) {
        const int32_t v = view.ShowAccel ? rings.AccelBack(i)[lead - 1] : rings.EcgBack(i)[lead - 1];
        const int y = int(mid - int64_t(v) * amplitude / 1000);
        // With a step of 150, ECG sample 8 lies 8 * 150 / 400 = 3 pixels left of the right edge.
        const int x = int(right - i * step / per);
        if (i == 0) {
            low = high = y;
        } else if (x == column) {
            low = std::min(low, y);
            high = std::max(high, y);
        } else {
            // Each column is one stroke; starting the next one at the last
            // sample's height joins them.
            Stroke(img, column, low, high);
            column = x;
            low = std::min(last, y);
            high = std::max(last, y);
        }
        last = y;
        // The last visible column was already drawn above when x changed, and the final Stroke
        // ignores a negative column, so older samples need not be read.
        if (x < 0)
            break;
    }
    Stroke(img, column, low, high);
}

// Time labels hold X in samples and Y in pixels above the middle; level labels hold X in pixels
// back from the right edge and Y in signal units. Only the fields of the label's kind are filled.
// With a step of 150, X1 = 200 lies 75 pixels left of the right edge. Labels are thus tied to the
// screen, and the trace moves on beneath them.
TProbaGraph::TScreen TProbaGraph::ScreenOf(const TProbaView &view, const TProbaLabel &l, const QRect &band)
{
    const int right = band.width() - 1, mid = band.height() / 2;
    const int step = ProbaScale::TimeStep(view.HZoom);
    const int amplitude = ProbaScale::AmplitudeStep(view.VZoom);
    TScreen s;
    if (l.Kind == 0) {
        s.X1s = right - l.X1 * step / 400;
        s.X2s = right - l.X2 * step / 400;
        s.Ys = mid - l.Y1;
    } else {
        s.Xs = right - l.X1;
        s.Y1s = mid - l.Y1 * amplitude / 1000;
        s.Y2s = mid - l.Y2 * amplitude / 1000;
    }
    return s;
}

void TProbaGraph::DrawProbaLabels(QPainter &p, const QImage &img, const TProbaView &view, int lead) const
{
    if (view.Labels.empty())
        return;
    const QRect &band = view.Bands[lead - 1];
    const int w = img.width(), h = img.height();
    p.setFont(LabelFont());
    const QFontMetrics fm(p.font());
    const QColor navy = C(VclColor::clNavy), level = C(kLevelColor);
    // With the axes on, the ends are drawn as dotted lines across the band; without them, as short
    // ticks in the label's own band only.
    if (view.ShowAxes) {
        QPen pen(navy);
        pen.setStyle(Qt::DotLine);
        for (const TProbaLabel &l : view.Labels) {
            const TScreen s = ScreenOf(view, l, band);
            if (l.Kind == 0) {
                // Time is common to all bands.
                pen.setColor(navy);
                p.setPen(pen);
                p.drawLine(s.X1s, 0, s.X1s, h - 1);
                p.drawLine(s.X2s, 0, s.X2s, h - 1);
            } else if (l.Lead == lead) {
                pen.setColor(level);
                p.setPen(pen);
                p.drawLine(0, s.Y1s, w - 1, s.Y1s);
                p.drawLine(0, s.Y2s, w - 1, s.Y2s);
            }
        }
    } else {
        // The ticks reach 3 pixels beyond the text box on both sides, so the box does not hide
        // them.
        const int half = fm.height() / 2 + 3;
        for (const TProbaLabel &l : view.Labels) {
            if (l.Lead != lead)
                continue;
            const TScreen s = ScreenOf(view, l, band);
            if (l.Kind == 0) {
                p.setPen(navy);
                p.drawLine(s.X1s, s.Ys - half, s.X1s, s.Ys + half);
                p.drawLine(s.X2s, s.Ys - half, s.X2s, s.Ys + half);
            } else {
                p.setPen(level);
                p.drawLine(s.Xs - half, s.Y1s, s.Xs + half, s.Y1s);
                p.drawLine(s.Xs - half, s.Y2s, s.Xs + half, s.Y2s);
            }
        }
    }
    // A second pass, so that bars and texts lie over the lines of all labels. Later labels cover
    // earlier ones, which MouseDown relies on when it searches from the end.
    const int th = fm.height();
    for (const TProbaLabel &l : view.Labels) {
        if (l.Lead != lead)
            continue;
        const TScreen s = ScreenOf(view, l, band);
        QString text;
        QRect box;
        if (l.Kind == 0) {
            text = ProbaTimeLabelText(l, view.ShowAccel);
            // Y1 is in pixels, so a label can fall outside a band that has since become lower;
            // this keeps its bar and text in sight.
            const int ys = Clamp(s.Ys, 5, h - 5);
            p.fillRect(std::min(s.X1s, s.X2s), ys - 1, std::abs(s.X2s - s.X1s) + 1, 3, navy);
            // Four pixels of margin on either side of the text; the left one is applied at
            // drawText. MouseDown adds the same 8 to its hit areas.
            const int bw = fm.horizontalAdvance(text) + 8;
            box = QRect((s.X1s + s.X2s) / 2 - bw / 2, ys - th / 2, bw, th);
            p.fillRect(box, navy);
        } else {
            text = ProbaLevelLabelText(l, view.ShowAccel);
            p.fillRect(s.Xs - 1, std::min(s.Y1s, s.Y2s), 3, std::abs(s.Y2s - s.Y1s) + 1, level);
            const int bw = fm.horizontalAdvance(text) + 8;
            box = QRect(s.Xs - bw / 2, (s.Y1s + s.Y2s) / 2 - th / 2, bw, th);
            p.fillRect(box, level);
        }
        p.setPen(Qt::white);
        p.drawText(box.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void TProbaGraph::DrawProbaBandTitle(QPainter &p, const QImage &img, const TProbaView &view, int lead) const
{
    static const char *const kAxes[3] = {"X", "Y", "Z"};
    // The lead indexes the axis names, so it must be 1 to 3.
    const QString title = view.ShowAccel ? QStringLiteral("Ось ") + QString::fromLatin1(kAxes[lead - 1])
                                         : QStringLiteral("Отведение ") + QString::number(lead);
    p.setFont(TitleFont());
    p.setPen(Qt::black);
    const QFontMetrics fm(p.font());
    p.drawText(QRect(0, 2, img.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, title);
}

bool TProbaGraph::DrawProbaInfoBox(QPainter &p, const TProbaView &view, const TProbaRings &rings) const
{
    const int rows = view.PortKind != 3 ? 1 : view.AccelAvailable ? 4 : 3;
    // Rows of 16 pixels, a one-pixel line between them and a frame around: three rows need 48 + 2
    // + 2 = 52 pixels.
    QImage box(kInfoWidth, rows * kInfoRow + (rows - 1) + 2, QImage::Format_RGB16);
    box.fill(C(kWhite));
    const int percent = ProbaBatteryPercent(rings.NewestBattery());
    // Only a Bluetooth view lets the battery decide; for other ports the state passes through
    // unchanged.
    const bool blink = view.PortKind == 3 ? ProbaBlinkAfter(percent, view.BlinkRunning) : view.BlinkRunning;
    QPainter b(&box);
    b.setFont(InfoFont());
    const QStringList texts = ProbaInfoTexts(view, rings);
    for (int r = 0; r < rows; ++r) {
        const QRect row(1, 1 + r * (kInfoRow + 1), kInfoWidth - 2, kInfoRow);
        // Row 2 is the battery advice, which exists only over Bluetooth.
        if (r == 2 && blink)
            b.fillRect(row, C(view.BatteryColor));
        if (r > 0)
            b.fillRect(1, row.top() - 1, kInfoWidth - 2, 1, Qt::black);
        b.setPen(Qt::black);
        b.drawText(row.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, texts[r]);
    }
    b.setPen(Qt::black);
    b.drawRect(0, 0, box.width() - 1, box.height() - 1);
    b.end();
    p.drawImage(6, 4, box);
    return blink;
}

// ---- Mouse ---------------------------------------------------------------------

int TProbaGraph::BandAt(const TProbaView &view, QPoint pos) const
{
    // The result counts from 0, while a label's Lead counts from 1. The separator rows belong to
    // no band and give -1.
    for (int k = 0; k < view.BandCount(); ++k)
        if (view.Bands[k].contains(pos))
            return k;
    return -1;
}

bool TProbaGraph::MouseDown(TProbaView &view, QPoint pos, bool shift)
{
    const int k = BandAt(view, pos);
    if (k < 0)
        return false;
    const QRect &band = view.Bands[k];
    m_dragging = true;
    m_dragMode = 0;
    const int px = pos.x() - band.left(), py = pos.y() - band.top();
    const QFontMetrics fm(LabelFont());
    const int th = fm.height();
    const auto square = [th](int cx, int cy) { return QRect(cx - th / 2, cy - th / 2, th, th); };
    // From the end of the list, because later labels are drawn on top: where two overlap, the
    // visible one is grabbed.
    for (int i = int(view.Labels.size()) - 1; i >= 0; --i) {
        TProbaLabel &l = view.Labels[size_t(i)];
        if (l.Lead != k + 1)
            continue;
        const TScreen s = ScreenOf(view, l, band);
        // 1 and 3 are the two ends of a time label, 4 and 5 those of a level label, 2 is the whole
        // label and 0 a miss. The ends are tested first, since they overlap the area of the whole.
        int mode = 0;
        if (l.Kind == 0) {
            const int tw = fm.horizontalAdvance(ProbaTimeLabelText(l, view.ShowAccel));
            // The text may be wider than the bar, so the area covers both: ends at 100 and 110
            // with a text of 52 pixels give a left edge of 105 - 30 = 75 and a width of 60.
            const int left = std::min({s.X1s, s.X2s, (s.X1s + s.X2s) / 2 - (tw + 8) / 2});
            const QRect whole(left, s.Ys - th / 2, std::max(tw + 8, std::abs(s.X2s - s.X1s) + 1), th);
            if (square(s.X1s, s.Ys).contains(px, py))
                mode = 1;
            else if (square(s.X2s, s.Ys).contains(px, py))
                mode = 3;
            else if (whole.contains(px, py))
                mode = 2;
        } else {
            const int tw = fm.horizontalAdvance(ProbaLevelLabelText(l, view.ShowAccel));
            const QRect text(s.Xs - (tw + 8) / 2, (s.Y1s + s.Y2s) / 2 - th / 2, tw + 8, th);
            // At least one text height tall, so a label whose two levels coincide can still be
            // grabbed.
            const QRect strip(s.Xs - th / 2, std::min(s.Y1s, s.Y2s), th, std::max(th, std::abs(s.Y2s - s.Y1s) + 1));
            if (square(s.Xs, s.Y1s).contains(px, py))
                mode = 4;
            else if (square(s.Xs, s.Y2s).contains(px, py))
                mode = 5;
            else if (text.contains(px, py) || strip.contains(px, py))
                mode = 2;
        }
        if (mode == 0)
            continue;
        // The moved end is always the second one.
        if (mode == 1)
            std::swap(l.X1, l.X2);
        if (mode == 4)
            std::swap(l.Y1, l.Y2);
        m_dragMode = mode;
        // Copied before the erase, which invalidates the reference. As the last of the list the
        // label is drawn on top, and MouseMove finds it there.
        const TProbaLabel grabbed = l;
        view.Labels.erase(view.Labels.begin() + i);
        view.Labels.push_back(grabbed);
        m_dragStart = grabbed;
        m_pressPos = pos;
        return true;
    }
    // Grabbing moves a label to the end, so the one at the front, which gives way here, is the one
    // left untouched the longest.
    if (int(view.Labels.size()) >= ProbaMaxLabels)
        view.Labels.erase(view.Labels.begin());
    TProbaLabel l;
    // Shift picks the other kind: 1 - LabelType swaps 0 and 1.
    l.Kind = shift ? 1 - view.LabelType : view.LabelType;
    l.Lead = k + 1;
    const int right = band.width() - 1, mid = band.height() / 2;
    if (l.Kind == 0) {
        // The reverse of ScreenOf: 75 pixels left of the right edge with a step of 150 is sample
        // 200. Both ends start at the press, and drag mode 0 then lets the moves pull out the
        // second.
        l.X1 = l.X2 = (right - px) * 400 / ProbaScale::TimeStep(view.HZoom);
        l.Y1 = mid - py;
    } else {
        l.Y1 = l.Y2 = (mid - py) * 1000 / ProbaScale::AmplitudeStep(view.VZoom);
        l.X1 = right - px;
    }
    view.Labels.push_back(l);
    m_dragStart = l;
    m_pressPos = pos;
    return true;
}

void TProbaGraph::MouseMove(TProbaView &view, QPoint pos)
{
    if (!m_dragging || view.Labels.empty())
        return;
    TProbaLabel &l = view.Labels.back();
    // The band comes from the label and not from the pointer, so a drag that leaves the band goes
    // on in it.
    const QRect &band = view.Bands[Clamp(l.Lead, 1, 3) - 1];
    const int w = band.width(), right = w - 1, mid = band.height() / 2;
    const int step = ProbaScale::TimeStep(view.HZoom);
    const int amplitude = ProbaScale::AmplitudeStep(view.VZoom);
    // The limit is the sample at the band's left edge: a width of 601 and a step of 150 allow
    // 240000 / 150 = 1600, which ScreenOf puts at pixel 0.
    const auto samples = [&](int v) { return Clamp(v, 0, (w * 400 - 400) / step); };
    const auto pixelsBack = [&](int v) { return Clamp(v, 0, w - 1); };
    const auto vertical = [&](int v) { return Clamp(v, 3 - mid, mid - 3); };
    // The same 3-pixel margin as for vertical, in signal units: a middle of 100 and an amplitude
    // step of 30 allow -3233 to 3233.
    const auto levels = [&](int v) { return Clamp(v, -(mid - 3) * 1000 / amplitude, (mid * 1000 - 3000) / amplitude); };
    const int x = pos.x(), y = pos.y();
    if (m_dragMode == 2) {
        // Shifts are taken from the label as it was at the press, so rounding does not add up over
        // many moves. Each end is limited separately: a label pushed against the edge gets
        // shorter, and regains its length when the pointer comes back.
        const TProbaLabel &s = m_dragStart;
        if (l.Kind == 0) {
            const int shift = (m_pressPos.x() - x) * 400 / step;
            l.X1 = samples(s.X1 + shift);
            l.X2 = samples(s.X2 + shift);
            l.Y1 = vertical(s.Y1 + m_pressPos.y() - y);
        } else {
            const int shift = (m_pressPos.y() - y) * 1000 / amplitude;
            l.Y1 = levels(s.Y1 + shift);
            l.Y2 = levels(s.Y2 + shift);
            l.X1 = pixelsBack(s.X1 + m_pressPos.x() - x);
        }
    } else if (l.Kind == 0) {
        // For a new label or a grabbed end only the second end follows the pointer, while the
        // whole bar takes the pointer's height.
        l.X2 = samples((right + band.left() - x) * 400 / step);
        l.Y1 = vertical(mid + band.top() - y);
    } else {
        l.Y2 = levels((mid + band.top() - y) * 1000 / amplitude);
        l.X1 = pixelsBack(right + band.left() - x);
    }
}

void TProbaGraph::MouseUp()
{
    // The label stays in the list as the last move left it; further moves are ignored until the
    // next press.
    m_dragging = false;
    m_dragMode = 0;
}
