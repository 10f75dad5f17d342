#include "ReportSheet.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace Report {

namespace {

QString DecodeEntities(QString s)
{
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    s.replace(QLatin1String("&nbsp;"), QString(QChar(0xA0)));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// The memos' rich text is the small set the templates use: <b>, </b> and
// <br>. Anything else between angle brackets is dropped, never drawn; a value
// cannot bring its own tags because values arrive escaped.
} // namespace

std::vector<TTextRun> ParseRuns(const QString &html)
{
    std::vector<TTextRun> runs;
    bool bold = false;
    QString text;
    auto flush = [&] {
        if (!text.isEmpty())
            runs.push_back({DecodeEntities(text), bold, false});
        text.clear();
    };
    for (int i = 0; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('\n')) {
            flush();
            runs.push_back({QString(), bold, true});
            continue;
        }
        if (c != QLatin1Char('<')) {
            text += c;
            continue;
        }
        const int end = html.indexOf(QLatin1Char('>'), i);
        if (end < 0) {
            text += html.mid(i);
            break;
        }
        const QString tag = html.mid(i + 1, end - i - 1).trimmed().toLower();
        flush();
        if (tag == QLatin1String("b") || tag == QLatin1String("strong"))
            bold = true;
        else if (tag == QLatin1String("/b") || tag == QLatin1String("/strong"))
            bold = false;
        else if (tag.startsWith(QLatin1String("br")))
            runs.push_back({QString(), bold, true});
        i = end;
    }
    flush();
    return runs;
}

namespace {

// Fonts are designed in points; the painter works in report units, so the
// point size is rescaled for the device the painter draws on.
QFont DeviceFont(const QFont &designed, const QPainter &painter, bool bold)
{
    QFont f = designed;
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    f.setPointSizeF(designed.pointSizeF() * kUnitsPerInch / (dpi > 0 ? dpi : 96));
    if (bold)
        f.setBold(true);
    return f;
}

void PaintLaidOutText(QPainter &painter, const TSheetItem &item)
{
    const std::vector<TRunLine> lines = LayoutText(item.Font, item.Rect.width(), item.Flags, item.Text, item.Html);
    const QFont regular = DeviceFont(item.Font, painter, item.Font.bold());
    const QFont bold = DeviceFont(item.Font, painter, true);
    const QFontMetricsF units = UnitFontMetrics(item.Font);
    const double lineHeight = units.height();
    double y = item.Rect.top();
    if (item.Flags & Qt::AlignVCenter)
        y += (item.Rect.height() - lineHeight * lines.size()) / 2;
    else if (item.Flags & Qt::AlignBottom)
        y += item.Rect.height() - lineHeight * lines.size();
    for (const TRunLine &line : lines) {
        double x = item.Rect.left();
        if (item.Flags & Qt::AlignRight)
            x = item.Rect.right() - line.Width;
        else if (item.Flags & Qt::AlignHCenter)
            x += (item.Rect.width() - line.Width) / 2;
        for (const TRunPiece &piece : line.Pieces) {
            painter.setFont(piece.Bold ? bold : regular);
            painter.drawText(QPointF(x + piece.X, y + units.ascent()), piece.Text);
        }
        y += lineHeight;
    }
}

// A word cut into pieces each no wider than `width` (one character at
// least, so a line narrower than a letter still moves on), between the
// characters as the reader sees them: a letter with its accents or a
// character beyond the basic plane is never split.
QStringList CutWord(const QString &word, const QFontMetricsF &fm, double width)
{
    std::vector<qsizetype> ends; // where each character as seen ends
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends.push_back(at);
    // The sum of the characters' own widths finds the cut; the piece is
    // then measured whole, as it will be drawn.
    std::vector<double> advances(ends.size());
    for (size_t k = 0; k < ends.size(); ++k) {
        const qsizetype from = k == 0 ? 0 : ends[k - 1];
        advances[k] = fm.horizontalAdvance(word.mid(from, ends[k] - from));
    }
    QStringList pieces;
    size_t first = 0; // the piece's first character
    while (first < ends.size()) {
        const qsizetype start = first == 0 ? 0 : ends[first - 1];
        size_t last = first; // the piece's last character
        double sum = advances[first];
        while (last + 1 < ends.size() && sum + advances[last + 1] <= width + 0.01)
            sum += advances[++last];
        auto fits = [&](size_t end) { return fm.horizontalAdvance(word.mid(start, ends[end] - start)) <= width + 0.01; };
        while (last > first && !fits(last))
            --last;
        while (last + 1 < ends.size() && fits(last + 1))
            ++last;
        pieces << word.mid(start, ends[last] - start);
        first = last + 1;
    }
    return pieces;
}

void AddToRuns(std::vector<TTextRun> &runs, const QString &text, bool bold)
{
    if (!runs.empty() && runs.back().Bold == bold)
        runs.back().Text += text;
    else
        runs.push_back({text, bold, false});
}

} // namespace

QFontMetricsF UnitFontMetrics(const QFont &designed)
{
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dpm = qRound(kUnitsPerInch / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    QFont f = designed;
    f.setPointSizeF(designed.pointSizeF() * kUnitsPerInch / device.logicalDpiY());
    return QFontMetricsF(f, &device);
}

double TabStopWidth(const QFont &font)
{
    // Tabs stand at every eight widths of "x" from the line's start, as a
    // text editor sets them; pasted tables of values keep their columns.
    return std::max(1.0, 8 * UnitFontMetrics(font).horizontalAdvance(QLatin1Char('x')));
}

std::vector<TRunLine> LayoutRuns(const std::vector<TTextRun> &runs, const QFont &font, double width)
{
    QFont boldFont = font;
    boldFont.setBold(true);
    const QFontMetricsF regular = UnitFontMetrics(font), bold = UnitFontMetrics(boldFont);
    const double tabStop = TabStopWidth(font);
    std::vector<TRunLine> lines(1);
    auto place = [&](const QString &text, bool isBold) {
        TRunLine &line = lines.back();
        const double w = (isBold ? bold : regular).horizontalAdvance(text);
        if (!line.Pieces.empty() && line.Pieces.back().Bold == isBold &&
            line.Pieces.back().X + line.Pieces.back().Width == line.Width) {
            line.Pieces.back().Text += text;
            line.Pieces.back().Width += w;
        } else {
            line.Pieces.push_back({text, isBold, line.Width, w});
        }
        line.Width += w;
        line.Text += text;
        AddToRuns(line.Runs, text, isBold);
    };
    // A tab is room up to the next stop, never drawn as a character.
    auto tab = [&](bool isBold) {
        TRunLine &line = lines.back();
        line.Width = (std::floor(line.Width / tabStop + 1e-9) + 1) * tabStop;
        line.Text += QLatin1Char('\t');
        AddToRuns(line.Runs, QStringLiteral("\t"), isBold);
    };
    // Blanks never begin a line that is broken into a width (those that end
    // a line stay on it); tabs do, as an indent.
    auto separators = [&](const QString &text, bool isBold) {
        qsizetype i = 0;
        while (i < text.size()) {
            if (text.at(i) == QLatin1Char('\t')) {
                tab(isBold);
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < text.size() && text.at(end) != QLatin1Char('\t'))
                ++end;
            if (width <= 0 || !lines.back().Text.isEmpty())
                place(text.mid(i, end - i), isBold);
            i = end;
        }
    };
    auto isSeparator = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    for (const TTextRun &run : runs) {
        if (run.Break) {
            lines.emplace_back();
            continue;
        }
        const QFontMetricsF &fm = run.Bold ? bold : regular;
        // Word by word, each word with the blanks and tabs after it.
        qsizetype i = 0;
        while (i < run.Text.size()) {
            qsizetype end = i;
            while (end < run.Text.size() && !isSeparator(run.Text.at(end)))
                ++end;
            const QString word = run.Text.mid(i, end - i);
            qsizetype next = end;
            while (next < run.Text.size() && isSeparator(run.Text.at(next)))
                ++next;
            const double wordWidth = word.isEmpty() ? 0 : fm.horizontalAdvance(word);
            if (width > 0 && !word.isEmpty() && !lines.back().Text.isEmpty() &&
                lines.back().Width + wordWidth > width + 0.01)
                lines.emplace_back();
            if (width > 0 && wordWidth > width + 0.01) {
                // A word wider than a whole line (a pasted link, a long
                // number) goes on over as many lines as it needs, cut where
                // each line is full: clipped at the margin, its end would
                // never reach the paper.
                const QStringList pieces = CutWord(word, fm, width);
                for (qsizetype k = 0; k < pieces.size(); ++k) {
                    if (k > 0)
                        lines.emplace_back();
                    place(pieces[k], run.Bold);
                }
            } else if (!word.isEmpty()) {
                place(word, run.Bold);
            }
            separators(run.Text.mid(end, next - end), run.Bold);
            i = next;
        }
    }
    return lines;
}

std::vector<TTextRun> PlainRuns(const QString &text, bool bold)
{
    std::vector<TTextRun> runs;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            runs.push_back({QString(), bold, true});
        if (!lines[i].isEmpty())
            runs.push_back({lines[i], bold, false});
    }
    return runs;
}

std::vector<TRunLine> LayoutText(const QFont &font, double width, int flags, const QString &text, bool html)
{
    return LayoutRuns(html ? ParseRuns(text) : PlainRuns(text, font.bold()), font,
                      (flags & Qt::TextWordWrap) ? width : -1);
}

namespace {

// A text measured before, by everything that decides its lines.
struct TMeasured {
    QFont Font;
    double Width;
    int Flags;
    bool Html;
    QString Text;
    bool operator==(const TMeasured &o) const
    {
        return Width == o.Width && Flags == o.Flags && Html == o.Html && Text == o.Text && Font == o.Font;
    }
};

size_t qHash(const TMeasured &m, size_t seed = 0)
{
    return qHashMulti(seed, m.Text, m.Width, m.Flags, m.Html, m.Font);
}

} // namespace

double TextBlockHeight(const QFont &font, double width, int flags, const QString &text, bool html)
{
    // A table's cells ask for the heights of the same few texts ("-", a
    // mode, a time of day) row after row, and a row is measured more than
    // once while a report is laid out. Each thread keeps its own answers.
    thread_local QHash<TMeasured, double> known;
    TMeasured key{font, width, flags, html, text};
    if (const auto it = known.constFind(key); it != known.constEnd())
        return *it;
    const double height = UnitFontMetrics(font).height() * double(LayoutText(font, width, flags, text, html).size());
    if (known.size() >= 4096)
        known.clear();
    known.insert(std::move(key), height);
    return height;
}

double RichTextHeight(const QFont &font, double width, int flags, const QString &html)
{
    return TextBlockHeight(font, width, flags, html, true);
}

void PaintText(QPainter &painter, const TSheetItem &item)
{
    painter.setPen(item.Color);
    // A text of several lines is drawn as the report measured it, in report
    // units, so it breaks at the same words on every device; a tab is room
    // to its stop there, where the platform's own drawing would make it a
    // blank.
    if (item.Html || (item.Flags & Qt::TextWordWrap) || item.Text.contains(QLatin1Char('\t'))) {
        PaintLaidOutText(painter, item);
        return;
    }
    painter.setFont(DeviceFont(item.Font, painter, item.Font.bold()));
    painter.drawText(item.Rect, item.Flags, item.Text);
}

std::vector<TTextRun> ItemRuns(const TSheetItem &item)
{
    return item.Html ? ParseRuns(item.Text) : PlainRuns(item.Text, item.Font.bold());
}

QString ItemPlainText(const TSheetItem &item)
{
    if (!item.Html)
        return item.Text;
    QString out;
    for (const TTextRun &r : ParseRuns(item.Text))
        out += r.Break ? QStringLiteral("\n") : r.Text;
    return out;
}

namespace {

// Where an item can leave ink: texts and pictures keep inside their
// rectangles; a line's or a frame's pen, smoothed, reaches a little past.
QRectF ItemExtent(const TSheetItem &item)
{
    const double pen = item.PenWidth + 2;
    switch (item.Kind) {
    case TSheetItem::LineItem:
        return QRectF(item.LineGeometry.p1(), item.LineGeometry.p2()).normalized().adjusted(-pen, -pen, pen, pen);
    case TSheetItem::FrameItem:
        return item.Rect.normalized().adjusted(-pen, -pen, pen, pen);
    default:
        return item.Rect.normalized();
    }
}

} // namespace

void TSheet::Paint(QPainter &painter, double scale, const QRectF &visible) const
{
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const TSheetItem &item : Items) {
        if (!visible.isNull() && !ItemExtent(item).intersects(visible))
            continue;
        switch (item.Kind) {
        case TSheetItem::TextItem:
            // A memo keeps its text inside its own rectangle, whatever a
            // value brings (a long name, a tab).
            painter.save();
            painter.setClipRect(item.Rect, Qt::IntersectClip);
            PaintText(painter, item);
            painter.restore();
            break;
        case TSheetItem::PictureItem:
            PaintPicture(painter, item);
            break;
        case TSheetItem::LineItem:
            painter.setPen(QPen(item.Color, item.PenWidth));
            painter.drawLine(item.LineGeometry);
            break;
        case TSheetItem::FrameItem:
            painter.setPen(QPen(item.Color, item.PenWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(item.Rect);
            break;
        }
    }
    painter.restore();
}

void PaintPicture(QPainter &painter, const TSheetItem &item)
{
    if (item.Drawing) {
        painter.save();
        painter.setClipRect(item.Rect, Qt::IntersectClip);
        item.Drawing(painter, item.Rect);
        painter.restore();
    } else if (!item.Image.isNull()) {
        DrawImage(painter, item.Rect, item.Image);
    }
}

QImage ItemImage(const TSheetItem &item, int dpi)
{
    if (!item.Drawing)
        return item.Image;
    return DrawingImage(item.Drawing, item.Rect.size(), dpi);
}

QImage ItemPicture(const TSheetItem &item, int dpi)
{
    if (item.Drawing) {
        const QImage twoColour = TwoColourImage(item.Drawing, item.Rect.size());
        if (!twoColour.isNull())
            return twoColour;
    }
    return ItemImage(item, dpi);
}

QImage PaperImage(const QSizeF &units, int dpi)
{
    const double scale = dpi / kUnitsPerInch;
    QImage image(qMax(1, static_cast<int>(units.width() * scale)), qMax(1, static_cast<int>(units.height() * scale)),
                 QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    return image;
}

QImage TSheet::Render(int dpi) const
{
    QImage image = PaperImage(Size, dpi);
    if (image.isNull()) // too big to allocate: the caller reports it
        return image;
    QPainter painter(&image);
    Paint(painter, dpi / kUnitsPerInch);
    return image;
}

QPicture TSheet::ToPicture() const
{
    QPicture picture;
    QPainter painter(&picture);
    Paint(painter, 1.0);
    painter.end();
    return picture;
}

QString TSheet::PlainText() const
{
    QStringList lines;
    for (const TSheetItem &item : Items)
        if (item.Kind == TSheetItem::TextItem)
            lines << ItemPlainText(item);
    return lines.join(QLatin1Char('\n'));
}

void TPreparedPages::AddFrom(const TPreparedPages &other)
{
    // Pictures are implicitly shared, so copies of big sheets stay cheap.
    Sheets.insert(Sheets.end(), other.Sheets.begin(), other.Sheets.end());
}

void TPreparedPages::DeletePage(int index)
{
    if (index >= 0 && index < GetCount())
        Sheets.erase(Sheets.begin() + index);
}

} // namespace Report
