#pragma once
// Report sheets against their printout: every word a PDF shows (as poppler
// reads it, with its box) lies inside the text of the sheet it belongs to,
// crosses none of the lines the sheet draws, covers no other word and keeps
// off the paper's edge. Where each sheet landed on its page is read from the
// PDF's own drawing (its longest rules against the sheet's), so the same
// check holds for any paper, whatever the print did to fit the sheet there.
#include "report/ReportSheet.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <optional>
#include <vector>

namespace SheetOracle {

struct TWord {
    int Page = 0; // from 0
    QString Text;
    QRectF Box; // points from the page's top-left corner
};
struct TPage {
    QSizeF Size; // points
    std::vector<TWord> Words;
};
// The pages of a PDF: their sizes and words.
std::vector<TPage> ReadPdf(const QString &pdf, QString *error = nullptr);

// Where the sheets stand on the pages of their printout `pdf`: report
// units to the page's points, a scale and a shift, found by matching the
// longest horizontal lines of a sheet (a page header's and a footer's
// rules) with those its page draws. Empty (with a reason) when they do not
// match.
std::optional<QTransform> Placement(const Report::TPreparedPages &pages, const QString &pdf, QString *why = nullptr);

struct TOptions {
    // The closest a word may come to the paper's edge.
    double EdgeMm = 5;
    // How far a word's box (its font's ascent and descent) may reach past
    // its text's rectangle, and how far into a line or another word, in
    // points: what a reader's box rounds, not what ink shows.
    double Slack = 0.6;
};

// What the printout `pdf` of `pages` (one page a sheet, in order) shows
// wrongly, one text a fault naming the sheet, the word and its text; empty
// when every word is in place.
QStringList Faults(const Report::TPreparedPages &pages, const QString &pdf, const TOptions &options = {});

} // namespace SheetOracle
