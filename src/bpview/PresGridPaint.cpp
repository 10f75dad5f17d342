#include "PresGridPaint.h"

#include "Common/GuiHelpersUnit.h"

#include <QPainter>

namespace {
const QColor kShadedValue(232, 232, 232);
const QColor kHighlight(64, 64, 192);
const QColor kFrameShadow(128, 128, 128);
constexpr double kShadeFactor = 0.92;

// Left edge of a text in a cell: 8 pixels in in a name column, else centred.
int TextLeft(const QRect &rect, int textWidth, bool nameColumn)
{
    const int left = rect.left();
    const int right = rect.left() + rect.width();
    return nameColumn ? left + 8 : (left + right) / 2 - textWidth / 2;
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

void FitGridColumns(TStringGrid *grid, int first, int minimum)
{
    const int line = grid->GridLineWidth();
    int free = grid->ClientWidth();
    for (int c = 0; c < first && c < grid->ColCount(); ++c)
        free -= grid->ColWidths(c) + line;
    free = std::max(free, 0);
    int n = grid->ColCount() - first;
    for (int c = first; c < grid->ColCount(); ++c) {
        const int share = free / (n < 2 ? 1 : n);
        int width = share - line;
        if (width <= minimum)
            width = minimum;
        grid->SetColWidths(c, width);
        free -= share;
        --n;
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
        QStringList lines;
        const int height = GetTextLinesHeight(lines, text, metrics);
        int top = (rect.top() + rect.top() + rect.height()) / 2 - height / 2;
        canvas.setPen(Qt::black);
        for (const QString &line : lines) {
            const int left = TextLeft(rect, metrics.horizontalAdvance(line), nameColumn);
            canvas.drawText(left, top + metrics.ascent(), line);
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
    const int left = TextLeft(rect, metrics.horizontalAdvance(text), nameColumn);
    const int top = (rect.top() + rect.top() + rect.height()) / 2 - metrics.height() / 2;
    canvas.drawText(left, top + metrics.ascent(), text);
}

void FitGridHeight(TStringGrid *grid)
{
    int rows = 0;
    for (int r = 0; r < grid->RowCount(); ++r)
        rows += grid->RowHeights(r);
    const int frame = grid->height() - grid->viewport()->height();
    grid->setFixedHeight(std::max(frame, 0) + rows + grid->RowCount() * grid->GridLineWidth());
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
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    FitGridHeight(grid);
    FitGridColumns(grid, 1, 0);
}
