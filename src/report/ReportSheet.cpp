#include "ReportSheet.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>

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

void PaintRichText(QPainter &painter, const TSheetItem &item)
{
    const std::vector<TTextRun> runs = ParseRuns(item.Text);
    std::vector<std::vector<TTextRun>> lines(1);
    for (const TTextRun &r : runs) {
        if (r.Break)
            lines.emplace_back();
        else
            lines.back().push_back(r);
    }
    const QFont regular = DeviceFont(item.Font, painter, item.Font.bold());
    const QFont bold = DeviceFont(item.Font, painter, true);
    const QFontMetricsF fmRegular(regular, painter.device());
    const QFontMetricsF fmBold(bold, painter.device());
    const double lineHeight = fmRegular.height();
    double y = item.Rect.top();
    if (item.Flags & Qt::AlignVCenter)
        y += (item.Rect.height() - lineHeight * lines.size()) / 2;
    else if (item.Flags & Qt::AlignBottom)
        y += item.Rect.height() - lineHeight * lines.size();
    for (const auto &line : lines) {
        double width = 0;
        for (const TTextRun &r : line)
            width += (r.Bold ? fmBold : fmRegular).horizontalAdvance(r.Text);
        double x = item.Rect.left();
        if (item.Flags & Qt::AlignRight)
            x = item.Rect.right() - width;
        else if (item.Flags & Qt::AlignHCenter)
            x += (item.Rect.width() - width) / 2;
        for (const TTextRun &r : line) {
            painter.setFont(r.Bold ? bold : regular);
            painter.drawText(QPointF(x, y + fmRegular.ascent()), r.Text);
            x += (r.Bold ? fmBold : fmRegular).horizontalAdvance(r.Text);
        }
        y += lineHeight;
    }
}

} // namespace

void PaintText(QPainter &painter, const TSheetItem &item)
{
    painter.setPen(item.Color);
    if (item.Html) {
        PaintRichText(painter, item);
        return;
    }
    painter.setFont(DeviceFont(item.Font, painter, item.Font.bold()));
    painter.drawText(item.Rect, item.Flags, item.Text);
}

std::vector<TTextRun> ItemRuns(const TSheetItem &item)
{
    if (item.Html)
        return ParseRuns(item.Text);
    std::vector<TTextRun> runs;
    const QStringList lines = item.Text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            runs.push_back({QString(), item.Font.bold(), true});
        if (!lines[i].isEmpty())
            runs.push_back({lines[i], item.Font.bold(), false});
    }
    return runs;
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

void TSheet::Paint(QPainter &painter, double scale) const
{
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const TSheetItem &item : Items) {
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
            if (!item.Vector.isNull() && !item.VectorSize.isEmpty()) {
                painter.save();
                painter.setClipRect(item.Rect, Qt::IntersectClip);
                painter.translate(item.Rect.topLeft());
                painter.scale(item.Rect.width() / item.VectorSize.width(),
                              item.Rect.height() / item.VectorSize.height());
                painter.drawPicture(0, 0, item.Vector);
                painter.restore();
            } else if (!item.Image.isNull()) {
                painter.drawImage(item.Rect, item.Image);
            }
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

QImage ItemImage(const TSheetItem &item, int dpi)
{
    if (item.Vector.isNull() || item.VectorSize.isEmpty())
        return item.Image;
    const double scale = dpi / kUnitsPerInch;
    QImage image(qMax(1, qRound(item.Rect.width() * scale)), qMax(1, qRound(item.Rect.height() * scale)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(image.width() / item.VectorSize.width(), image.height() / item.VectorSize.height());
    painter.drawPicture(0, 0, item.Vector);
    return image;
}

QImage TSheet::Render(int dpi) const
{
    const double scale = dpi / kUnitsPerInch;
    QImage image(qMax(1, static_cast<int>(Size.width() * scale)), qMax(1, static_cast<int>(Size.height() * scale)),
                 QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter painter(&image);
    Paint(painter, scale);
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
