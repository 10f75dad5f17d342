/*
 * Runs the interactive side of a heart-rate trend: scrolling, zooming and placing a cursor on a
 * minute or a fragment, while HrTrendPaint does the drawing. Mouse, keys, buttons, menu and scroll
 * bar feed a few setters that clamp the request, store it in TrendView and end in RepaintGraphs,
 * which also informs the outside through OnViewChanged. Page length and the minute under the mouse
 * both derive from TrendView.HrTrendAreas, so the layout has to be computed before either is used.
 * New data, a new zoom or a new size first refreshes the scroll bar's range and then sets the
 * first minute again to clamp it.
 */
#include "HrPage.h"

#include "CardToolPictures.h"

#include "CardTexts.h"
#include "TrendLink.h"
#include "Common/ConfigFileFormat.h"
#include "Common/GraphControlUnit.h"
#include "Common/TimerSourceUnit.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <utility>
#include <climits>
#include <cstdlib>

namespace {

// Time the zoom caption stays up, counted from the latest zoom change.
constexpr int kZoomHintMs = 4000;

// The parent owns the button through Qt's object tree, so nothing here deletes it.
QToolButton *MakeButton(QWidget *parent, CardPictures::TPicture picture, const QString &hint, bool checkable)
{
    auto *b = new QToolButton(parent);
    b->setIcon(CardPictures::Icon(picture));
    b->setToolTip(hint);
    b->setCheckable(checkable);
    b->setAutoRaise(false);
    b->resize(28, 20);
    return b;
}

} // namespace

THrPage::THrPage(QWidget *parent, TTimerSource *timers) : QWidget(parent)
{
    PanelHSS = new QWidget(this);
    PaintBoxHSS = new TGraphCustomControl(PanelHSS);
    PaintBoxHSS->SetColor(Qt::white);
    // Without tracking Qt reports moves only while a button is held, and the hover hints of
    // PaintBoxHSSMouseMove would not appear.
    PaintBoxHSS->setMouseTracking(true);
    ScrollBarHSS = new QScrollBar(Qt::Horizontal, PanelHSS);
    ScrollBarHSS->hide();

    SpeedButton110 = MakeButton(this, CardPictures::cpZoomIn, QStringLiteral("Увеличить"), false);
    SpeedButton111 = MakeButton(this, CardPictures::cpZoomOut, QStringLiteral("Уменьшить"), false);
    SpeedButton112 = MakeButton(this, CardPictures::cpHrBars, QStringLiteral("Выводить уровень ЧСС в виде штрихов"), true);
    SpeedButton113 = MakeButton(this, CardPictures::cpHrFullLevel, QStringLiteral("Выводить полный уровень ЧСС"), true);
    SpeedButton114 = MakeButton(this, CardPictures::cpNearestFragment, QStringLiteral("Выводить ближайший фрагмент"), true);
    SpeedButton115 = MakeButton(this, CardPictures::cpFullEcg, QStringLiteral("Перейти на график полной ЭКГ"), false);

    PopupMenuHSS = new QMenu(this);
    auto *zooms = new QActionGroup(PopupMenuHSS);
    for (int z : {1, 2, 4, 8, 16}) {
        QAction *a = PopupMenuHSS->addAction(QStringLiteral("Увеличение ") + QString::number(z) + QStringLiteral("x"));
        a->setCheckable(true);
        a->setData(z);
        zooms->addAction(a);
        connect(a, &QAction::triggered, this, [this, z] { SetHrZoom(z); });
    }
    QMenu *find = PopupMenuHSS->addMenu(QStringLiteral("Найти"));
    NHrFindMax = find->addAction(QStringLiteral("Максимум ЧСС"));
    NHrFindMin = find->addAction(QStringLiteral("Минимум ЧСС"));
    // Reads TrendData when a search runs, so the two Find actions work on whatever SetData stored
    // last. It does no range check of its own; the search is given GetMinuteCount() as its limit.
    auto hr = [this](int m) { return TrendData.MinuteHr[m]; };
    connect(NHrFindMax, &QAction::triggered, this, [this, hr] { SetCurrentMinute(FindExtremeMinute(GetMinuteCount(), hr, true)); });
    connect(NHrFindMin, &QAction::triggered, this, [this, hr] { SetCurrentMinute(FindExtremeMinute(GetMinuteCount(), hr, false)); });
    connect(PopupMenuHSS, &QMenu::aboutToShow, this, [this] { PopupMenuHSSPopup(); });

    // Without a timer source from the caller the page takes its timer from QtTimerSource().
    Timer1 = (timers ? timers : QtTimerSource())->MakeTimer();
    Timer1->OnTimer = [this] { Timer1Timer(); };

    PaintBoxHSS->OnPaint = [this](TGraphCustomControl *) { PaintBoxHSSPaint(); };
    PaintBoxHSS->OnResize = [this](TGraphCustomControl *) { PaintBoxHSSResize(); };
    PaintBoxHSS->OnMouseDown = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        PaintBoxHSSMouseDown(b, x, y);
    };
    PaintBoxHSS->OnMouseMove = [this](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int y) {
        PaintBoxHSSMouseMove(x, y);
    };
    PaintBoxHSS->OnMouseUp = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        PaintBoxHSSMouseUp(b);
    };
    PaintBoxHSS->OnDblClick = [this](TGraphCustomControl *) { PaintBoxHSSDblClick(); };
    PaintBoxHSS->OnKeyDown = [this](TGraphCustomControl *, int &key, Qt::KeyboardModifiers shift) {
        PaintBoxHSSKeyDown(key, shift);
    };
    // Only moves made by the user should arrive here; the code that sets the bar itself blocks its
    // signals, or each scroll would call SetHrFirstMinute a second time.
    connect(ScrollBarHSS, &QScrollBar::valueChanged, this, [this](int v) { SetHrFirstMinute(v); });
    connect(SpeedButton110, &QToolButton::clicked, this, [this] { ZoomInHSS(); });
    connect(SpeedButton111, &QToolButton::clicked, this, [this] { ZoomOutHSS(); });
    connect(SpeedButton112, &QToolButton::toggled, this, [this](bool on) { SetBarsMode(on); });
    connect(SpeedButton113, &QToolButton::toggled, this, [this](bool on) { SetFullLevelMode(on); });
}

// Defined here because the header only forward-declares TButtonTimer, and the unique_ptr needs the
// complete type to destroy it.
THrPage::~THrPage() = default;

// The old first minute is passed through SetHrFirstMinute again because the new data may be
// shorter. The cursor minute is kept as it was; DrawHrTrend draws no minute cursor when it lies
// beyond the data.
void THrPage::SetData(THrTrendData data)
{
    TrendData = std::move(data);
    UpdateHrScrollBar();
    SetHrFirstMinute(TrendView.HrFirstMinute);
}

// Counts whole minutes only: a graph 724 pixels wide at zoom 16 gives 45, and the 4 pixels left
// over are not counted. The result is 0 while the graph has no width.
int THrPage::VisibleMinutes() const
{
    return TrendView.HrTrendAreas[HrGraph].Width / std::max(TrendView.HrZoom, 1);
}

// Zooms about the middle of the view. The old page length and first minute are read before HrZoom
// changes, because VisibleMinutes depends on it.
void THrPage::SetHrZoom(int z)
{
    const int oldVisible = VisibleMinutes();
    const int oldFirst = TrendView.HrFirstMinute;
    if (z < 1)
        z = 1;
    else if (z > 16)
        z = 16;
    // Zoom is a power of two from 1 to 16; a value between the steps, such as 3, falls back to 1.
    // ZoomInHSS at 16 asks for 32 and ZoomOutHSS at 1 asks for 0, and the clamp above turns these
    // into 16 and 1.
    if (z != 1 && z != 2 && z != 4 && z != 8 && z != 16)
        z = 1;
    TrendView.HrZoom = z;
    // Makes DrawHrTrend show the zoom caption until Timer1Timer clears the flag. Stopping and
    // starting the timer gives a quick series of zooms the full time after its last step.
    TrendView.HrZoomPending = true;
    Timer1->Stop();
    Timer1->Start(kZoomHintMs);
    UpdateHrScrollBar();
    // Keeps the middle minute in place. With 800 pixels, first minute 100 and zoom going from 1 to
    // 2, the middle is 400 + 100 = 500, and the new first minute is 500 - 200 = 300, which again
    // puts 500 in the middle of 400 minutes.
    SetHrFirstMinute(oldVisible / 2 + oldFirst - (TrendView.HrTrendAreas[HrGraph].Width / z) / 2);
}

// Stops its own timer, so the caption is removed once per zoom change.
void THrPage::Timer1Timer()
{
    TrendView.HrZoomPending = false;
    Timer1->Stop();
    PaintBoxHSS->update();
    if (OnViewChanged) // the intervals graph shows the same zoom caption
        OnViewChanged();
}

// Hides the bar when the whole record fits on one page. Signals are blocked because a smaller
// range can move the bar's value, which would otherwise scroll the trend from inside this update.
void THrPage::UpdateHrScrollBar()
{
    const int visible = VisibleMinutes();
    const int count = GetMinuteCount();
    const QSignalBlocker block(ScrollBarHSS);
    if (visible >= count) {
        ScrollBarHSS->hide();
        return;
    }
    // Position runs over first minutes, so the bar's range ends where the
    // last page starts.
    ScrollBarHSS->setRange(0, std::max(count - visible, 0));
    ScrollBarHSS->setPageStep(std::max(visible, 1));
    ScrollBarHSS->setSingleStep(1);
    ScrollBarHSS->show();
}

// The order of the clamps matters: first to the last minute, then up to 0 for negative requests or
// an empty record, and last back so that the final page is full. With 1440 minutes and 724
// visible, a request for 1000 becomes 716.
void THrPage::SetHrFirstMinute(int m)
{
    const int count = GetMinuteCount();
    const int visible = VisibleMinutes();
    if (m > count - 1)
        m = count - 1;
    if (m < 0)
        m = 0;
    if (m + visible - 1 > count - 1)
        m = std::max(count - visible, 0);
    TrendView.HrFirstMinute = m;
    if (ScrollBarHSS->isVisible()) {
        const QSignalBlocker block(ScrollBarHSS);
        ScrollBarHSS->setValue(m);
    }
    RepaintGraphs();
}

// Clamps the cursor to the record, with 0 for an empty one, and scrolls only as far as needed to
// show it. During a drag past the edge this is what moves the trend along.
void THrPage::SetHrCursorMinute(int m)
{
    const int count = GetMinuteCount();
    const int visible = VisibleMinutes();
    if (m < 0)
        m = 0;
    else if (m > count - 1)
        m = std::max(count - 1, 0);
    TrendView.HrCursorMinute = m;
    if (m < TrendView.HrFirstMinute)
        TrendView.HrFirstMinute = m;
    // Puts the cursor in the last visible minute: with 100 minutes visible from 0, minute 150
    // moves the first minute to 51.
    if (TrendView.HrFirstMinute < m - visible + 1)
        TrendView.HrFirstMinute = m - visible + 1;
    TrendView.HrFirstMinute = std::max(TrendView.HrFirstMinute, 0);
    if (ScrollBarHSS->isVisible()) {
        const QSignalBlocker block(ScrollBarHSS);
        ScrollBarHSS->setValue(TrendView.HrFirstMinute);
    }
    RepaintGraphs();
    if (OnCursorMinuteChanged)
        OnCursorMinuteChanged();
}

// The fragment is given by its number in the filtered list, as CurrentFragment is, and -1 draws no
// marker.
void THrPage::SetMiniFragPanel(bool shown, int filteredFragment)
{
    TrendView.MiniFragPanelShown = shown;
    TrendView.MiniFragPanelFragment = filteredFragment;
    RepaintGraphs();
}

// The two cursor modes exclude each other, so entering one always clears the other.
// SetCurrentFragment does the same in reverse.
void THrPage::SetCurrentMinute(int m)
{
    TrendView.FragmentCursorMode = false;
    TrendView.MinuteCursorMode = true;
    SetHrCursorMinute(m);
}

// Number of fragments that can be selected, which is the upper limit for the numbers
// FilteredToFragmentIndex accepts.
int THrPage::FilteredFragmentCount() const
{
    return TrendData.FilterActive ? static_cast<int>(TrendData.FilteredToCard.size())
                                  : static_cast<int>(TrendData.Fragments.size());
}

// Moves the selection without changing the cursor mode. The number counts within the filtered list
// and is clamped to it; an empty list gives -1, which maps to no fragment.
void THrPage::SelectFragment(int n)
{
    const int count = FilteredFragmentCount();
    TrendView.CurrentFragment = count == 0 ? -1 : std::clamp(n, 0, count - 1);
    const int index = TrendData.FilteredToFragmentIndex(TrendView.CurrentFragment);
    if (TrendView.FragmentCursorMode && index >= 0) {
        // Keep the fragment's minute in view, as the minute cursor does.
        const int minute = TrendData.Fragments[index].Minute;
        const int visible = VisibleMinutes();
        // A fragment already in view leaves the scroll position alone; one outside it is brought
        // to the middle of the page.
        if (minute < TrendView.HrFirstMinute || minute >= TrendView.HrFirstMinute + visible)
            SetHrFirstMinute(minute - visible / 2);
    }
    RepaintGraphs();
    if (OnFragmentSelected)
        OnFragmentSelected();
}

void THrPage::SetCurrentFragment(int n)
{
    TrendView.MinuteCursorMode = false;
    TrendView.FragmentCursorMode = true;
    SelectFragment(n);
}

void THrPage::ClearCursorMode()
{
    TrendView.MinuteCursorMode = false;
    TrendView.FragmentCursorMode = false;
    SetHrFirstMinute(TrendView.HrFirstMinute);
}

// Each button's hint names what its next click does.
void THrPage::SetBarsMode(bool on)
{
    // setChecked below emits toggled, which calls this method again. By then the flag and the
    // button both hold the new state, so the nested call returns here; the flag must therefore be
    // stored before the button is set.
    if (TrendView.HrBarsMode == on && SpeedButton112->isChecked() == on)
        return;
    TrendView.HrBarsMode = on;
    if (SpeedButton112->isChecked() != on)
        SpeedButton112->setChecked(on);
    SpeedButton112->setIcon(CardPictures::Icon(on ? CardPictures::cpHrGraph : CardPictures::cpHrBars));
    SpeedButton112->setToolTip(on ? QStringLiteral("Выводить уровень ЧСС в виде графика")
                                  : QStringLiteral("Выводить уровень ЧСС в виде штрихов"));
    RepaintGraphs();
}

void THrPage::SetFullLevelMode(bool on)
{
    // Ends the nested call made by the toggled signal, in the same way as in SetBarsMode.
    if (TrendView.HrFullLevelMode == on && SpeedButton113->isChecked() == on)
        return;
    TrendView.HrFullLevelMode = on;
    if (SpeedButton113->isChecked() != on)
        SpeedButton113->setChecked(on);
    SpeedButton113->setIcon(CardPictures::Icon(on ? CardPictures::cpHrShortLevel : CardPictures::cpHrFullLevel));
    SpeedButton113->setToolTip(on ? QStringLiteral("Выводить сокращенный уровень ЧСС")
                                  : QStringLiteral("Выводить полный уровень ЧСС"));
    RepaintGraphs();
}

// repaint() draws before it returns, so the trend follows a drag without lag, while update() only
// queues a paint. OnViewChanged is called in both cases.
void THrPage::RepaintGraphs()
{
    if (RepaintSuspended)
        PaintBoxHSS->update();
    else
        PaintBoxHSS->repaint();
    if (OnViewChanged)
        OnViewChanged();
}

void THrPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    TabSheetHSSResize();
}

// The bottom 30 pixels are kept for the button row. The scroll bar's 16 pixels are taken from the
// paint box even while the bar is hidden, so showing it does not resize the trend.
void THrPage::TabSheetHSSResize()
{
    const int w = width(), h = height();
    PanelHSS->setGeometry(4, 4, std::max(w - 8, 0), std::max(h - 30, 0));
    const int ph = PanelHSS->height();
    ScrollBarHSS->setGeometry(0, std::max(ph - 16, 0), PanelHSS->width(), 16);
    PaintBoxHSS->setGeometry(0, 0, PanelHSS->width(), std::max(ph - 16, 0));
    const int top = h - 22;
    SpeedButton110->move(8, top);
    SpeedButton111->move(38, top);
    SpeedButton112->move(74, top);
    SpeedButton113->move(104, top);
    SpeedButton114->move(140, top);
    SpeedButton115->move(176, top);
}

void THrPage::PaintBoxHSSResize()
{
    // Has to come first, since the scroll bar range and the first minute are both worked out from
    // the new graph width.
    TrendView.HrTrendAreas = ComputeHrTrendAreas(PaintBoxHSS->width(), PaintBoxHSS->height());
    UpdateHrScrollBar();
    // No paint from inside the resize: Qt paints only the area the box had
    // before (a window tiled wider keeps its old chart beside a grey strip)
    // and counts the rest as done. The new size is painted as a whole with
    // the next update.
    const bool suspended = std::exchange(RepaintSuspended, true);
    SetHrFirstMinute(TrendView.HrFirstMinute);
    RepaintSuspended = suspended;
    PaintBoxHSS->update();
}

// The layout comes from TrendView.HrTrendAreas, which follows the paint box; the image's own size
// only sets the outer frame. An image passed in should therefore have the paint box's size.
// Scratch is the one off-screen bitmap that the areas take turns using.
void THrPage::RenderTrend(QImage &image)
{
    QPainter p(&image);
    HrTrendPaint::PaintBoxHSSPaint(p, Scratch, image.width(), image.height(), TrendData, TrendView);
}

void THrPage::PaintBoxHSSPaint()
{
    const QSize size = PaintBoxHSS->size();
    if (size.isEmpty())
        return;
    // The image is allocated again only after a size change; it also stays behind as the picture
    // PageImage returns.
    if (Image.size() != size)
        Image = QImage(size, QImage::Format_RGB32);
    Image.fill(Qt::white);
    RenderTrend(Image);
    PaintBoxHSS->Canvas()->drawImage(0, 0, Image);
}

// Turns a mouse column into a minute. With the graph's left edge at 38, zoom 4 and first minute
// 100, column 58 gives 20 / 4 + 100 = 105. The result is not limited to the record, so callers
// check or clamp it.
int THrPage::MinuteAtX(int x) const
{
    return (x - TrendView.HrTrendAreas[HrGraph].Left) / std::max(TrendView.HrZoom, 1) + TrendView.HrFirstMinute;
}

void THrPage::PaintBoxHSSMouseDown(Qt::MouseButton button, int x, int y)
{
    const THrTrendAreas &a = TrendView.HrTrendAreas;
    if (button == Qt::LeftButton && a[HrGraph].Contains(x, y)) {
        // Qt keeps the mouse with the pressed control until the release,
        // which is the capture the drag needs.
        Dragging = true;
        SetCurrentMinute(MinuteAtX(x));
    } else if (button == Qt::LeftButton && a[HrFragmentStrip].Contains(x, y)) {
        // The strip has the graph's left edge and width, so the same conversion holds for it.
        const int target = MinuteAtX(x);
        int best = -1, bestDistance = 999999;
        const int count = static_cast<int>(TrendData.Fragments.size());
        for (int n = 0; n < count; ++n) {
            // The loop runs over the count of all fragments; with a filter on, numbers past the
            // filtered list map to -1 and are skipped. On equal distance the earlier fragment
            // wins, because only a smaller distance replaces it.
            const int index = TrendData.FilteredToFragmentIndex(n);
            if (index < 0)
                continue;
            const int distance = std::abs(TrendData.Fragments[index].Minute - target);
            if (distance < bestDistance)
                bestDistance = distance, best = n;
        }
        if (best >= 0)
            SetCurrentFragment(best);
    }
    // A right click first removes a cursor and opens the menu only when none is shown. It is
    // ignored during a left-button drag.
    if (!Dragging && button == Qt::RightButton) {
        if (TrendView.MinuteCursorMode || TrendView.FragmentCursorMode)
            ClearCursorMode();
        else
            PopupMenuHSS->popup(PaintBoxHSS->mapToGlobal(QPoint(x, y)));
    }
}

void THrPage::PaintBoxHSSMouseMove(int x, int y)
{
    // The mouse may be outside the graph here; SetHrCursorMinute clamps the minute and scrolls to
    // it.
    if (Dragging) {
        SetHrCursorMinute(MinuteAtX(x));
        return;
    }
    if (!GlobalConfig().ShowGraphHints) {
        QToolTip::hideText();
        return;
    }
    const THrTrendAreas &a = TrendView.HrTrendAreas;
    QString hint;
    // In minute cursor mode the box beside the cursor already shows rate and time, so the graph
    // gives no hint. Right of the record's end the hint is the bare title without a value.
    if (a[HrGraph].Contains(x, y) && !TrendView.MinuteCursorMode) {
        const int minute = MinuteAtX(x);
        hint = QStringLiteral("ЧСС");
        if (minute >= 0 && minute < GetMinuteCount())
            hint += QStringLiteral(" = ") + QString::number(TrendData.MinuteHr[minute]) + QStringLiteral(" уд/мин\nВремя = ") +
                    CardTexts::MinuteToShortHourMinText(TrendData.StartHour, TrendData.StartMinute, 0, minute);
    } else if (a[HrLeftAxis].Contains(x, y) || a[HrRightAxis].Contains(x, y)) {
        hint = QStringLiteral("Уровень ЧСС, уд/мин");
    } else if (a[HrFragmentStrip].Contains(x, y)) {
        hint = QStringLiteral("Фрагменты");
    } else if (a[HrTimeAxis].Contains(x, y)) {
        hint = QStringLiteral("Время");
    }
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(PaintBoxHSS->mapToGlobal(QPoint(x, y)), hint, PaintBoxHSS);
}

void THrPage::PaintBoxHSSMouseUp(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        Dragging = false;
}

void THrPage::PaintBoxHSSDblClick()
{
    // The handler receives no position, so the current mouse position is used.
    const QPoint p = PaintBoxHSS->mapFromGlobal(QCursor::pos());
    const THrTrendAreas &a = TrendView.HrTrendAreas;
    if (!ShowLowerPage)
        return;
    if (a[HrGraph].Contains(p.x(), p.y()))
        ShowLowerPage(false);
    else if (a[HrFragmentStrip].Contains(p.x(), p.y()))
        ShowLowerPage(true);
}

// Arrows move by 1, or by 10 with Shift. Plus and minus zoom only from the keypad.
void THrPage::PaintBoxHSSKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    const int step = (shift & Qt::ShiftModifier) ? 10 : 1;
    const bool keypad = (shift & Qt::KeypadModifier) != 0;
    if (key == Qt::Key_Plus && keypad) {
        ZoomInHSS();
        return;
    }
    if (key == Qt::Key_Minus && keypad) {
        ZoomOutHSS();
        return;
    }
    if (key == Qt::Key_Escape) {
        ClearCursorMode();
        return;
    }
    int delta = 0;
    bool absolute = false;
    int target = 0;
    switch (key) {
    case Qt::Key_Left: delta = -step; break;
    case Qt::Key_Right: delta = step; break;
    case Qt::Key_Home: absolute = true, target = 0; break;
    // One past the last minute; SetHrCursorMinute brings it back to the last one.
    case Qt::Key_End: absolute = true, target = GetMinuteCount(); break;
    default: return;
    }
    if (TrendView.MinuteCursorMode) {
        SetHrCursorMinute(absolute ? target : TrendView.HrCursorMinute + delta);
    } else if (TrendView.FragmentCursorMode) {
        // The mode is already on, so SelectFragment is enough. With no cursor shown, the branches
        // below switch one on, for fragments if their page is showing and for minutes otherwise.
        SelectFragment(absolute ? target : TrendView.CurrentFragment + delta);
    } else if (IsFragmentsPageShown && IsFragmentsPageShown()) {
        SetCurrentFragment(absolute ? target : TrendView.CurrentFragment + delta);
    } else {
        SetCurrentMinute(absolute ? target : TrendView.HrCursorMinute + delta);
    }
}

// Buttons and keys change the zoom without touching the menu, so the tick is set each time it
// opens. setChecked does not emit triggered, so this does not start another zoom.
void THrPage::PopupMenuHSSPopup()
{
    for (QAction *a : PopupMenuHSS->actions())
        if (a->isCheckable())
            a->setChecked(a->data().toInt() == TrendView.HrZoom);
}
