/*
 * Lets the user change the type of ECG fragments by moving them between two lists that show one
 * type apiece. A move alters the data in Work and then refills both lists, so a row carries just a
 * position and a check mark. The picture of a row is looked up in Work by type and position at
 * paint time, which is why a change to Work has to be followed by RefillBoth. SetData must run
 * before the dialog is shown, and GetData hands the result back.
 */
#include "FragSortingForm.h"

#include "CountComboBox.h"
#include "Common/GuiHelpersUnit.h"
#include "card/EcgCardRecords.h"

#include <QCheckBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The delegate's size hint and the items made in FillList share this height, which the list's
// uniform item sizes rely on.
constexpr int kRowHeight = 64;
// Painting and click handling both use this width, so the area that toggles a row is the margin
// its box is drawn in.
constexpr int kCheckSpace = 20;

// Rows are drawn, never written: the delegate asks the form for the picture
// and draws the check box in a margin of its own.
class TFragRowDelegate : public QStyledItemDelegate {
public:
    TFragRowDelegate(TFragSortingForm *form, TFragListBox *list) : QStyledItemDelegate(list), Form(form), List(list) {}
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const QRect r = opt.rect;
        p->save();
        // The margin gets the plain list background even on a selected row; the selection shows in
        // the picture's colours instead.
        p->fillRect(r.left(), r.top(), kCheckSpace, r.height(), opt.palette.base());
        // The placeholder row of an empty list has nothing to check, so its margin stays blank.
        if (List->HasFragments) {
            QStyleOptionButton box;
            // Centres a 14 pixel box: in a 64 pixel row it starts (64 - 14) / 2 = 25 pixels down.
            box.rect = QRect(r.left() + 3, r.top() + (r.height() - 14) / 2, 14, 14);
            box.state = QStyle::State_Enabled |
                        (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
            List->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, List);
        }
        Form->DrawListItem(*p, List, index.row(), opt.state.testFlag(QStyle::State_Selected),
                           r.adjusted(kCheckSpace, 0, 0, 0));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, kRowHeight}; }
    // FillList does not flag its items as user checkable, so the stock delegate would not toggle
    // them; the click is handled here. The toggle comes on release, and true marks the event as
    // used. Clicks to the right of the margin return false and just select the row.
    bool editorEvent(QEvent *e, QAbstractItemModel *model, const QStyleOptionViewItem &opt,
                     const QModelIndex &index) override
    {
        if (e->type() == QEvent::MouseButtonRelease && List->HasFragments) {
            auto *me = static_cast<QMouseEvent *>(e);
            if (me->position().x() < opt.rect.left() + kCheckSpace) {
                const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
                return true;
            }
        }
        return false;
    }

private:
    TFragSortingForm *Form;
    TFragListBox *List;
};

QToolButton *ImageButton(QWidget *parent, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setMinimumSize(32, 28);
    return b;
}

} // namespace

TFragListBox::TFragListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    // The view may measure one row and use the result for the rest, so rows of different heights
    // would be laid out wrongly.
    setUniformItemSizes(true);
    QFont f = MakeVornFont(QStringLiteral("Verdana"), 0, 13);
    f.setBold(true);
    setFont(f);
}

// A list takes a drag from the other list only when its own type can
// receive fragments; a drag back onto its own list changes nothing.
static void AcceptFromList(TFragListBox *list, QDropEvent *event)
{
    // The source is null for a drag from another program, and the cast gives null for a widget of
    // another kind; both are refused.
    auto *source = qobject_cast<TFragListBox *>(event->source());
    // A list without an AcceptsDropFrom handler still accepts itself, but nothing from elsewhere.
    if (source && (source == list || (list->AcceptsDropFrom && list->AcceptsDropFrom(source))))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFragListBox::dragEnterEvent(QDragEnterEvent *event)
{
    AcceptFromList(this, event);
}

void TFragListBox::dragMoveEvent(QDragMoveEvent *event)
{
    AcceptFromList(this, event);
}

// The base class is not called, as it would try to insert rows from the mime data, which startDrag
// leaves empty.
void TFragListBox::dropEvent(QDropEvent *event)
{
    auto *source = qobject_cast<TFragListBox *>(event->source());
    // The lists are refilled from the working data; no row travels itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // This runs while the source is still inside drag->exec, and the refill it leads to deletes
    // the source's items. Code added to startDrag after exec must therefore not rely on item
    // pointers taken before it.
    if (source && source != this && OnDropFrom)
        OnDropFrom(source);
}

// The drag carries no description of what is moved: the receiver finds the list through
// event->source(), and DropFragments reads the checked or selected rows at drop time. The empty
// QMimeData is still needed, because QDrag refuses to start without one.
void TFragListBox::startDrag(Qt::DropActions)
{
    if (!HasFragments)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(new QMimeData);
    drag->exec(Qt::CopyAction);
}

TFragSortingForm::TFragSortingForm(QWidget *owner, std::function<QString(int, int)> clockText)
    : QDialog(owner), ClockText(std::move(clockText))
{
    setWindowTitle(QStringLiteral("Сортировка фрагментов"));
    resize(772, 598);
    auto *grid = new QGridLayout(this);
    QStringList names;
    // The combo box index is used directly as the fragment type, both for the counts and in
    // SetListType, so the order of these names must match the type numbers.
    for (const char *n : FragmentTypeNames)
        names << QString::fromUtf8(n);
    ComboBox1 = new TCountComboBox(this, false);
    ComboBox2 = new TCountComboBox(this, false);
    CheckListBox1 = new TFragListBox(this);
    CheckListBox2 = new TFragListBox(this);
    for (TCountComboBox *c : {ComboBox1, ComboBox2}) {
        c->addItems(names);
        c->setCurrentIndex(0);
        c->CountOfItem = [this](int item) { return Work.CountOfType(item); };
    }
    for (TFragListBox *l : {CheckListBox1, CheckListBox2}) {
        l->setItemDelegate(new TFragRowDelegate(this, l));
        TFragListBox *other = l == CheckListBox1 ? CheckListBox2 : CheckListBox1;
        // The list type is read at the moment of the drag, so the answer follows the combo box.
        // This check looks at the target type alone; DropFragments asks CanMove about the pair of
        // types before anything changes.
        l->AcceptsDropFrom = [l, other](TFragListBox *source) {
            return source == other && l->ListType != 0 && !TFragSorting::IsUnmovableType(l->ListType);
        };
        l->OnDropFrom = [this, l](TFragListBox *source) { DropFragments(source, l); };
        connect(l, &QListWidget::itemDoubleClicked, this, [l](QListWidgetItem *item) {
            // Giving the placeholder row a check state would be meaningless, so a double click on
            // it is ignored.
            if (l->HasFragments)
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        });
    }
    // Connected after the combo boxes were filled and set to index 0, so building the dialog does
    // not trigger a FillList; the first one comes from SetData.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int t) { SetListType(0, t); });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this](int t) { SetListType(1, t); });

    PNGButtonLeftCheckAll = ImageButton(this, QStringLiteral("☑"), QStringLiteral("Отметить все"));
    PNGButtonLeftUncheckAll = ImageButton(this, QStringLiteral("☐"), QStringLiteral("Снять отметки со всех"));
    PNGButtonRightCheckAll = ImageButton(this, QStringLiteral("☑"), QStringLiteral("Отметить все"));
    PNGButtonRightUncheckAll = ImageButton(this, QStringLiteral("☐"), QStringLiteral("Снять отметки со всех"));
    Button1a = ImageButton(this, QStringLiteral("→"), QStringLiteral("Переместить отмеченные"));
    Button2a = ImageButton(this, QStringLiteral("←"), QStringLiteral("Переместить отмеченные"));
    Button1b = ImageButton(this, QStringLiteral("⇉"), QStringLiteral("Переместить все"));
    Button2b = ImageButton(this, QStringLiteral("⇇"), QStringLiteral("Переместить все"));
    connect(PNGButtonLeftCheckAll, &QToolButton::clicked, this, [this] { CheckAll(CheckListBox1, true); });
    connect(PNGButtonLeftUncheckAll, &QToolButton::clicked, this, [this] { CheckAll(CheckListBox1, false); });
    connect(PNGButtonRightCheckAll, &QToolButton::clicked, this, [this] { CheckAll(CheckListBox2, true); });
    connect(PNGButtonRightUncheckAll, &QToolButton::clicked, this, [this] { CheckAll(CheckListBox2, false); });
    connect(Button1a, &QToolButton::clicked, this, [this] { MoveChecked(CheckListBox1, CheckListBox2); });
    connect(Button2a, &QToolButton::clicked, this, [this] { MoveChecked(CheckListBox2, CheckListBox1); });
    connect(Button1b, &QToolButton::clicked, this, [this] { MoveAll(CheckListBox1, CheckListBox2); });
    connect(Button2b, &QToolButton::clicked, this, [this] { MoveAll(CheckListBox2, CheckListBox1); });

    auto *leftTools = new QHBoxLayout;
    leftTools->addWidget(ComboBox1, 1);
    leftTools->addWidget(PNGButtonLeftCheckAll);
    leftTools->addWidget(PNGButtonLeftUncheckAll);
    auto *rightTools = new QHBoxLayout;
    rightTools->addWidget(ComboBox2, 1);
    rightTools->addWidget(PNGButtonRightCheckAll);
    rightTools->addWidget(PNGButtonRightUncheckAll);
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    for (QToolButton *b : {Button1a, Button2a, Button1b, Button2b})
        middle->addWidget(b);
    middle->addStretch();
    grid->addLayout(leftTools, 0, 0);
    grid->addLayout(rightTools, 0, 2);
    grid->addWidget(CheckListBox1, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(CheckListBox2, 1, 2);
    // MoveAll alone reads this box; MoveChecked and DropFragments pass a fixed true to MoveRows.
    CheckBoxMoveWithArithm =
        new QCheckBox(QStringLiteral("При перемещении всех фрагментов также переносить данные аритмий"), this);
    CheckBoxMoveWithArithm->setChecked(true);
    grid->addWidget(CheckBoxMoveWithArithm, 2, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonOk = new QPushButton(QStringLiteral("Сохранить"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonOk->setDefault(true);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 3, 0, 1, 3);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFragSortingForm::~TFragSortingForm() = default;

// Takes just the leading records that the counts declare in use. Both lists then start at type 0,
// the index the constructor gave the combo boxes.
void TFragSortingForm::SetData(int fragmentCount, const std::vector<TFragment> &fragments,
                               const std::vector<TArithm> &periods, int periodCount)
{
    // Clamping before the cast matters: a count of -1 becomes 0 instead of a huge size_t, and a
    // count of 10 for a vector of 7 becomes 7, so the iterators below stay in range.
    const auto n = static_cast<size_t>(std::clamp<int>(fragmentCount, 0, static_cast<int>(fragments.size())));
    const auto p = static_cast<size_t>(std::clamp<int>(periodCount, 0, static_cast<int>(periods.size())));
    Work.SetData(std::vector<TFragment>(fragments.begin(), fragments.begin() + n),
                 std::vector<TArithm>(periods.begin(), periods.begin() + p));
    FillList(CheckListBox1, 0);
    FillList(CheckListBox2, 0);
}

// Replaces both vectors whole, so their sizes are the new counts, and records beyond the counts
// given to SetData are not among them.
void TFragSortingForm::GetData(std::vector<TFragment> &fragments, std::vector<TArithm> &periods) const
{
    fragments = Work.Fragments();
    periods = Work.Periods();
}

// Rebuilds a list from Work for the given type. The old items are deleted and the new ones start
// unchecked, so check marks do not outlive a refill, while the scroll position is kept as far as
// the new length allows.
void TFragSortingForm::FillList(TFragListBox *list, int type)
{
    // Also turns the -1 that a combo box reports for no selection into type 0.
    type = std::clamp(type, 0, TFragSorting::TypeCount - 1);
    list->ListType = type;
    const int n = Work.CountOfType(type);
    // Has to be read before clear(); an empty list gives -1 here, which skips the scrolling below.
    const int top = list->indexAt(QPoint(1, 1)).row();
    list->clear();
    list->HasFragments = n > 0;
    // An empty type still gets one row, which DrawListItem fills with a notice. So list->count()
    // is 1 for no fragments as well as for one, and other methods must test HasFragments first.
    for (int i = 0; i < std::max(n, 1); ++i) {
        auto *item = new QListWidgetItem(list);
        item->setSizeHint(QSize(200, kRowHeight));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (n > 0)
            flags |= Qt::ItemIsDragEnabled;
        item->setFlags(flags);
        // An invalid QVariant leaves the placeholder without a check state.
        item->setData(Qt::CheckStateRole, n > 0 ? Qt::Unchecked : QVariant());
    }
    list->setDragEnabled(n > 0);
    // If row 9 was on top and 4 rows remain, the list scrolls to row 3, the last one.
    if (top > 0)
        list->scrollToItem(list->item(std::min(top, list->count() - 1)), QAbstractItemView::PositionAtTop);
    // A move can change the numbers that CountOfItem returns, so both boxes are repainted
    // whichever list was filled.
    ComboBox1->update();
    ComboBox2->update();
}

void TFragSortingForm::SetListType(int side, int type)
{
    FillList(side == 0 ? CheckListBox1 : CheckListBox2, type);
}

void TFragSortingForm::CheckAll(TFragListBox *list, bool on)
{
    if (!list->HasFragments)
        return;
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Returns positions within the list's type in ascending order, not indexes into Work.Fragments();
// FindFragmentOfRow does that translation for drawing.
std::vector<int> TFragSortingForm::CheckedRows(const TFragListBox *list) const
{
    std::vector<int> rows;
    if (!list->HasFragments)
        return rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            rows.push_back(i);
    return rows;
}

// Both lists are needed: fragments leave one type and join the other, which shifts the row
// positions in both.
void TFragSortingForm::RefillBoth()
{
    FillList(CheckListBox1, CheckListBox1->ListType);
    FillList(CheckListBox2, CheckListBox2->ListType);
}

// Checked rows take precedence over the dragged one. With rows 2 and 5 checked, dragging row 7
// moves 2 and 5 and leaves 7; with nothing checked, the current row moves if it is selected.
void TFragSortingForm::DropFragments(TFragListBox *source, TFragListBox *target)
{
    if (!source || !target || source == target || !source->HasFragments)
        return;
    std::vector<int> rows = CheckedRows(source);
    if (rows.empty() && source->currentRow() >= 0 && source->currentItem()->isSelected())
        rows.push_back(source->currentRow());
    if (rows.empty() || !TFragSorting::CanMove(source->ListType, target->ListType))
        return;
    Work.MoveRows(rows, source->ListType, target->ListType, true);
    RefillBoth();
}

// Unlike a drop, the button does not fall back to the selected row: without check marks nothing
// happens.
void TFragSortingForm::MoveChecked(TFragListBox *source, TFragListBox *target)
{
    const std::vector<int> rows = CheckedRows(source);
    if (rows.empty() || !TFragSorting::CanMove(source->ListType, target->ListType))
        return;
    Work.MoveRows(rows, source->ListType, target->ListType, true);
    RefillBoth();
}

// Ignores the check marks and hands Work the two types instead of a list of rows.
void TFragSortingForm::MoveAll(TFragListBox *source, TFragListBox *target)
{
    if (!source->HasFragments || !TFragSorting::CanMove(source->ListType, target->ListType))
        return;
    Work.MoveAll(source->ListType, target->ListType, CheckBoxMoveWithArithm->isChecked());
    RefillBoth();
}

void TFragSortingForm::DrawListItem(QPainter &p, const TFragListBox *list, int row, bool selected,
                                    const QRect &r) const
{
    const bool empty = !list->HasFragments;
    const QColor upper = empty ? QColor(208, 208, 208) : selected ? QColor(128, 240, 128) : QColor(216, 255, 216);
    const QColor lower = empty ? QColor(208, 208, 208) : selected ? QColor(128, 128, 240) : QColor(216, 216, 255);
    // The caption gets a line of its own above lead 1, so that the lead's
    // peaks never run into it; both leads keep equal heights below it.
    const QFont captionFont = MakeVornFont(QStringLiteral("Verdana"), 8);
    // The cap of half the row keeps the lead height from going negative when the font is tall for
    // the row.
    const int caption = empty ? 0 : std::min(QFontMetrics(captionFont).height(), r.height() / 2);
    // For a 64 pixel row and a 13 pixel caption, a lead gets (64 - 13) / 2 = 25 pixels and the
    // lower half starts at 38; the odd pixel is left at the bottom.
    const int lead = (r.height() - caption) / 2;
    const int half = empty ? r.height() / 2 : caption + lead;
    p.fillRect(r.left(), r.top(), r.width(), half, upper);
    p.fillRect(r.left(), r.top() + half, r.width(), r.height() - half, lower);
    // QRect::right() is left + width - 1, so adding 1 gives the edge just past the last pixel.
    GdiFrameRect(p, r.left(), r.top(), r.right() + 1, r.bottom() + 1, QColor(128, 128, 128));
    if (empty) {
        p.setFont(MakeVornFont(QStringLiteral("Verdana"), 10));
        p.setPen(Qt::black);
        // drawText expects a baseline, so the ascent is added: the first line then ends at the
        // middle of the row and the second begins there.
        const int th = p.fontMetrics().height(), mid = r.top() + half;
        p.drawText(r.left() + 10, mid - th + p.fontMetrics().ascent(), QStringLiteral("Нет фрагментов"));
        p.drawText(r.left() + 10, mid + p.fontMetrics().ascent(), QStringLiteral("указанного типа"));
        return;
    }
    // A row that matches no fragment keeps its coloured background and gets no curves or caption.
    const int f = Work.FindFragmentOfRow(list->ListType, row);
    if (f < 0)
        return;
    DrawFragmentLead(p, f, 1, QRect(r.left(), r.top() + caption, r.width(), lead));
    DrawFragmentLead(p, f, 2, QRect(r.left(), r.top() + half, r.width(), lead));
    const TFragment &rec = Work.Fragments()[f];
    p.setFont(captionFont);
    p.setPen(QColor(128, 0, 128));
    // The number is the fragment's place among all fragments, counted from 1, so it differs from
    // the row number: index 4 reads "#5" in whatever row it stands.
    const QString text = QStringLiteral("#") + QString::number(f + 1) + QStringLiteral(", ") +
                         (ClockText ? ClockText(rec.Hour[0], rec.Minute[0]) : QString()) + QStringLiteral(", ") +
                         Work.GetTypeText(f, list->ListType);
    p.drawText(r.left() + 4, r.top() + p.fontMetrics().ascent(), text);
    // Tests the index in Work, not the row, so the mark stays with the first fragments whatever
    // type they have.
    if (f < TFragSorting::FixedFragmentCount) {
        p.setFont(MakeVornFont(QStringLiteral("Verdana"), 7));
        const QString fix = QStringLiteral("Fix");
        p.drawText(r.right() - p.fontMetrics().horizontalAdvance(fix) - 4, r.top() + p.fontMetrics().ascent(), fix);
    }
}

// Samples of the two leads alternate, even places for lead 1 and odd ones for lead 2, with 128
// standing for zero. Both ranges are measured whichever lead is drawn, because they share one
// scale and their heights can then be compared.
void TFragSortingForm::DrawFragmentLead(QPainter &p, int fragment, int lead, const QRect &r) const
{
    const TFragment &f = Work.Fragments()[fragment];
    int lo[2] = {127, 127}, hi[2] = {-128, -128};
    for (int i = 0; i < 1000; ++i) {
        const int v = f.Samples[i] - 128;
        lo[i & 1] = std::min(lo[i & 1], v);
        hi[i & 1] = std::max(hi[i & 1], v);
    }
    const int M = std::max(hi[0], hi[1]), m = std::min(lo[0], lo[1]);
    const int a = r.left(), b = r.top(), c = r.right() + 1, d = r.bottom() + 1;
    // The scale fits the joint range into the height less 2 pixels. For height 25 and a joint
    // range of 100, k is 23 / 100 = 0.23.
    const double k = (M - m + 1) != 0 ? std::max(d - b - 2, 0) / double(M - m + 1) : 0.0;
    const int li = lead == 2 ? 1 : 0;
    const int span = static_cast<int>(k * (hi[li] - lo[li] + 1));
    const int64_t K = static_cast<int64_t>(k * 65536);
    // Row of the lead's lowest sample, chosen to centre the curve. With k = 0.23, height 25 and
    // levels from -19 to 30, span is 11 and e is 25 - (7 + 1) = 17; the highest sample lands 11
    // rows up, on row 6.
    const int e = std::max((d - b) - ((d - b - span) / 2 + 1), 0);
    QPolygon pts;
    // Subtracting the lead's own minimum keeps the product non-negative, so the shift simply drops
    // the fraction. Point 499 falls on the last pixel column.
    for (int j = 0; j < 500; ++j)
        pts << QPoint(a + j * (c - a - 1) / 499, b + e - static_cast<int>((K * (f.Samples[2 * j + li] - 128 - lo[li])) >> 16));
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.drawPolyline(pts);
}
