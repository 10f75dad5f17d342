/*
 * Shows the averaged ST complexes and lets the user move their measuring points with the mouse or
 * arrow keys. The panel holds only view state: card, minute, zoom factors and line width are read
 * through the callbacks in Source on each use, and the measuring points live in the card. Input
 * handlers read the three points, change one and store them back, then request a repaint, and both
 * paint callbacks draw from a new Scene(). A resize recomputes ScrollModel first, because the
 * scroll offsets and the conversion from pixel to sample depend on it.
 */
#include "AverageStPanel.h"

#include "CardToolPictures.h"

#include "Common/ScrollBarSteps.h"
#include "card/EcgCard.h"

#include "Common/GraphControlUnit.h"
#include "Common/RepeatButtonUnit.h"

#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

TAverageStPanel::TAverageStPanel(QWidget *parent, TAverageStSource source)
    : QWidget(parent), Source(std::move(source))
{
    AverageStList = new TGraphCustomControl(this);
    AverageStCurrent = new TGraphCustomControl(this);
    AverageStCurrent->SetTabStop(true);
    PanelAverageStTools = new QWidget(this);
    SpeedButton1b = new QPushButton(PanelAverageStTools);
    // Pictures the thin line to start with. A click below only hands the new width to the source,
    // and the picture changes when ShowLineWidth is called.
    ShowLineWidth(1);
    SpeedButton1b->setToolTip(QStringLiteral("Толщина линий графика"));
    connect(SpeedButton1b, &QPushButton::clicked, this, [this] {
        // Toggles between two widths: 2 becomes 1, and any other width, or a source with no
        // getter, becomes 2.
        if (Source.SetLineWidth)
            Source.SetLineWidth(Source.LineWidth && Source.LineWidth() == 2 ? 1 : 2);
    });
    struct TZoomButton {
        // Address of the member pointer, so the loop below can both create the button and store it
        // in its named field.
        TRepeatButton **Button;
        CardPictures::TPicture Picture;
        const char *Hint;
        bool Vertical;
        bool In;
    };
    const TZoomButton zooms[4] = {
        {&RepeatButton2b, CardPictures::cpZoomInV, "Увеличить масштаб по вертикали", true, true},
        {&RepeatButton3b, CardPictures::cpZoomOutV, "Уменьшить масштаб по вертикали", true, false},
        {&RepeatButton4b, CardPictures::cpZoomInH, "Увеличить масштаб по горизонтали", false, true},
        {&RepeatButton5b, CardPictures::cpZoomOutH, "Уменьшить масштаб по горизонтали", false, false},
    };
    for (const TZoomButton &z : zooms) {
        auto *b = new TRepeatButton(PanelAverageStTools);
        b->SetGlyph(CardPictures::Glyph(z.Picture));
        b->setToolTip(QString::fromUtf8(z.Hint));
        // Copied into locals because the handler outlives the zooms array, which is gone once the
        // constructor returns.
        const bool vertical = z.Vertical, in = z.In;
        b->OnClick = [this, vertical, in](TRepeatButton *) {
            // Source is read at click time, so callbacks replaced through SetSource take effect
            // without reconnecting the buttons.
            const auto &get = vertical ? Source.VZoom : Source.HZoom;
            const auto &set = vertical ? Source.SetVZoom : Source.SetHZoom;
            if (!set)
                return;
            // Each step doubles or halves the factor: from 2, in gives 4 and out gives 1. No limit
            // is applied here, so zooming out from 1 passes 0 to the setter.
            const int now = get ? get() : 2;
            set(in ? now * 2 : now >> 1);
        };
        *z.Button = b;
    }
    SpeedButton6b = new QPushButton(PanelAverageStTools);
    SpeedButton6b->setIcon(CardPictures::Icon(CardPictures::cpStDefaults));
    SpeedButton6b->setToolTip(QStringLiteral("Параметры ST по умолчанию"));
    SpeedButton7b = new QPushButton(PanelAverageStTools);
    SpeedButton7b->setIcon(CardPictures::Icon(CardPictures::cpStRecalc));
    SpeedButton7b->setToolTip(QStringLiteral("Пересчитать данные по ST"));
    // Has to follow the creation of all seven buttons, since it dereferences each of them.
    PanelAverageStToolsResize();
    connect(SpeedButton6b, &QPushButton::clicked, this, [this] { SpeedButton6bClick(); });
    connect(SpeedButton7b, &QPushButton::clicked, this, [this] {
        if (Source.RecalcStLevels)
            Source.RecalcStLevels();
    });

    PopupMiddleSTCurrentMenu = new QMenu(this);
    N47 = PopupMiddleSTCurrentMenu->addAction(QStringLiteral("Выбрать для печати"));
    N47->setCheckable(true);
    connect(N47, &QAction::triggered, this, [this] { N47Click(); });
    PopupMiddleSTListMenu = new QMenu(this);
    N48 = PopupMiddleSTListMenu->addAction(QStringLiteral("Выбрать для печати"));
    N48->setCheckable(true);
    connect(N48, &QAction::triggered, this, [this] { N48Click(); });
    AverageStCurrent->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AverageStCurrent, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A menu opened in the middle of a left-button drag would cut into the point being moved,
        // so the request is ignored.
        if (Dragging)
            return;
        PopupMiddleSTCurrentMenuPopup();
        PopupMiddleSTCurrentMenu->popup(AverageStCurrent->mapToGlobal(at));
    });
    AverageStList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AverageStList, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The list menu depends on where it was opened: x selects the column, and the minute found
        // is kept for N48Click.
        PopupMiddleSTListMenuPopup(at.x());
        PopupMiddleSTListMenu->popup(AverageStList->mapToGlobal(at));
    });

    // The bars are children of the enlarged view, so their geometry is in its coordinates. They
    // stay hidden until AverageStCurrentResize finds that the content needs them.
    AverageStHScroll = new QScrollBar(Qt::Horizontal, AverageStCurrent);
    AverageStVScroll = new QScrollBar(Qt::Vertical, AverageStCurrent);
    AverageStHScroll->hide();
    AverageStVScroll->hide();
    connect(AverageStHScroll, &QScrollBar::valueChanged, this, [this](int v) { SetAverageStHOffset(v); });
    connect(AverageStVScroll, &QScrollBar::valueChanged, this, [this](int v) { SetAverageStVOffset(v); });
    AverageStCurrent->OnResize = [this](TGraphCustomControl *) { AverageStCurrentResize(); };

    AverageStList->OnPaint = [this](TGraphCustomControl *c) {
        // With no card, or a card holding no complexes, nothing is painted. The card is asked for
        // again at every paint, so it may change between paints.
        if (Source.Card && Source.Card() && Source.Card()->GetStComplexCount() > 0)
            AverageStPaint::AverageStListPaint(*c->Canvas(), c->width(), c->height(), Scene());
    };
    AverageStCurrent->OnPaint = [this](TGraphCustomControl *c) {
        if (Source.Card && Source.Card() && Source.Card()->GetStComplexCount() > 0)
            AverageStPaint::AverageStCurrentPaint(*c->Canvas(), c->width(), c->height(), Scene());
    };
    AverageStCurrent->OnMouseDown = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x,
                                           int y) { AverageStCurrentMouseDown(b, x, y); };
    AverageStCurrent->OnMouseMove = [this](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int y) {
        AverageStCurrentMouseMove(x, y);
    };
    AverageStCurrent->OnMouseUp = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int,
                                         int) { AverageStCurrentMouseUp(b); };
    AverageStCurrent->OnKeyDown = [this](TGraphCustomControl *, int &key, Qt::KeyboardModifiers shift) {
        AverageStCurrentKeyDown(key, shift);
    };
    AverageStCurrent->OnKeyUp = [this](TGraphCustomControl *, int &, Qt::KeyboardModifiers shift) {
        AverageStCurrentKeyUp(shift);
    };
}

// Without a card this yields default-constructed points, the same values that SpeedButton6bClick
// stores.
TStPoints TAverageStPanel::Points() const
{
    const TEcgCard *card = Source.Card ? Source.Card() : nullptr;
    if (!card)
        return {};
    return {card->GetStBaselinePoint(), card->GetStJPoint(), card->GetStLevelPoint()};
}

// Writes all three points back even when one moved. Without a card the change is dropped silently.
void TAverageStPanel::StorePoints(const TStPoints &p)
{
    TEcgCard *card = Source.Card ? Source.Card() : nullptr;
    if (!card)
        return;
    card->SetStBaselinePoint(p.Iso);
    card->SetStJPoint(p.J);
    card->SetStLevelPoint(p.St);
}

// Gathers everything the painters need into one value. Missing callbacks fall back to minute 0,
// code 2 for both zooms and line width 1. The complex accessors capture the raw card pointer, so a
// scene must not be used after its card is gone.
TAverageStScene TAverageStPanel::Scene() const
{
    TAverageStScene s;
    const TEcgCard *card = Source.Card ? Source.Card() : nullptr;
    if (card) {
        s.Complex = [card](int m) { return card->GetStComplex(m); };
        s.Selected = [card](int m) { return card->IsStComplexSelected(m) != 0; };
        s.Mid1 = card->GetStComplexMid1();
        s.Mid2 = card->GetStComplexMid2();
    }
    s.MinuteText = Source.MinuteText;
    s.CurrentMinute = Source.CurrentMinute ? Source.CurrentMinute() : 0;
    s.SpeedCode = Source.HZoom ? Source.HZoom() : 2;
    s.GainCode = Source.VZoom ? Source.VZoom() : 2;
    s.LineWidth = Source.LineWidth ? Source.LineWidth() : 1;
    s.ListColumnCount = AverageSt::ListCellCount(AverageStList->width());
    s.HScroll = HScroll();
    s.VScrollVisible = ScrollModel.VVisible;
    s.ContentHeight = ScrollModel.ContentHeight;
    s.ClientHeight = ScrollModel.HalfViewHeight;
    s.ScrollY = VOffset;
    // A hidden bar takes no room, hence width 0.
    s.VScrollWidth = ScrollModel.VVisible ? AverageStVScroll->sizeHint().width() : 0;
    s.Points = Points();
    // A negative index means that no fragment starts in the current minute, and the scene then
    // keeps its default fragment fields.
    const int f = Source.FragmentAtCurrentMinute ? Source.FragmentAtCurrentMinute() : -1;
    if (f >= 0 && Source.Fragment) {
        // The scene carries a pointer, so the fragment is kept in a mutable member that survives
        // the return. The next call that finds a fragment overwrites it, so an older scene would
        // then point at the newer fragment.
        ShownFragment = Source.Fragment(f);
        s.Fragment = &ShownFragment;
        s.FragmentIndex = f;
        if (Source.FragmentClassText)
            s.FragmentClassText = Source.FragmentClassText(ShownFragment);
    }
    s.ActivePoint = GrabbedPoint;
    s.MeasureMode = ShiftHeld;
    s.PointerY = LastMouseY;
    return s;
}

void TAverageStPanel::RepaintViews()
{
    AverageStList->update();
    AverageStCurrent->update();
}

// Converts x to a sample using the same zoom and scroll position that Scene() reports, then moves
// the point named by GrabbedPoint. The y coordinate moves nothing; it is only remembered and
// reaches the painter as PointerY.
void TAverageStPanel::MoveTo(int x, int y)
{
    const int z = Source.HZoom ? Source.HZoom() : 2;
    const int b = AverageSt::SampleAt(x, AverageSt::GetAverageStLeft(AverageStCurrent->width(), z, HScroll()), z);
    TStPoints p = Points();
    AverageSt::MoveGrabbed(p, static_cast<AverageSt::TStGrab>(GrabbedPoint), b);
    StorePoints(p);
    LastMouseY = y;
    AverageStCurrent->update();
}

void TAverageStPanel::AverageStCurrentMouseDown(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    Dragging = true;
    const int z = Source.HZoom ? Source.HZoom() : 2;
    const int b = AverageSt::SampleAt(x, AverageSt::GetAverageStLeft(AverageStCurrent->width(), z, HScroll()), z);
    // The point must be chosen before MoveTo, which acts on GrabbedPoint. As MoveTo follows at
    // once, a plain click already moves the point without any drag.
    GrabbedPoint = AverageSt::ChooseGrab(b, Points());
    MoveTo(x, y);
}

void TAverageStPanel::AverageStCurrentMouseMove(int x, int y)
{
    if (Dragging)
        MoveTo(x, y);
}

// Ends the drag but leaves GrabbedPoint as it was, so the arrow keys go on moving the point last
// taken with the mouse.
void TAverageStPanel::AverageStCurrentMouseUp(Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    Dragging = false;
    AverageStCurrent->update();
}

void TAverageStPanel::AverageStCurrentKeyDown(int key, Qt::KeyboardModifiers shift)
{
    // Measuring mode starts only while a point other than GrabIso is selected. Testing ShiftHeld
    // keeps key auto-repeat from requesting a repaint each time.
    if ((shift & Qt::ShiftModifier) && !ShiftHeld && GrabbedPoint != AverageSt::GrabIso) {
        ShiftHeld = true;
        AverageStCurrent->update();
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        TStPoints p = Points();
        // Left steps by -1 and Right by +1, applied to the same point that the mouse last grabbed.
        AverageSt::StepGrabbed(p, static_cast<AverageSt::TStGrab>(GrabbedPoint), key == Qt::Key_Left ? -1 : 1);
        StorePoints(p);
        AverageStCurrent->update();
    } else if ((key == Qt::Key_Up || key == Qt::Key_Down) && Source.FocusTrend) {
        Source.FocusTrend();
    }
}

void TAverageStPanel::AverageStCurrentKeyUp(Qt::KeyboardModifiers shift)
{
    // Tests the modifiers rather than the key, so releasing an arrow while Shift is still down
    // does not end measuring mode.
    if (!(shift & Qt::ShiftModifier) && ShiftHeld) {
        ShiftHeld = false;
        AverageStCurrent->update();
    }
}

void TAverageStPanel::SpeedButton6bClick()
{
    StorePoints(TStPoints{});
    AverageStCurrent->update();
}

void TAverageStPanel::ShowLineWidth(int width)
{
    SpeedButton1b->setIcon(CardPictures::Icon(width == 2 ? CardPictures::cpLineThick : CardPictures::cpLineThin));
}

// The two arrays run in parallel, so a button and its top must keep the same position. A new group
// starts 22 pixels below the previous button: 4, then 26 and 44, then 66 and 84, then 106 and 124.
void TAverageStPanel::PanelAverageStToolsResize()
{
    // 18 pixels apart within a group: the buttons are 18 high and 24 wide.
    const int tops[7] = {4, 26, 44, 66, 84, 106, 124};
    QWidget *buttons[7] = {SpeedButton1b, RepeatButton2b, RepeatButton3b, RepeatButton4b,
                           RepeatButton5b, SpeedButton6b, SpeedButton7b};
    for (int i = 0; i < 7; ++i)
        buttons[i]->setGeometry(5, tops[i], 24, 18);
}

void TAverageStPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    // The strip and the enlarged view have fixed widths and the list takes the rest, with 4-pixel
    // gaps. At width 1000 the list covers 0 to 606, the view 610 to 960 and the strip starts at
    // 964. Below 394 the list shrinks to nothing.
    PanelAverageStTools->setGeometry(w - 36, 0, 36, h);
    AverageStCurrent->setGeometry(w - 390, 0, 350, h);
    AverageStList->setGeometry(0, 0, std::max(0, w - 394), h);
}

void TAverageStPanel::PopupMiddleSTCurrentMenuPopup()
{
    const TEcgCard *card = Source.Card ? Source.Card() : nullptr;
    const int m = Source.CurrentMinute ? Source.CurrentMinute() : 0;
    // The card holds the real selection, so the check mark is set from it each time the menu is
    // about to open.
    N47->setChecked(card && card->IsStComplexSelected(m));
}

void TAverageStPanel::N47Click()
{
    if (TEcgCard *card = Source.Card ? Source.Card() : nullptr)
        card->ToggleStComplexSelected(Source.CurrentMinute ? Source.CurrentMinute() : 0);
    AverageStCurrent->update();
}

// Fixes the target minute while the click position is still known, because N48Click receives no
// position. A negative minute disables the action.
void TAverageStPanel::PopupMiddleSTListMenuPopup(int x)
{
    const TEcgCard *card = Source.Card ? Source.Card() : nullptr;
    const int current = Source.CurrentMinute ? Source.CurrentMinute() : 0;
    const int w = AverageStList->width();
    const bool fragment = Source.FragmentAtCurrentMinute && Source.FragmentAtCurrentMinute() >= 0;
    // While the list shows the current minute's fragment it marks that minute.
    ListPopupMinute = fragment ? current : AverageSt::ListMinuteAt(x, w, AverageSt::ListCellCount(w), current);
    N48->setEnabled(card && ListPopupMinute >= 0);
    N48->setChecked(card && ListPopupMinute >= 0 && card->IsStComplexSelected(ListPopupMinute));
}

void TAverageStPanel::N48Click()
{
    TEcgCard *card = Source.Card ? Source.Card() : nullptr;
    if (card && ListPopupMinute >= 0)
        card->ToggleStComplexSelected(ListPopupMinute);
    AverageStList->update();
}

// Pairs the model with the current offset, so that painting and mouse hits share one horizontal
// position.
AverageSt::THScroll TAverageStPanel::HScroll() const
{
    return {ScrollModel.HVisible, ScrollModel.ContentWidth, ScrollModel.ViewWidth, HOffset};
}

// Recomputes the model, lays out the bars and centres the view. With no card or no complexes it
// returns early and the previous model stays.
void TAverageStPanel::AverageStCurrentResize()
{
    const TEcgCard *card = Source.Card ? Source.Card() : nullptr;
    if (!card || card->GetStComplexCount() == 0)
        return;
    // The larger of the two spans, so one vertical scale has room for both.
    const int range = std::max(card->GetStComplexMax1() - card->GetStComplexMin1(),
                               card->GetStComplexMax2() - card->GetStComplexMin2());
    // Must be assigned before the bars are touched: changing their values calls the offset
    // setters, which clamp against ScrollModel.
    ScrollModel = AverageSt::ComputeScrollModel(AverageStCurrent->width(), AverageStCurrent->height(), range,
                                                Source.HZoom ? Source.HZoom() : 2, Source.VZoom ? Source.VZoom() : 2);
    const int bw = AverageStVScroll->sizeHint().width(), bh = AverageStHScroll->sizeHint().height();
    const int w = AverageStCurrent->width(), h = AverageStCurrent->height();
    const AverageSt::TScrollModel m = ScrollModel;
    AverageStHScroll->setVisible(m.HVisible);
    AverageStVScroll->setVisible(m.VVisible);
    if (m.HVisible) {
        // When both bars show, each gives up the other's thickness, so they do not overlap in the
        // corner.
        AverageStHScroll->setGeometry(0, h - bh, w - (m.VVisible ? bw : 0), bh);
        ScrollBarSteps::SetRange(AverageStHScroll, m.ContentWidth - 1, m.ViewWidth, (m.ContentWidth - 1) / 10);
        // Centres the content: 1000 wide in a view of 400 starts at 300.
        AverageStHScroll->setValue((m.ContentWidth - m.ViewWidth) / 2);
    }
    if (m.VVisible) {
        AverageStVScroll->setGeometry(w - bw, 0, bw, h - (m.HVisible ? bh : 0));
        ScrollBarSteps::SetRange(AverageStVScroll, m.ContentHeight - 1, m.HalfViewHeight,
                                 (m.ContentHeight - 1) / 10);
        AverageStVScroll->setValue((m.ContentHeight - m.HalfViewHeight) / 2);
    }
    // Set explicitly because setValue emits no signal when the value is unchanged, and a hidden
    // bar has to give offset 0.
    SetAverageStHOffset(m.HVisible ? AverageStHScroll->value() : 0);
    SetAverageStVOffset(m.VVisible ? AverageStVScroll->value() : 0);
}

void TAverageStPanel::SetAverageStHOffset(int value)
{
    HOffset = AverageSt::ClampOffset(value, ScrollModel.ContentWidth, ScrollModel.ViewWidth);
    AverageStCurrent->update();
}

void TAverageStPanel::SetAverageStVOffset(int value)
{
    VOffset = AverageSt::ClampOffset(value, ScrollModel.ContentHeight, ScrollModel.HalfViewHeight);
    AverageStCurrent->update();
    // The offset is part of the scene that the list is painted from too, so both views are
    // refreshed.
    AverageStList->update();
}
