/*
 * Steps through a filtered fragment list and paints the chosen record, reaching both the list and
 * the records through callbacks its owner sets. MiniFragCurrent alone decides which fragment is
 * shown, with a negative value for none; after changing it, RefreshMiniFragPanel has to run to
 * repaint the graph, rewrite the label and tell the owner. Mouse input on the panel and on its
 * graph ends in the same DragStart, DragMove and DragEnd, so the panel can be dragged by either.
 */
#include "MiniFragPanel.h"

#include "FragmentPainter.h"
#include "Common/GraphControlUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "card/EcgCardRecords.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

namespace {
QToolButton *SmallButton(QWidget *parent, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    QFont f = b->font();
    f.setPixelSize(9);
    b->setFont(f);
    return b;
}
} // namespace

TMiniFragPanel::TMiniFragPanel(QWidget *parent) : QFrame(parent), Record(std::make_unique<TFragment>())
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    resize(160, 72);
    HssMiniFragPrevButton = SmallButton(this, QStringLiteral("◀"), QStringLiteral("Предыдущий фрагмент"));
    HssMiniFragNextButton = SmallButton(this, QStringLiteral("▶"), QStringLiteral("Следующий фрагмент"));
    HssMiniFragMoveButton = SmallButton(this, QStringLiteral("⇲"), QStringLiteral("Перейти к фрагменту"));
    HssMiniFragCloseButton = SmallButton(this, QStringLiteral("✕"), QStringLiteral("Закрыть"));
    HssMiniFragGraph = new TGraphCustomControl(this);
    HssMiniFragInfo = new QLabel(this);
    QFont f = HssMiniFragInfo->font();
    f.setPixelSize(10);
    HssMiniFragInfo->setFont(f);
    connect(HssMiniFragPrevButton, &QToolButton::clicked, this, [this] { HssMiniFragPrevButtonClick(); });
    connect(HssMiniFragNextButton, &QToolButton::clicked, this, [this] { HssMiniFragNextButtonClick(); });
    connect(HssMiniFragMoveButton, &QToolButton::clicked, this, [this] { HssMiniFragGraphDblClick(); });
    connect(HssMiniFragCloseButton, &QToolButton::clicked, this, [this] { if (OnClose) OnClose(); });
    HssMiniFragGraph->OnPaint = [this](TGraphCustomControl *) { HssMiniFragGraphPaint(); };
    HssMiniFragGraph->OnDblClick = [this](TGraphCustomControl *) { HssMiniFragGraphDblClick(); };
    // Dragging uses the cursor's screen position, not the control's coordinates: the control moves
    // along with the panel, so local coordinates would shift under the mouse.
    HssMiniFragGraph->OnMouseDown = [this](TGraphCustomControl *c, Qt::MouseButton b, Qt::KeyboardModifiers, int,
                                           int) {
        if (b == Qt::LeftButton)
            DragStart(c, QCursor::pos());
    };
    HssMiniFragGraph->OnMouseMove = [this](TGraphCustomControl *c, Qt::KeyboardModifiers, int, int) {
        DragMove(c, QCursor::pos());
    };
    HssMiniFragGraph->OnMouseUp = [this](TGraphCustomControl *c, Qt::MouseButton b, Qt::KeyboardModifiers, int,
                                         int) {
        if (b == Qt::LeftButton)
            DragEnd(c);
    };
    hide();
}

// Defined here because the header only forward-declares TFragment, and the unique_ptr needs the
// complete type to delete it.
TMiniFragPanel::~TMiniFragPanel() = default;

// Returns an index into the filtered list, or -1 when no entry has a minute; entries with a
// negative minute are skipped. The first usable entry is taken whatever its distance, later ones
// only when strictly closer: for minutes 10 and 20 and a target of 15, both are 5 away and index 0
// stays.
int TMiniFragPanel::NearestFragment(int count, const std::function<int(int n)> &minuteOfFiltered, int minute)
{
    int best = -1, bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        const int m = minuteOfFiltered(i);
        if (m < 0)
            continue;
        const int d = std::abs(m - minute);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void TMiniFragPanel::RefreshMiniFragPanel()
{
    HssMiniFragGraph->update();
    // Turns the filtered index into the card's own. The label counts from one, so card index 4
    // reads as 5, and it is blank when there is no fragment.
    const int f = MiniFragCurrent >= 0 && FilteredToFragmentIndex ? FilteredToFragmentIndex(MiniFragCurrent) : -1;
    HssMiniFragInfo->setText(f >= 0 ? QStringLiteral(" Фрагмент ") + QString::number(f + 1) : QString());
    if (OnChanged)
        OnChanged();
}

void TMiniFragPanel::HssMiniFragPrevButtonClick()
{
    const int count = FilteredCount ? FilteredCount() : 0;
    // The upper bound is applied last, so an empty list gives min(0, -1) = -1, the value for no
    // fragment. At the first fragment the step stays at 0.
    MiniFragCurrent = std::min(std::max(MiniFragCurrent - 1, 0), count - 1);
    RefreshMiniFragPanel();
}

void TMiniFragPanel::HssMiniFragNextButtonClick()
{
    const int count = FilteredCount ? FilteredCount() : 0;
    // From -1 this goes to 0, and in a list of five it stops at 4. An empty list gives -1, as in
    // the previous step.
    MiniFragCurrent = std::min(std::max(MiniFragCurrent + 1, 0), count - 1);
    RefreshMiniFragPanel();
}

void TMiniFragPanel::HssMiniFragGraphDblClick()
{
    // Passes the filtered index, not the card's, and does so even when it is -1, so the handler
    // has to expect that.
    if (OnOpenFragment)
        OnOpenFragment(MiniFragCurrent);
}

void TMiniFragPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const int W = width(), H = height();
    HssMiniFragPrevButton->setGeometry(2, 2, 22, 12);
    HssMiniFragNextButton->setGeometry(26, 2, 22, 12);
    HssMiniFragMoveButton->setGeometry(50, 2, 22, 12);
    HssMiniFragCloseButton->setGeometry(W - 24, 2, 22, 12);
    // At the initial 160 by 72 the graph gets 154 by 42. The lower bound of 0 keeps a very small
    // panel from producing negative sizes.
    HssMiniFragGraph->setGeometry(3, 15, std::max(W - 6, 0), std::max(H - 30, 0));
    HssMiniFragInfo->setGeometry(2, H - 16, std::max(W - 4, 0), 12);
}

void TMiniFragPanel::HssMiniFragGraphPaint()
{
    QPainter &canvas = *HssMiniFragGraph->Canvas();
    const int W = HssMiniFragGraph->width(), H = HssMiniFragGraph->height();
    // Two stacked halves inside a one-pixel border. A height of 42 gives 20 rows each; at 43 the
    // odd row goes to the lower half.
    int h = (H - 2) / 2;
    if (h < 1)
        h = 0;
    const TGraphArea a1{1, 1, std::max(W - 2, 0), h};
    const TGraphArea a2{1, h + 1, std::max(W - 2, 0), std::max(H - 2 - h, 0)};
    const int f = MiniFragCurrent >= 0 && FilteredToFragmentIndex ? FilteredToFragmentIndex(MiniFragCurrent) : -1;
    // Record is reused from paint to paint, so its content counts only if this read succeeded.
    // Otherwise both thumbnails get a null record.
    const bool has = f >= 0 && ReadFragment && ReadFragment(f, *Record);
    FragmentPaint::DrawFragmentThumbnail(has ? Record.get() : nullptr, false, canvas, Scratch, a1, 1, true);
    FragmentPaint::DrawFragmentThumbnail(has ? Record.get() : nullptr, false, canvas, Scratch, a2, 2, true);
    GdiFrameRect(canvas, 0, 0, W, H, Qt::black);
}

void TMiniFragPanel::DragStart(QWidget *control, const QPoint &screen)
{
    // With the mouse grabbed, moves and the release reach this control even when the pointer
    // leaves it.
    control->grabMouse();
    MiniFragDragging = true;
    MiniFragDragScreenX = screen.x();
    MiniFragDragScreenY = screen.y();
}

void TMiniFragPanel::DragMove(QWidget *control, const QPoint &screen)
{
    if (!MiniFragDragging)
        return;
    // If the grab was lost, the release may never arrive here, so the drag ends now instead of
    // following the pointer with no button held.
    if (QWidget::mouseGrabber() != control) {
        MiniFragDragging = false;
        return;
    }
    // Moves by the change since the last event, then stores the new position: from (100, 50) to
    // (104, 48) shifts the panel by (4, -2). A difference of screen points also fits pos(), which
    // is relative to the parent.
    move(pos() + QPoint(screen.x() - MiniFragDragScreenX, screen.y() - MiniFragDragScreenY));
    MiniFragDragScreenX = screen.x();
    MiniFragDragScreenY = screen.y();
}

void TMiniFragPanel::DragEnd(QWidget *control)
{
    // Releases only its own grab, leaving one that another widget has taken since.
    if (QWidget::mouseGrabber() == control)
        control->releaseMouse();
    MiniFragDragging = false;
}

void TMiniFragPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        DragStart(this, event->globalPosition().toPoint());
}

void TMiniFragPanel::mouseMoveEvent(QMouseEvent *event)
{
    DragMove(this, event->globalPosition().toPoint());
}

void TMiniFragPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        DragEnd(this);
}
