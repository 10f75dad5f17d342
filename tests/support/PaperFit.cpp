/*
 * Reads a printed PDF back through pdftotext and checks that its words are those of the A4 print
 * under one scale and shift. Read turns a PDF into words and page sizes, Compare pairs two such
 * readings word by word, fits a line to each axis and measures how far the boxes stray from it,
 * and DifferentPages compares drawn pages pixel by pixel. ExpectEveryPaperWhole runs the chain:
 * the A4 print is first held against the sheets painted directly and then serves as the measure
 * for the other papers.
 */
#include "PaperFit.h"

#include "TestPaths.h"
#include "report/Report.h"
#include "report/ReportPreview.h"

#include <QDir>
#include <QImage>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

namespace PaperFit {

void ChooseFile(QPrinter &printer, const TPaper &paper, const QString &path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(paper.Size));
    printer.setPageOrientation(paper.Orientation);
}

// A page element comes before the words inside it, so a word's page is the number of pages met so
// far less one: after the first page, 1 - 1 = 0. A pdftotext that does not start or finish gives
// an empty reading, which Compare then tells as a fault.
TPrinted Read(const QString &pdf)
{
    TPrinted printed;
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(120000))
        return printed;
    QXmlStreamReader r(text.readAllStandardOutput());
    auto number = [&r](const char *name) { return r.attributes().value(QLatin1String(name)).toDouble(); };
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == QLatin1String("page")) {
            printed.Pages.emplace_back(number("width"), number("height"));
        } else if (r.name() == QLatin1String("word")) {
            OfficeRender::TWord w;
            w.Page = int(printed.Pages.size()) - 1;
            // The box is taken before the text: readElementText moves the reader on to the end
            // tag, where the attributes are gone.
            w.Box = QRectF(QPointF(number("xMin"), number("yMin")), QPointF(number("xMax"), number("yMax")));
            w.Text = r.readElementText();
            printed.Words.push_back(w);
        }
    }
    return printed;
}

namespace {

// The line v = scale × u + shift nearest to the pairs (least squares).
struct TLine {
    double Scale = 0, Shift = 0;
};
// Needs at least one pair, as it divides by their number. For (0, 10) and (100, 80) the means are
// 50 and 45, cov is 3500 and var 5000, so the scale is 0.7 and the shift 45 - 0.7 × 50 = 10.
TLine FitLine(const std::vector<std::pair<double, double>> &pairs)
{
    double su = 0, sv = 0;
    for (const auto &[u, v] : pairs) {
        su += u;
        sv += v;
    }
    const double n = double(pairs.size());
    const double mu = su / n, mv = sv / n;
    double cov = 0, var = 0;
    for (const auto &[u, v] : pairs) {
        cov += (u - mu) * (v - mv);
        var += (u - mu) * (u - mu);
    }
    const double scale = var > 0 ? cov / var : 0;
    return {scale, mv - scale * mu};
}

QString Where(const OfficeRender::TWord &w)
{
    return QStringLiteral("«%1» (лист %2)").arg(w.Text).arg(w.Page + 1);
}

} // namespace

// Goes from coarse to fine, since a fit means something only once the words pair up: after a fault
// in page sizes, word count or text it returns with the scales still 0.
TFit Compare(const TPrinted &a4Print, const TPrinted &print, const QSizeF &paper, double edge)
{
    const std::vector<OfficeRender::TWord> &a4 = a4Print.Words, &printed = print.Words;
    const std::vector<QSizeF> &pages = print.Pages;
    constexpr int kMostTold = 10;
    TFit fit;
    fit.Words = int(printed.size());
    auto fault = [&fit](const QString &text) {
        if (fit.Faults.size() < kMostTold)
            fit.Faults << text;
    };
    for (size_t p = 0; p < pages.size(); ++p)
        if (std::abs(pages[p].width() - paper.width()) > 0.5 || std::abs(pages[p].height() - paper.height()) > 0.5)
            fault(QStringLiteral("page %1 is %2 x %3 pt").arg(p + 1).arg(pages[p].width()).arg(pages[p].height()));
    if (a4.empty())
        fault(QStringLiteral("the A4 print holds no words"));
    // A differing count does not return yet: the walk below can still name the first word out of
    // step.
    if (printed.size() != a4.size())
        fault(QStringLiteral("%1 words of the A4 print's %2 printed").arg(printed.size()).arg(a4.size()));
    const size_t n = std::min(a4.size(), printed.size());
    for (size_t k = 0; k < n; ++k)
        if (printed[k].Text != a4[k].Text || printed[k].Page != a4[k].Page) {
            fault(QStringLiteral("word %1 is %2 where the A4 print has %3").arg(k).arg(Where(printed[k]), Where(a4[k])));
            return fit; // out of step: no scaling to look at
        }
    if (n == 0 || !fit.Faults.isEmpty())
        return fit;
    std::vector<std::pair<double, double>> xs, ys;
    for (size_t k = 0; k < n; ++k) {
        // Both edges of a box go in, so even a single word gives two points to fit.
        xs.emplace_back(a4[k].Box.left(), printed[k].Box.left());
        xs.emplace_back(a4[k].Box.right(), printed[k].Box.right());
        ys.emplace_back(a4[k].Box.top(), printed[k].Box.top());
        ys.emplace_back(a4[k].Box.bottom(), printed[k].Box.bottom());
    }
    const TLine x = FitLine(xs), y = FitLine(ys);
    fit.ScaleX = x.Scale;
    fit.ScaleY = y.Scale;
    fit.Shift = QPointF(x.Shift, y.Shift);
    if (std::abs(fit.ScaleX - fit.ScaleY) > 0.001 * std::max(fit.ScaleX, fit.ScaleY))
        fault(QStringLiteral("scaled %1 across and %2 down").arg(fit.ScaleX).arg(fit.ScaleY));
    // A start that no word inside the paper can exceed, so the first word replaces it.
    fit.Nearest = std::max(paper.width(), paper.height());
    for (size_t k = 0; k < n; ++k) {
        const QRectF a = a4[k].Box, b = printed[k].Box;
        const double off = std::max({std::abs(b.left() - (x.Scale * a.left() + x.Shift)),
                                     std::abs(b.right() - (x.Scale * a.right() + x.Shift)),
                                     std::abs(b.top() - (y.Scale * a.top() + y.Shift)),
                                     std::abs(b.bottom() - (y.Scale * a.bottom() + y.Shift))});
        fit.Worst = std::max(fit.Worst, off);
        if (off > 0.5)
            fault(QStringLiteral("%1 lies %2 pt from its scaled place").arg(Where(printed[k])).arg(off));
        // Negative for a box that reaches past the paper, so that is a fault even with an `edge`
        // of 0.
        const double nearest =
            std::min({b.left(), b.top(), paper.width() - b.right(), paper.height() - b.bottom()});
        fit.Nearest = std::min(fit.Nearest, nearest);
        if (nearest < edge)
            fault(QStringLiteral("%1 lies %2 pt from the paper's edge").arg(Where(printed[k])).arg(nearest));
    }
    return fit;
}

namespace {

std::vector<QImage> Drawn(const QString &pdf)
{
    const QDir dir(TestPaths::ScratchDir());
    QProcess draw;
    draw.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
                                            QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("page"))});
    std::vector<QImage> images;
    if (!draw.waitForFinished(300000))
        return images;
    // pdftoppm pads page numbers with zeros to one width, so sorting by name gives page order.
    for (const QString &name : dir.entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name))
        images.emplace_back(dir.filePath(name));
    return images;
}

} // namespace

QStringList DifferentPages(const QString &a, const QString &b)
{
    const std::vector<QImage> one = Drawn(a), other = Drawn(b);
    // Two empty lists count as a difference, or two failed drawings would pass as equal.
    if (one.size() != other.size() || one.empty())
        return {QStringLiteral("%1 pages against %2").arg(one.size()).arg(other.size())};
    QStringList different;
    for (size_t p = 0; p < one.size(); ++p)
        if (one[p] != other[p])
            different << QString::number(p);
    return different;
}

std::vector<TOutput> Outputs()
{
    std::vector<TOutput> out = {{"Export", std::nullopt}, {"A4", kA4}};
    for (const TPaper &paper : kOtherPapers)
        out.push_back({paper.Name, paper});
    return out;
}

void PrintTo(const TOutput &output, std::ostream *out) { *out << output.Name; }

QSizeF UprightPoints(const TPaper &paper)
{
    // A5, 148 × 210 mm, gives 419.5 × 595.3 points, and the same for both its orientations.
    const QSizeF points = QPageSize(paper.Size).size(QPageSize::Millimeter) * (72 / 25.4);
    return QSizeF(std::min(points.width(), points.height()), std::max(points.width(), points.height()));
}

void ExpectEveryPaperWhole(const Report::TPreparedPages &pages,
                           const std::function<void(const TPaper &, const QString &)> &printOn, int minPages,
                           size_t minWords)
{
    const QDir scratch(TestPaths::ScratchDir());

    // A4: the sheets as they are, painted at their own size.
    const QString a4 = scratch.filePath(QStringLiteral("a4.pdf"));
    // `pages` is looked at only after this print, so `printOn` may be what fills it.
    printOn(kA4, a4);
    ASSERT_GE(pages.GetCount(), minPages);
    const QString painted = scratch.filePath(QStringLiteral("painted.pdf"));
    {
        // The inner scope ends the writer, which closes its file, before the PDF is read.
        QPdfWriter writer(painted);
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
        ASSERT_TRUE(Report::PaintSheets(writer, 1200, pages, 0, pages.GetCount() - 1));
    }
    EXPECT_EQ(DifferentPages(a4, painted).join(' ').toStdString(), "");
    const TPrinted words = Read(a4);
    const TFit same = Compare(words, Read(painted), UprightPoints(kA4), 0);
    EXPECT_TRUE(same.Faults.isEmpty()) << same.Faults.join('\n').toStdString();
    EXPECT_LT(same.Worst, 0.01);
    ASSERT_GT(words.Words.size(), minWords);

    for (const TPaper &paper : kOtherPapers) {
        SCOPED_TRACE(paper.Name);
        const QString path = scratch.filePath(QString::fromLatin1(paper.Name) + QStringLiteral(".pdf"));
        printOn(paper, path);
        const TFit fit = Compare(words, Read(path), UprightPoints(paper), 5 / 25.4 * 72);
        EXPECT_TRUE(fit.Faults.isEmpty()) << fit.Faults.join('\n').toStdString();
        // A5 is 419.5 / 595.3 = 0.705 as wide as A4, so the floor admits a whole A4 sheet shrunk
        // to A5 and hardly less; the ceiling allows for rounding, not for enlarging.
        EXPECT_GT(fit.ScaleX, 0.7);
        EXPECT_LE(fit.ScaleX, 1.0005);
        std::printf("%s: %d words of %zu, scale %.4f x %.4f, shift %.2f, %.2f pt, worst %.3f pt, nearest the edge %.1f pt\n",
                    paper.Name, fit.Words, words.Words.size(), fit.ScaleX, fit.ScaleY, fit.Shift.x(), fit.Shift.y(), fit.Worst,
                    fit.Nearest);
    }
}

} // namespace PaperFit

