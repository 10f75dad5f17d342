#include "EcgReportPictures.h"

#include "Common/CommonUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "platform/Processors.h"

#include <QColorSpace>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

namespace EcgPictures {

namespace {

constexpr double kMajorTick = 26.574803149606304; // 1.5 mm
constexpr double kMinorTick = 14.173228346456696; // 0.8 mm
constexpr double kLabelGap = 44.29133858267717;   // 2.5 mm
constexpr double kMarkHalf = 17.716535433070867;  // 1 mm
constexpr double kGridStep = 5 * kPixelsPerMm;

int Trunc(double v)
{
    return static_cast<int>(v);
}

// 8 points at 450 dpi, through the metric-compatible face of Arial.
QFont PictureFont(double points = 8)
{
    QFont font(MapFontFamily(QStringLiteral("Arial")));
    font.setPixelSize(qRound(points * kDpi / 72.0));
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// A painter for the lines of the one-bit drawing: no smoothing, black pens
// of `width`. (It needs no font, so any thread may open one.)
void BeginLines(QPainter &q, QImage &img, int width)
{
    q.begin(&img);
    q.setRenderHint(QPainter::Antialiasing, false);
    q.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    q.setBrush(Qt::NoBrush);
}

// A painter for the one-bit drawing, lines and text.
void Begin(QPainter &q, QImage &img, int width)
{
    BeginLines(q, img, width);
    q.setRenderHint(QPainter::TextAntialiasing, false);
    q.setFont(PictureFont());
}

void SetWidth(QPainter &q, int width)
{
    q.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// Dashes of 3 pixels every 7, across or down the picture.
void DashedRow(QPainter &q, int y, int width)
{
    for (int x = 0; x < width; x += 7)
        q.drawLine(x, y, x + 3, y);
}

void DashedColumn(QPainter &q, int x, int height)
{
    for (int y = 0; y < height; y += 7)
        q.drawLine(x, y, x, y + 3);
}

double Usable(int extent)
{
    return std::max(0, extent - 2 * kMargin);
}

double Step(double usable, int count)
{
    return count >= 3 ? usable / (count - 1) : usable / 1;
}

struct THrRange {
    int Lo = 0;
    int Hi = 0;
    double Py = 0;
};

THrRange HrRange(const TTrendData &data, int height)
{
    THrRange r{data.MinHr, data.MaxHr, 0};
    if (r.Hi - r.Lo < 4) {
        r.Lo -= 2;
        r.Hi += 1;
    }
    r.Py = Step(Usable(height), r.Hi - r.Lo + 1);
    return r;
}

int StQ(const TTrendData &data)
{
    return 2 * data.StScale + 1;
}

double StPixels(const TTrendData &data, int height)
{
    const int q = StQ(data);
    return q > 1 ? Usable(height) / q : Usable(height) / 1;
}

void ScaleTick(QPainter &q, int w, double y, bool major, const QString &label)
{
    q.drawLine(Trunc(w - (major ? kMajorTick : kMinorTick)), Trunc(y), w, Trunc(y));
    if (!major || label.isEmpty())
        return;
    const QFontMetrics fm(q.font());
    q.drawText(Trunc(w - fm.horizontalAdvance(label) - kLabelGap), Trunc(y - fm.height() / 2.0) + fm.ascent(), label);
}

QChar DecimalPoint()
{
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

// Millivolts with two decimals, rounded to two significant digits first.
} // namespace

QString StScaleLabel(int microvolts)
{
    double v = microvolts * 0.001;
    if (v != 0) {
        const double magnitude = std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 1);
        v = std::round(v / magnitude) * magnitude;
    }
    QString text = QString::number(v, 'f', 2);
    return text.replace(QLatin1Char('.'), DecimalPoint());
}

namespace {

// Pictures kept to be copied: a report's pictures come in a few sizes, many
// times over (a row's calibration column and strip differ in size).
struct TKeptPictures {
    std::vector<QImage> Pictures;

    // A copy of the kept picture of this size and format, or a null image.
    QImage Find(const QSize &size, QImage::Format format) const
    {
        for (const QImage &kept : Pictures)
            if (kept.size() == size && kept.format() == format)
                return kept;
        return QImage();
    }

    bool CopyTo(QImage &img) const
    {
        QImage kept = Find(img.size(), img.format());
        if (kept.isNull())
            return false;
        img = kept;
        return true;
    }

    void Keep(const QImage &img)
    {
        if (Pictures.size() >= 4)
            Pictures.erase(Pictures.begin());
        Pictures.push_back(img);
    }
};

// A wide pen strokes the whole line as one outline, whose filling grows with
// the points times the rows it spans; thousands of samples of a full-ECG
// strip take minutes that way. Short runs sharing their end points draw the
// same line in a time that grows with the points alone.
constexpr size_t kRun = 64;

// How many runs a line of `points` is drawn in (a lone point is one).
size_t RunCount(const std::vector<QPoint> &points)
{
    return points.size() <= 1 ? points.size() : (points.size() - 2) / kRun + 1;
}

// Run `r` of a line. A sample step below a pixel repeats points many times
// over; the stroker passes over a segment that ends where it starts, so a run
// without its repeats strokes the same outline. (A run is kept whole when too
// few points are left, as the filling of the outline tells two-point lines
// from longer ones.)
// The run is drawn moved by `offset`.
void PolylineRun(QPainter &q, const std::vector<QPoint> &points, size_t r, std::vector<QPoint> &distinct,
                 const QPoint &offset = QPoint())
{
    if (points.size() == 1) {
        q.drawPoint(points.front() + offset);
        return;
    }
    const size_t first = r * kRun, count = std::min(kRun + 1, points.size() - first);
    const QPoint *run = points.data() + first;
    distinct.clear();
    for (size_t i = 0; i < count; ++i)
        if (distinct.empty() || distinct.back() != run[i] + offset)
            distinct.push_back(run[i] + offset);
    if (distinct.size() < 3) {
        distinct.clear();
        for (size_t i = 0; i < count; ++i)
            distinct.push_back(run[i] + offset);
    }
    q.drawPolyline(distinct.data(), static_cast<int>(distinct.size()));
}

void Polyline(QPainter &q, const std::vector<QPoint> &points)
{
    std::vector<QPoint> distinct;
    distinct.reserve(kRun + 1);
    for (size_t r = 0; r < RunCount(points); ++r)
        PolylineRun(q, points, r, distinct);
}

// The picture the strokes are laid on, as the threads that lay them see it.
struct TTarget {
    uchar *Bits;
    qsizetype BytesPerLine;
    QRect Rect;
    bool Mono;
};

// Lays the black pixels of `scratch` (the part of it `size` covers, placed
// at `at`) over the picture: white is all ones and black has only the
// opaque bits of RGB32, so a bitwise and blackens; a one-bit picture has
// black as bit 0. Either way the picture is what drawing the scratch's
// strokes on it would make, a black pen only ever blackening. Threads that
// lay runs side by side may meet in a pixel or a byte: each and is atomic.
void LayBlack(const TTarget &img, const QImage &scratch, const QPoint &at, const QSize &size)
{
    constexpr QRgb kWhite = 0xffffffff;
    const QRect area = QRect(at, size) & img.Rect;
    const bool mono = img.Mono;
    uchar *const bits = img.Bits;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb *from = reinterpret_cast<const QRgb *>(scratch.constScanLine(y - at.y())) - at.x();
        uchar *const line = bits + qsizetype(y) * img.BytesPerLine;
        for (int x = area.left(); x <= area.right(); ++x) {
            if (from[x] == kWhite)
                continue;
            if (mono) {
                if (qGray(from[x]) < 128)
                    std::atomic_ref<uchar>(line[x >> 3]).fetch_and(uchar(~(0x80 >> (x & 7))), std::memory_order_relaxed);
            } else {
                std::atomic_ref<QRgb>(reinterpret_cast<QRgb *>(line)[x]).fetch_and(from[x], std::memory_order_relaxed);
            }
        }
    }
}

// The strips' lines of hundreds to tens of thousands of samples, on an RGB32
// or a one-bit picture. Each run is stroked on a white scratch picture of
// its own extent and its black pixels laid over the picture, so no picture
// of the strip's size is needed beside the strip itself: at 450 dpi one of
// a sheet-high strip is over 50 MB. Lines of thousands of runs are shared
// among a few threads.
void StrokeLongLines(QImage &img, int width, const std::vector<std::vector<QPoint>> &lines)
{
    struct TRun {
        const std::vector<QPoint> *Line;
        size_t Index;
        QRect Area; // what a round pen of `width` along the run's points can blacken
    };
    std::vector<TRun> runs;
    for (const std::vector<QPoint> &line : lines)
        for (size_t r = 0; r < RunCount(line); ++r) {
            const size_t first = r * kRun, last = std::min(first + kRun + 1, line.size());
            QRect bounds;
            for (size_t i = first; i < last; ++i)
                bounds |= QRect(line[i], QSize(1, 1));
            const QRect area = bounds.adjusted(-width - 2, -width - 2, width + 2, width + 2);
            if (area.intersects(img.rect()))
                runs.push_back({&line, r, area});
        }
    // Detached here, once: the threads only write through the pointer.
    const TTarget target{runs.empty() ? nullptr : img.bits(), img.bytesPerLine(), img.rect(), img.format() == QImage::Format_Mono};
    if (!target.Bits)
        return;
    // A thread pays for itself from some thousands of points on.
    constexpr size_t kRunsPerWorker = 32;
    const size_t workers =
        std::clamp<size_t>(runs.size() / kRunsPerWorker, 1, std::min<size_t>(4, Processors::Usable()));
    auto draw = [&](size_t k) {
        const size_t from = runs.size() * k / workers, to = runs.size() * (k + 1) / workers;
        QSize most;
        for (size_t r = from; r < to; ++r)
            most = most.expandedTo(runs[r].Area.size());
        QImage scratch(most, QImage::Format_RGB32);
        if (scratch.isNull())
            return;
        QPainter q;
        BeginLines(q, scratch, width);
        std::vector<QPoint> distinct;
        distinct.reserve(kRun + 1);
        for (size_t r = from; r < to; ++r) {
            const QRect &area = runs[r].Area;
            q.fillRect(QRect(QPoint(0, 0), area.size()), Qt::white);
            PolylineRun(q, *runs[r].Line, runs[r].Index, distinct, -area.topLeft());
            LayBlack(target, scratch, area.topLeft(), area.size());
        }
    };
    std::vector<std::thread> threads;
    for (size_t k = 1; k < workers; ++k) {
        try {
            threads.emplace_back(draw, k);
        } catch (const std::system_error &) {
            draw(k); // no thread to be had: this one draws the part itself
        }
    }
    draw(0);
    for (std::thread &t : threads)
        t.join();
}

} // namespace

QSize PictureSize(const QSizeF &units)
{
    return QSize(Trunc(units.width() * kDpi / 96.0), Trunc(units.height() * kDpi / 96.0));
}

namespace {

// A white RGB32 picture of `size` at 450 dpi, of its own.
QImage WhitePicture(const QSize &size)
{
    QImage img(size, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    img.setDotsPerMeterX(qRound(kDpi / 0.0254));
    img.setDotsPerMeterY(qRound(kDpi / 0.0254));
    img.fill(Qt::white);
    return img;
}

// The grid that `paint` draws, on a white picture: every row of a sheet has
// the same grid, so a report of hundreds of strips draws it once and copies
// it.
void DrawKeptGrid(QImage &img, void (*paint)(QImage &), TKeptPictures &drawn)
{
    if (drawn.CopyTo(img))
        return;
    paint(img);
    drawn.Keep(img);
}

// The one-bit picture of a grid that `paint` draws on a white picture of
// `size`, kept per size: the strips of a report share a few sizes.
QImage OneBitGrid(const QSize &size, void (*paint)(QImage &))
{
    thread_local std::vector<std::pair<void (*)(QImage &), QImage>> kept;
    for (const auto &[p, grid] : kept)
        if (p == paint && grid.size() == size)
            return grid;
    QImage drawn = WhitePicture(size);
    if (drawn.isNull())
        return drawn;
    paint(drawn);
    const QImage grid = OneBitPicture(drawn);
    if (kept.size() >= 8)
        kept.erase(kept.begin());
    kept.emplace_back(paint, grid);
    return grid;
}

} // namespace

QImage BlankPicture(const QSize &size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return QImage();
    // Not kept for the next picture of its size: filling one costs what
    // copying a kept one does, and pictures are made on several threads.
    return WhitePicture(size);
}

QImage OneBitPicture(const QImage &drawn)
{
    // Black is colour 0 and white colour 1: a PDF writer takes a picture of
    // that palette as one-bit grey, losslessly, while any other palette goes
    // in as a full-colour photograph (JPEG) many times the size.
    static const QList<QRgb> kPalette{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    // Qt's conversion weighs every pixel on its own; a drawing is mostly
    // white, so eight white pixels at a time make one empty byte.
    if (drawn.format() != QImage::Format_RGB32 || drawn.isNull() || drawn.colorSpace().isValid()) {
        QImage out = drawn.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        if (out.isNull() || out.colorTable() == kPalette)
            return out;
        // Qt's palette is white first: the same pixels with the bits turned.
        const bool whiteFirst = out.colorCount() == 2 && out.color(0) == kPalette[1] && out.color(1) == kPalette[0];
        if (!whiteFirst)
            return out;
        out.invertPixels();
        out.setColorTable(kPalette);
        return out;
    }
    const int w = drawn.width(), h = drawn.height();
    QImage out(drawn.size(), QImage::Format_Mono);
    if (out.isNull())
        return out;
    out.setColorTable(kPalette);
    out.setDotsPerMeterX(drawn.dotsPerMeterX());
    out.setDotsPerMeterY(drawn.dotsPerMeterY());
    out.setOffset(drawn.offset());
    out.setDevicePixelRatio(drawn.devicePixelRatio());
    for (const QString &key : drawn.textKeys())
        out.setText(key, drawn.text(key));
    constexpr QRgb kWhite = 0xffffffff;
    for (int y = 0; y < h; ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
        uchar *m = out.scanLine(y);
        std::fill(m, m + out.bytesPerLine(), uchar(0xff));
        for (int x = 0; x < w; x += 8, ++m) {
            const int n = std::min(8, w - x);
            bool white = n == 8;
            for (int i = 0; white && i < 8; ++i)
                white = p[x + i] == kWhite;
            if (white)
                continue;
            uchar bits = 0xff;
            for (int i = 0; i < n; ++i)
                if (qGray(p[x + i]) < 128)
                    bits &= uchar(~(0x80 >> i));
            *m = bits;
        }
    }
    return out;
}

TSteps HrSteps(int e)
{
    if (e < 10) return {1, 1};
    if (e < 20) return {2, 1};
    if (e < 50) return {4, 1};
    if (e < 100) return {10, 2};
    if (e < 200) return {20, 4};
    if (e < 400) return {40, 10};
    return {80, 20};
}

TSteps TimeSteps(int n)
{
    if (n < 15) return {1, 1};
    if (n < 30) return {2, 1};
    if (n < 60) return {5, 1};
    if (n < 120) return {10, 2};
    if (n < 180) return {20, 4};
    if (n < 360) return {30, 5};
    if (n < 720) return {60, 10};
    if (n < 1440) return {120, 20};
    return {180, 30};
}

TSteps StSteps(int q)
{
    if (q < 100) return {10, 5};
    if (q < 200) return {20, 5};
    if (q < 500) return {40, 10};
    if (q < 1000) return {100, 20};
    if (q < 2000) return {200, 50};
    return {400, 100};
}

void DrawHrScale(QImage &img, const TTrendData &data)
{
    const int w = img.width(), h = img.height();
    const THrRange r = HrRange(data, h);
    const TSteps steps = HrSteps(r.Hi - r.Lo + 1);
    QPainter q;
    Begin(q, img, 5);
    double y = h - kMargin;
    for (int v = r.Lo; v <= r.Hi; ++v, y -= r.Py) {
        if (v % steps.Major == 0)
            ScaleTick(q, w, y, true, QString::number(v));
        else if (v % steps.Minor == 0)
            ScaleTick(q, w, y, false, QString());
    }
}

void DrawHrGraph(QImage &img, const TTrendData &data)
{
    DrawTimeGrid(img, data.MinuteCount(), data.StartHour, data.StartMinute);
    const int w = img.width(), h = img.height(), n = data.MinuteCount();
    const THrRange r = HrRange(data, h);
    const TSteps steps = HrSteps(r.Hi - r.Lo + 1);
    QPainter q;
    Begin(q, img, 3);
    double y = h - kMargin;
    for (int v = r.Lo; v <= r.Hi; ++v, y -= r.Py)
        if (v % steps.Major == 0)
            DashedRow(q, Trunc(y), w);
    SetWidth(q, 5);
    const double dx = Step(Usable(w), n);
    std::vector<QPoint> points;
    points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        points.emplace_back(Trunc(kMargin + i * dx), Trunc((h - kMargin) - (data.MinuteHr[static_cast<size_t>(i)] - r.Lo) * r.Py));
    Polyline(q, points);
}

void DrawTimeAxis(QImage &img, int n, int startHour, int startMinute)
{
    const int w = img.width();
    const TSteps steps = TimeSteps(n);
    const double dx = Step(std::max(0, w - kScaleWidth - 2 * kMargin), n);
    if (dx <= 0)
        return;
    const int t = Trunc(kMargin / dx + 1);
    const int start = startHour * 60 + startMinute;
    QPainter q;
    Begin(q, img, 5);
    const QFontMetrics fm(q.font());
    double x = kScaleWidth + kMargin - t * dx;
    for (int k = -t; x < w; ++k, x += dx) {
        int m = start + k;
        if (m < 0)
            m += 1440;
        if (m % steps.Major == 0) {
            q.drawLine(Trunc(x), 0, Trunc(x), 35);
            const QString label = IntToStrZeroPad(m / 60 % 24, 2) + QLatin1Char(':') + IntToStrZeroPad(m % 60, 2);
            const int tw = fm.horizontalAdvance(label);
            if (w - x > tw / 2.0)
                q.drawText(Trunc(x - tw / 2.0), 44 + fm.ascent(), label);
        } else if (m % steps.Minor == 0) {
            q.drawLine(Trunc(x), 0, Trunc(x), 17);
        }
    }
}

void DrawTimeGrid(QImage &img, int n, int startHour, int startMinute)
{
    const int w = img.width(), h = img.height();
    const TSteps steps = TimeSteps(n);
    const double dx = Step(Usable(w), n);
    if (dx <= 0)
        return;
    const int t = Trunc(kMargin / dx + 1);
    const int start = startHour * 60 + startMinute;
    QPainter q;
    Begin(q, img, 3);
    double x = kMargin - t * dx;
    for (int k = -t; x < w; ++k, x += dx) {
        int m = start + k;
        if (m < 0)
            m += 1440;
        if (m % steps.Major == 0)
            DashedColumn(q, Trunc(x), h);
    }
}

void DrawMarkCount(QImage &img, const TTrendData &data)
{
    const int count = static_cast<int>(std::count_if(data.MarkType.begin(), data.MarkType.end(), [](int t) { return t != 0; }));
    QPainter q;
    Begin(q, img, 1);
    const QFontMetrics fm(q.font());
    const QString text = QString::number(count);
    q.drawText(img.width() / 2 - fm.horizontalAdvance(text) / 2, img.height() / 2 - fm.height() / 2 + fm.ascent(), text);
}

void DrawPatientMarks(QImage &img, const TTrendData &data)
{
    const double dx = Step(Usable(img.width()), data.MinuteCount());
    QPainter q;
    Begin(q, img, 1);
    q.setBrush(Qt::black);
    for (size_t i = 0; i < data.MarkType.size(); ++i) {
        if (data.MarkType[i] == 0)
            continue;
        const double x = data.MarkMinute[i] * dx + kMargin;
        const QPoint points[3] = {{Trunc(x - kMarkHalf), 26}, {Trunc(x + kMarkHalf), 26}, {Trunc(x), 62}};
        q.drawPolygon(points, 3);
    }
}

void DrawStScale(QImage &img, const TTrendData &data)
{
    const int w = img.width(), h = img.height();
    const TSteps steps = StSteps(StQ(data));
    const double pst = StPixels(data, h);
    const int yc = h / 2;
    QPainter q;
    Begin(q, img, 5);
    if (pst <= 0)
        return;
    for (int g = 0;; g += steps.Minor) {
        const double y = yc - g * pst;
        if (y < kMargin)
            break;
        const bool major = g % steps.Major == 0;
        ScaleTick(q, w, y, major, major ? StScaleLabel(g) : QString());
    }
    for (int g = steps.Minor;; g += steps.Minor) {
        const double y = yc + g * pst;
        if (h - y < kMargin)
            break;
        const bool major = g % steps.Major == 0;
        ScaleTick(q, w, y, major, major ? StScaleLabel(-g) : QString());
    }
}

void DrawStGrid(QImage &img, const TTrendData &data)
{
    const int w = img.width(), h = img.height();
    const TSteps steps = StSteps(StQ(data));
    const double pst = StPixels(data, h);
    const int yc = h / 2;
    QPainter q;
    Begin(q, img, 3);
    if (pst > 0) {
        for (int g = steps.Major; yc - g * pst >= kMargin; g += steps.Major)
            DashedRow(q, Trunc(yc - g * pst), w);
        for (int g = steps.Major; h - (yc + g * pst) >= kMargin; g += steps.Major)
            DashedRow(q, Trunc(yc + g * pst), w);
    }
    q.drawLine(0, yc, w, yc);
}

void DrawStCurve(QImage &img, const TTrendData &data, int lead)
{
    const std::vector<int> &st = data.MinuteSt[static_cast<size_t>(lead & 1)];
    const int n = std::min(data.MinuteCount(), static_cast<int>(st.size()));
    const double dx = Step(Usable(img.width()), data.MinuteCount());
    const double pst = StPixels(data, img.height());
    const int yc = img.height() / 2;
    std::vector<QPoint> points;
    points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        points.emplace_back(Trunc(kMargin + i * dx), Trunc(yc - st[static_cast<size_t>(i)] * pst));
    QPainter q;
    Begin(q, img, 5);
    Polyline(q, points);
}

QImage DrawTrendPicture(const TTrendData &data, int graph, int part, const QSize &size)
{
    QImage img = BlankPicture(size);
    if (img.isNull())
        return img;
    const int n = data.MinuteCount();
    if (part == 3) {
        DrawTimeAxis(img, n, data.StartHour, data.StartMinute);
    } else if (graph == 1) {
        part == 1 ? DrawHrScale(img, data) : DrawHrGraph(img, data);
    } else if (graph == 2) {
        part == 1 ? DrawMarkCount(img, data) : DrawPatientMarks(img, data);
    } else if (part == 1) {
        DrawStScale(img, data);
    } else {
        DrawTimeGrid(img, n, data.StartHour, data.StartMinute);
        DrawStGrid(img, data);
        DrawStCurve(img, data, graph == 3 ? 0 : 1);
    }
    return OneBitPicture(img);
}

// ---- Arrhythmia strips -----------------------------------------------------

TSteps ArrhythmiaSteps(int n)
{
    if (n < 8)
        return {1, 1};
    int power = 8;
    while (power * 2 <= n && power < 8192)
        power *= 2;
    const int label = power / 4;
    return {label, label >= 8 ? label / 4 : 1};
}

int ArrhythmiaScaleMax(int classMax)
{
    return std::max(4, classMax);
}

namespace {
double CountStep(int height, int top)
{
    return std::max(0, height - 2 * kMargin) / static_cast<double>(top);
}
} // namespace

void DrawArrhythmiaScale(QImage &img, int classMax)
{
    const int w = img.width(), h = img.height();
    const int top = ArrhythmiaScaleMax(classMax);
    const TSteps steps = ArrhythmiaSteps(top + 1);
    const double step = CountStep(h, top);
    QPainter q;
    Begin(q, img, 3);
    for (int v = 0; v <= top; ++v) {
        const double y = (h - kMargin) - v * step;
        if (v % steps.Major == 0)
            ScaleTick(q, w, y, true, QString::number(v));
        else if (v % steps.Minor == 0)
            ScaleTick(q, w, y, false, QString());
    }
}

void DrawArrhythmiaGraph(QImage &img, int classMax, const std::vector<int> &counts, int minuteCount, int startHour,
                         int startMinute)
{
    DrawTimeGrid(img, minuteCount, startHour, startMinute);
    const int w = img.width(), h = img.height();
    const int top = ArrhythmiaScaleMax(classMax);
    const TSteps steps = ArrhythmiaSteps(top + 1);
    const double step = CountStep(h, top);
    QPainter q;
    Begin(q, img, 3);
    for (int v = 0; v <= top; v += steps.Major)
        DashedRow(q, Trunc((h - kMargin) - v * step), w);
    SetWidth(q, 5);
    const double dx = Step(Usable(w), minuteCount);
    std::vector<QPoint> points;
    for (int i = 0; i < minuteCount; i += 5) {
        const size_t row = static_cast<size_t>(i / 5);
        const int count = row < counts.size() ? counts[row] : 0;
        points.emplace_back(Trunc(kMargin + i * dx), Trunc((h - kMargin) - count * step));
    }
    Polyline(q, points);
}

// ---- Averaged complexes ----------------------------------------------------

void DrawComplexPoints(QImage &img, const int (&points)[3])
{
    const double wp = Usable(img.width());
    QPainter q;
    Begin(q, img, 3);
    for (int p : points) {
        const int x = Trunc(p * wp / 77 + 2 * kPixelsPerMm);
        for (int y = 0; y < img.height(); y += 26)
            q.drawLine(x, y, x, y + 17);
    }
}

void DrawComplexCurve(QImage &img, const TComplexData &complex)
{
    int lo = complex.Lo, hi = complex.Hi;
    if (hi - lo < 10) {
        lo -= 5;
        hi += 5;
    }
    const double wp = Usable(img.width()), scale = Usable(img.height()) / (hi - lo);
    const int n = std::min(kComplexSamples, static_cast<int>(complex.Samples.size()));
    std::vector<QPoint> points;
    points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        points.emplace_back(Trunc(kMargin + i * wp / 77),
                            Trunc((img.height() - kMargin) - (complex.Samples[static_cast<size_t>(i)] - lo) * scale));
    QPainter q;
    Begin(q, img, 5);
    Polyline(q, points);
}

QString ComplexStCaption(int lead, int microvolts)
{
    return QStringLiteral("ST%1 = ").arg(lead + 1) +
           QString::number(microvolts * 0.001, 'f', 2).replace(QLatin1Char('.'), DecimalPoint()) + QStringLiteral(" мВ");
}

void DrawComplexStCaption(QImage &img, int lead, int microvolts)
{
    QPainter q;
    Begin(q, img, 1);
    q.setFont(PictureFont(7));
    q.setBackgroundMode(Qt::OpaqueMode);
    q.setBackground(Qt::white);
    const QFontMetrics fm(q.font());
    const QString text = ComplexStCaption(lead, microvolts);
    q.drawText(img.width() - kMargin - fm.horizontalAdvance(text), kMargin + fm.ascent(), text);
}

void DrawComplexUnselected(QImage &img)
{
    QPainter q;
    Begin(q, img, 1);
    QFont font = PictureFont(10);
    font.setItalic(true);
    q.setFont(font);
    const QFontMetrics fm(font);
    const QString text = QStringLiteral("не выбран");
    q.drawText(img.width() / 2 - fm.horizontalAdvance(text) / 2, Trunc(img.height() - 5 * kPixelsPerMm - fm.height() / 2) + fm.ascent(),
               text);
}

// ---- Fragment strips -------------------------------------------------------

double StripSpeed(int hZoom)
{
    static const double speeds[3] = {12.5, 25, 50};
    return speeds[std::clamp(hZoom, 0, 2)];
}

double StripGain(int vZoom)
{
    static const double gains[5] = {2.5, 5, 10, 20, 40};
    return gains[std::clamp(vZoom, 0, 4)];
}

namespace {
QString ScaleCaption(int step, double value, const QString &unit)
{
    if (step == 0)
        return QString::number(value, 'f', 1).replace(QLatin1Char('.'), DecimalPoint()) + unit;
    return QString::number(value, 'f', 0) + QLatin1Char(' ') + unit;
}
} // namespace

QString SpeedCaption(int hZoom)
{
    return ScaleCaption(std::clamp(hZoom, 0, 2), StripSpeed(hZoom), QStringLiteral("мм/с"));
}

QString GainCaption(int vZoom)
{
    return ScaleCaption(std::clamp(vZoom, 0, 4), StripGain(vZoom), QStringLiteral("мм/мВ"));
}

int GridTop(int height)
{
    const int cells = Trunc(height / kGridStep);
    return Trunc((height - cells * kGridStep) / 2);
}

int ChannelBaseline(int height, int channel, int shiftMm)
{
    const int top = GridTop(height);
    const int target = (height / 3) * (channel == 0 ? 1 : 2);
    const int rel = target - top;
    const int k = Trunc(rel / kGridStep);
    const int a = Trunc(k * kGridStep), b = Trunc((k + 1) * kGridStep);
    const int snapped = std::abs(a - rel) < std::abs(b - rel) ? a : b;
    return Trunc(top + snapped - shiftMm * kPixelsPerMm);
}

namespace {

void PaintFragmentGrid(QImage &img)
{
    const int w = img.width(), h = img.height();
    const int top = GridTop(h);
    QPainter q;
    Begin(q, img, 2);
    for (double x = kGridStep; x < w; x += kGridStep)
        DashedColumn(q, Trunc(x), h);
    for (double y = top; y < h; y += kGridStep)
        DashedRow(q, Trunc(y), w);
    q.setPen(Qt::NoPen);
    q.setBrush(Qt::black);
    for (double x = kPixelsPerMm; x < w; x += kPixelsPerMm)
        for (double y = top - kGridStep; y < h; y += kPixelsPerMm)
            q.drawRect(Trunc(x - 1), Trunc(y - 1), Trunc(x + 1) - Trunc(x - 1), Trunc(y + 1) - Trunc(y - 1));
}

// The two leads of a fragment along the strip.
std::vector<std::vector<QPoint>> FragmentLines(int height, const TStripOptions &options,
                                               const std::function<int(int, int)> &sample)
{
    const double a = StripGain(options.VZoom) * kPixelsPerMm * 5.12 / 255;
    const double s = StripSpeed(options.HZoom) * kPixelsPerMm * 0.01;
    const double x0 = options.HZoom == 2 ? 0 : 177;
    std::vector<std::vector<QPoint>> lines(2);
    for (int lead = 0; lead < 2; ++lead) {
        const int base = ChannelBaseline(height, lead, options.Shift[lead]);
        std::vector<QPoint> &points = lines[static_cast<size_t>(lead)];
        points.reserve(500);
        for (int i = 0; i < 500; ++i)
            points.emplace_back(Trunc(x0 + i * s), Trunc(base - sample(i, lead) * a));
    }
    return lines;
}

} // namespace

void DrawFragmentGrid(QImage &img)
{
    thread_local TKeptPictures drawn;
    DrawKeptGrid(img, PaintFragmentGrid, drawn);
}

void DrawFragmentCalibration(QImage &img, const TStripOptions &options)
{
    DrawFragmentGrid(img);
    const int w = img.width(), h = img.height();
    const int pulse = Trunc(StripGain(options.VZoom) * kPixelsPerMm);
    const int base[2] = {ChannelBaseline(h, 0, options.Shift[0]), ChannelBaseline(h, 1, options.Shift[1])};
    QPainter q;
    Begin(q, img, 5);
    for (int y : base) {
        const QPoint points[6] = {{35, y}, {53, y}, {53, y - pulse}, {124, y - pulse}, {124, y}, {141, y}};
        q.drawPolyline(points, 6);
    }
    q.setFont(PictureFont(6));
    q.setBackgroundMode(Qt::OpaqueMode);
    q.setBackground(Qt::white);
    const QFontMetrics fm(q.font());
    auto centred = [&](int top, const QString &text) {
        q.drawText(w / 2 - fm.horizontalAdvance(text) / 2, top + fm.ascent(), text);
    };
    for (int c = 0; c < 2; ++c)
        centred(Trunc(base[c] + 0.5 * kPixelsPerMm), QStringLiteral("Канал") + QStringLiteral(" %1").arg(c + 1));
    const int y1 = Trunc(h - kPixelsPerMm - fm.height());
    centred(y1, SpeedCaption(options.HZoom));
    centred(y1 - fm.height(), GainCaption(options.VZoom));
}

void DrawFragmentStrip(QImage &img, const TStripOptions &options, const std::function<int(int, int)> &sample)
{
    DrawFragmentGrid(img);
    if (sample)
        StrokeLongLines(img, 5, FragmentLines(img.height(), options, sample));
}

QImage FragmentStripPicture(const QSize &size, const TStripOptions &options, const std::function<int(int, int)> &sample)
{
    if (size.width() <= 0 || size.height() <= 0)
        return QImage();
    QImage img = OneBitGrid(size, PaintFragmentGrid);
    if (sample && !img.isNull())
        StrokeLongLines(img, 5, FragmentLines(size.height(), options, sample));
    return img;
}

// ---- Full-ECG strips -------------------------------------------------------

QString FullEcgTimeText(qint64 position, int sampleRate, int startHour, int startMinute)
{
    if (sampleRate <= 0 || position < 0)
        return QStringLiteral("-");
    const qint64 ms = ((position % sampleRate) * 1000 + sampleRate / 2) / sampleRate;
    const qint64 s = position / sampleRate;
    const qint64 minutes = s / 60 + startMinute;
    const int hour = static_cast<int>((minutes / 60 + startHour) % 24);
    return IntToStrZeroPad(hour, 2) + QLatin1Char(':') + IntToStrZeroPad(static_cast<int>(minutes % 60), 2) +
           QLatin1Char(':') + IntToStrZeroPad(static_cast<int>(s % 60), 2) + QLatin1Char('.') +
           IntToStrZeroPad(static_cast<int>(ms), 3);
}

int FullEcgBaseline(int channel, int shiftMm)
{
    static const int bases[3] = {265, 531, 797};
    return Trunc(bases[std::clamp(channel, 0, 2)] - shiftMm * kPixelsPerMm);
}

namespace {

void PaintFullEcgGrid(QImage &img)
{
    const int w = img.width(), h = img.height();
    QPainter q;
    Begin(q, img, 2);
    for (double x = kGridStep; x < w; x += kGridStep)
        DashedColumn(q, Trunc(x), h);
    for (double y = kGridStep; y < h; y += kGridStep)
        DashedRow(q, Trunc(y), w);
    q.setPen(Qt::NoPen);
    q.setBrush(Qt::black);
    for (double x = kPixelsPerMm; x < w; x += kPixelsPerMm)
        for (double y = kPixelsPerMm; y < h; y += kPixelsPerMm)
            q.drawRect(Trunc(x - 1), Trunc(y - 1), Trunc(x + 1) - Trunc(x - 1), Trunc(y + 1) - Trunc(y - 1));
}

// The three channels of the raw recording from `start` along a strip of
// `width`; none for a recording without a rate (no time axis to draw
// along) or without a sample range (no scale its values are measured in).
std::vector<std::vector<QPoint>> FullEcgLines(int width, int hZoom, int vZoom, const int (&shift)[3], const TRawSource &raw,
                                              qint64 start)
{
    if (raw.SampleRate <= 0 || raw.SampleRange < 2 || !raw.Sample)
        return {};
    const double step = StripSpeed(hZoom) * kPixelsPerMm / raw.SampleRate;
    const double gain = StripGain(vZoom) * 0.001 * kPixelsPerMm;
    std::vector<std::vector<QPoint>> lines(3);
    for (int c = 0; c < 3; ++c) {
        const int base = FullEcgBaseline(c, shift[c]);
        std::vector<QPoint> &points = lines[static_cast<size_t>(c)];
        qint64 i = 0;
        for (double x = 35; x < width - 35; x += step, ++i)
            points.emplace_back(Trunc(x), Trunc(base - raw.Sample(c, start + i) * gain));
    }
    return lines;
}

} // namespace

void DrawFullEcgGrid(QImage &img)
{
    thread_local TKeptPictures drawn;
    DrawKeptGrid(img, PaintFullEcgGrid, drawn);
}

void DrawFullEcgCalibration(QImage &img, int hZoom, int vZoom, const int (&shift)[3])
{
    DrawFullEcgGrid(img);
    const int w = img.width(), h = img.height();
    const int pulse = Trunc(StripGain(vZoom) * kPixelsPerMm);
    QPainter q;
    Begin(q, img, 5);
    for (int c = 0; c < 3; ++c) {
        const int y = FullEcgBaseline(c, shift[c]);
        const QPoint points[6] = {{35, y}, {53, y}, {53, y - pulse}, {124, y - pulse}, {124, y}, {141, y}};
        q.drawPolyline(points, 6);
    }
    q.setFont(PictureFont(6));
    q.setBackgroundMode(Qt::OpaqueMode);
    q.setBackground(Qt::white);
    const QFontMetrics fm(q.font());
    auto centred = [&](int top, const QString &text) {
        q.drawText(w / 2 - fm.horizontalAdvance(text) / 2, top + fm.ascent(), text);
    };
    for (int c = 0; c < 3; ++c)
        centred(Trunc(FullEcgBaseline(c, shift[c]) + 0.5 * kPixelsPerMm), QStringLiteral("Канал") + QStringLiteral(" %1").arg(c + 1));
    const int y1 = Trunc(h - kPixelsPerMm - fm.height());
    centred(y1, SpeedCaption(hZoom));
    centred(y1 - fm.height(), GainCaption(vZoom));
}

int DrawFullEcgStrip(QImage &img, int hZoom, int vZoom, const int (&shift)[3], const TRawSource &raw, qint64 start)
{
    DrawFullEcgGrid(img);
    StrokeLongLines(img, 5, FullEcgLines(img.width(), hZoom, vZoom, shift, raw, start));
    return FullEcgWindowSamples(img.width(), hZoom, raw);
}

QImage FullEcgStripPicture(const QSize &size, int hZoom, int vZoom, const int (&shift)[3], const TRawSource &raw, qint64 start)
{
    if (size.width() <= 0 || size.height() <= 0)
        return QImage();
    QImage img = OneBitGrid(size, PaintFullEcgGrid);
    if (!img.isNull())
        StrokeLongLines(img, 5, FullEcgLines(size.width(), hZoom, vZoom, shift, raw, start));
    return img;
}

int FullEcgWindowSamples(int width, int hZoom, const TRawSource &raw)
{
    if (raw.SampleRate <= 0 || raw.SampleRange < 2 || !raw.Sample)
        return 0;
    const double step = StripSpeed(hZoom) * kPixelsPerMm / raw.SampleRate;
    return Trunc(std::max(0, width - 70) / step);
}

void DrawFullEcgOverview(QImage &img, const TRawSource &raw, qint64 start, int windowLength)
{
    if (raw.SampleRate <= 0 || raw.SampleRange < 2 || !raw.Sample)
        return;
    const int w = img.width();
    const double c = 140.0 / raw.SampleRange;
    const double e = 25 * kPixelsPerMm / (8.0 * raw.SampleRate);
    const double n = std::max(0, w - 70) / e;
    const qint64 first = static_cast<qint64>(std::clamp<double>(start - (n - windowLength) / 2, 0, static_cast<double>(raw.SampleCount)));
    std::vector<std::vector<QPoint>> lines(1);
    qint64 i = 0;
    for (double x = 35; x < w - 35; x += e, ++i)
        lines[0].emplace_back(Trunc(x), Trunc(132 - raw.Sample(0, first + i) * c));
    StrokeLongLines(img, 3, lines);
    QPainter q;
    Begin(q, img, 5);
    const int xa = Trunc(35 + (start - first) * e), xb = Trunc(35 + (start + windowLength - first) * e);
    const QPoint bracket[4] = {{xa, 212}, {xa, 239}, {xb, 239}, {xb, 212}};
    q.drawPolyline(bracket, 4);
}

} // namespace EcgPictures
