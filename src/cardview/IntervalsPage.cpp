/*
 * Runs a page that shows either three linked graphs or a full table of RR intervals, stacked in
 * one layout. Nav holds the shared position, zoom and cursor: mouse, key and scroll bar handlers
 * change it, then UpdateIntervalGraphs brings the bars into line and repaints. The painters get a
 * fresh view built by RrView or IntView at each paint. Heart-rate zoom and modes, line width and
 * vertical zoom belong to the owner: the page asks through the OnSet callbacks and takes the
 * result in HrViewChanged and SetBeatStripView. SetData loads a card and resets the position.
 */
#include "IntervalsPage.h"

#include "CardToolPictures.h"

#include "FullRrTable.h"
#include "Common/ScrollBarSteps.h"

#include "Common/ConfigFileFormat.h"
#include "Common/GraphControlUnit.h"
#include "Common/RepeatButtonUnit.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QScrollBar>
#include <QToolButton>
#include <QStackedLayout>
#include <QTimer>

namespace {
// Qt keys as the virtual key codes the navigator takes.
int VirtualKey(int key)
{
    // Keys without a case here, Up and Down among them, give 0.
    switch (key) {
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Right: return 39;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    default: return 0;
    }
}
} // namespace

// Creates the widgets first, since the handlers and BuildMenus use them. The handlers capture
// this, and the controls are children of the page, so they do not outlive it.
TIntervalsPage::TIntervalsPage(QWidget *parent) : QWidget(parent)
{
    PanelInt1 = new QWidget(this);
    StringGridRR = new TFullRrTable(this);
    Panels = new QStackedLayout(this);
    Panels->addWidget(PanelInt1);
    Panels->addWidget(StringGridRR);
    PaintBoxInt = new TGraphCustomControl(PanelInt1);
    PaintBoxRR = new TGraphCustomControl(PanelInt1);
    PanelRRGroups = new QWidget(PanelInt1);
    Panel3 = new QWidget(PanelRRGroups);
    PaintBoxRRGroups = new TGraphCustomControl(PanelRRGroups);
    ScrollBarRRGroups = new QScrollBar(Qt::Horizontal, PanelRRGroups);
    ScrollBarRR = new QScrollBar(Qt::Horizontal, PanelInt1);
    ScrollBarInt = new QScrollBar(Qt::Horizontal, PanelInt1);
    // Tracking delivers moves with no button held, which the hover hints need.
    PaintBoxRR->setMouseTracking(true);
    CreateBeatStripTools();
    // Centres the interval and puts the cursor on it before returning to the graphs: with 100
    // intervals visible, interval 500 makes 450 the first one.
    StringGridRR->OnShowInterval = [this](int i) {
        Nav.SetRrFirstVisible(i - Nav.GetVisibleRrCount() / 2);
        Nav.SetCurrentRr(i);
        ShowShortRR();
    };
    // Same centring, but the cursor stays where it was.
    StringGridRR->OnCentreInterval = [this](int i) {
        Nav.SetRrFirstVisible(i - Nav.GetVisibleRrCount() / 2);
        ShowShortRR();
    };
    StringGridRR->OnShowShortRR = [this] { ShowShortRR(); };
    StringGridRR->OnToggleNoise = [this] { SetShowRrNoise(!ShowRrNoise); };
    // The double click brings no position, so the place of the last press, kept by
    // PaintBoxRRMouseDown, decides whether it hit the graph.
    PaintBoxRR->OnDblClick = [this](TGraphCustomControl *) {
        if (RrAreas[GraphPaint::LvGraph].Contains(LastMouseX, LastMouseY))
            ShowFullRR();
    };
    // Hides the zoom caption 4 seconds after the last zoom change; each start() begins the wait
    // again.
    Timer2 = new QTimer(this);
    Timer2->setInterval(4000);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });

    // The three paint handlers share one Bitmap, so none of them can count on finding its previous
    // picture there.
    PaintBoxInt->OnPaint = [this](TGraphCustomControl *c) {
        IntervalsPaint::PaintBoxIntPaint(*c->Canvas(), Bitmap, c->width(), c->height(), IntData, IntView());
    };
    PaintBoxRR->OnPaint = [this](TGraphCustomControl *c) {
        RrPaint::PaintBoxRRPaint(*c->Canvas(), Bitmap, c->width(), c->height(), Rr, RrView());
    };
    PaintBoxRRGroups->OnPaint = [this](TGraphCustomControl *c) {
        RrPaint::PaintBoxRRGroupsPaint(*c->Canvas(), Bitmap, c->width(), c->height(), Rr, RrView());
    };
    PaintBoxRR->OnKeyDown = [this](TGraphCustomControl *, int &key, Qt::KeyboardModifiers shift) {
        if (Nav.RrGraphKey(VirtualKey(key), shift & Qt::ShiftModifier)) {
            // A zoom step restarts the caption timer. The bar's range is rebuilt below because the
            // number of visible intervals may have changed.
            if (key == Qt::Key_Plus || key == Qt::Key_Minus)
                Timer2->start();
            UpdateRrScrollBar();
            UpdateIntervalGraphs();
        }
    };
    PaintBoxInt->OnKeyDown = [this](TGraphCustomControl *, int &key, Qt::KeyboardModifiers shift) {
        // The heart-rate zoom is owned outside the page, so the key only asks for double or half
        // of it; Nav.HrZoom changes later, in HrViewChanged. With no callback set the key goes to
        // Nav instead.
        if ((key == Qt::Key_Plus || key == Qt::Key_Minus) && OnSetHrZoom) {
            OnSetHrZoom(key == Qt::Key_Plus ? Nav.HrZoom * 2 : Nav.HrZoom / 2);
            return;
        }
        if (Nav.IntGraphKey(VirtualKey(key), shift & Qt::ShiftModifier))
            UpdateIntervalGraphs();
    };
    PaintBoxRR->OnMouseDown = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        PaintBoxRRMouseDown(b, x, y);
    };
    PaintBoxRR->OnMouseMove = [this](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int y) {
        PaintBoxRRMouseMove(x, y);
    };
    PaintBoxRR->OnMouseUp = [this](TGraphCustomControl *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        RrDragging = false;
    };
    PaintBoxInt->OnMouseDown = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        // A press here gives the keyboard to the RR graph, not to the graph that was clicked.
        PaintBoxRR->setFocus();
        const TGraphArea &g = IntLayout.Areas[HrGraph];
        if (b == Qt::LeftButton && g.Contains(x, y)) {
            IntDragging = true;
            // Pixel to minute: with the graph at 30, zoom 4 and first minute 60, x = 130 gives 100
            // / 4 + 60 = 85. The max() guards the division against a zoom of 0.
            GoToIntervalsMinute((x - g.Left) / std::max(Nav.HrZoom, 1) + Nav.IntFirstMinute, true);
        } else if (b == Qt::RightButton && !IntDragging) {
            PopupMenuIntPopup();
            PopupMenuInt->popup(PaintBoxInt->mapToGlobal(QPoint(x, y)));
        }
    };
    PaintBoxInt->OnMouseMove = [this](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int) {
        // A drag is not checked against the graph's area, so the pointer may leave it, and an x to
        // its left gives minutes before the first visible one.
        if (IntDragging)
            GoToIntervalsMinute((x - IntLayout.Areas[HrGraph].Left) / std::max(Nav.HrZoom, 1) + Nav.IntFirstMinute,
                                true);
    };
    PaintBoxInt->OnMouseUp = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        if (b == Qt::LeftButton)
            IntDragging = false;
    };
    PaintBoxRRGroups->OnMouseDown = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x,
                                           int) {
        PaintBoxRR->setFocus();
        // Only the starting x is kept; RrGroupsDragTo measures the next move from it.
        if (b == Qt::LeftButton)
            Nav.RrGroupsLastX = x;
    };
    PaintBoxRRGroups->OnMouseMove = [this](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int) {
        // The move event carries no buttons and this graph has no dragging flag, so the current
        // button state is asked for.
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
            return;
        Nav.RrGroupsDragTo(x, Rr.At(Nav.CurrentRr).RR);
        UpdateIntervalGraphs();
    };
    connect(ScrollBarRR, &QScrollBar::valueChanged, this, [this](int v) {
        // Skips the repaint when the bar merely reports the position Nav already has.
        if (v == Nav.RrFirstVisible)
            return;
        Nav.SetRrFirstVisible(v);
        UpdateIntervalGraphs();
    });
    connect(ScrollBarInt, &QScrollBar::valueChanged, this, [this](int v) {
        Nav.SetIntFirstMinute(v);
        UpdateIntervalGraphs();
    });
    // The bar follows the cursor, and a moved bar moves the cursor, which
    // switches the cursor on.
    connect(ScrollBarRRGroups, &QScrollBar::valueChanged, this, [this](int v) {
        // A value equal to the current interval still counts while the cursor is hidden, because
        // it has to be switched on.
        if (v != Nav.CurrentRr || !Nav.RrCursorMode)
            SetCurrentRrInterval(v);
    });
    BuildMenus();
}

// The beat strip's tool column: line width, vertical zoom and the jump to
// the full recording, one under the other.
void TIntervalsPage::CreateBeatStripTools()
{
    SpeedButton1a = new QPushButton(Panel3);
    SpeedButton1a->setIcon(CardPictures::Icon(CardPictures::cpLineThin));
    SpeedButton1a->setToolTip(QStringLiteral("Толщина линий графика"));
    connect(SpeedButton1a, &QPushButton::clicked, this, [this] {
        // Asks for the other width, 1 or 2. The icon follows when the owner answers through
        // SetBeatStripView.
        if (OnSetLineWidth)
            OnSetLineWidth(BeatLineWidth == 2 ? 1 : 2);
    });
    RepeatButton2a = new TRepeatButton(Panel3);
    RepeatButton2a->SetGlyph(CardPictures::Glyph(CardPictures::cpZoomInV));
    RepeatButton2a->setToolTip(QStringLiteral("Увеличить масштаб по вертикали"));
    RepeatButton2a->OnClick = [this](TRepeatButton *) { if (OnSetVZoom) OnSetVZoom(BeatVZoom * 2); };
    RepeatButton3a = new TRepeatButton(Panel3);
    RepeatButton3a->SetGlyph(CardPictures::Glyph(CardPictures::cpZoomOutV));
    RepeatButton3a->setToolTip(QStringLiteral("Уменьшить масштаб по вертикали"));
    RepeatButton3a->OnClick = [this](TRepeatButton *) { if (OnSetVZoom) OnSetVZoom(BeatVZoom >> 1); };
    SpeedButtonRRtoFullECG = new QToolButton(Panel3);
    SpeedButtonRRtoFullECG->setIcon(CardPictures::Icon(CardPictures::cpFullEcg));
    SpeedButtonRRtoFullECG->setToolTip(QStringLiteral("Перейти на график полной ЭКГ"));
    // Nothing to jump to until a raw recording opens.
    SpeedButtonRRtoFullECG->setEnabled(false);
    // Fixed places inside Panel3, which PanelRRGroupsResize keeps 36 pixels wide; the two zoom
    // buttons touch each other to form a pair.
    SpeedButton1a->setGeometry(5, 4, 24, 20);
    RepeatButton2a->setGeometry(5, 28, 24, 20);
    RepeatButton3a->setGeometry(5, 48, 24, 20);
    SpeedButtonRRtoFullECG->setGeometry(5, 72, 24, 20);
}

void TIntervalsPage::BuildMenus()
{
    PopupMenuInt = new QMenu(this);
    // Has to stay the first entry: PopupMenuIntPopup finds the zoom submenu through
    // actions().first().
    QMenu *intZoom = PopupMenuInt->addMenu(QStringLiteral("Увеличение"));
    for (int z = 1; z <= 16; z *= 2) {
        QAction *a = intZoom->addAction(QString::number(z) + QLatin1Char('x'));
        a->setCheckable(true);
        // The zoom is kept as the action's data, which the popup handler compares with the current
        // zoom to place the check mark.
        a->setData(z);
        connect(a, &QAction::triggered, this, [this, z] {
            if (OnSetHrZoom)
                OnSetHrZoom(z);
        });
    }
    N42 = PopupMenuInt->addAction(QStringLiteral("Линии/График"));
    N42->setCheckable(true);
    connect(N42, &QAction::triggered, this, [this] {
        // Asks for the opposite of the mode in use. The mark that the click itself toggles is set
        // again from the real mode before the next popup.
        if (OnSetBarsMode)
            OnSetBarsMode(!IntLayout.BarsMode);
    });
    N43 = PopupMenuInt->addAction(QStringLiteral("Постоянный уровень ЧСС"));
    N43->setCheckable(true);
    connect(N43, &QAction::triggered, this, [this] {
        if (OnSetFullLevelMode)
            OnSetFullLevelMode(!IntLayout.FullLevelMode);
    });

    PopupMenuRR = new QMenu(this);
    QMenu *zoom = PopupMenuRR->addMenu(QStringLiteral("Увеличение"));
    auto *group = new QActionGroup(zoom);
    // Nine steps, doubling from 16 to 4096; the 256 that SetData starts with is one of them.
    for (int z = 16; z <= 4096; z *= 2) {
        QAction *a = zoom->addAction(RrPaint::ZoomText(z));
        a->setCheckable(true);
        a->setData(z);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, z] { SetRrZoom(z); });
    }
    QAction *noise = PopupMenuRR->addAction(QStringLiteral("Показывать шумы"));
    noise->setCheckable(true);
    connect(noise, &QAction::triggered, this, [this] { SetShowRrNoise(!ShowRrNoise); });
    PopupMenuRR->addAction(QStringLiteral("Полный график RR"), this, [this] { ShowFullRR(); });
}

// Replaces the data and starts again at the first minute and interval with the cursor hidden. The
// heart-rate zoom is not reset, since it comes from the owner.
void TIntervalsPage::SetData(TIntervalsGraphData graph, TRrGraphData rr, std::function<int(int)> minuteFirstRr)
{
    IntData = std::move(graph);
    Rr = std::move(rr);
    // Read from IntData, not from graph, which was emptied by the move above.
    Nav.RrMinutes = IntData.RrMinutes;
    Nav.MinuteCount = static_cast<int>(IntData.MinuteHr.size());
    Nav.MinuteFirstRr = std::move(minuteFirstRr);
    // Assigned directly and not through SetRrZoom, so loading a card does not start the caption
    // timer.
    Nav.RrZoom = 256;
    Nav.CurrentRr = 0;
    Nav.RrCursorMode = false;
    PanelRRGroups->setVisible(HasGrnData());
    // The table gets the address of the page's own Rr, so Rr must already hold the new data here.
    StringGridRR->SetData(&Rr);
    // Gives Nav the graph widths before the first positions are set below.
    PanelInt1Resize();
    Nav.SetIntFirstMinute(0);
    Nav.SetRrFirstVisible(0);
    UpdateIntScrollBar();
    UpdateRrScrollBar();
    // Must come before UpdateIntervalGraphs: a bar still at the old card's interval would differ
    // from CurrentRr and switch the cursor on.
    UpdateRrGroupsScrollBar();
    UpdateIntervalGraphs();
}

TRrGraphView TIntervalsPage::RrView() const
{
    TRrGraphView v;
    v.FirstRrInterval = Nav.RrFirstVisible;
    v.CurrentRrInterval = Nav.CurrentRr;
    v.RrCursorVisible = Nav.RrCursorMode;
    v.ShowRrNoise = ShowRrNoise;
    v.RrZoomCaptionVisible = Nav.RrZoomMarkShown;
    v.Zoom = Nav.RrZoom;
    v.RrAreas = RrAreas;
    v.RrGroupsAreas = RrGroupsAreas;
    v.LineWidth = BeatLineWidth;
    v.GainCode = BeatVZoom;
    return v;
}

// Starts from IntLayout, which keeps the areas and modes, and lays Nav's position over it. The
// position fields in IntLayout itself are not kept current, so painters need this copy.
TIntervalsGraphView TIntervalsPage::IntView() const
{
    TIntervalsGraphView v = IntLayout;
    v.Zoom = Nav.HrZoom;
    v.FirstMinute = Nav.IntFirstMinute;
    v.FirstRr = Nav.RrFirstVisible;
    v.VisibleRrCount = Nav.GetVisibleRrCount();
    v.CurrentRr = Nav.CurrentRr;
    return v;
}

void TIntervalsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PanelInt1Resize();
}

// Lays out the three graphs and passes their widths to Nav. It is called from both resizeEvent and
// SetData.
void TIntervalsPage::PanelInt1Resize()
{
    const int W = width(), H = height();
    // Height of each upper graph with its scroll bar, about a fifth of the page: H = 600 gives
    // (12000 - 320) / 100 = 116, and the beat strip gets 600 - 232 - 16 = 352. A very low page
    // gives 0.
    const int a = std::max((H * 20 - 320) / 100, 0);
    const int w = std::max(W - 8, 0);
    const int sb = ScrollBarRR->sizeHint().height();
    PaintBoxInt->setGeometry(4, 4, w, std::max(a - sb, 0));
    ScrollBarInt->setGeometry(4, 4 + a - sb, w, sb);
    PaintBoxRR->setGeometry(4, 8 + a, w, std::max(a - sb, 0));
    ScrollBarRR->setGeometry(4, 8 + 2 * a - sb, w, sb);
    PanelRRGroups->setGeometry(4, 12 + 2 * a, w, std::max(H - 2 * a - 16, 0));
    PanelRRGroupsResize();

    // Uses the heights just set by setGeometry, so the areas must be computed after the placing
    // above.
    IntLayout.Areas = ComputeHrTrendAreas(w, PaintBoxInt->height());
    RrAreas = GraphPaint::ComputeLevelGraphAreas(w, PaintBoxRR->height(), true);
    Nav.RrGraphLeft = RrAreas[GraphPaint::LvGraph].Left;
    Nav.RrGraphWidth = RrAreas[GraphPaint::LvGraph].Width;
    Nav.IntGraphWidth = IntLayout.Areas[HrGraph].Width;
    UpdateIntScrollBar();
    // The unchanged position goes through the setter again so that it is applied with the new
    // width; the same is done for the first interval below.
    Nav.SetIntFirstMinute(Nav.IntFirstMinute);
    UpdateRrScrollBar();
    Nav.SetRrFirstVisible(Nav.RrFirstVisible);
}

void TIntervalsPage::PanelRRGroupsResize()
{
    const int W = PanelRRGroups->width(), H = PanelRRGroups->height();
    const int sb = ScrollBarRRGroups->sizeHint().height();
    const int h = std::max(H - sb, 0);
    Panel3->setGeometry(0, 0, 36, h);
    PaintBoxRRGroups->setGeometry(40, 0, std::max(W - 40, 0), h);
    ScrollBarRRGroups->setGeometry(0, h, W, sb);
    const int gw = PaintBoxRRGroups->width();
    // Splits the height in two, leaving one pixel above, between and below: h = 203 gives two
    // areas of 100, at 1 and 102. An odd pixel goes to the lower one.
    const int h1 = std::max((h - 3) / 2, 0);
    RrGroupsAreas = {TGraphArea{1, 1, std::max(gw - 2, 0), h1},
                     TGraphArea{1, h1 + 2, std::max(gw - 2, 0), std::max(h - 3 - h1, 0)}};
}

void TIntervalsPage::UpdateIntScrollBar()
{
    const int count = Nav.MinuteCount;
    // Whole minutes that fit: 960 pixels at zoom 2 show 480. A recording of 1440 minutes then
    // needs the bar, and one of 480 or fewer hides it.
    const int w = Nav.IntGraphWidth / std::max(Nav.HrZoom, 1);
    ScrollBarInt->setVisible(w < count);
    if (w >= count)
        return;
    // Without the blocker setValue would fire valueChanged and run the position back through Nav.
    const QSignalBlocker block(ScrollBarInt);
    ScrollBarSteps::SetRange(ScrollBarInt, count - 1, w, (count - 1) / 10);
    ScrollBarInt->setValue(Nav.IntFirstMinute);
}

void TIntervalsPage::UpdateRrScrollBar()
{
    const int v = Nav.GetVisibleRrCount();
    ScrollBarRR->setVisible(v < Nav.RrCount());
    // At least 1, so the bar keeps a usable range even with no intervals or a single one.
    const int maximum = std::max(Nav.RrCount() - 1, 1);
    const QSignalBlocker block(ScrollBarRR);
    ScrollBarSteps::SetRange(ScrollBarRR, maximum, v, maximum / 10);
    ScrollBarRR->setValue(Nav.RrFirstVisible);
}

void TIntervalsPage::UpdateRrGroupsScrollBar()
{
    // This bar moves the cursor, not the window, so its range is the interval numbers, from 0 to
    // the last, and 0 when there are fewer than two.
    const int maximum = Nav.RrCount() < 2 ? 0 : Nav.RrCount() - 1;
    const QSignalBlocker block(ScrollBarRRGroups);
    ScrollBarSteps::SetRange(ScrollBarRRGroups, maximum, 1, maximum / 10);
    ScrollBarRRGroups->setValue(Nav.CurrentRr);
}

void TIntervalsPage::SetRrZoom(int z)
{
    Nav.SetRrZoom(z);
    // Starts the wait after which Timer2Timer takes the zoom caption away.
    Timer2->start();
    UpdateRrScrollBar();
    UpdateIntervalGraphs();
}

void TIntervalsPage::Timer2Timer()
{
    Nav.RrZoomMarkShown = false;
    Timer2->stop();
    PaintBoxRR->update();
}

// The graph and the table each hold this flag; setting it here keeps the two the same.
void TIntervalsPage::SetShowRrNoise(bool on)
{
    ShowRrNoise = on;
    StringGridRR->SetShowRrNoise(on);
    PaintBoxRR->update();
}

// Passing false for update moves the position without a repaint, and the caller must then refresh
// the graphs itself.
void TIntervalsPage::GoToIntervalsMinute(int m, bool update)
{
    Nav.GoToIntervalsMinute(m);
    if (update)
        UpdateIntervalGraphs();
}

void TIntervalsPage::SetCurrentRrInterval(int i)
{
    Nav.SetCurrentRrInterval(i);
    UpdateIntervalGraphs();
}

void TIntervalsPage::UpdateIntervalGraphs()
{
    // The beat strip's bar follows the cursor, and its moving shows the
    // cursor, whichever graph moved it.
    if (HasGrnData() && ScrollBarRRGroups->value() != Nav.CurrentRr)
        Nav.RrCursorMode = true;
    // The blockers keep these three setValue calls from entering the valueChanged handlers, which
    // would call this method again.
    for (auto [bar, value] : {std::pair{ScrollBarRR, Nav.RrFirstVisible}, std::pair{ScrollBarInt, Nav.IntFirstMinute},
                              std::pair{ScrollBarRRGroups, Nav.CurrentRr}}) {
        const QSignalBlocker block(bar);
        bar->setValue(value);
    }
    PaintBoxInt->update();
    PaintBoxRR->update();
    if (HasGrnData())
        PaintBoxRRGroups->update();
}

void TIntervalsPage::HrViewChanged(int zoom, bool barsMode, bool fullLevelMode, bool zoomPending)
{
    // Compared before the new values are stored; afterwards nothing would differ and the repaint
    // would be skipped.
    const bool changed = zoom != Nav.HrZoom || barsMode != IntLayout.BarsMode ||
                         fullLevelMode != IntLayout.FullLevelMode || zoomPending != IntLayout.ZoomPending;
    IntLayout.BarsMode = barsMode;
    IntLayout.FullLevelMode = fullLevelMode;
    IntLayout.ZoomPending = zoomPending;
    if (zoom != Nav.HrZoom) {
        Nav.SetHrZoom(zoom);
        // Another zoom changes how many minutes fit, so the bar's range and visibility are worked
        // out again.
        UpdateIntScrollBar();
    }
    if (changed)
        UpdateIntervalGraphs();
}

// Takes the values the owner settled on. They are also the base of the next request: the tool
// buttons double or halve BeatVZoom and switch BeatLineWidth.
void TIntervalsPage::SetBeatStripView(int lineWidth, int vZoom)
{
    BeatLineWidth = lineWidth;
    BeatVZoom = vZoom;
    SpeedButton1a->setIcon(CardPictures::Icon(lineWidth == 2 ? CardPictures::cpLineThick : CardPictures::cpLineThin));
    if (HasGrnData())
        PaintBoxRRGroups->update();
}

// Called just before the menu opens, so the check marks show the present state even if it was
// changed elsewhere.
void TIntervalsPage::PopupMenuIntPopup()
{
    for (QAction *z : PopupMenuInt->actions().first()->menu()->actions())
        z->setChecked(z->data().toInt() == Nav.HrZoom);
    N42->setChecked(IntLayout.BarsMode);
    N43->setChecked(IntLayout.FullLevelMode);
}

// An empty result means no hint, and the caller then hides the tooltip. While the cursor is shown
// there are no hints at all.
QString TIntervalsPage::RrGraphHintAt(int x, int y) const
{
    if (Nav.RrCursorMode || !GlobalConfig().ShowGraphHints)
        return QString();
    // Offset within the window plus the first visible interval: offset 12 with 300 first gives
    // interval 312.
    if (RrAreas[GraphPaint::LvGraph].Contains(x, y))
        return RrPaint::IntervalHint(Rr, Nav.RrOffsetAtX(x) + Nav.RrFirstVisible);
    if (RrAreas[GraphPaint::LvLeftScale].Contains(x, y) || RrAreas[GraphPaint::LvRightScale].Contains(x, y))
        return QStringLiteral("Длительность RR, мсек");
    if (RrAreas[GraphPaint::LvTimeAxis].Contains(x, y))
        return QStringLiteral("Время");
    return QString();
}

void TIntervalsPage::PaintBoxRRMouseMove(int x, int y)
{
    // RrDragging is set only by a left press inside the graph, so plain hovering does not move the
    // cursor.
    if (RrDragging)
        SetCurrentRrInterval(Nav.RrOffsetAtX(x) + Nav.RrFirstVisible);
    const QString hint = RrGraphHintAt(x, y);
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(PaintBoxRR->mapToGlobal(QPoint(x, y)), hint, PaintBoxRR);
}

void TIntervalsPage::ShowFullRR()
{
    Panels->setCurrentWidget(StringGridRR);
    StringGridRR->SelectRowOf(Nav.CurrentRr);
    StringGridRR->setFocus();
    // Makes PaintBoxRRMouseDown ignore the next press, which belongs to the double click.
    // ShowShortRR clears it, so the first press after coming back counts.
    FullRrJustShown = true;
}

void TIntervalsPage::ShowShortRR()
{
    Panels->setCurrentWidget(PanelInt1);
    PaintBoxRR->setFocus();
    FullRrJustShown = false;
    UpdateRrScrollBar();
    UpdateIntervalGraphs();
}

void TIntervalsPage::PaintBoxRRMouseDown(Qt::MouseButton button, int x, int y)
{
    if (FullRrJustShown) { // the second press of the double click that opened the table
        FullRrJustShown = false;
        return;
    }
    // Kept for the double click handler, which gets no coordinates.
    LastMouseX = x;
    LastMouseY = y;
    const TGraphArea &g = RrAreas[GraphPaint::LvGraph];
    if (button == Qt::LeftButton && g.Contains(x, y)) {
        RrDragging = true;
        SetCurrentRrInterval(Nav.RrOffsetAtX(x) + Nav.RrFirstVisible);
        return;
    }
    if (button == Qt::RightButton) {
        // With the cursor shown, a right press only removes it; the menu takes another press.
        if (Nav.RrCursorMode) {
            Nav.ClearRrCursor();
            UpdateIntervalGraphs();
        } else {
            PopupMenuRRPopup();
            PopupMenuRR->popup(PaintBoxRR->mapToGlobal(QPoint(x, y)));
        }
    }
}

void TIntervalsPage::PopupMenuRRPopup()
{
    // An entry with a submenu is the zoom list, ticked where its data equals the current zoom. The
    // others get the noise flag, which matters for the checkable noise entry.
    for (QAction *a : PopupMenuRR->actions()) {
        if (a->menu())
            for (QAction *z : a->menu()->actions())
                z->setChecked(z->data().toInt() == Nav.RrZoom);
        else
            a->setChecked(ShowRrNoise);
    }
}
