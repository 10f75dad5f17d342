#pragma once
// The one painting and layout scheme of the card window's analysis tables:
// header cells with centred multi-line texts in a raised frame, name columns
// on the grid's fixed colour, value cells white or banded grey, the selected
// row highlighted while the grid has the focus; value columns share the free
// width evenly. A text wider than its column keeps its start and ends in "…";
// a value column is never narrower than its widest value, and where there is
// room no narrower than its header (or its header's widest word); a header
// wider than its column breaks between words, and within a word only where
// one word is wider still.
#include "Common/StringGridUnit.h"

#include <QColor>
#include <QFontMetrics>
#include <QSet>
#include <QStringList>
#include <functional>

class QPainter;

// Each of red, green and blue multiplied by the factor, capped at 255.
QColor ScaleColor(const QColor &color, double factor);
// White top and left edges, grey bottom and right edges.
void DrawCellFrame(QPainter &canvas, const QRect &rect);
// Replaces `lines` with the lines of `text` and returns their summed height.
int GetTextLinesHeight(QStringList &lines, const QString &text, const QFontMetrics &metrics);
// The lines a header cell `width` pixels wide shows: each line of `text`,
// broken between words where it is wider than the cell, and a word wider
// than the cell in pieces (after a "/" or "." where it can).
QStringList HeaderCellLines(const QFontMetrics &metrics, const QString &text, int width, bool nameColumn);
// Widths of the columns from `first` on: the client width left of them shared
// evenly (the last ones take the remainders), never below `minimum`.
void FitGridColumns(TStringGrid *grid, int first, int minimum);
// Height of the grid set so that all its rows show, without scrolling or
// spare space below them (room for the sideways scroll bar included when the
// columns are wider than the grid).
void FitGridHeight(TStringGrid *grid);

struct TAnalysisTableStyle {
    QColor FixedColor;
    QSet<int> NameColumns{0};
    // Light (true) or shaded (false) band of a row; unbanded when empty.
    std::function<bool(int row)> LightBand;
    bool Highlight = false;
    // Text colour of a value cell; black when empty.
    std::function<QColor(int col, int row)> TextColor;
};

// An analysis table: the window's table font, one fixed row, rows of 16
// pixels, a sideways scroll bar only while the columns are wider than the
// grid, every cell painted by the scheme in `style` (which must outlive the
// grid).
TStringGrid *CreateAnalysisGrid(QWidget *parent, const QString &name, int cols, int rows, int colWidth,
                                const TAnalysisTableStyle &style);

// The two-column interval tables (white coat, comparison): name column 0,
// shaded row 1, then light and shaded groups of three rows from row 2.
const TAnalysisTableStyle &IntervalTableStyle();
// Column 0 as wide as its widest text plus 16, row 0 `headerLines` default
// rows high, every row shown, the value columns sharing the rest.
void FitIntervalTable(TStringGrid *grid, int headerLines);

// Height header row `row` needs for the lines its cells show at their
// present widths.
int HeaderRowHeight(const TStringGrid *grid, const TAnalysisTableStyle &style, int row);

// Paints one cell of an analysis table by the scheme.
void PaintAnalysisCell(TStringGrid *grid, QPainter &canvas, int col, int row, const QRect &rect,
                       TGridDrawState state, const TAnalysisTableStyle &style);
