#include "PresGridPaint.h"

#include "Common/CellTextFit.h"
#include "Common/GuiHelpersUnit.h"

#include <QPainter>
#include <QScrollBar>
#include <vector>

namespace {
const QColor kShadedValue(232, 232, 232);
const QColor kHighlight(64, 64, 192);
const QColor kFrameShadow(128, 128, 128);
constexpr double kShadeFactor = 0.92;
// Room a value keeps on either side in a column fitted to it, as the name
// column has beside its widest name.
constexpr int kValuePadding = 16;
// Where a text that does not fit starts and where its cut ends.
constexpr int kValueInset = 2;
constexpr int kNameInset = 8;

// Left edge of a text in a cell: 8 pixels in in a name column, else centred.
int TextLeft(const QRect &rect, int textWidth, bool nameColumn)
{
    const int left = rect.left();
    const int right = rect.left() + rect.width();
    return nameColumn ? left + kNameInset : (left + right) / 2 - textWidth / 2;
}

// Draws one line of a cell: where the scheme puts it while it fits, else
// from the cell's start and cut at the end.
void DrawCellLine(QPainter &canvas, const QFontMetrics &metrics, const QRect &rect, int top, const QString &line,
                  bool nameColumn)
{
    const int preferred = TextLeft(rect, metrics.horizontalAdvance(line), nameColumn);
    const TCellTextFit fit =
        FitCellText(metrics, line, rect, preferred, nameColumn ? kNameInset : kValueInset, kValueInset);
    canvas.drawText(fit.Left, top + metrics.ascent(), fit.Text);
}

// The words of a header line, without the spaces between them.
QStringList HeaderWords(const QString &line)
{
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Width a column needs for its widest value (the rows below the fixed ones).
int WidestValueWidth(const TStringGrid *grid, int col)
{
    const QFontMetrics metrics(grid->font());
    int widest = 0;
    for (int row = grid->FixedRows(); row < grid->RowCount(); ++row) {
        const QString text = grid->Cells(col, row);
        if (!text.isEmpty())
            widest = std::max(widest, metrics.horizontalAdvance(text) + kValuePadding);
    }
    return widest;
}

// The lines of a column's header: every fixed row, split at its breaks.
QStringList HeaderLines(const TStringGrid *grid, int col)
{
    QStringList lines;
    for (int row = 0; row < grid->FixedRows() && row < grid->RowCount(); ++row)
        lines << grid->Cells(col, row).split(QLatin1Char('\n'));
    return lines;
}

// Width the widest word of a column's header needs, so that a header broken
// between its words cuts none of them.
int WidestHeaderWordWidth(const TStringGrid *grid, int col)
{
    const QFontMetrics metrics(grid->font());
    int widest = 0;
    for (const QString &line : HeaderLines(grid, col))
        for (const QString &word : HeaderWords(line))
            widest = std::max(widest, metrics.horizontalAdvance(word) + 2 * kValueInset);
    return widest;
}

// Width a column's header takes on its own lines, unbroken.
int HeaderWidth(const TStringGrid *grid, int col)
{
    const QFontMetrics metrics(grid->font());
    int widest = 0;
    for (const QString &line : HeaderLines(grid, col))
        widest = std::max(widest, metrics.horizontalAdvance(line) + kValuePadding);
    return widest;
}
} // namespace

QColor ScaleColor(const QColor &color, double factor)
{
    auto part = [factor](int v) {
        const double scaled = v * factor;
        return scaled >= 255 ? 255 : int(scaled);
    };
    return QColor(part(color.red()), part(color.green()), part(color.blue()));
}

void DrawCellFrame(QPainter &canvas, const QRect &rect)
{
    const int left = rect.left(), top = rect.top();
    const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    GdiLine(canvas, left, bottom - 1, left, top, Qt::white);
    GdiLine(canvas, left, top, right, top, Qt::white);
    GdiLine(canvas, right - 1, top + 1, right - 1, bottom - 1, kFrameShadow);
    GdiLine(canvas, right - 1, bottom - 1, left, bottom - 1, kFrameShadow);
}

int GetTextLinesHeight(QStringList &lines, const QString &text, const QFontMetrics &metrics)
{
    lines = text.split(QLatin1Char('\n'));
    return int(lines.size()) * metrics.height();
}

namespace {
// Pieces of a word wider than `room`: broken after a "/" or "." where the
// piece before fits, else where the room ends.
QStringList WordPieces(const QFontMetrics &metrics, const QString &word, int room)
{
    QStringList pieces;
    QString rest = word;
    while (metrics.horizontalAdvance(rest) > room && rest.size() > 1) {
        int fit = 1;
        while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= room)
            ++fit;
        int cut = fit;
        for (int i = fit; i > 0; --i)
            if (rest[i - 1] == QLatin1Char('/') || rest[i - 1] == QLatin1Char('.')) {
                cut = i;
                break;
            }
        pieces << rest.left(cut);
        rest = rest.mid(cut);
    }
    pieces << rest;
    return pieces;
}
} // namespace

QStringList HeaderCellLines(const QFontMetrics &metrics, const QString &text, int width, bool nameColumn)
{
    const int room = width - (nameColumn ? kNameInset : kValueInset) - kValueInset;
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(line) <= room) {
            lines << line;
            continue;
        }
        QString current;
        for (const QString &word : HeaderWords(line)) {
            const QString joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(joined) <= room) {
                current = joined;
                continue;
            }
            if (!current.isEmpty())
                lines << current;
            // A word wider than the column goes on in pieces of its own.
            QStringList pieces = WordPieces(metrics, word, room);
            current = pieces.takeLast();
            lines << pieces;
        }
        lines << current;
    }
    return lines;
}

int HeaderRowHeight(const TStringGrid *grid, const TAnalysisTableStyle &style, int row)
{
    const QFontMetrics metrics(grid->font());
    int lines = 1;
    for (int col = 0; col < grid->ColCount(); ++col)
        lines = std::max(lines, int(HeaderCellLines(metrics, grid->Cells(col, row), grid->ColWidths(col),
                                                    style.NameColumns.contains(col))
                                        .size()));
    return lines * metrics.height();
}

void FitGridColumns(TStringGrid *grid, int first, int minimum)
{
    const int line = grid->GridLineWidth();
    int free = grid->ClientWidth();
    for (int c = 0; c < first && c < grid->ColCount(); ++c)
        free -= grid->ColWidths(c) + line;
    free = std::max(free, 0);
    if (first < 0 || first >= grid->ColCount())
        return;
    // Each column needs its widest value; a column whose even share falls
    // short takes what it needs and the others share the rest evenly (the
    // last ones taking the remainders). When even the needs do not fit, every
    // column gets its need and the grid scrolls sideways.
    const int count = grid->ColCount() - first;
    std::vector<int> need(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        need[size_t(k)] = std::max(minimum, WidestValueWidth(grid, first + k));
    // Where there is room, each column is at least as wide as its header on
    // its own lines; else as its header's widest word, the header breaking
    // between words; else the values alone decide (and the grid scrolls
    // only for them).
    for (const auto &headerNeed : {HeaderWidth, WidestHeaderWordWidth}) {
        std::vector<int> wider(need);
        int total = 0;
        for (int k = 0; k < count; ++k) {
            wider[size_t(k)] = std::max(need[size_t(k)], headerNeed(grid, first + k));
            total += wider[size_t(k)] + line;
        }
        if (total <= free) {
            need = wider;
            break;
        }
    }
    std::vector<bool> own(static_cast<size_t>(count), false);
    int rest = free, sharing = count;
    for (bool changed = true; changed && sharing > 0;) {
        changed = false;
        const int share = rest / sharing;
        for (int k = 0; k < count; ++k) {
            if (own[size_t(k)] || share - line >= need[size_t(k)])
                continue;
            own[size_t(k)] = true;
            rest -= need[size_t(k)] + line;
            --sharing;
            changed = true;
        }
        rest = std::max(rest, 0);
    }
    int n = sharing;
    for (int k = 0; k < count; ++k) {
        int width = need[size_t(k)];
        if (!own[size_t(k)]) {
            const int share = rest / (n < 2 ? 1 : n);
            width = std::max(share - line, need[size_t(k)]);
            rest -= share;
            --n;
        }
        grid->SetColWidths(first + k, width);
    }
}

void PaintAnalysisCell(TStringGrid *grid, QPainter &canvas, int col, int row, const QRect &rect,
                       TGridDrawState state, const TAnalysisTableStyle &style)
{
    const QString text = grid->Cells(col, row);
    const QFontMetrics metrics(canvas.font());
    const bool nameColumn = style.NameColumns.contains(col);
    canvas.setClipRect(rect);
    if (state & gdFixed) {
        canvas.fillRect(rect, style.FixedColor);
        const QStringList lines = HeaderCellLines(metrics, text, rect.width(), nameColumn);
        const int height = int(lines.size()) * metrics.height();
        int top = (rect.top() + rect.top() + rect.height()) / 2 - height / 2;
        canvas.setPen(Qt::black);
        for (const QString &line : lines) {
            DrawCellLine(canvas, metrics, rect, top, line, nameColumn);
            top += metrics.height();
        }
        DrawCellFrame(canvas, rect);
        return;
    }
    QColor background;
    QColor textColor = style.TextColor ? style.TextColor(col, row) : QColor(Qt::black);
    if (style.LightBand) {
        const bool light = style.LightBand(row);
        if (nameColumn)
            background = light ? style.FixedColor : ScaleColor(style.FixedColor, kShadeFactor);
        else
            background = light ? QColor(Qt::white) : kShadedValue;
    } else {
        background = nameColumn ? style.FixedColor : QColor(Qt::white);
    }
    if (style.Highlight && (state & gdSelected) && (state & gdFocused)) {
        background = kHighlight;
        textColor = Qt::white;
    }
    canvas.fillRect(rect, background);
    canvas.setPen(textColor);
    const int top = (rect.top() + rect.top() + rect.height()) / 2 - metrics.height() / 2;
    DrawCellLine(canvas, metrics, rect, top, text, nameColumn);
}

void FitGridHeight(TStringGrid *grid)
{
    int rows = 0;
    for (int r = 0; r < grid->RowCount(); ++r)
        rows += grid->RowHeights(r);
    // The sideways scroll bar shows below the rows when the columns are wider
    // than the grid; it is counted before it appears (the scroll area shows
    // it later, from the event queue).
    int frame = 2 * grid->frameWidth();
    const int vertical =
        grid->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? grid->verticalScrollBar()->sizeHint().width() : 0;
    const Qt::ScrollBarPolicy policy = grid->horizontalScrollBarPolicy();
    if (policy == Qt::ScrollBarAlwaysOn ||
        (policy == Qt::ScrollBarAsNeeded && grid->ContentWidth() > grid->width() - frame - vertical))
        frame += grid->horizontalScrollBar()->sizeHint().height();
    grid->setFixedHeight(frame + rows + grid->RowCount() * grid->GridLineWidth());
}

TStringGrid *CreateAnalysisGrid(QWidget *parent, const QString &name, int cols, int rows, int colWidth,
                                const TAnalysisTableStyle &style)
{
    auto *grid = new TStringGrid(parent);
    grid->setObjectName(name);
    grid->setFont(MakeVornFont(QStringLiteral("MS Sans Serif"), 0, 11));
    grid->SetDefaultColWidth(colWidth);
    grid->SetDefaultRowHeight(16);
    grid->SetColCount(cols);
    grid->SetRowCount(rows);
    grid->SetFixedRows(1);
    grid->OnDrawCell = [&style](TStringGrid *g, QPainter &canvas, int col, int row, const QRect &rect,
                                TGridDrawState state) { PaintAnalysisCell(g, canvas, col, row, rect, state, style); };
    return grid;
}

const TAnalysisTableStyle &IntervalTableStyle()
{
    static const TAnalysisTableStyle style = [] {
        TAnalysisTableStyle s;
        s.FixedColor = QColor(232, 192, 224);
        s.LightBand = [](int row) { return row >= 2 && ((row - 2) % 6) / 3 == 0; };
        return s;
    }();
    return style;
}

void FitIntervalTable(TStringGrid *grid, int headerLines)
{
    const QFontMetrics metrics(grid->font());
    int width = 0;
    for (int row = 0; row < grid->RowCount(); ++row)
        width = std::max(width, metrics.horizontalAdvance(grid->Cells(0, row)) + 16);
    grid->SetColWidths(0, width);
    grid->SetRowHeights(0, headerLines * grid->DefaultRowHeight());
    FitGridColumns(grid, 1, 0);
    FitGridHeight(grid);
}
