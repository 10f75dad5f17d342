/*
 * Builds the report page once and refills it for each summary it is shown. The heart rate and ST
 * tables go into two grids sized to their contents, and the arrhythmia table becomes loose labels
 * and lines at computed positions. Everything except the check list sits in one scrolling body, so
 * the grids and the panel get fixed sizes and the scroll area deals with the overflow. The check
 * list keeps its state across refills, because showing a summary does not touch it.
 */
#include "ReportPage.h"

#include "ReportSummary.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/TextTableUnit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

void ShowTable(TTextTable *view, const TStringList4 &table, const int (&widths)[4])
{
    view->SetColCount(4);
    view->SetRowCount(table.GetCount());
    // The heading row is fixed when there is one; an empty table gets no fixed row.
    view->SetFixedRows(std::min(table.GetCount(), 1));
    for (int r = 0; r < table.GetCount(); ++r) {
        QString t[4];
        table.GetRow(r, t[0], t[1], t[2], t[3]);
        for (int c = 0; c < 4; ++c)
            view->SetCells(c, r, t[c]);
    }
    // A column is never narrower than its widest text; the page scrolls
    // sideways when the tables outgrow it.
    int total = 0;
    for (int c = 0; c < 4; ++c) {
        // Measured after the cells are filled, since the width depends on their texts; the widths
        // passed in are minimums.
        const int width = std::max(widths[c], int(view->TextColWidth(c)));
        view->SetColWidths(c, width);
        total += width;
    }
    view->setFixedSize(total + 1, table.GetCount() * view->DefaultRowHeight() + 1);
    view->update();
}

QLabel *Caption(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

TReportPage::TReportPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    {
        auto *add = new QWidget(this);
        auto *row = new QHBoxLayout(add);
        row->setContentsMargins(8, 2, 8, 2);
        row->addWidget(new QLabel(QStringLiteral("Добавить в отчет:"), add));
        CheckListBox1 = new QListWidget(add);
        auto *item = new QListWidgetItem(QStringLiteral("Количество отклонений"), CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The item has to exist by now, because the list takes its height from the size hint of
        // row 0.
        CheckListBox1->setFixedSize(220, CheckListBox1->sizeHintForRow(0) + 4);
        connect(CheckListBox1, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem *i) {
            i->setCheckState(i->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        });
        row->addWidget(CheckListBox1);
        row->addStretch(1);
        outer->addWidget(add);
    }
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    // Created without a parent; setWidget() at the end hands it to the scroll area, which then
    // owns it.
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(6);

    HrTable = new TTextTable(body);
    HrTable->SetFixedColor(QColor(0xE0, 0xE0, 0xE0));
    HrTable->SetCellColor(Qt::white);
    StTable = new TTextTable(body);
    StTable->SetFixedColor(QColor(0xE0, 0xE0, 0xE0));
    StTable->SetCellColor(Qt::white);
    layout->addWidget(Caption(body, QStringLiteral("Сердечный ритм")));
    layout->addWidget(HrTable);
    layout->addSpacing(8);
    layout->addWidget(Caption(body, QStringLiteral("Сегмент ST")));
    layout->addWidget(StTable);
    layout->addSpacing(8);
    ResPanel3Out = new QFrame(body);
    static_cast<QFrame *>(ResPanel3Out)->setFrameShape(QFrame::StyledPanel);
    // No layout manages this inner panel, so LayoutArrhythmia sets its size and that of the frame
    // around it.
    ResPanel3Ins = new QWidget(ResPanel3Out);
    ResPanel3Ins->move(0, 0);
    layout->addWidget(ResPanel3Out);
    layout->addStretch(1);
    scroll->setWidget(body);
}

bool TReportPage::IsDeviationCountChecked() const
{
    // Item 0 is created in the constructor, so the lookup needs no null check.
    return CheckListBox1->item(0)->checkState() == Qt::Checked;
}

void TReportPage::Show(const TReportSummary &summary)
{
    ShowTable(HrTable, summary.Tables[TReportSummary::HrTable], {180, 200, 200, 200});
    ShowTable(StTable, summary.Tables[TReportSummary::StTable], {240, 100, 240, 100});
    LayoutArrhythmia(summary.Tables[TReportSummary::ArithmTable]);
}

// Replaces the whole content of the inner panel, so it can run again for another summary.
void TReportPage::LayoutArrhythmia(const TStringList4 &table)
{
    // Direct children are enough, as deleting a widget deletes its own children too; a recursive
    // list would keep pointers to widgets already gone. The list is a separate copy, so deleting
    // does not disturb the loop.
    const QList<QWidget *> old = ResPanel3Ins->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = old.rbegin(); it != old.rend(); ++it)
        delete *it;
    const TSummaryLayout layout = LayoutArrhythmiaSummary(table);
    for (const TSummaryLabel &l : layout.Labels) {
        QLabel *label = l.Bold ? CreateFontLabel(ResPanel3Ins, l.X, l.Y, l.Text, TFontStyles(fsBold), 8)
                               : CreateLabel(ResPanel3Ins, l.X, l.Y, l.Text);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        label->show();
    }
    for (int top : layout.BevelTops)
        CreateBevel(ResPanel3Ins, 16, top, 450, 4, bsTopLine, bsRaised)->show();
    ResPanel3Ins->setFixedSize(480, layout.Height);
    // The frame is two pixels larger than the panel both ways; an empty table gives a height of
    // 16, so 480 x 16 inside 482 x 18.
    ResPanel3Out->setFixedSize(482, layout.Height + 2);
}
