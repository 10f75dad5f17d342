// The HTML writer of the export: each sheet a block of the page, its
// pictures embedded. A browser breaks the lines of a text with its own
// measure of the glyphs, so the texts are paragraphs in the page's flow:
// each band of a sheet (the texts and pictures that share a stretch of its
// height) is a block below the one before, as tall as its tallest text
// makes it, and nothing is cut at a box's edge. A band is a table of one
// row, a cell for each column of its texts: tables are what every reader
// of HTML lays out (mail readers and the viewers built into programs too,
// which know no grid and no positioning), so where a reader knows no more
// the sheets still follow one another, each text in its column.
#include "ReportExport.h"

#include "ReportDocWriters.h"
#include "ReportSheet.h"
#include "Common/AtomicSave.h"

#include <algorithm>
#include <cmath>

namespace Report {

namespace {

using DocWriters::TBand;
using DocWriters::TColumn;

QString CssAlign(int flags)
{
    if (flags & Qt::AlignRight)
        return QStringLiteral("right");
    if (flags & Qt::AlignHCenter)
        return QStringLiteral("center");
    return QStringLiteral("left");
}

QString Px(double v)
{
    return QString::number(v, 'f', 1) + QStringLiteral("px");
}

QString CssColour(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

// Scripts written without blanks between words (Thai, Lao, Khmer, Burmese,
// Chinese, Japanese): a reader breaks their lines by its own dictionary or
// between any two signs, so a run of them is never one word to it.
bool WrittenWithoutBlanks(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
    case QChar::Script_TaiTham:
    case QChar::Script_NewTaiLue:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Yi: return true;
    default: return false;
    }
}

char32_t CodePointAt(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    return c.unicode();
}

// The levels the bidirectional algorithm gives the characters of a
// paragraph of typed text (which holds no embeddings the sheet keeps) set
// left to right (0) or right to left (1): weak and neutral characters
// resolved as the sheet's layout resolves them, so a left-to-right run in
// a right-to-left paragraph is at 2, a right-to-left one in a
// left-to-right paragraph at 1 (its numbers at 2).
std::vector<int> BidiLevels(const QString &text, bool rtl)
{
    enum TType { L, R, AL, EN, AN, ES, ET, CS, NSM, ON };
    const size_t n = size_t(text.size());
    std::vector<TType> t(n, ON);
    for (size_t i = 0; i < n; ++i) {
        switch (QChar::direction(CodePointAt(text, qsizetype(i)))) {
        case QChar::DirL: t[i] = L; break;
        case QChar::DirR: t[i] = R; break;
        case QChar::DirAL: t[i] = AL; break;
        case QChar::DirEN: t[i] = EN; break;
        case QChar::DirAN: t[i] = AN; break;
        case QChar::DirES: t[i] = ES; break;
        case QChar::DirET: t[i] = ET; break;
        case QChar::DirCS: t[i] = CS; break;
        case QChar::DirNSM:
        case QChar::DirBN: t[i] = NSM; break;
        default: t[i] = ON; break;
        }
        if (CodePointAt(text, qsizetype(i)) > 0xFFFF) {
            t[i + 1] = t[i];
            ++i;
        }
    }
    const TType outside = rtl ? R : L;
    // W1: a mark takes the type of what it marks.
    TType before = outside;
    for (TType &type : t)
        before = type == NSM ? (type = before) : type;
    // W2, W3: a number after Arabic letters is an Arabic number; Arabic
    // letters are right-to-left ones.
    TType strong = outside;
    for (TType &type : t) {
        if (type == L || type == R || type == AL)
            strong = type;
        else if (type == EN && strong == AL)
            type = AN;
        if (type == AL)
            type = R;
    }
    // W4: one separator between two numbers of a kind joins them.
    for (size_t i = 1; i + 1 < n; ++i) {
        if (t[i] == ES && t[i - 1] == EN && t[i + 1] == EN)
            t[i] = EN;
        else if (t[i] == CS && t[i - 1] == t[i + 1] && (t[i - 1] == EN || t[i - 1] == AN))
            t[i] = t[i - 1];
    }
    // W5, W6: terminators beside a European number are part of it; other
    // separators and terminators are neutral.
    for (size_t i = 0; i < n;) {
        size_t end = i;
        while (end < n && t[end] == ET)
            ++end;
        if (end > i) {
            const bool number = (i > 0 && t[i - 1] == EN) || (end < n && t[end] == EN);
            std::fill(t.begin() + std::ptrdiff_t(i), t.begin() + std::ptrdiff_t(end), number ? EN : ON);
            i = end;
            continue;
        }
        if (t[i] == ES || t[i] == CS)
            t[i] = ON;
        ++i;
    }
    // W7: a European number after left-to-right letters is left to right.
    strong = outside;
    for (TType &type : t) {
        if (type == L || type == R)
            strong = type;
        else if (type == EN && strong == L)
            type = L;
    }
    // N1, N2: neutrals between two sides of one direction (numbers count as
    // right to left) take it, others the paragraph's.
    auto side = [](TType type) { return type == EN || type == AN ? R : type; };
    for (size_t i = 0; i < n;) {
        if (t[i] != ON) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && t[end] == ON)
            ++end;
        const TType a = i > 0 ? side(t[i - 1]) : outside, b = end < n ? side(t[end]) : outside;
        std::fill(t.begin() + std::ptrdiff_t(i), t.begin() + std::ptrdiff_t(end), a == b ? a : outside);
        i = end;
    }
    // I1, I2.
    std::vector<int> levels(n);
    for (size_t i = 0; i < n; ++i)
        levels[i] = rtl ? (t[i] == R ? 1 : 2) : (t[i] == L ? 0 : t[i] == R ? 1 : 2);
    return levels;
}

// A paragraph's text as the reader gets it. A run of the other direction
// than the paragraph's in a left-to-right paragraph (an Arabic phrase in a
// Russian comment) is a span of its own with its direction. An engine of
// an older generation (QtWebKit) lays a text of one direction holding a
// run of the other (numbers among Arabic words, of either kind of digits)
// out with the widths of the one and draws it with those of the other: its
// words run over each other and out of their cell. So where a paragraph
// holds both directions, the words of the right-to-left text stand in
// boxes (inline blocks) the reader lays out each on its own and only
// places, and each run of left-to-right text inside it is one box. A word
// wider than `width` (which the sheet breaks inside itself) is marked to be
// broken so by the reader too, "word-break:break-all" being what every
// engine of the last years knows; every other word is left whole, and a
// word of a script written without blanks to the reader's own breaking.
QString HtmlParagraph(const std::vector<TTextRun> &runs, const QFont &font, double width)
{
    QFont boldFont = font;
    boldFont.setBold(true);
    QString text;
    std::vector<char> bold;
    for (const TTextRun &r : runs) {
        text += r.Text;
        bold.resize(size_t(text.size()), r.Bold);
    }
    const bool rtl = text.isRightToLeft();
    const std::vector<int> levels = BidiLevels(text, rtl);
    std::vector<char> wide(size_t(text.size()), 0);
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i;
        const bool blank = text.at(i).isSpace();
        while (end < text.size() && text.at(end).isSpace() == blank)
            ++end;
        if (!blank) {
            double advance = 0;
            bool spaced = true;
            for (qsizetype k = i; k < end;) {
                qsizetype same = k;
                while (same < end && bold[size_t(same)] == bold[size_t(k)])
                    ++same;
                advance += UnitFontMetrics(bold[size_t(k)] ? boldFont : font).horizontalAdvance(text.mid(k, same - k));
                for (; k < same; ++k)
                    spaced = spaced && !WrittenWithoutBlanks(CodePointAt(text, k));
            }
            if (spaced && advance > width)
                std::fill(wide.begin() + std::ptrdiff_t(i), wide.begin() + std::ptrdiff_t(end), 1);
        }
        i = end;
    }
    // The boxes: in a left-to-right paragraph, each word of a run of the
    // other direction; in a right-to-left one holding runs of the other
    // direction, each word of it. A run of the paragraph's direction again
    // inside the run of the other (the numbers of a right-to-left run, a
    // code in a right-to-left comment) is one box laid out left to right.
    // A box has no direction of its own to the reader's ordering: it takes
    // that of the run it stands in, and the runs keep their order.
    const int base = rtl ? 1 : 0;
    const bool mixed = std::any_of(levels.begin(), levels.end(), [base](int level) { return level != base; });
    std::vector<qsizetype> box(size_t(text.size()), 0); // the box a character stands in (from 1), 0: none
    if (mixed)
        for (qsizetype i = 0; i < text.size();) {
            const size_t k = size_t(i);
            qsizetype end = i + 1;
            if (levels[k] == 2) {
                while (end < text.size() && levels[size_t(end)] == 2)
                    ++end;
            } else if (!text.at(i).isSpace() && (rtl || levels[k] == 1)) {
                while (end < text.size() && levels[size_t(end)] == levels[k] && !text.at(end).isSpace())
                    ++end;
            } else {
                ++i;
                continue;
            }
            std::fill(box.begin() + std::ptrdiff_t(i), box.begin() + std::ptrdiff_t(end), i + 1);
            i = end;
        }
    // The spans nest as the run of the other direction (in a left-to-right
    // paragraph), the box, bold, broken word, from the outside in; each is
    // open while its key is not 0 and ends where the key changes.
    constexpr int kKinds = 4;
    const QString closing[kKinds] = {QStringLiteral("</span>"), QStringLiteral("</span>"), QStringLiteral("</b>"),
                                     QStringLiteral("</span>")};
    auto opening = [&](int kind, size_t k) {
        switch (kind) {
        case 0: return QStringLiteral("<span dir=\"rtl\">");
        case 1: return levels[k] == 2 ? QStringLiteral("<span class=\"w\" dir=\"ltr\">") : QStringLiteral("<span class=\"w\">");
        case 2: return QStringLiteral("<b>");
        default: return QStringLiteral("<span style=\"word-break:break-all\">");
        }
    };
    QString out;
    qsizetype open[kKinds] = {};
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const size_t k = size_t(i);
        const qsizetype at[kKinds] = {!end && !rtl && levels[k] > 0, end ? 0 : box[k], !end && bold[k] != 0,
                                      !end && wide[k] != 0};
        int changed = 0;
        while (changed < kKinds && at[changed] == open[changed])
            ++changed;
        if (changed == kKinds && !end)
            continue;
        out += text.mid(from, i - from).toHtmlEscaped();
        from = i;
        for (int n = kKinds - 1; n >= changed; --n)
            if (open[n]) {
                out += closing[n];
                open[n] = 0;
            }
        for (int n = changed; n < kKinds; ++n)
            if (at[n]) {
                out += opening(n, k);
                open[n] = at[n];
            }
    }
    return out;
}

// The text as typed: each paragraph a block of its own whose direction is
// the one the sheet lays it out in (that of its first letter that has
// one), so a reader sets a paragraph typed right to left, numbers and
// Latin words in it included, as one line after the other in the sheet's
// word order; bold runs in bold.
QString HtmlParagraphs(const TSheetItem &item)
{
    QString out;
    for (const std::vector<TTextRun> &paragraph : DocWriters::Paragraphs(item)) {
        QString text;
        for (const TTextRun &r : paragraph)
            text += r.Text;
        const QString shown = HtmlParagraph(paragraph, item.Font, item.Rect.width());
        out += QStringLiteral("<div dir=\"%1\">").arg(text.isRightToLeft() ? QStringLiteral("rtl") : QStringLiteral("ltr")) +
               (shown.isEmpty() ? QStringLiteral("<br>") : shown) + QStringLiteral("</div>");
    }
    return out;
}

// The font's family, the families made to its measure that a reader may
// have instead (an engine that has not got Arial takes a wider face of its
// own otherwise, where the sheet's words no longer fit their boxes), then
// the kind of face it is, which a reader that has none of them takes
// instead of its own default (a serif face).
QString CssFontFamily(const QFont &font)
{
    static const char *const twins[][2] = {
        {"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"}};
    static const char *const generic[] = {"sans-serif", "serif", "monospace"};
    auto quoted = [](const QString &family) {
        return QLatin1Char('\'') + QString(family).replace(QLatin1Char('\''), QStringLiteral("\\'")).toHtmlEscaped() +
               QStringLiteral("',");
    };
    const QString family = font.family();
    QString out = quoted(family);
    for (const auto &pair : twins)
        for (int k = 0; k < 2; ++k)
            if (family.compare(QLatin1String(pair[k]), Qt::CaseInsensitive) == 0)
                out += quoted(QLatin1String(pair[1 - k]));
    return out + QLatin1String(generic[int(DocWriters::GenericFamily(family))]);
}

// A text at its place, set off by `left` and `top` from where its column
// and the item above it leave it: its stretch of the band's height at
// least, taller when the browser needs more lines. A text the sheet breaks
// into lines wraps, a word wider than the line broken inside itself; a
// one-line text stays on its line. A text centred in its height, or kept
// to its bottom, is a table's cell aligned so: every reader of HTML knows
// a table cell's vertical alignment.
QString HtmlText(const TSheetItem &item, double left, double top)
{
    const QRectF &r = item.Rect;
    const bool wrap = item.Flags & Qt::TextWordWrap;
    const bool aligned = item.Flags & (Qt::AlignVCenter | Qt::AlignBottom);
    QString style = QStringLiteral("margin-left:%1;margin-top:%2;width:%3;%4:%5;font-family:%6;"
                                   "font-size:%7pt;line-height:%8;text-align:%9")
                        .arg(Px(left), Px(top), Px(r.width()), aligned ? QStringLiteral("height") : QStringLiteral("min-height"),
                             Px(r.height()), CssFontFamily(item.Font), QString::number(item.Font.pointSizeF()),
                             Px(UnitFontMetrics(item.Font).height()), CssAlign(item.Flags)) +
                    QStringLiteral(";tab-size:") + Px(TabStopWidth(item.Font));
    if (!wrap)
        style += QStringLiteral(";white-space:pre");
    if (item.Font.bold())
        style += QStringLiteral(";font-weight:bold");
    if (item.Font.italic())
        style += QStringLiteral(";font-style:italic");
    if (item.Font.underline())
        style += QStringLiteral(";text-decoration:underline");
    if (item.Color != Qt::black)
        style += QStringLiteral(";color:") + CssColour(item.Color);
    QString text = HtmlParagraphs(item);
    if (aligned) {
        style += QStringLiteral(";display:table;table-layout:fixed");
        text = QStringLiteral("<div class=\"c\" style=\"height:%1;vertical-align:%2\">")
                   .arg(Px(r.height()), (item.Flags & Qt::AlignBottom) ? QStringLiteral("bottom") : QStringLiteral("middle")) +
               text + QStringLiteral("</div>");
    }
    return QStringLiteral("<div class=\"t\" style=\"%1\">").arg(style) + text + QStringLiteral("</div>\n");
}

QString HtmlPicture(const TSheetItem &item, double left, double top)
{
    const QImage image = ItemPicture(item);
    if (image.isNull())
        return {};
    // A two-colour strip packs eight pixels a byte in a PNG; a GIF would
    // spend a byte on each before compressing.
    const bool twoColour = image.depth() == 1;
    const QByteArray bytes = twoColour ? DocWriters::PngFile(image) : EncodeGif(image);
    const QRectF &r = item.Rect;
    return QStringLiteral("<img class=\"p\" style=\"margin-left:%1;margin-top:%2;width:%3;height:%4\" "
                          "src=\"data:image/%5;base64,%6\" alt=\"\">\n")
        .arg(Px(left), Px(top), Px(r.width()), Px(r.height()), twoColour ? QStringLiteral("png") : QStringLiteral("gif"),
             QString::fromLatin1(bytes.toBase64()));
}

// A line or a frame, drawn over the band it begins in, its pen centred on
// the sheet's line as the preview draws it (two frames that share an edge
// share one line). One that reaches the band's bottom keeps to it, so the
// rules and boxes round a text that took more lines in the browser still
// close below it.
QString HtmlLine(const TSheetItem &item, const TBand &band)
{
    const double pen = std::max(item.PenWidth, 0.5);
    const QRectF e = DocWriters::Extent(item);
    const bool frame = item.Kind == TSheetItem::FrameItem;
    const bool vertical = !frame && e.width() <= 0.5 && e.height() > 0.5;
    // The box the pen covers, from the band's top.
    QRectF box = e.translated(0, -band.Top).adjusted(-pen / 2, -pen / 2, pen / 2, pen / 2);
    if (!frame && vertical)
        box.setWidth(pen);
    else if (!frame)
        box.setHeight(pen);
    QString place = QStringLiteral("left:%1;width:%2").arg(Px(box.left()), Px(box.width()));
    const bool keepsToBottom = std::abs(band.Bottom - e.bottom()) < 0.5;
    if (keepsToBottom && (frame || vertical))
        place += QStringLiteral(";top:%1;bottom:%2").arg(Px(box.top()), Px(-pen / 2));
    else if (keepsToBottom)
        place += QStringLiteral(";bottom:%1;height:%2").arg(Px(-pen / 2), Px(pen));
    else
        place += QStringLiteral(";top:%1;height:%2").arg(Px(box.top()), Px(box.height()));
    const QString stroke = Px(pen) + QStringLiteral(" solid ") + CssColour(item.Color);
    const QString border = frame      ? QStringLiteral("border:") + stroke
                           : vertical ? QStringLiteral("border-left:") + stroke
                                      : QStringLiteral("border-top:") + stroke;
    return QStringLiteral("<div class=\"l\" style=\"%1;%2\"></div>\n").arg(place, border);
}

// A band's texts and pictures in columns, each column top down.
std::vector<TColumn> TopDownColumns(const TSheet &sheet, const TBand &band)
{
    std::vector<TColumn> columns = DocWriters::Columns(sheet, band);
    for (TColumn &column : columns)
        std::stable_sort(column.Items.begin(), column.Items.end(), [&](size_t a, size_t b) {
            return sheet.Items[a].Rect.top() < sheet.Items[b].Rect.top();
        });
    return columns;
}

// A band: a table of one row as tall as the band at least, its cells the
// columns and the room between them. In a column each item is set off from
// the one above it by what lies between them on the sheet (an item drawn
// over another, a text on a picture, by as much upwards), so where nothing
// takes more lines than on the sheet everything stands at its place, and a
// text that does pushes what stands below it down. Lines and frames are
// drawn over the band from its corner.
QString HtmlBand(const TSheet &sheet, const TBand &band, double above, const std::vector<size_t> &lines)
{
    QString cols, cells;
    double edge = 0; // where the cells so far end, in tenths of a pixel as written
    auto cell = [&](double right, const QString &content) {
        right = std::round(right * 10) / 10;
        const double width = std::max(right - edge, 0.0);
        cols += QStringLiteral("<col style=\"width:%1\">").arg(Px(width));
        // The width again as a plain number, for readers that know no
        // style sheet (mail readers, the viewers built into programs).
        cells += QStringLiteral("<td width=\"%1\" style=\"width:%2\">").arg(qRound(width)).arg(Px(width)) + content +
                 QStringLiteral("</td>\n");
        edge = std::max(right, edge);
    };
    for (const TColumn &column : TopDownColumns(sheet, band)) {
        if (column.Left - edge >= 0.05)
            cell(column.Left, QString());
        const double left = edge;
        QString content;
        double bottom = band.Top;
        for (const size_t k : column.Items) {
            const TSheetItem &item = sheet.Items[k];
            const double x = item.Rect.left() - left, y = item.Rect.top() - bottom;
            const QString shown = item.Kind == TSheetItem::TextItem ? HtmlText(item, x, y) : HtmlPicture(item, x, y);
            if (shown.isEmpty())
                continue;
            content += shown;
            bottom = item.Rect.bottom();
        }
        cell(std::max(column.Right, edge), content);
    }
    QString out = QStringLiteral("<div class=\"b\" style=\"margin-top:%1\">\n").arg(Px(std::max(band.Top - above, 0.0)));
    if (!band.Items.empty())
        out += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\" border=\"0\" width=\"%1\" style=\"width:%2\">"
                              "<colgroup>%3</colgroup>\n<tr style=\"height:%4\">\n")
                   .arg(qRound(edge))
                   .arg(Px(edge), cols, Px(band.Bottom - band.Top)) +
               cells + QStringLiteral("</tr></table>\n");
    for (const size_t k : lines)
        out += HtmlLine(sheet.Items[k], band);
    return out + QStringLiteral("</div>\n");
}

} // namespace

bool ExportHtml(const TPreparedPages &pages, const QString &path, const QString &title, QString *error)
{
    const QSizeF page = pages.GetCount() > 0 ? pages.Sheet(0).Size : QSizeF(793.7, 1122.5);
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
                   title.toHtmlEscaped() +
                   QStringLiteral("</title>\n<style>@page{size:%1 %2;margin:0}"
                                  ".sheet{position:relative;margin:8px auto;border:1px solid #bbb;display:flow-root;"
                                  "page-break-after:always}"
                                  ".b{position:relative}"
                                  ".b table{table-layout:fixed;border-collapse:collapse;border-spacing:0}"
                                  ".b td{padding:0;vertical-align:top}"
                                  ".t,.p{display:block;margin-right:0;margin-bottom:0;box-sizing:border-box}"
                                  ".t{white-space:pre-wrap;overflow-wrap:anywhere}"
                                  ".c{display:table-cell}"
                                  ".w{display:inline-block}"
                                  ".l{position:absolute;box-sizing:border-box}"
                                  "@media print{body{margin:0}.sheet{margin:0;border:0}}</style></head>\n<body>\n")
                       .arg(Px(page.width()), Px(page.height()));
    for (int i = 0; i < pages.GetCount(); ++i) {
        const TSheet &sheet = pages.Sheet(i);
        html += QStringLiteral("<div class=\"sheet\" style=\"width:%1;min-height:%2\">\n")
                    .arg(Px(sheet.Size.width()), Px(sheet.Size.height()));
        std::vector<TBand> bands = DocWriters::Bands(sheet, [](const TSheetItem &item) {
            return item.Kind == TSheetItem::TextItem || item.Kind == TSheetItem::PictureItem;
        });
        if (bands.empty())
            bands.push_back({0, 0, {}});
        // Lines and frames go with the band they begin in (or the last one
        // above them).
        std::vector<std::vector<size_t>> lines(bands.size());
        for (size_t k = 0; k < sheet.Items.size(); ++k) {
            const TSheetItem &item = sheet.Items[k];
            if (item.Kind != TSheetItem::LineItem && item.Kind != TSheetItem::FrameItem)
                continue;
            const double top = DocWriters::Extent(item).top();
            size_t at = 0;
            for (size_t b = 0; b < bands.size(); ++b)
                if (bands[b].Top <= top + 0.5)
                    at = b;
            lines[at].push_back(k);
        }
        double above = 0;
        for (size_t b = 0; b < bands.size(); ++b) {
            html += HtmlBand(sheet, bands[b], above, lines[b]);
            above = bands[b].Bottom;
        }
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body></html>\n");
    return AtomicSave::WriteFile(path, html.toUtf8(), error);
}

} // namespace Report
