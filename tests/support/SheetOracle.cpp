/*
 * Compares a printed PDF with the report sheets it was made from and puts each difference into
 * words. Faults leads: ReadPdf fetches the words and their boxes from pdftotext, Placement works
 * out one transform from sheet units to page points, and each sheet's items are then mapped by it
 * and held against the words of the page with the same index. Placement in turn gets the drawn
 * lines from PdfRules, which has pdftocairo write a page as SVG and reads the paths back. Both
 * poppler programs must be on the path, and errors come back as texts that the callers test for
 * emptiness.
 */
#include "SheetOracle.h"

#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QLineF>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <map>

namespace SheetOracle {

namespace {

// An inch is 72 points or 25.4 mm, so an edge of 5 mm becomes about 14.17 points.
constexpr double kPointsPerMm = 72.0 / 25.4;

// An SVG transform attribute ("matrix(a, b, c, d, e, f)", "translate(x, y)",
// "scale(s)", in any sequence).
QTransform SvgTransform(const QString &text)
{
    static const QRegularExpression part(QStringLiteral("(matrix|translate|scale)\\s*\\(([^)]*)\\)"));
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    // Stays the identity for an empty attribute, and a part with an unfitting count of numbers
    // adds nothing to it. QTransform applies the left factor of a product first, so "translate(10,
    // 0) scale(2)" takes x = 3 to 6 and then to 16.
    QTransform out;
    for (auto it = part.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        std::vector<double> v;
        for (const QString &n : m.captured(2).split(separators, Qt::SkipEmptyParts))
            v.push_back(n.toDouble());
        QTransform t;
        if (m.captured(1) == QLatin1String("matrix") && v.size() == 6)
            t = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
        else if (m.captured(1) == QLatin1String("translate") && !v.empty())
            t = QTransform::fromTranslate(v[0], v.size() > 1 ? v[1] : 0);
        else if (m.captured(1) == QLatin1String("scale") && !v.empty())
            t = QTransform::fromScale(v[0], v.size() > 1 ? v[1] : v[0]);
        // Each later one applies first.
        out = t * out;
    }
    return out;
}

// The straight pieces of an SVG path's data, in its own coordinates, one
// list a subpath.
std::vector<std::vector<QLineF>> SvgSegments(const QString &data)
{
    // Blanks and commas match nothing and so fall away. A minus sign or a second decimal point
    // starts a new number, as path data allows: "10-5" gives 10 and -5, "0.5.5" gives 0.5 and .5.
    static const QRegularExpression token(QStringLiteral("[MmLlHhVvCcSsQqTtAaZz]|-?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
    std::vector<QString> tokens;
    for (auto it = token.globalMatch(data); it.hasNext();)
        tokens.push_back(it.next().captured());
    std::vector<std::vector<QLineF>> out(1);
    QPointF at, start;
    QChar command;
    size_t i = 0;
    // Reads the next number, or sets `ok` to false and stays where it is when a letter or the end
    // comes first. Since a failed read does not move on, the reads after it fail too, and testing
    // `ok` once after the last of a group covers the whole group.
    auto number = [&](bool &ok) {
        ok = i < tokens.size() && !tokens[i].at(0).isLetter();
        return ok ? tokens[i++].toDouble() : 0.0;
    };
    // How many numbers each curve command takes. Curves add no segment, but their numbers have to
    // be consumed and the pen moved, or the straight pieces after them would start at the wrong
    // point.
    const std::map<QChar, int> skipped = {{QLatin1Char('C'), 6}, {QLatin1Char('S'), 4}, {QLatin1Char('Q'), 4},
                                          {QLatin1Char('T'), 2}, {QLatin1Char('A'), 7}};
    while (i < tokens.size()) {
        // A number in place of a letter repeats the last command, so "L 1 1 2 2" draws two
        // segments.
        if (tokens[i].at(0).isLetter())
            command = tokens[i++].at(0);
        const bool relative = command.isLower();
        const QChar c = command.toUpper();
        const QPointF base = relative ? at : QPointF();
        bool ok = true;
        // Closing draws the missing side only when the pen is not back at the start already, which
        // avoids a segment of no length. The list goes on after it; a new one begins at the next
        // M.
        if (c == QLatin1Char('Z')) {
            if (at != start)
                out.back().emplace_back(at, start);
            at = start;
            continue;
        }
        if (c == QLatin1Char('M') || c == QLatin1Char('L')) {
            const double x = number(ok), y = number(ok);
            if (!ok)
                break;
            const QPointF p = base + QPointF(x, y);
            if (c == QLatin1Char('M')) {
                // A move opens a new list only if the current one holds something, so moves in a
                // row leave no empty lists between. A path that draws nothing straight still
                // returns one empty list.
                if (!out.back().empty())
                    out.emplace_back();
                start = p;
                command = relative ? QLatin1Char('l') : QLatin1Char('L'); // further pairs draw
            } else {
                out.back().emplace_back(at, p);
            }
            at = p;
        } else if (c == QLatin1Char('H') || c == QLatin1Char('V')) {
            const double v = number(ok);
            if (!ok)
                break;
            const QPointF p = c == QLatin1Char('H') ? QPointF(relative ? at.x() + v : v, at.y())
                                                    : QPointF(at.x(), relative ? at.y() + v : v);
            out.back().emplace_back(at, p);
            at = p;
        } else if (const auto s = skipped.find(c); s != skipped.end()) {
            std::vector<double> v;
            for (int k = 0; k < s->second; ++k)
                v.push_back(number(ok));
            if (!ok)
                break;
            // The last two numbers of each of these commands are its end point; for C that is v[4]
            // and v[5].
            at = base + QPointF(v[size_t(s->second) - 2], v[size_t(s->second) - 1]);
        } else {
            // A number before the first command, or a letter not handled above, ends the reading
            // with the segments found so far.
            break;
        }
    }
    return out;
}

// The value of a presentation attribute, from the attribute or the style.
QString Presentation(const QXmlStreamAttributes &a, const QString &name)
{
    if (a.hasAttribute(name))
        return a.value(name).toString();
    for (const QString &item : a.value(QLatin1String("style")).toString().split(QLatin1Char(';'))) {
        // With style "fill:none; stroke:#000" and the name "stroke" this gives "#000". The name is
        // compared whole, so "stroke-width" does not answer for "stroke".
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        if (colon > 0 && item.left(colon).trimmed() == name)
            return item.mid(colon + 1).trimmed();
    }
    return {};
}

// A straight piece of drawing: a stroked segment, or a filled outline as
// thin as a pen (the PDF writer fills a smoothed line's outline), taken as
// the line it draws, without the pen's square ends.
void AddRules(const std::vector<QLineF> &segments, bool filled, std::vector<QLineF> &out)
{
    // Strokes are taken as they are, slanting ones included; the tests below are for filled
    // outlines.
    if (!filled) {
        out.insert(out.end(), segments.begin(), segments.end());
        return;
    }
    if (segments.empty())
        return;
    // The box starts as a null rectangle, which united() replaces by the first side. A side's own
    // rectangle has no height or no width, yet it still counts, because united() passes over a
    // rectangle only when both are zero.
    QRectF box(segments.front().p1(), segments.front().p1());
    for (const QLineF &l : segments) {
        const double dx = std::abs(l.dx()), dy = std::abs(l.dy());
        if (dx > 0.01 && dy > 0.01)
            return; // not an upright outline
        box = box.united(QRectF(l.p1(), l.p2()).normalized());
    }
    // An outline passes as a line when it is at most 2.5 wide and at least three times as long as
    // wide. One of 1 by 200 passes, one of 2 by 5 does not, since 5 is less than 6.
    const double thin = std::min(box.width(), box.height()), thick = std::max(box.width(), box.height());

    if (thin > 2.5 || thick < 3 * thin)
        return;
    // The line runs along the middle and stops half a pen's width short of each end. A box from x
    // 0 to 201 and y 10 to 11 gives the line from 0.5 to 200.5 at y 10.5, whose length can be
    // compared with that of the sheet's line.
    if (box.width() >= box.height())
        out.emplace_back(box.left() + thin / 2, box.center().y(), box.right() - thin / 2, box.center().y());
    else
        out.emplace_back(box.center().x(), box.top() + thin / 2, box.center().x(), box.bottom() - thin / 2);
}

// The straight lines page `page` (from 0) of a PDF draws, as cairo writes
// it to SVG.
std::vector<QLineF> PdfRules(const QString &pdf, int page, QString *error)
{
    std::vector<QLineF> out;
    // The name is the same for each call, so two calls sharing the scratch folder must not
    // overlap.
    const QString file = QDir(TestPaths::ScratchDir()).filePath(QStringLiteral("rules.svg"));
    QProcess draw;
    // pdftocairo counts pages from 1, and the same number as first and last page limits it to this
    // one.
    draw.start(QStringLiteral("pdftocairo"), {QStringLiteral("-svg"), QStringLiteral("-f"), QString::number(page + 1),
                                              QStringLiteral("-l"), QString::number(page + 1), pdf, file});
    // Waits up to two minutes. A program that could not be started ends here as well, as
    // waitForFinished then returns false.
    if (!draw.waitForFinished(120000) || draw.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("pdftocairo failed on ") + pdf;
        return out;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("no SVG of ") + pdf;
        return out;
    }
    QXmlStreamReader r(&f);
    std::vector<QTransform> stack;
    int hidden = 0; // depth inside definitions (glyphs, clips)
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QStringView name = r.name();
            const QXmlStreamAttributes a = r.attributes();
            const QTransform parent = stack.empty() ? QTransform() : stack.back();
            // Pushed for each element, hidden ones too, because each end tag below pops one entry.
            // The element's own transform stands on the left and so applies before those of its
            // ancestors.
            stack.push_back(SvgTransform(a.value(QLatin1String("transform")).toString()) * parent);
            if (hidden || name == QLatin1String("defs") || name == QLatin1String("symbol") ||
                name == QLatin1String("clipPath") || name == QLatin1String("mask") ||
                name == QLatin1String("pattern")) {
                // Inside a definition each nested start tag adds one and each end tag takes one
                // off, so the count is back at 0 exactly when the outermost definition closes. For
                // a path in a g in defs it goes 1, 2, 3 and down again.
                ++hidden;
                continue;
            }
            if (name != QLatin1String("path"))
                continue;
            const QString stroke = Presentation(a, QStringLiteral("stroke"));
            const QString fill = Presentation(a, QStringLiteral("fill"));
            for (const std::vector<QLineF> &subpath : SvgSegments(a.value(QLatin1String("d")).toString())) {
                // Mapped before AddRules sees them, so its limits on width and slant apply to the
                // page's measures and not to the path's own.
                std::vector<QLineF> segments;
                for (const QLineF &l : subpath)
                    segments.push_back(stack.back().map(l));
                // A path with a stroke counts as stroked even if it is filled too. A missing fill
                // is not "none": SVG fills with black by default, so such a path goes on as a
                // filled outline.
                if (!stroke.isEmpty() && stroke != QLatin1String("none"))
                    AddRules(segments, false, out);
                else if (fill != QLatin1String("none"))
                    AddRules(segments, true, out);
            }
        } else if (r.isEndElement()) {
            if (!stack.empty())
                stack.pop_back();
            if (hidden)
                --hidden;
        }
    }
    // The lines read before the error are still returned, so a caller must look at `error` before
    // using them.
    if (r.hasError() && error)
        *error = QStringLiteral("unreadable SVG of ") + pdf + QStringLiteral(": ") + r.errorString();
    f.close();
    QFile::remove(file);
    return out;
}

// A segment of no width is not horizontal, which keeps single points out of the search for the
// longest line.
bool Horizontal(const QLineF &l, double tolerance)
{
    return std::abs(l.dy()) < tolerance && std::abs(l.dx()) > 0;
}

// The lines a sheet draws: its lines and its frames' sides.
std::vector<QLineF> SheetLines(const Report::TSheet &sheet)
{
    std::vector<QLineF> out;
    for (const Report::TSheetItem &item : sheet.Items) {
        if (item.Kind == Report::TSheetItem::LineItem) {
            // Text and picture items add nothing here; the words are tested against lines and
            // frame sides alone.
            out.push_back(item.LineGeometry);
        } else if (item.Kind == Report::TSheetItem::FrameItem) {
            const QRectF &r = item.Rect;
            out.emplace_back(r.topLeft(), r.topRight());
            out.emplace_back(r.topRight(), r.bottomRight());
            out.emplace_back(r.bottomRight(), r.bottomLeft());
            out.emplace_back(r.bottomLeft(), r.topLeft());
        }
    }
    return out;
}

// The topmost and the bottommost of the longest horizontal lines.
struct TLongest {
    // Stays 0 when there is no horizontal line, and Top and Bottom then mean nothing. With a
    // single longest line both hold that same line.
    double Length = 0;
    QLineF Top, Bottom;
};
// Goes over the lines twice, because the greatest length must be known before the lines near it
// can be picked. Lines within a thousandth of it count as equally long: with a longest of 500,
// those from 499.5 up compete for top and bottom. Y grows downwards, so the smaller y is the top.
TLongest Longest(const std::vector<QLineF> &lines, double tolerance)
{
    TLongest out;
    for (const QLineF &l : lines)
        if (Horizontal(l, tolerance))
            out.Length = std::max(out.Length, std::abs(l.dx()));
    bool any = false;
    for (const QLineF &l : lines) {
        if (!Horizontal(l, tolerance) || std::abs(l.dx()) < out.Length * 0.999)
            continue;
        if (!any || l.y1() < out.Top.y1())
            out.Top = l;
        if (!any || l.y1() > out.Bottom.y1())
            out.Bottom = l;
        any = true;
    }
    return out;
}

// Puts a text of several lines on one, so that each fault remains a single line.
QString Quoted(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\n'), QLatin1String(" / "));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// A box narrower or lower than twice `by` comes out with a negative side: 1 wide, shrunk by 0.6,
// gives -0.2. Crosses answers false for such a box.
QRectF Shrunk(const QRectF &r, double by)
{
    return r.adjusted(by, by, -by, -by);
}

// Whether the line passes through the rectangle's inside.
bool Crosses(const QLineF &line, const QRectF &box)
{
    if (box.width() <= 0 || box.height() <= 0)
        return false;
    // Liang-Barsky clipping of the segment to the box.
    double t0 = 0, t1 = 1;
    const double dx = line.dx(), dy = line.dy();
    // One entry a side: left, right, top, bottom. A negative p means the line enters across that
    // side and raises t0; a positive one means it leaves and lowers t1. For the box 0 to 10 both
    // ways and the line from (-5, 5) to (15, 5), t0 is 5/20 = 0.25 and t1 is 15/20 = 0.75, so a
    // stretch lies inside.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {line.x1() - box.left(), box.right() - line.x1(), line.y1() - box.top(),
                         box.bottom() - line.y1()};
    for (int k = 0; k < 4; ++k) {
        // The line runs parallel to this side. Lying on the side or beyond it is no crossing, and
        // p could not be divided by.
        if (p[k] == 0) {
            if (q[k] <= 0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        // Equal values mean the line touches the box in one point, which does not count as passing
        // through.
        if (t0 >= t1)
            return false;
    }
    return true;
}

// Zero for a point inside the rectangle or on its edge, otherwise the straight way to the nearest
// edge or corner. From the box 0 to 10 both ways to (13, 14) it is 3 across and 4 down, so 5.
double Distance(const QRectF &r, const QPointF &p)
{
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

std::vector<TPage> ReadPdf(const QString &pdf, QString *error)
{
    std::vector<TPage> pages;
    QProcess text;
    // With -bbox pdftotext writes XHTML with a page element for each page and a word element with
    // its box for each word; "-" sends it to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(120000) || text.exitCode() != 0) {
        // `error` is written only on failure, so a caller has to pass in an empty string to be
        // able to test it afterwards.
        if (error)
            *error = QStringLiteral("pdftotext failed on ") + pdf;
        return pages;
    }
    QXmlStreamReader r(text.readAllStandardOutput());
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        const QXmlStreamAttributes a = r.attributes();
        if (r.name() == QLatin1String("page")) {
            pages.emplace_back();
            pages.back().Size = QSizeF(a.value(QLatin1String("width")).toDouble(),
                                       a.value(QLatin1String("height")).toDouble());
        } else if (r.name() == QLatin1String("word") && !pages.empty()) {
            TWord w;
            w.Page = int(pages.size()) - 1;
            w.Box = QRectF(QPointF(a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble()),
                           QPointF(a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble()));
            // Moves the reader on to the word's end tag, so the attributes have to be read before
            // it.
            w.Text = r.readElementText();
            pages.back().Words.push_back(w);
        }
    }
    return pages;
}

std::optional<QTransform> Placement(const Report::TPreparedPages &pages, const QString &pdf, QString *why)
{
    // A sheet with two rules of its greatest length, one above the other
    // (a page header's and a footer's), shows the scale and the shift.
    for (int s = 0; s < pages.GetCount(); ++s) {
        // Frames are left out here, unlike in SheetLines: the placement rests on the sheet's line
        // items.
        std::vector<QLineF> lines;
        for (const Report::TSheetItem &item : pages.Sheet(s).Items)
            if (item.Kind == Report::TSheetItem::LineItem)
                lines.push_back(item.LineGeometry);
        const TLongest own = Longest(lines, 0.01);
        // The two lines must stand at least half the sheet's height apart, as a short distance
        // would make the check of the scale below weak. A sheet without such a pair is passed
        // over. The first sheet that has one decides, and if its page does not fit, no other is
        // tried.
        if (own.Length <= 0 || own.Bottom.y1() - own.Top.y1() < pages.Sheet(s).Size.height() / 2)
            continue;
        QString error;
        const TLongest drawn = Longest(PdfRules(pdf, s, &error), 0.05);
        if (!error.isEmpty()) {
            if (why)
                *why = error;
            return std::nullopt;
        }
        if (drawn.Length <= 0) {
            if (why)
                *why = QStringLiteral("page %1 draws no line to place its sheet by").arg(s + 1);
            return std::nullopt;
        }
        // The length gives the scale, the left ends the shift across and the top line the shift
        // down; min() finds the left end whichever way a line was drawn. Say the sheet's lines run
        // from x 100 to 1100 at y 50 and 1450, and the page's top one is 500 long from x 60 at y
        // 40. Then the scale is 0.5, dx is 60 - 50 = 10 and dy is 40 - 25 = 15.
        const double scale = drawn.Length / own.Length;
        const double dx = std::min(drawn.Top.x1(), drawn.Top.x2()) - scale * std::min(own.Top.x1(), own.Top.x2());
        const double dy = drawn.Top.y1() - scale * own.Top.y1();
        const double bottom = scale * own.Bottom.y1() + dy;
        // The bottom line took no part in the calculation, so it proves the result. In the example
        // above it is expected at 725 + 15 = 740 and may be drawn at most half a point from there.
        if (std::abs(bottom - drawn.Bottom.y1()) > 0.5) {
            if (why)
                *why = QStringLiteral("page %1: its longest lines stand %2 pt apart, %3 on the sheet")
                           .arg(s + 1)
                           .arg(drawn.Bottom.y1() - drawn.Top.y1())
                           .arg(scale * (own.Bottom.y1() - own.Top.y1()));
            return std::nullopt;
        }
        return QTransform(scale, 0, 0, scale, dx, dy);
    }
    if (why)
        *why = QStringLiteral("no sheet with lines to place it by");
    return std::nullopt;
}

QStringList Faults(const Report::TPreparedPages &pages, const QString &pdf, const TOptions &options)
{
    QString error;
    const std::vector<TPage> printed = ReadPdf(pdf, &error);
    if (!error.isEmpty())
        return {error};
    // Sheets and pages are paired by index from here on, so a different count ends the check with
    // this one fault.
    if (int(printed.size()) != pages.GetCount())
        return {QStringLiteral("%1 pages printed for %2 sheets").arg(printed.size()).arg(pages.GetCount())};
    // Every sheet of the print stands on its paper alike.
    const std::optional<QTransform> placed = Placement(pages, pdf, &error);
    if (!placed)
        return {error};
    const QTransform &to = *placed;
    QStringList faults;
    const double slack = options.Slack;
    for (int s = 0; s < pages.GetCount(); ++s) {
        const Report::TSheet &sheet = pages.Sheet(s);
        const TPage &page = printed[size_t(s)];
        const QString where = QStringLiteral("sheet %1: ").arg(s + 1);
        if (page.Size != printed.front().Size)
            faults << where + QStringLiteral("a page of another size");
        // A sheet's text in page points: Tokens are its words between blanks, Squeezed is the text
        // with the blanks taken out.
        struct TText {
            QRectF Box;
            QString Text, Squeezed;
            QStringList Tokens;
        };
        std::vector<TText> texts;
        std::vector<QRectF> pictures;
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        for (const Report::TSheetItem &item : sheet.Items) {
            if (item.Kind == Report::TSheetItem::PictureItem) {
                pictures.push_back(to.mapRect(item.Rect));
            } else if (item.Kind == Report::TSheetItem::TextItem) {
                const QString plain = Report::ItemPlainText(item);
                if (plain.trimmed().isEmpty())
                    continue;
                texts.push_back({to.mapRect(item.Rect), plain, QString(plain).remove(blanks),
                                 plain.split(blanks, Qt::SkipEmptyParts)});
            }
        }
        std::vector<QLineF> lines;
        for (const QLineF &l : SheetLines(sheet))
            lines.push_back(to.map(l));
        const double edge = options.EdgeMm * kPointsPerMm;
        const QRectF paper = QRectF(QPointF(0, 0), page.Size).adjusted(edge, edge, -edge, -edge);
        // Marks the words that belong to a picture, by their index on the page, for the overlap
        // check further down.
        std::vector<bool> chart(page.Words.size(), false);
        for (size_t k = 0; k < page.Words.size(); ++k) {
            const TWord &w = page.Words[k];
            const QString word = Quoted(w.Text);
            if (!paper.contains(w.Box))
                faults << where + word + QStringLiteral(" at the paper's edge");
            const QPointF centre = w.Box.center();
            const TText *own = nullptr;
            double nearest = 0;
            for (const TText &t : texts) {
                // Poppler may split or join words differently from the sheet. Looking in the
                // squeezed text as well lets "12500" be found in "12 500", and a mere part of a
                // word too.
                if (!t.Tokens.contains(w.Text) && !t.Squeezed.contains(w.Text))
                    continue;
                const double d = Distance(t.Box, centre);
                // The same word may stand in several texts, so the nearest one owns it. Where the
                // centre lies in two texts at once both distances are 0, and the smaller rectangle
                // wins.
                if (!own || d < nearest ||
                    (d == nearest && t.Box.width() * t.Box.height() < own->Box.width() * own->Box.height())) {
                    own = &t;
                    nearest = d;
                }
            }
            // A chart's own words (its scales, its labels) keep inside its picture.
            const auto picture = std::find_if(pictures.begin(), pictures.end(),
                                              [&](const QRectF &p) { return p.contains(centre); });
            // A word with its centre in a picture is the picture's own unless a text of the sheet
            // has that word and encloses the centre too. A caption laid over a picture is thus
            // still checked as text.
            if (picture != pictures.end() && (!own || nearest > 0)) {
                chart[k] = true;
                if (!picture->adjusted(-slack, -slack, slack, slack).contains(w.Box))
                    faults << where + word + QStringLiteral(" runs out of its picture");
                continue;
            }
            if (!own) {
                faults << where + word + QStringLiteral(" is no text of the sheet");
                continue;
            }
            if (!own->Box.adjusted(-slack, -slack, slack, slack).contains(w.Box))
                faults << where + word + QStringLiteral(" lies outside its text ") + Quoted(own->Text) +
                              QStringLiteral(" (by %1 pt)")
                                  .arg(std::max({own->Box.top() - w.Box.top(), w.Box.bottom() - own->Box.bottom(),
                                                 own->Box.left() - w.Box.left(), w.Box.right() - own->Box.right()}),
                                       0, 'f', 1);
            // Shrunk by the slack, so that a line grazing the edge of the word's box is not
            // reported. The loop stops at the first line crossed, which gives one such fault a
            // word.
            const QRectF inside = Shrunk(w.Box, slack);
            for (const QLineF &l : lines)
                if (Crosses(l, inside)) {
                    faults << where + word + QStringLiteral(" of ") + Quoted(own->Text) +
                                  QStringLiteral(" crosses a line");
                    break;
                }
        }
        // Words over one another (a chart's words among themselves are the
        // chart's own business).
        std::vector<size_t> order(page.Words.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        // Sorting by the top edge lets the inner loop stop early: once a word begins below the
        // bottom of `a`, those after it do as well. The indices are sorted and not the words,
        // because `chart` goes by the words' old places.
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return page.Words[a].Box.top() < page.Words[b].Box.top(); });
        for (size_t i = 0; i < order.size(); ++i) {
            const TWord &a = page.Words[order[i]];
            const QRectF boxA = Shrunk(a.Box, slack);
            for (size_t j = i + 1; j < order.size(); ++j) {
                const TWord &b = page.Words[order[j]];
                if (b.Box.top() > a.Box.bottom())
                    break;
                if (chart[order[i]] && chart[order[j]])
                    continue;
                // Both boxes are shrunk, so two words must overlap by more than twice the slack,
                // 1.2 points by default, both across and down.
                if (boxA.intersects(Shrunk(b.Box, slack)))
                    faults << where + Quoted(a.Text) + QStringLiteral(" over ") + Quoted(b.Text);
            }
        }
    }
    return faults;
}

} // namespace SheetOracle
