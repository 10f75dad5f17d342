/*
 * Builds the fragments tab and turns its buttons, menus, scroll bars and mouse events into changes
 * of one shared view state, FragView. Changes of fragment, zoom or size go through
 * PanelFragResize, which measures the samples, decides on the scroll bars, sets the strip
 * rectangles and ends in the two scroll setters that clamp the position and request a repaint.
 * Painting reads the fragment again through the hooks into Record and hands it to the painter with
 * FragView. Two kinds of index travel here: filtered ones, which the thumbnails and
 * CurrentFragment use, and card ones, which ReadFragment and the print marks take;
 * FilteredToFragmentIndex leads from the first to the second.
 */
#include "FragmentsPage.h"

#include "CardToolPictures.h"
#include "FragmentsLayout.h"

#include "Common/GraphControlUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/RepeatButtonUnit.h"
#include "card/EcgCardRecords.h"

#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QLocale>
#include <QScrollBar>
#include <QToolTip>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

namespace {

QToolButton *MakeButton(QWidget *parent, CardPictures::TPicture picture, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setIcon(CardPictures::Icon(picture));
    b->setToolTip(hint);
    b->setAutoRaise(false);
    b->resize(24, 18);
    return b;
}

TRepeatButton *MakeRepeatButton(QWidget *parent, CardPictures::TPicture picture, const QString &hint)
{
    auto *b = new TRepeatButton(parent);
    b->SetGlyph(CardPictures::Glyph(picture));
    b->setToolTip(hint);
    b->resize(24, 18);
    return b;
}

// Captions of the type menu, type 1 to 21.
const char *const kTypeCaptions[21] = {"Кнопка", "PAUSE", "ISVB", "SVPB", "GSVB", "PSVT", "IAB", "PAB", "AB",
                                       "COUP", "VT", "IDVR", "BIG", "ST", "TACHY", "BRADY", "-ST", "+ST",
                                       "TRIG", "ARTF", "NORMAL"};

// Brings a zoom factor to 1, 2, 4 or 8, so the zoom buttons can double or halve without checking
// the limits: 8 * 2 = 16 comes back as 8, and 1 >> 1 = 0 comes back as 1. A value in between, such
// as 3, falls to 1 and not to its neighbour. The result is never zero, which the divisions by
// FragHZoom rely on.
int NormalZoom(int z)
{
    if (z <= 0)
        z = 1;
    if (z > 8)
        z = 8;
    return (z == 1 || z == 2 || z == 4 || z == 8) ? z : 1;
}

} // namespace

// Creates the widgets and wires their events. The hooks are still empty at this point, so the
// lambdas test them when they run, and the window may assign them after construction.
TFragmentsPage::TFragmentsPage(QWidget *parent) : QWidget(parent), Record(std::make_unique<TFragment>())
{
    // The tool column left of the strip.
    PanelButton = new QWidget(this);
    RepeatButton5 = MakeRepeatButton(PanelButton, CardPictures::cpMaximize, QStringLiteral("Развернуть окно фрагментов"));
    RepeatButton6 = MakeRepeatButton(PanelButton, CardPictures::cpRestore, QStringLiteral("Восстановить размеры окон"));
    RepeatButton5->OnClick = [this](TRepeatButton *) { if (OnMaximizeFragments) OnMaximizeFragments(); };
    RepeatButton6->OnClick = [this](TRepeatButton *) { if (OnRestoreWindows) OnRestoreWindows(); };
    SpeedButton1 = MakeButton(PanelButton, CardPictures::cpLineThin, QStringLiteral("Толщина линий графика"));
    SpeedButton2 = MakeButton(PanelButton, CardPictures::cpLabelTime, QStringLiteral("Метка времени или уровня"));
    SpeedButton3 = MakeButton(PanelButton, CardPictures::cpInfoOff, QStringLiteral("Вывод информации о фрагментах"));
    RepeatButton1 = MakeRepeatButton(PanelButton, CardPictures::cpZoomInV, QStringLiteral("Увеличить масштаб по вертикали"));
    RepeatButton2 = MakeRepeatButton(PanelButton, CardPictures::cpZoomOutV, QStringLiteral("Уменьшить масштаб по вертикали"));
    RepeatButton3 = MakeRepeatButton(PanelButton, CardPictures::cpZoomInH, QStringLiteral("Увеличить масштаб по горизонтали"));
    RepeatButton4 = MakeRepeatButton(PanelButton, CardPictures::cpZoomOutH, QStringLiteral("Уменьшить масштаб по горизонтали"));
    RepeatButton1->OnClick = [this](TRepeatButton *) { SetFragmentVZoom(FragView.FragVZoom * 2); };
    RepeatButton2->OnClick = [this](TRepeatButton *) { SetFragmentVZoom(FragView.FragVZoom >> 1); };
    RepeatButton3->OnClick = [this](TRepeatButton *) { SetFragmentHZoom(FragView.FragHZoom * 2); };
    RepeatButton4->OnClick = [this](TRepeatButton *) { SetFragmentHZoom(FragView.FragHZoom >> 1); };
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SetLineThickness(FragView.LineThickness == 1 ? 2 : 1); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SetNewLabelKind(NewLabelKind == 0 ? 1 : 0); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SetFragmentInfoHints(!ShowFragmentInfo); });
    // The column has fixed positions that do not depend on the page size, so placing the buttons
    // once is enough and LayoutPage only moves the panel around them.
    PanelButtonResize();

    // The frame buttons beside the thumbnails and the row under them.
    for (int step : {-1, 1}) {
        const bool next = step > 0;
        auto *frame = new TRepeatButton(this);
        frame->SetGlyph(CardPictures::Glyph(next ? CardPictures::cpNext : CardPictures::cpPrevious, QSize(12, 12)));
        frame->setToolTip(next ? QStringLiteral("Следующий фрагмент") : QStringLiteral("Предыдущий фрагмент"));
        frame->resize(24, 32);
        frame->OnClick = [this, step](TRepeatButton *) { if (OnStepFragment) OnStepFragment(step); };
        (next ? ButtonNextFrag : ButtonPrevFrag) = frame;
        auto *type = new QToolButton(this);
        type->setIcon(CardPictures::Icon(next ? CardPictures::cpNext : CardPictures::cpPrevious, QSize(10, 10)));
        type->setToolTip(next ? QStringLiteral("Следующий тип фрагмента") : QStringLiteral("Предыдущий тип фрагмента"));
        connect(type, &QToolButton::clicked, this, [this, step] { if (OnStepFragmentType) OnStepFragmentType(step); });
        (next ? ButtonFragTypeNext : ButtonFragTypePrev) = type;
    }
    FragInfoBox1 = new QLabel(QStringLiteral(" -"), this);
    FragInfoBox2 = new QLabel(QStringLiteral(" -"), this);
    for (QLabel *l : {FragInfoBox1, FragInfoBox2}) {
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
    }

    PanelFrag = new QWidget(this);
    PaintBoxFrag = new TGraphCustomControl(PanelFrag);
    // Without tracking, Qt reports moves only while a button is held, and the cursor readout and
    // hints would not follow a hovering mouse.
    PaintBoxFrag->setMouseTracking(true);
    FragHScroll = new QScrollBar(Qt::Horizontal, PanelFrag);
    FragVScroll = new QScrollBar(Qt::Vertical, PanelFrag);
    FragHScroll->hide();
    FragVScroll->hide();
    // A user's scroll arrives here and goes through the clamping setter, which writes the accepted
    // value back to the bar with its signals blocked, so the two do not call each other in a loop.
    connect(FragHScroll, &QScrollBar::valueChanged, this, [this](int p) { SetFragmentHScroll(p); });
    connect(FragVScroll, &QScrollBar::valueChanged, this, [this](int p) { SetFragmentVScroll(p); });
    PaintBoxFrag->OnPaint = [this](TGraphCustomControl *) { PaintFragPaint(); };
    PaintBoxFrag->OnMouseDown = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers s, int x,
                                       int y) { PaintBoxFragMouseDown(b, s, x, y); };
    PaintBoxFrag->OnMouseMove = [this](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int y) {
        PaintBoxFragMouseMove(x, y);
    };
    PaintBoxFrag->OnMouseUp = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        PaintBoxFragMouseUp(b);
    };

    for (int k = 0; k < 8; ++k) {
        auto *mini = new TGraphCustomControl(this);
        MiniFragControls[k] = mini;
        mini->OnPaint = [this, k](TGraphCustomControl *) { PaintMiniFrag(k); };
        // A click passes on the filtered index without checking that the slot holds a fragment.
        // The double click below needs a card index, so it goes through ThumbnailFragment and does
        // nothing on an empty slot.
        mini->OnClick = [this, k](TGraphCustomControl *) {
            if (OnFragmentClicked)
                OnFragmentClicked(FragView.FirstMiniFragment + k);
        };
        mini->OnDblClick = [this, k](TGraphCustomControl *) {
            const int f = ThumbnailFragment(k);
            if (f >= 0 && ToggleSelectedForPrint)
                ToggleSelectedForPrint(f);
        };
    }
    // LayoutPage gives all eight thumbnails the same size, so the first one's resize is enough to
    // recompute the lead rectangles they share.
    MiniFragControls[0]->OnResize = [this](TGraphCustomControl *) { MiniFragResize(); };
    // Has to come after the strip and the thumbnails exist, because the menus are connected to
    // their context menu signals.
    BuildMenus();
}

// Defined here, where TFragment is a complete type. The header only forward-declares it, and the
// unique_ptr could not delete Record from there.
TFragmentsPage::~TFragmentsPage() = default;

void TFragmentsPage::BuildMenus()
{
    PopupMenuFrag = new QMenu(this);
    NDeleteLastLabel = PopupMenuFrag->addAction(QStringLiteral("Удалить текущую метку"), this,
                                                [this] { DeleteLastLabel(); });
    NDeleteAllLabels = PopupMenuFrag->addAction(QStringLiteral("Удалить все метки"), this,
                                                [this] { DeleteAllLabels(); });
    PopupMenuFrag->addSeparator();
    NSelectForPrint = PopupMenuFrag->addAction(QStringLiteral("Выбрать для печати"), this, [this] {
        const int f = FilteredToFragmentIndex ? FilteredToFragmentIndex(FragView.CurrentFragment) : -1;
        if (f != -1 && ToggleSelectedForPrint)
            ToggleSelectedForPrint(f);
    });
    NSelectForPrint->setCheckable(true);
    NChangeFragType = PopupMenuFrag->addMenu(QStringLiteral("Изменить тип фрагмента"));
    // Types count from 1 while the captions and ChangeTypeItems count from 0, hence t - 1. The
    // hook receives the type itself, so the first item sends 1 and the last one 21.
    for (int t = 1; t <= 21; ++t) {
        QAction *a = NChangeFragType->addAction(QString::fromUtf8(kTypeCaptions[t - 1]), this, [this, t] {
            if (OnChangeType)
                OnChangeType(t);
        });
        a->setCheckable(true);
        ChangeTypeItems[t - 1] = a;
    }
    PopupMenuFrag->addSeparator();
    NFragJmpToFullECG = PopupMenuFrag->addAction(QStringLiteral("Перейти на полную ЭКГ"), this, [this] {
        if (OnJumpToFullEcg)
            OnJumpToFullEcg(FragView.CurrentFragment);
    });
    NFragSorting = PopupMenuFrag->addAction(QStringLiteral("Сортировать фрагменты"), this, [this] {
        if (OnSortFragments)
            OnSortFragments();
    });
    connect(PopupMenuFrag, &QMenu::aboutToShow, this, [this] { PopupMenuFragPopup(); });
    PaintBoxFrag->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PaintBoxFrag, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // A right click while the left button is dragging a label must not open the menu: its
        // delete commands would remove the label being dragged.
        if (!LabelDragging)
            PopupMenuFrag->popup(PaintBoxFrag->mapToGlobal(p));
    });
    for (int k = 0; k < 8; ++k) {
        QMenu *m = new QMenu(this);
        // This action has to stay the first in the menu, since MiniMenuPopup finds it by position
        // to set its check mark.
        QAction *print = m->addAction(QStringLiteral("Выбрать для печати"), this, [this, k] {
            const int f = ThumbnailFragment(k);
            if (f >= 0 && ToggleSelectedForPrint)
                ToggleSelectedForPrint(f);
        });
        print->setCheckable(true);
        MiniJmpToFullECG[k] = m->addAction(QStringLiteral("Перейти на полную ЭКГ"), this, [this, k] {
            if (OnJumpToFullEcg)
                OnJumpToFullEcg(FragView.FirstMiniFragment + k);
        });
        MiniMenus[k] = m;
        connect(m, &QMenu::aboutToShow, this, [this, k] { MiniMenuPopup(k); });
        MiniFragControls[k]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(MiniFragControls[k], &QWidget::customContextMenuRequested, this,
                [this, k](const QPoint &p) { MiniMenus[k]->popup(MiniFragControls[k]->mapToGlobal(p)); });
    }
    // Nothing to jump to until a raw recording opens.
    EnableFullEcgJumps(false);
}

// Brings the strip menu up to date just before it shows, so the code that changes marks, labels or
// types need not keep it in step.
void TFragmentsPage::PopupMenuFragPopup()
{
    const int f = FilteredToFragmentIndex ? FilteredToFragmentIndex(FragView.CurrentFragment) : -1;
    NSelectForPrint->setChecked(f != -1 && IsSelectedForPrint && IsSelectedForPrint(f));
    const bool labels = !FragView.FragLabels.empty();
    NDeleteLastLabel->setEnabled(labels);
    NDeleteAllLabels->setEnabled(labels);
    // Zeroed so that the flag bytes read in the loop are defined even when no fragment could be
    // read; has then keeps the items unchecked.
    TFragment rec{};
    const bool has = f != -1 && ReadFragment && ReadFragment(f, rec);
    for (int t = 1; t <= 21; ++t) {
        // Each type is one bit in one of three flag bytes: Byte picks the byte and Mask the bit.
        // The items are tested independently, so several can be checked together if the fragment
        // carries several flags.
        const TFragTypeBit bit = FragTypeMap[t];
        const uint8_t byte = bit.Byte == 1 ? rec.Flags1[0] : bit.Byte == 2 ? rec.Flags2[0] : rec.Flags3[0];
        ChangeTypeItems[t - 1]->setChecked(has && (byte & bit.Mask) != 0);
    }
    // The first six fragments keep the class the recorder gave them.
    NChangeFragType->setEnabled(f >= 6);
}

void TFragmentsPage::MiniMenuPopup(int k)
{
    const int f = ThumbnailFragment(k);
    MiniMenus[k]->actions().first()->setChecked(f >= 0 && IsSelectedForPrint && IsSelectedForPrint(f));
}

void TFragmentsPage::EnableFullEcgJumps(bool on)
{
    NFragJmpToFullECG->setEnabled(on);
    for (QAction *a : MiniJmpToFullECG)
        a->setEnabled(on);
}

// Turns a thumbnail slot, 0 to 7, into a card index, or -1 when the slot lies outside the filtered
// list or the hooks are not set. With FirstMiniFragment at 3 and 9 filtered fragments, slot 5 asks
// for filtered index 8, while slot 6 gives -1.
int TFragmentsPage::ThumbnailFragment(int k) const
{
    const int n = FragView.FirstMiniFragment + k;
    const int count = FilteredCount ? FilteredCount() : 0;
    if (n < 0 || n >= count || !FilteredToFragmentIndex)
        return -1;
    return FilteredToFragmentIndex(n);
}

// Reads a fragment by its filtered index. It returns false for a negative index, an unset hook, an
// index with no card fragment, or a failed read. Callers must test the result before using out,
// which is left untouched when the read is not even tried.
bool TFragmentsPage::ReadFiltered(int n, TFragment &out) const
{
    if (n < 0 || !FilteredToFragmentIndex || !ReadFragment)
        return false;
    const int f = FilteredToFragmentIndex(n);
    return f >= 0 && ReadFragment(f, out);
}

// Switches the strip to filtered index n, where a negative n means no fragment. CurrentFragment is
// set first because the calls after it read the new fragment through it. The cursor goes back to
// sample 0, and the layout is redone because the height of the trace depends on the samples. The
// labels are left as they are.
void TFragmentsPage::SetCurrent(int n)
{
    FragView.CurrentFragment = n;
    SetFragmentCursor(0);
    if (n >= 0) {
        // Shifts the row just far enough to show n. With the first thumbnail at 0 and n = 10, the
        // row starts at 3 and n takes the last slot; for n below the row it takes the first slot.
        if (n < FragView.FirstMiniFragment)
            SetFirstMiniFragment(n);
        if (n - 7 > FragView.FirstMiniFragment)
            SetFirstMiniFragment(n - 7);
    }
    RepaintMiniFragments();
    PanelFragResize();
}

void TFragmentsPage::SetFirstMiniFragment(int first)
{
    FragView.FirstMiniFragment = first;
    const int count = FilteredCount ? FilteredCount() : 0;
    for (int k = 0; k < 8; ++k) {
        const int f = first + k < count ? ThumbnailFragment(k) : -1;
        // Slots without a fragment get an empty text, otherwise they would keep the hint of the
        // fragment they showed before.
        MiniFragControls[k]->setToolTip(f >= 0 && ThumbnailHint ? ThumbnailHint(f) : QString());
    }
    RepaintMiniFragments();
}

void TFragmentsPage::SetInfoTexts(const QString &box1, const QString &box2)
{
    FragInfoBox1->setText(box1);
    FragInfoBox2->setText(box2);
}

void TFragmentsPage::SetFragmentHZoom(int z)
{
    FragView.FragHZoom = NormalZoom(z);
    PanelFragResize();
    if (OnViewChanged)
        OnViewChanged();
}

void TFragmentsPage::SetFragmentVZoom(int z)
{
    FragView.FragVZoom = NormalZoom(z);
    PanelFragResize();
    if (OnViewChanged)
        OnViewChanged();
}

void TFragmentsPage::SetLineThickness(int t)
{
    FragView.LineThickness = std::clamp(t, 1, 2);
    SpeedButton1->setIcon(
        CardPictures::Icon(FragView.LineThickness == 2 ? CardPictures::cpLineThick : CardPictures::cpLineThin));
    PaintBoxFrag->update();
    if (OnViewChanged)
        OnViewChanged();
}

// Moves the first visible sample to p, keeping the strip filled to its right edge where the trace
// is long enough.
void TFragmentsPage::SetFragmentHScroll(int p)
{
    p = std::clamp(p, 0, 499);
    // A sample is three quarters of a pixel wide at zoom 1, so a 600-pixel strip at zoom 2 shows
    // 2400 / 6 = 400 samples. A request for p = 200 would run past sample 499 and becomes 500 -
    // 400 = 100; when more than 500 samples fit, p becomes 0.
    const int visible = FragView.FragStripRect1.Width * 4 / (FragView.FragHZoom * 3);
    if (p + visible - 1 >= 500)
        p = std::max(500 - visible, 0);
    FragView.FragHScrollPos = p;
    if (FragHScroll->isVisible()) {
        const QSignalBlocker block(FragHScroll);
        FragHScroll->setValue(p);
    }
    PaintBoxFrag->update();
}

// Works in pixels of the full trace height, shared by both leads. With 100 pixels of content in a
// 60-pixel lead, a request for 90 comes back as 40; content that fits gives 0.
void TFragmentsPage::SetFragmentVScroll(int p)
{
    p = std::clamp(p, 0, std::max(FragView.FragContentHeight - 1, 0));
    if (p + FragView.FragStripHeight - 1 > FragView.FragContentHeight - 1)
        p = std::max(FragView.FragContentHeight - FragView.FragStripHeight, 0);
    FragView.FragVScrollPos = p;
    if (FragVScroll->isVisible()) {
        const QSignalBlocker block(FragVScroll);
        FragVScroll->setValue(p);
    }
    PaintBoxFrag->update();
}

// Puts the cursor of both leads on sample s and stores the values there. A position outside 0 to
// 499 is ignored and the old cursor stays, whereas a fragment that cannot be read sets both
// samples to -1, which StripHintAt takes as no readout.
void TFragmentsPage::SetFragmentCursor(int s)
{
    if (s < 0 || s >= 500)
        return;
    TFragment rec;
    if (ReadFiltered(FragView.CurrentFragment, rec)) {
        FragView.FragCursorSample1 = FragView.FragCursorSample2 = s;
        // The two leads are interleaved, lead 1 at the even index and lead 2 at the odd one, and
        // 128 is the zero level. A stored 178 thus gives 50.
        FragView.FragCursorValue1 = rec.Samples[2 * s] - 128;
        FragView.FragCursorValue2 = rec.Samples[2 * s + 1] - 128;
    } else {
        FragView.FragCursorSample1 = FragView.FragCursorSample2 = -1;
    }
    PaintBoxFrag->update();
}

void TFragmentsPage::DeleteLastLabel()
{
    // The vector's last label counts as the current one; it is also the one a drag moves.
    if (!FragView.FragLabels.empty())
        FragView.FragLabels.pop_back();
    PaintBoxFrag->update();
}

void TFragmentsPage::DeleteAllLabels()
{
    FragView.FragLabels.clear();
    PaintBoxFrag->update();
}

void TFragmentsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutPage();
}

// Applies the computed rectangles to the widgets. The filter combo is skipped until SetFilterCombo
// has supplied it. PanelFragResize must come last, since it reads the size PanelFrag has just been
// given.
void TFragmentsPage::LayoutPage()
{
    // Without a primary screen the empty rectangle has height 0, which FragmentsPageLayout takes
    // as no limit on the thumbnail height.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    const TFragmentsLayout l = FragmentsPageLayout(width(), height(), ButtonPrevFrag->width(), screen.height());
    for (int k = 0; k < 8; ++k)
        MiniFragControls[k]->setGeometry(l.MiniFrag[k]);
    ButtonPrevFrag->setGeometry(l.ButtonPrevFrag);
    ButtonNextFrag->setGeometry(l.ButtonNextFrag);
    if (ComboBoxFrag)
        ComboBoxFrag->setGeometry(l.ComboBoxFrag);
    ButtonFragTypePrev->setGeometry(l.ButtonFragTypePrev);
    ButtonFragTypeNext->setGeometry(l.ButtonFragTypeNext);
    FragInfoBox1->setGeometry(l.FragInfoBox1);
    FragInfoBox2->setGeometry(l.FragInfoBox2);
    PanelButton->setGeometry(l.PanelButton);
    PanelFrag->setGeometry(l.PanelFrag);
    PanelFragResize();
}

void TFragmentsPage::PanelButtonResize()
{
    const std::pair<QWidget *, int> column[] = {{RepeatButton5, 4},  {RepeatButton6, 22}, {SpeedButton1, 44},
                                                {SpeedButton2, 62},  {SpeedButton3, 80},  {RepeatButton1, 104},
                                                {RepeatButton2, 122}, {RepeatButton3, 146}, {RepeatButton4, 164}};
    for (const auto &[button, top] : column)
        button->setGeometry(5, top, 24, 18);
}

// Takes over the window's combo, which must not be null. Qt hides a widget when its parent
// changes, so it has to be shown again, and the new layout then gives it its place.
void TFragmentsPage::SetFilterCombo(QWidget *combo)
{
    ComboBoxFrag = combo;
    combo->setParent(this);
    combo->show();
    LayoutPage();
}

// Sets the kind for labels created from now on, 0 for time and 1 for level; those already on the
// strip keep theirs.
void TFragmentsPage::SetNewLabelKind(int kind)
{
    NewLabelKind = kind;
    SpeedButton2->setIcon(CardPictures::Icon(kind == 1 ? CardPictures::cpLabelLevel : CardPictures::cpLabelTime));
}

void TFragmentsPage::SetFragmentInfoHints(bool on)
{
    ShowFragmentInfo = on;
    SpeedButton3->setIcon(CardPictures::Icon(on ? CardPictures::cpInfoOn : CardPictures::cpInfoOff));
}

// Two passes, so that one bar's appearance can bring in the other.
void TFragmentsPage::PanelFragResize()
{
    const int W = PanelFrag->width(), H = PanelFrag->height();
    PaintBoxFrag->setGeometry(0, 0, W, H);
    TFragment rec;
    const bool has = ReadFiltered(FragView.CurrentFragment, rec);
    bool needH = false, needV = false;
    int avail = std::max(W - 32, 0), lead = std::max((H - 2) / 2, 0);
    if (has) {
        int m = 0;
        // The largest distance from the zero level over both leads, so the leads share one content
        // height and one vertical position.
        for (uint8_t b : rec.Samples)
            m = std::max(m, std::abs(b - 128));
        // With a largest deviation of 100 at zoom 2 this is 200 * 30 / 50 + 20 = 140 pixels. The
        // added 20 leaves a margin even for a flat trace.
        FragView.FragContentHeight = FragView.FragVZoom * m * 30 / 50 + 20;
        const int hBar = FragHScroll->sizeHint().height(), vBar = FragVScroll->sizeHint().width();
        for (int pass = 0; pass < 2; ++pass) {
            avail = std::max(W - 32 - (needV ? vBar : 0), 0);
            // 375 pixels hold the 500 samples at zoom 1. At zoom 2 the trace needs 750: a panel
            // 790 wide leaves 758 and no bar is needed, but if the first pass asks for a vertical
            // bar of 16 pixels, the second finds 742 and turns the horizontal bar on.
            needH = avail < FragView.FragHZoom * 375;
            lead = (H - 2 - (needH ? hBar : 0)) / 2;
            if (lead < 1)
                lead = 0;
            needV = lead < FragView.FragContentHeight;
        }
        // Repeated because needV may have changed in the last pass, after avail was computed.
        avail = std::max(W - 32 - (needV ? vBar : 0), 0);
        FragHScroll->setGeometry(0, H - hBar, W - (needV ? vBar : 0), hBar);
        FragVScroll->setGeometry(W - vBar, 0, vBar, H - (needH ? hBar : 0));
    }
    // The bars must be shown or hidden before the setters at the end run, because those write a
    // position only into a visible bar.
    FragHScroll->setVisible(needH);
    FragVScroll->setVisible(needV);
    FragView.VScrollVisible = needV;
    FragView.FragStripHeight = lead;
    FragView.FragAxisRect1 = {0, 0, 32, lead};
    FragView.FragStripRect1 = {32, 0, avail, lead};
    // The second lead starts one pixel below the first, which leaves a row between them for the
    // dividing line.
    FragView.FragAxisRect2 = {0, lead + 1, 32, lead};
    FragView.FragStripRect2 = {32, lead + 1, avail, lead};
    const QSize box = FragmentPaint::ReadoutBoxSize();
    FragView.FragReadoutRect1 = {36, 0, box.width(), box.height()};
    FragView.FragReadoutRect2 = {36, lead + 1, box.width(), box.height()};
    if (has) {
        // Changing a range can move the bar's value, and the valueChanged signal would then
        // overwrite the stored position while the layout is half done.
        const QSignalBlocker bh(FragHScroll), bv(FragVScroll);
        FragHScroll->setRange(0, 499 - avail * 4 / (FragView.FragHZoom * 3));
        FragHScroll->setPageStep(avail * 4 / (FragView.FragHZoom * 3));
        FragHScroll->setSingleStep(1);
        FragVScroll->setRange(0, std::max(FragView.FragContentHeight - lead, 0));
        FragVScroll->setPageStep(lead);
        // The strip opens centred after every change of fragment, zoom or size.
        if (needV)
            FragView.FragVScrollPos = (FragView.FragContentHeight - lead) / 2;
    }
    // Both positions go through the setters even when nothing was scrolled, since a new size or
    // zoom can put the old ones out of range. This also requests the repaint.
    SetFragmentHScroll(FragView.FragHScrollPos);
    SetFragmentVScroll(FragView.FragVScrollPos);
}

void TFragmentsPage::MiniFragResize()
{
    const int w = MiniFragControls[0]->width(), h = MiniFragControls[0]->height();
    // Two rows go to the frame and the rest is halved, with an odd row falling to the second lead:
    // a height of 67 gives 32 and 33.
    const int h1 = std::max((h - 2) / 2, 0);
    FragView.MiniFragRect1 = {1, 1, std::max(w - 2, 0), h1};
    FragView.MiniFragRect2 = {1, h1 + 1, std::max(w - 2, 0), std::max(h - 2 - h1, 0)};
    RepaintMiniFragments();
}

void TFragmentsPage::RepaintMiniFragments()
{
    for (TGraphCustomControl *c : MiniFragControls)
        c->update();
}

// Reads the fragment afresh for each paint, so a change in the card shows after a plain update().
// Record and Scratch are shared with the thumbnails, which works because Qt paints widgets one
// after another on the GUI thread; neither may be relied on after the paint.
void TFragmentsPage::PaintFragPaint()
{
    QPainter *canvas = PaintBoxFrag->Canvas();
    const bool has = ReadFiltered(FragView.CurrentFragment, *Record);
    FragmentPaint::PaintBoxFragPaint(*canvas, Scratch, has ? Record.get() : nullptr, FragView);
}

void TFragmentsPage::PaintMiniFrag(int k)
{
    TGraphCustomControl *c = MiniFragControls[k];
    const int n = FragView.FirstMiniFragment + k;
    const int count = FilteredCount ? FilteredCount() : 0;
    const bool has = n < count && ReadFiltered(n, *Record);
    // ReadFiltered has already succeeded when this is called, so the hook is known to be set.
    const int f = has ? FilteredToFragmentIndex(n) : -1;
    const bool marked = f >= 0 && IsSelectedForPrint && IsSelectedForPrint(f);
    FragmentPaint::PaintMiniFrag(*c->Canvas(), Scratch, c->width(), c->height(), FragView,
                                 has ? Record.get() : nullptr, has && n == FragView.CurrentFragment, marked);
}

// ---- Labels -------------------------------------------------------------------

void TFragmentsPage::PaintBoxFragMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (button != Qt::LeftButton || FragView.CurrentFragment < 0)
        return;
    int stripNo = 0;
    if (FragView.FragStripRect1.Contains(x, y))
        stripNo = 1;
    else if (FragView.FragStripRect2.Contains(x, y))
        stripNo = 2;
    if (stripNo == 0)
        return;
    const TGraphArea &r = stripNo == 1 ? FragView.FragStripRect1 : FragView.FragStripRect2;
    // The grab keeps moves and the release coming when the mouse leaves the strip; without it the
    // drag could be left hanging.
    PaintBoxFrag->grabMouse();
    LabelDragging = true;
    LabelDragMode = FragmentLabels::LabelMouseDown(FragView, stripNo, x - r.Left, y - r.Top, NewLabelKind,
                                                   shift.testFlag(Qt::ShiftModifier), DragStartLabel);
    DragStartX = x - r.Left;
    DragStartY = y - r.Top;
    PaintBoxFrag->setToolTip(QString());
    PaintBoxFrag->setCursor(Qt::BlankCursor);
    PaintBoxFrag->update();
}

void TFragmentsPage::PaintBoxFragMouseMove(int x, int y)
{
    for (const TGraphArea *r : {&FragView.FragStripRect1, &FragView.FragStripRect2})
        if (r->Contains(x, y))
            SetFragmentCursor(FragmentLabels::SampleAtX(FragView, x - r->Left));
    // Without a drag, a move only refreshes the hint. The test for an empty list matters because
    // back() below needs a label, and the labels can be deleted through the public methods during
    // a drag.
    if (!LabelDragging || FragView.FragLabels.empty()) {
        const QString hint = StripHintAt(x, y);
        PaintBoxFrag->setToolTip(hint);
        if (!hint.isEmpty())
            QToolTip::showText(PaintBoxFrag->mapToGlobal(QPoint(x, y)), hint, PaintBoxFrag);
        return;
    }
    // The strip is taken from the dragged label and not from the mouse position, so a label stays
    // in its own lead when the pointer crosses into the other.
    const TGraphArea &r = FragView.FragLabels.back().Strip == 2 ? FragView.FragStripRect2 : FragView.FragStripRect1;
    FragmentLabels::LabelMouseMove(FragView, LabelDragMode, DragStartLabel, DragStartX, DragStartY, x - r.Left,
                                   y - r.Top);
    PaintBoxFrag->update();
}

QString TFragmentsPage::StripHintAt(int x, int y) const
{
    const int f = FilteredToFragmentIndex ? FilteredToFragmentIndex(FragView.CurrentFragment) : -1;
    if (!ShowFragmentInfo || FragView.CurrentFragment < 0 || f < 0)
        return QString();
    const int lead = FragView.FragStripRect1.Contains(x, y) ? 1 : FragView.FragStripRect2.Contains(x, y) ? 2 : 0;
    if (lead == 0)
        return QString();
    QString hint = QStringLiteral("Фрагмент #") + QString::number(f + 1) + QStringLiteral(", Отведение ") +
                   QString::number(lead);
    const int sample = lead == 1 ? FragView.FragCursorSample1 : FragView.FragCursorSample2;
    if (sample >= 0 && sample < 500) {
        const int value = lead == 1 ? FragView.FragCursorValue1 : FragView.FragCursorValue2;
        // One sample is 0.01 s and one unit 0.02 mV, so sample 250 with value 50 reads 2.50 s and
        // 1.00 mV, written with the decimal sign of the locale.
        hint += QStringLiteral("\nВремя = ") + QLocale().toString(sample * 0.01, 'f', 2) +
                QStringLiteral(" сек\nУровень = ") + QLocale().toString(value * 0.02, 'f', 2) + QStringLiteral(" мВ");
    }
    return hint;
}

// Ends the drag and leaves the label where the last move put it. The grab is released only if the
// strip holds it, so a release without a matching press changes nothing else.
void TFragmentsPage::PaintBoxFragMouseUp(Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    if (QWidget::mouseGrabber() == PaintBoxFrag)
        PaintBoxFrag->releaseMouse();
    LabelDragging = false;
    LabelDragMode = 0;
    PaintBoxFrag->unsetCursor();
}
