#pragma once
// A print on other paper than A4 read back against the A4 print of the same
// sheets: every word there, in the same order and on the same page, each
// where one uniform scaling (and a shift) of the A4 print puts it, inside the
// paper and off its edges.
#include "OfficeRender.h"

#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

class QPrinter;
namespace Report {
class TPreparedPages;
}

namespace PaperFit {

// A paper as the print dialog's "Свойства" set it.
struct TPaper {
    const char *Name;
    QPageSize::PageSizeId Size;
    QPageLayout::Orientation Orientation;
};
inline const TPaper kA4{"A4", QPageSize::A4, QPageLayout::Portrait};
// The papers smaller than A4, or turned, the dialog offers.
inline const TPaper kOtherPapers[] = {
    {"A5", QPageSize::A5, QPageLayout::Portrait},
    {"A5 landscape", QPageSize::A5, QPageLayout::Landscape},
    {"Letter", QPageSize::Letter, QPageLayout::Portrait},
    {"A4 landscape", QPageSize::A4, QPageLayout::Landscape},
};

// Where a report's sheets go: the PDF export, or a print on a paper of the
// print dialog (A4 and the papers above).
struct TOutput {
    const char *Name;
    std::optional<TPaper> Paper; // none: the PDF export
};
std::vector<TOutput> Outputs();
// The output's name in a test's name.
void PrintTo(const TOutput &output, std::ostream *out);

// The paper's size in points, upright.
QSizeF UprightPoints(const TPaper &paper);

// The dialog's answer: `paper`, printed to the PDF file `path`.
void ChooseFile(QPrinter &printer, const TPaper &paper, const QString &path);

// A PDF as read back: its words in the order its pages draw them (the
// sheets' own order, which no reader's guess at columns changes with the
// scale) and the size of each page, points.
struct TPrinted {
    std::vector<OfficeRender::TWord> Words;
    std::vector<QSizeF> Pages;
};
TPrinted Read(const QString &pdf);

struct TFit {
    // Where the words went: printed = A4 × Scale + Shift, fitted over every
    // word's box.
    double ScaleX = 0, ScaleY = 0;
    QPointF Shift;
    double Worst = 0;   // the farthest a word's box lies from that, points
    double Nearest = 0; // the nearest a word comes to its paper's edge, points
    int Words = 0;
    QStringList Faults; // empty when the print is the A4 print scaled
};

// The print `printed` against the A4 print `a4` of the same sheets, on
// paper of `paper` points (upright): every word in order, on its page, each
// page that paper, one scale for both directions (within a thousandth),
// every box within half a point of where it puts it, and no word nearer
// than `edge` points to the paper's edge.
TFit Compare(const TPrinted &a4, const TPrinted &printed, const QSizeF &paper, double edge);

// The pages (from 0) on which two PDFs of as many pages look different when
// poppler draws them; a page count that differs is told as such.
QStringList DifferentPages(const QString &a, const QString &b);

// The whole check of a report's print: `printOn` prints the report to a PDF
// on a paper as "Печать" does; on A4 the print must be `pages` painted at
// their own size (at least `minPages` sheets, `minWords` words), and on every other paper the
// A4 print scaled as one with its sheet, inside the paper and off its edges.
void ExpectEveryPaperWhole(const Report::TPreparedPages &pages,
                           const std::function<void(const TPaper &, const QString &)> &printOn, int minPages,
                           size_t minWords);

} // namespace PaperFit
