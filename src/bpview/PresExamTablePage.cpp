/*
 * Shows the card's records as a grid under two header strips, with analysis mode buttons above.
 * FillExamTable has the cell texts written into the form's ExamTableText, lays out strips and grid
 * from the form's column flags, and copies the visible columns over. Drawing then joins these
 * copied texts with the live record, which decides colours, bold type and merged cells. Input goes
 * back through the form: a selection is announced as the current record, and plus or minus changes
 * a manual exclusion and refreshes the views. Grid rows equal indices into RecordList, and
 * selection, drawing and editing depend on that.
 */
#include "PresExamTablePage.h"

#include "PresExamTableText.h"
#include "PresGridPaint.h"
#include "PresPageParts.h"
#include "PressureViewFormUnit.h"
#include "Common/CellTextFit.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kHeaderHeight = 17;

// One cell of the measurement table: fill, the bottom and right lines in the
// button colour (the right one dotted black where a column group ends), the
// text centred (xOffset -1) or from the left edge.
void DrawExamCell(QPainter &p, const QRect &rect, int xOffset, bool dottedRight, bool regular,
                  const QColor &text, const QColor &background, const QString &caption)
{
    const QColor face = VclColor::ToQColor(VclColor::clBtnFace);
    const int left = rect.left(), top = rect.top();
    // These edges lie one pixel past the cell, unlike QRect::right() and bottom(): left 10 and
    // width 50 give 60, while the last pixel column is 59.
    const int right = left + rect.width(), bottom = top + rect.height();
    p.fillRect(rect, background);
    GdiLine(p, left, bottom - 1, right, bottom - 1, face);
    if (dottedRight) {
        // With an even row height, such as the grid's 16, the dots run on evenly from one row into
        // the next.
        for (int y = top; y < bottom; y += 2)
            p.fillRect(right - 1, y, 1, 1, Qt::black);
    } else {
        GdiLine(p, right - 1, top, right - 1, bottom, face);
    }
    QFont f = p.font();
    // Bold is set both ways because the font stays on the painter after the call, and the previous
    // cell may have left it bold.
    f.setBold(!regular);
    p.setFont(f);
    const QFontMetrics m(f);
    // A caption 30 pixels wide in a cell from 100 to 160 starts at 130 - 15 = 115.
    const int x = xOffset < 0 ? (left + right) / 2 - m.horizontalAdvance(caption) / 2 : left + xOffset;
    const TCellTextFit fit = FitCellText(m, caption, rect, x, std::max(xOffset, 2), 2);
    const int y = (top + bottom) / 2 - m.height() / 2 - 1;
    p.setPen(text);
    p.save();
    p.setClipRect(rect);
    // drawText expects the baseline, so the ascent is added to the text's top; text and left edge
    // come from the fit result, not from caption and x.
    p.drawText(fit.Left, y + m.ascent(), fit.Text);
    p.restore();
}

} // namespace

THeaderStrip::THeaderStrip(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeaderHeight);
}

void THeaderStrip::SetSections(const std::vector<TSection> &sections)
{
    m_sections = sections;
    update();
}

// Gives the section a raised look: white on the left and top, grey one pixel inside the right and
// bottom, black on the outer edge. Later lines paint over shared corners, so their order matters.
void DrawHeaderSection(QPainter &p, const QRect &rect, const QString &text)
{
    const int l = rect.left(), t = rect.top(), r = l + rect.width(), b = t + rect.height();
    p.fillRect(rect, VclColor::ToQColor(VclColor::clBtnFace));
    GdiLine(p, l, b - 2, l, t, Qt::white);
    GdiLine(p, l, t, r - 1, t, Qt::white);
    GdiLine(p, r - 2, t + 1, r - 2, b - 2, QColor(128, 128, 128));
    GdiLine(p, r - 2, b - 2, l, b - 2, QColor(128, 128, 128));
    GdiLine(p, r - 1, t, r - 1, b - 1, Qt::black);
    GdiLine(p, r - 1, b - 1, l - 1, b - 1, Qt::black);
    const QFontMetrics m(p.font());
    p.save();
    p.setClipRect(rect);
    p.setPen(Qt::black);
    const int tx = (l + r) / 2 - m.horizontalAdvance(text) / 2 - 1;
    const int ty = (t + b) / 2 - m.height() / 2;
    p.drawText(tx, ty + m.ascent(), text);
    p.restore();
}

void THeaderStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), VclColor::ToQColor(VclColor::clBtnFace));
    int x = 0;
    for (const TSection &s : m_sections) {
        // A section without width takes no room: widths 40, 0 and 60 draw at 0 and 40 only.
        if (s.Width <= 0)
            continue;
        DrawHeaderSection(p, QRect(x, 0, s.Width, height()), s.Text);
        x += s.Width;
    }
}

TPresExamTablePage::TPresExamTablePage(TPressureViewForm *form) : m_form(form)
{
    // The table is as wide as all its columns (with the Korotkoff columns
    // wider than a small screen): this page scrolls sideways on its own, so
    // the other pages keep the window's width.
    auto *body = new QWidget;
    CreateScrollBox(CreatePageLayout(this), QStringLiteral("ScrollBoxExamTable"), body);
    auto *layout = new QHBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_panelTable = new QWidget(body);
    auto *table = new QVBoxLayout(m_panelTable);
    table->setContentsMargins(0, 0, 0, 0);
    table->setSpacing(0);

    m_modePanel = new QWidget(m_panelTable);
    auto *modes = new QHBoxLayout(m_modePanel);
    modes->setContentsMargins(2, 2, 2, 2);
    const struct {
        const char *Caption, *Hint;
    } modeButtons[] = {{"Осц", "Анализ по данным осциллометрии"},
                       {"Ауск", "Анализ по аускультативным данным"},
                       {"Осц+Ауск", "Анализ по осц (основной) + ауск (дополнительный)"},
                       {"Ауск+Осц", "Анализ по ауск (основной) + осц (дополнительный)"}};
    // The button's position is the mode number given to SetAnalysisMode, so the order of
    // modeButtons must not change on its own. The lambda copies mode, as the loop variable is gone
    // by the time of a click.
    for (int mode = 0; mode < 4; ++mode) {
        auto *button = new QPushButton(QString::fromUtf8(modeButtons[mode].Caption), m_modePanel);
        button->setToolTip(QString::fromUtf8(modeButtons[mode].Hint));
        connect(button, &QPushButton::clicked, this, [this, mode] { m_form->SetAnalysisMode(mode); });
        modes->addWidget(button);
    }
    modes->addStretch();
    table->addWidget(m_modePanel);

    m_groups = new THeaderStrip(m_panelTable);
    m_captions = new THeaderStrip(m_panelTable);
    table->addWidget(m_groups);
    table->addWidget(m_captions);
    m_grid = new TStringGrid(m_panelTable);
    m_grid->setObjectName(QStringLiteral("StringGridExam"));
    // Cells paint their own border lines in DrawExamCell; without grid lines the columns adjoin
    // just as the header sections do.
    m_grid->SetGridLineWidth(0);
    m_grid->SetDefaultRowHeight(16);
    // Sideways scrolling belongs to the page's scroll box, which moves strips and grid together; a
    // bar of the grid's own would shift the cells away from their headers.
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid->OnDrawCell = [this](TStringGrid *, QPainter &canvas, int col, int row, const QRect &rect,
                                TGridDrawState state) { StringGridExamDrawCell(canvas, col, row, rect, state); };
    m_grid->OnClick = [this](TStringGrid *) { m_form->StringGridExamClick(); };
    m_grid->OnKeyDown = [this](TStringGrid *, int &key, Qt::KeyboardModifiers) { StringGridExamKeyDown(key); };
    table->addWidget(m_grid);
    layout->addWidget(m_panelTable);

    // The popup of the table: the same one item on both strips and the grid.
    m_selectCols = new QAction(QStringLiteral("Выбор выводимых колонок"), this);
    m_selectCols->setObjectName(QStringLiteral("NExamTableSelectCols"));
    connect(m_selectCols, &QAction::triggered, this, [this] { m_form->NExamTableSelectColsClick(); });
    for (QWidget *w : {static_cast<QWidget *>(m_groups), static_cast<QWidget *>(m_captions),
                       static_cast<QWidget *>(m_grid)}) {
        w->addAction(m_selectCols);
        w->setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    m_charts = new TColorPageControl(body);
    for (const char *caption : {"Тренды", "Сигналы", "Колокол"})
        m_charts->addTab(CreatePlaceholderPage(QString::fromUtf8(caption)), QString::fromUtf8(caption));
    layout->addWidget(m_charts, 1);
}

void TPresExamTablePage::RefreshStep(TPresRefreshStep step, bool)
{
    // The current record step announces the selection again, although it has not changed, so that
    // listeners can update.
    if (step == prsExamTable)
        FillExamTable();
    else if (step == prsCurrentRecord)
        StringGridExamClick();
}

void TPresExamTablePage::SetAnalyseModeVisible(bool visible)
{
    m_modePanel->setVisible(visible);
}

// The order matters: texts are made before they are copied, and the grid is sized before the copy,
// which takes its row count from the grid.
void TPresExamTablePage::FillExamTable()
{
    TPresCardDocument *card = m_form->Card();
    FillExamTableText(*card, card->CardFormat, card->HasKorotkoffData, m_form->ExamTableText);
    const int previous = m_grid->Row();
    LayoutExamGroupHeader();
    BuildExamColumnHeader();
    SizeExamGrid();
    CopyExamMatrixToGrid();
    // The earlier row is selected again only if it still exists: row 49 comes back with 50
    // records, but not with 40.
    if (previous >= 0 && previous < m_grid->RowCount())
        m_grid->SetRow(previous);
    PanelTableResize();
}

void TPresExamTablePage::LayoutExamGroupHeader()
{
    std::vector<THeaderStrip::TSection> groups;
    // Groups are passed on even when their width is zero, since the strip skips those while
    // painting.
    for (const TExamColumnGroup &g : ExamColumnGroups)
        groups.push_back({QString::fromUtf8(g.Caption), m_form->GetExamColumnsWidth(g.First, g.Last)});
    m_groups->SetSections(groups);
}

void TPresExamTablePage::BuildExamColumnHeader()
{
    const TExamColumnFlags &flags = m_form->ExamColumnVisible;
    std::vector<THeaderStrip::TSection> captions;
    for (int id = 0; id < ExamColumnCount; ++id)
        if (flags[size_t(id)])
            captions.push_back({QString::fromUtf8(ExamColumn(id).Title), ExamColumn(id).Width});
    m_captions->SetSections(captions);
}

void TPresExamTablePage::SizeExamGrid()
{
    const TExamColumnFlags &flags = m_form->ExamColumnVisible;
    int visible = 0;
    // Adding the flags as 0 or 1 counts the visible columns.
    for (bool shown : flags)
        visible += shown;
    m_grid->SetColCount(visible);
    m_grid->SetRowCount(int(m_form->Card()->RecordList.size()));
    // id runs over logical columns and k over grid columns, and k moves on only at a visible one.
    // With just column 4 hidden, logical column 5 becomes grid column 4. CopyExamMatrixToGrid has
    // to count the same way.
    for (int id = 0, k = 0; id < ExamColumnCount; ++id)
        if (flags[size_t(id)])
            m_grid->SetColWidths(k++, ExamColumn(id).Width - m_grid->GridLineWidth());
}

void TPresExamTablePage::CopyExamMatrixToGrid()
{
    const TExamColumnFlags &flags = m_form->ExamColumnVisible;
    const int records = m_grid->RowCount();
    for (int r = 0; r < records; ++r)
        for (int id = 0, k = 0; id < ExamColumnCount; ++id)
            if (flags[size_t(id)])
                m_grid->SetCells(k++, r, m_form->ExamTableText.GetCell(id, r));
}

void TPresExamTablePage::DetachExamTableMenu()
{
    for (QWidget *w : {static_cast<QWidget *>(m_groups), static_cast<QWidget *>(m_captions),
                       static_cast<QWidget *>(m_grid)}) {
        w->removeAction(m_selectCols);
        w->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

void TPresExamTablePage::PanelTableResize()
{
    // The panel has to hold the full content, as the grid has no horizontal bar. Content of 400
    // and a bar of 17 give 419. The size hint is usable before the bar has been laid out.
    const int width = m_grid->ContentWidth() + m_grid->verticalScrollBar()->sizeHint().width() + 2;
    m_panelTable->setFixedWidth(width);
}

// Returns -1 unless the selected row is a valid index into RecordList. The test uses the card's
// list and not the grid's row count, as the two can differ until the next fill.
int TPresExamTablePage::GetSelectedRecordIndex() const
{
    const TGridRect s = m_grid->Selection();
    if (s.Left == -1 || s.Top < 0 || s.Top >= int(m_form->Card()->RecordList.size()))
        return -1;
    return s.Top;
}

void TPresExamTablePage::StringGridExamClick()
{
    emit m_form->CurrentRecordChanged(GetSelectedRecordIndex());
}

void TPresExamTablePage::StringGridExamKeyDown(int &key)
{
    const int index = GetSelectedRecordIndex();
    if (index < 0)
        return;
    TAdExamRecord &r = *m_form->Card()->RecordList[size_t(index)];
    // The main keyboard's plus key reads as "=" without Shift.
    const bool plus = key == Qt::Key_Plus || key == Qt::Key_Equal;
    const bool minus = key == Qt::Key_Minus;
    if (!plus && !minus)
        return;
    // The key is cleared for a plus or minus on any selected record, even one that the next test
    // refuses to change.
    key = 0;
    // Only a successful measurement without an automatic exclusion can be switched by hand.
    if (r.Kind != adrMeasurement || !r.IsSuccessful() || r.AutoExclusion != 0)
        return;
    // Plus removes a manual exclusion whatever its reason; minus sets reason 1 only where there is
    // none, so a reason of 3 is not overwritten. A key that changes nothing returns before the
    // refresh and leaves the card unmodified.
    if (plus && r.ExcludeReason != 0)
        r.ExcludeReason = 0;
    else if (minus && r.ExcludeReason == 0)
        r.ExcludeReason = 1;
    else
        return;
    m_form->RefreshAllViews(false);
    m_form->CardChanged();
}

QPixmap TPresExamTablePage::BodyPositionPicture(int position)
{
    // Values out of range fall on the nearest end: -1 gives the question mark and 12 is drawn as
    // 8.
    position = std::clamp(position, 0, 8);
    QPixmap pixmap(18, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (position == 0) {
        // Not classified: a grey question mark.
        p.setPen(QColor(128, 128, 128));
        p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("?"));
        return pixmap;
    }
    // A small figure: upright for 1, then turned by 45 degrees per position.
    p.translate(9, 7.5);
    // The origin is now the pixmap's centre, so the figure turns about its middle. Positive angles
    // turn clockwise: position 3 is rotated by 90 degrees and has its head on the right.
    p.rotate((position - 1) * 45.0);
    p.setPen(QPen(QColor(0, 0, 128), 1.6));
    p.setBrush(QColor(0, 0, 128));
    p.drawEllipse(QPointF(0, -5), 1.8, 1.8);
    p.drawLine(QPointF(0, -3), QPointF(0, 3));
    p.drawLine(QPointF(0, 3), QPointF(-2.5, 6.5));
    p.drawLine(QPointF(0, 3), QPointF(2.5, 6.5));
    p.drawLine(QPointF(-3, -1), QPointF(3, -1));
    return pixmap;
}

void TPresExamTablePage::StringGridExamDrawCell(QPainter &canvas, int col, int row, const QRect &rect, int state)
{
    TPresCardDocument *card = m_form->Card();
    // The grid may be painted while it still has more rows than the card has records.
    if (row < 0 || row >= int(card->RecordList.size()))
        return;
    const TAdExamRecord &r = *card->RecordList[size_t(row)];
    const TExamColumnFlags &flags = m_form->ExamColumnVisible;
    int32_t background = 0, textColor = 0;
    ExamRowColors(ExamRowClass(r), (state & gdSelected) != 0, background, textColor);
    const QColor bg = VclColor::ToQColor(background), fg = VclColor::ToQColor(textColor);
    // Turns the grid column back into the logical one, on which the branches below depend; the
    // cell text, in contrast, is read by grid column.
    const int id = LogicalExamColumn(flags, col);
    if (id < 0)
        return;
    const QString text = m_grid->Cells(col, row);
    auto cell = [&](int xOffset, bool dotted, bool regular) {
        DrawExamCell(canvas, rect, xOffset, dotted, regular, fg, bg, text);
    };
    // Paints one text from this cell's left edge across the columns first to last. It is called
    // for the first column only; the others in the range draw nothing, as they would cover the
    // text.
    auto merged = [&](int first, int last, bool dotted) {
        const QRect span(rect.left(), rect.top(), m_form->GetExamColumnsWidth(first, last), rect.height());
        DrawExamCell(canvas, span, 8, dotted, true, fg, bg, text);
    };
    // An event fills columns 0 to 2 as usual, spreads its text over 3 to 23 and keeps 24 for
    // itself.
    if (r.Kind == adrEvent) {
        if (id <= 2)
            cell(-1, false, true);
        else if (id == 3)
            merged(3, 23, false);
        else if (id == 24)
            cell(4, false, true);
        return;
    }
    const TAdDataRecord &d = r.Data;
    const bool korSource = UsesKorotkoff(r);
    if (id <= 2) {
        cell(-1, false, true);
    } else if (id == 3) {
        // The dotted line closes the column group, so column 3 draws it only while column 4 is
        // hidden; otherwise column 4 does.
        cell(-1, !flags[4], true);
    } else if (id == 4) {
        // The empty caption paints just background and lines, and the picture is then centred on
        // top in place of the cell's text.
        DrawExamCell(canvas, rect, -1, true, true, fg, bg, QString());
        const QPixmap picture = BodyPositionPicture(d.BodyPosition);
        canvas.drawPixmap(rect.left() + (rect.width() - picture.width()) / 2,
                          rect.top() + (rect.height() - picture.height()) / 2, picture);
    } else if (id <= 10) {
        if (d.Error != 0) {
            if (id == 5)
                merged(5, 10, true);
        } else {
            // Bold marks the readings the record's analysis uses. These columns are bold only if
            // the card has Korotkoff data and this record does not use it; columns 11 to 16 are
            // bold when it does. Without Korotkoff data in the card these stay regular.
            cell(-1, id == 10, !(card->HasKorotkoffData && !korSource));
        }
    } else if (id <= 16) {
        if (d.KorError != 0) {
            if (id == 11)
                merged(11, 16, true);
        } else {
            cell(-1, id == 16, !korSource);
        }
    } else if (id <= 23) {
        if (!r.IsSuccessful()) {
            if (id == 17)
                merged(17, 23, true);
        } else {
            // The group's closing line moves to column 22 when column 23 is hidden.
            cell(-1, id == 23 || (id == 22 && !flags[23]), true);
        }
    } else {
        cell(4, false, true);
    }
}
