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

// A long conclusion as a doctor writes and pastes it, every word of it
// numbered (`mark` and four digits), so that a word missing or out of place
// shows: a paragraph holding a link of 300 characters, a number of 200
// digits and a word of 500 letters; 600 short lines in paragraphs of ten
// lines; a table typed with tabs; a long last paragraph.
QString NumberedConclusion(QChar mark);
// The numbered words of a text, in order.
QStringList NumberedWords(const QString &text, QChar mark);

// What a reader's printout (a PDF) fails to show of `conclusion`: numbered
// words missing, doubled or out of place, the long words not whole, words
// whose end shows no ink, words drawn over one another. Empty when the
// whole text shows.
QStringList ShownFaults(const QString &pdf, const QString &conclusion, QChar mark);

// The paragraphs of a document as LibreOffice exports it to HTML (their
// plain texts, with a line break inside one marked by a line feed).
QStringList HtmlParagraphs(const QString &html);
// How the paragraphs of a document fail to be those typed in `conclusion`:
// a line break inside one of them, a paragraph that is not one typed (or a
// piece of one that a sheet's end split), more splits than `sheets` can
// make, typed paragraphs missing. Empty when each is one paragraph.
QStringList ParagraphFaults(const QStringList &paragraphs, const QString &conclusion, int sheets);

} // namespace PrintedText
