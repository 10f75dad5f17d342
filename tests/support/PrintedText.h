#pragma once
// A typed text looked for on printed pages: the words a PDF holds (as
// pdftotext reads them, with their boxes) that lie inside the places the
// report gave the text, read back in order.
#include "OfficeRender.h"
#include "report/ReportSheet.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace PrintedText {

// A conclusion as a doctor pastes it, over more than a sheet: records of a
// link of 300 characters, a number of 200 digits and a word of 300 letters,
// each wider than any line, and a small table typed with tabs.
QString LongWordsText();
// The text with every blank, tab and line break taken out.
QString Squeezed(const QString &text);

struct TArea {
    int Page = 0; // from 0
    QRectF Box;   // points from the page's top-left corner
};
// The rectangles of the sheets' texts that hold a part of `text` (a piece
// of at least a line), in points.
std::vector<TArea> AreasOf(const Report::TPreparedPages &pages, const QString &text);
// The characters of the words lying wholly inside one of `areas` (with
// `slack` points to spare), in the order the PDF gives them.
QString TextInside(const std::vector<OfficeRender::TWord> &words, const std::vector<TArea> &areas, double slack = 2);
// The same areas as wide as their pages (`pageWidth` points): a reader that
// measures glyphs a little wider than the sheet runs a line on past its
// right edge, where it stays readable.
std::vector<TArea> AsWideAsThePage(std::vector<TArea> areas, double pageWidth);
// The same areas a little wider to the right (`points`), within the page
// (`pageWidth` points): a reader that measures glyphs a little wider than
// the sheet runs a line on past its right edge, never leftwards into the
// label beside it.
std::vector<TArea> RunningOnToTheRight(std::vector<TArea> areas, double pageWidth, double points = 12);
// The words lying inside `areas` whose end shows no ink on the page as
// poppler draws it: cut off by a clip or drawn under something else.
QStringList HiddenEnds(const QString &pdf, const std::vector<OfficeRender::TWord> &words,
                       const std::vector<TArea> &areas, double slack = 2);
// The first word of the PDF that is `text` on `page`; null when none is.
const OfficeRender::TWord *FindWord(const std::vector<OfficeRender::TWord> &words, int page, const QString &text);

} // namespace PrintedText
