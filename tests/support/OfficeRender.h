#pragma once
// Documents as an office suite lays them out: converted to PDF by
// LibreOffice, then read back with poppler's tools as a reader of the
// printout would see them. Each start of LibreOffice costs seconds, the first
// with a new profile the most: a test program's conversions share one profile
// of its own, and a test with several documents converts them in one run.
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace OfficeRender {

// Whether LibreOffice can be run.
bool Available();
// The document converted to PDF in a scratch folder: the PDF's path, empty
// when it could not be converted.
QString ToPdf(const QString &document);
// The documents converted to PDF in one run of LibreOffice: their PDFs'
// paths in the same order, each empty where it could not be converted.
QStringList ToPdfs(const QStringList &documents);
// The document converted by LibreOffice's filter `filter` ("html") into a
// file ending in `extension` (".html") in a scratch folder; empty when it
// could not be converted.
QString Convert(const QString &document, const QString &filter, const QString &extension);
// The text of each page of a PDF, runs side by side kept apart.
QStringList PageTexts(const QString &pdf);

struct TWord {
    int Page = 0;  // from 0
    QString Text;
    QRectF Box;    // points from the page's top-left corner
};
// Every word of a PDF with its box.
std::vector<TWord> Words(const QString &pdf);

// Every picture a PDF shows, with its page (from 0) and box in whole points
// from the page's top-left corner, in the order the pages draw them.
struct TPicture {
    int Page = 0;
    QRectF Box;
};
std::vector<TPicture> Pictures(const QString &pdf);

// The heights (points from the page's top) at which a line runs across the
// whole of `across` (points) on page `page` of a PDF; `thickness`, when
// given, gets each line's thickness in points as it is drawn (two lines
// drawn against each other count as one, as thick as both).
std::vector<double> RulesAcross(const QString &pdf, int page, const QRectF &across,
                                std::vector<double> *thickness = nullptr);

// A line a PDF strokes across its page: at `Y` from `Left` to `Right`, as
// wide as `Width`, in points from the page's top-left corner.
struct TStroke {
    double Y = 0, Left = 0, Right = 0, Width = 0;
};
// Every straight line across page `page` (from 0) of a PDF strokes, as
// poppler writes the page out as vector drawing: two lines drawn against
// each other are two strokes, however close.
std::vector<TStroke> StrokesAcross(const QString &pdf, int page);

} // namespace OfficeRender
