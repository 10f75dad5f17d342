/*
 * Shows a running live test and lets the user adjust the view. Decode drains ProbaDataFifo through
 * Decoder into Decoder.Rings and asks for a repaint; the paint box's paint event then comes back
 * to the page, which hands View and the rings to Graph. Buttons, menu items and mouse events
 * change View through the page's setters or through Graph, so View is the state that drawing and
 * input share. StartProba has to run before decoding, as it empties the rings and sets the port
 * kind that the band layout depends on.
 */
#include "ProbaPanelUnit.h"

#include "Common/RepeatButtonUnit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// BatteryColor switches between these two values. 0x8080FF is a light red when the low byte holds
// red (0xBBGGRR); read as 0xRRGGBB it would be a light blue.
constexpr int32_t kBlinkWhite = 0xFFFFFF;
constexpr int32_t kBlinkRed = 0x8080FF;

// The option pictures: a sign on a plain face when off, on a light blue one
// when on.
std::array<QIcon, 2> OptionPictures(const std::function<void(QPainter &)> &sign)
{
    std::array<QIcon, 2> icons;
    for (int on = 0; on < 2; ++on) {
        QPixmap pm(24, 24);
        pm.fill(on ? QColor(0xC8, 0xDC, 0xFF) : QColor(0xF0, 0xF0, 0xF0));
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(on ? QColor(0x00, 0x00, 0x80) : QColor(0x60, 0x60, 0x60), 2));
        // The sign draws in the 24 × 24 pixel space with the pen already set. It may change that
        // pen freely, because each picture gets a new painter.
        sign(p);
        icons[size_t(on)] = QIcon(pm);
    }
    return icons;
}

QPushButton *OptionButton(QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setFixedSize(30, 30);
    b->setIconSize(QSize(24, 24));
    // Without focus on click, pressing an option button leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

TRepeatButton *ZoomButton(QWidget *parent, const QString &caption, const QString &hint)
{
    auto *b = new TRepeatButton(parent);
    b->SetCaption(caption);
    b->SetDelayTwo(500);
    b->setFixedSize(30, 26);
    b->setToolTip(hint);
    return b;
}

} // namespace

// ---- Paint box ---------------------------------------------------------------

TProbaPaintBox::TProbaPaintBox(TProbaPanel *panel, QWidget *parent) : QWidget(parent), m_panel(panel)
{
    // Qt no longer clears the background before a paint event, which avoids flicker but obliges
    // PaintBoxProbaGraphPaint to cover the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // With tracking off, move events arrive only while some mouse button is held down.
    setMouseTracking(false);
}

void TProbaPaintBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_panel->PaintBoxProbaGraphPaint(p);
}

void TProbaPaintBox::mousePressEvent(QMouseEvent *e)
{
    m_panel->PaintBoxProbaGraphMouseDown(e->position().toPoint(), e->button(), e->modifiers() & Qt::ShiftModifier);
}

void TProbaPaintBox::mouseMoveEvent(QMouseEvent *e)
{
    m_panel->PaintBoxProbaGraphMouseMove(e->position().toPoint(), e->buttons() & Qt::LeftButton);
}

void TProbaPaintBox::mouseReleaseEvent(QMouseEvent *e)
{
    m_panel->PaintBoxProbaGraphMouseUp(e->button());
}

void TProbaPaintBox::contextMenuEvent(QContextMenuEvent *e)
{
    // No menu while a label is being dragged.
    if (m_panel->Graph.Dragging())
        return;
    // The items are brought in line with View just before the menu appears, so nothing else has to
    // keep their check marks and enabled state current.
    m_panel->PopupMenuProbaPopup();
    // popup() returns at once; the chosen item arrives later through its triggered signal.
    m_panel->PopupMenuProba->popup(e->globalPos());
}

void TProbaPaintBox::resizeEvent(QResizeEvent *)
{
    // The bands are laid out from the box's size, so they must be recomputed whenever it changes.
    m_panel->PanelProbaGraphResize();
}

// ---- Page ----------------------------------------------------------------------

TProbaPanel::TProbaPanel(QWidget *parent) : QWidget(parent)
{
    // The widgets, the menu and the timers made here get a Qt parent, which deletes them; the page
    // never deletes them by hand.
    PanelProbaGraph = new QWidget(this);
    PaintBoxProbaGraph = new TProbaPaintBox(this, PanelProbaGraph);
    auto *graphLayout = new QVBoxLayout(PanelProbaGraph);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    graphLayout->addWidget(PaintBoxProbaGraph);

    PopupMenuProba = new QMenu(this);
    MenuDeleteLastLabel = PopupMenuProba->addAction(QStringLiteral("Удалить последнюю метку"));
    MenuDeleteAllLabels = PopupMenuProba->addAction(QStringLiteral("Удалить все метки"));
    PopupMenuProba->addSeparator();
    MenuShowGrid = PopupMenuProba->addAction(QStringLiteral("Показывать сетку"));
    ShowLabelAxes = PopupMenuProba->addAction(QStringLiteral("Показывать оси меток"));
    MenuShowGrid->setCheckable(true);
    ShowLabelAxes->setCheckable(true);
    connect(MenuDeleteLastLabel, &QAction::triggered, this, &TProbaPanel::MenuDeleteLastLabelClick);
    connect(MenuDeleteAllLabels, &QAction::triggered, this, &TProbaPanel::MenuDeleteAllLabelsClick);
    // The checkable items use triggered and not toggled: setChecked in PopupMenuProbaPopup emits
    // toggled but not triggered, so refreshing a check mark does not flip the option again.
    connect(MenuShowGrid, &QAction::triggered, this, &TProbaPanel::MenuShowGridClick);
    connect(ShowLabelAxes, &QAction::triggered, this, &TProbaPanel::ShowLabelAxesClick);

    TimerProbaMonitor = new QTimer(this);
    // At 200 ECG entries a second, one interval of 100 ms covers about 20 entries.
    TimerProbaMonitor->setInterval(100);
    TimerBlinkBattery = new QTimer(this);
    // The colour changes every 500 ms, so a full white and red cycle takes one second.
    TimerBlinkBattery->setInterval(500);
    connect(TimerBlinkBattery, &QTimer::timeout, this, &TProbaPanel::TimerBlinkBatteryTimer);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives the graph all spare height; the button row keeps the height it asks for.
    layout->addWidget(PanelProbaGraph, 1);
    layout->addWidget(BuildButtons());
}

// Creates the button row and returns it without placing it; the constructor adds it to the page's
// layout.
QWidget *TProbaPanel::BuildButtons()
{
    PanelProbaButton = new QWidget(this);
    QWidget *b = PanelProbaButton;
    LabelVZoom = new QLabel(QStringLiteral("Масштаб уровня"), b);
    ButtonVZoomMinus = ZoomButton(b, QStringLiteral("−"), QStringLiteral("Уменьшить масштаб по вертикали"));
    ButtonVZoomPlus = ZoomButton(b, QStringLiteral("+"), QStringLiteral("Увеличить масштаб по вертикали"));
    LabelHZoom = new QLabel(QStringLiteral("Масштаб времени"), b);
    ButtonHZoomMinus = ZoomButton(b, QStringLiteral("−"), QStringLiteral("Уменьшить масштаб по горизонтали"));
    ButtonHZoomPlus = ZoomButton(b, QStringLiteral("+"), QStringLiteral("Увеличить масштаб по горизонтали"));
    // Each call moves the zoom by one step, however often the button repeats, and the setters stop
    // it at the ends of the range. The buttons are descendants of the page, which is why capturing
    // this is enough.
    ButtonVZoomMinus->OnClick = [this](TRepeatButton *) { ButtonVZoomMinusClick(); };
    ButtonVZoomPlus->OnClick = [this](TRepeatButton *) { ButtonVZoomPlusClick(); };
    ButtonHZoomMinus->OnClick = [this](TRepeatButton *) { ButtonHZoomMinusClick(); };
    ButtonHZoomPlus->OnClick = [this](TRepeatButton *) { ButtonHZoomPlusClick(); };

    ImageListLabelsMarks = OptionPictures([](QPainter &p) {
        p.drawLine(5, 12, 19, 12);
        p.drawLine(5, 7, 5, 17);
        p.drawLine(19, 7, 19, 17);
    });
    ImageListAxesMode = OptionPictures([](QPainter &p) {
        // Only the style of the current pen is changed, so the on or off colour and the width of 2
        // chosen by OptionPictures stay.
        QPen pen = p.pen();
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.drawLine(8, 3, 8, 21);
        p.drawLine(16, 3, 16, 21);
    });
    ImageListAccelMode = OptionPictures([](QPainter &p) {
        p.drawLine(6, 18, 6, 6);
        p.drawLine(6, 18, 18, 18);
        p.drawLine(6, 18, 14, 10);
    });
    // The option buttons get no picture here. SetLabelType, SetShowAxes and SetShowAccel put it
    // on, first when StartProba calls them, so the picture arrays above must be filled by then.
    ButtonLabelType = OptionButton(b);
    ButtonShowAxes = OptionButton(b);
    ButtonAccel = OptionButton(b);
    LabelLabelsMode = new QLabel(QStringLiteral("Метки"), b);
    LabelAxes = new QLabel(QStringLiteral("Оси"), b);
    LabelAccelMode = new QLabel(QStringLiteral("Акселерометр"), b);
    connect(ButtonLabelType, &QPushButton::clicked, this, &TProbaPanel::ButtonLabelTypeClick);
    connect(ButtonShowAxes, &QPushButton::clicked, this, &TProbaPanel::ButtonShowAxesClick);
    connect(ButtonAccel, &QPushButton::clicked, this, &TProbaPanel::ButtonAccelClick);

    ButtonProbaPause = new QPushButton(QStringLiteral("Пауза"), b);
    ButtonProbaPause->setToolTip(QStringLiteral("Приостановить/возобновить вывод графика"));
    ButtonProbaPause->setMinimumWidth(100);
    connect(ButtonProbaPause, &QPushButton::clicked, this, &TProbaPanel::ButtonProbaPauseClick);
    ButtonStopProba = new QPushButton(QStringLiteral("Стоп"), b);
    ButtonStopProba->setToolTip(QStringLiteral("Завершить режим функциональной пробы"));
    ButtonStopProba->setMinimumWidth(100);

    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(LabelVZoom);
    row->addWidget(ButtonVZoomMinus);
    row->addWidget(ButtonVZoomPlus);
    row->addSpacing(16);
    row->addWidget(LabelHZoom);
    row->addWidget(ButtonHZoomMinus);
    row->addWidget(ButtonHZoomPlus);
    row->addSpacing(16);
    row->addWidget(ButtonLabelType);
    row->addWidget(LabelLabelsMode);
    row->addWidget(ButtonShowAxes);
    row->addWidget(LabelAxes);
    row->addWidget(ButtonAccel);
    row->addWidget(LabelAccelMode);
    // The stretch pushes the pause and stop buttons to the right end of the row.
    row->addStretch(1);
    row->addWidget(ButtonProbaPause);
    row->addWidget(ButtonStopProba);
    return b;
}

// Goes through the setters rather than writing View directly where a button shows the option, so
// that picture, tool tip and state agree from the start. ProbaDataFifo is not emptied here.
void TProbaPanel::StartProba(int portKind, bool framed, const std::array<int16_t, 3> &accelOffset)
{
    Decoder.Reset();
    // Must be set before PanelProbaGraphResize below, which lays out the bands for this port kind.
    View.PortKind = portKind;
    SetLabelType(0);
    SetShowAxes(true);
    SetShowAccel(false);
    View.Labels.clear();
    SetShowGrid(true);
    SetHZoom(4);
    SetVZoom(2);
    View.BatteryColor = kBlinkWhite;
    // Accelerometer packets exist only in the framed Bluetooth stream. Port kind 3 with the older
    // stream therefore hides the button and its caption, as COM and USB do.
    const bool accel = portKind == 3 && framed;
    View.AccelAvailable = accel;
    ButtonAccel->setVisible(accel);
    LabelAccelMode->setVisible(accel);
    // Decoder.Reset keeps the offsets of the previous test, so they are replaced here. Without the
    // accelerometer the old ones may stay, since only accelerometer packets add them.
    if (accel)
        Decoder.Rings.ProbaAccelOffset = accelOffset;
    // A test started after a paused one would otherwise decode nothing, because Decode returns at
    // once while m_paused is set.
    SetPaused(false);
    PanelProbaGraphResize();
    TimerProbaMonitor->start();
    TimerBlinkBattery->stop();
    // The flag must match the timer, because painting touches the timer only when the flag and the
    // wanted state differ. Left true with the timer stopped, it would keep the next blink from
    // starting.
    View.BlinkRunning = false;
}

// Leaves the rings and labels alone, so the last picture can still be painted; the next StartProba
// clears them.
void TProbaPanel::EndProba()
{
    TimerProbaMonitor->stop();
    TimerBlinkBattery->stop();
    View.BlinkRunning = false;
    ButtonProbaPause->setText(QStringLiteral("Пауза"));
    // Ends a label drag that was still going on when the test ended.
    Graph.MouseUp();
}

void TProbaPanel::DecodeComProbaStream()
{
    if (Decoder.DecodeLeadPairs(ProbaDataFifo))
        Repaint();
}

void TProbaPanel::DecodeUsbProbaStream()
{
    if (Decoder.DecodeLeadPairs(ProbaDataFifo))
        Repaint();
}

void TProbaPanel::DecodeBthProbaStream(int variant)
{
    // Variant 1 is the older stream of four-byte sets; any other value is decoded as frames.
    const bool repaint = variant == 1 ? Decoder.DecodeLeadQuads(ProbaDataFifo) : Decoder.DecodeFrames(ProbaDataFifo);
    if (repaint)
        Repaint();
}

void TProbaPanel::Decode(int portKind, int variant)
{
    // The bytes stay in ProbaDataFifo during a pause and are decoded by the first call after it,
    // so the graph catches up in one step. Ten seconds of lead pairs, for example, leave 200 × 10
    // × 2 = 4,000 bytes waiting.
    if (m_paused)
        return;
    switch (portKind) {
    case 1: DecodeComProbaStream(); break;
    case 2: DecodeUsbProbaStream(); break;
    case 3: DecodeBthProbaStream(variant); break;
    default: break;
    }
}

void TProbaPanel::Repaint()
{
    PaintBoxProbaGraph->update();
}

void TProbaPanel::SetShowGrid(bool on)
{
    View.ShowGrid = on;
    Repaint();
}

void TProbaPanel::SetLabelType(int type)
{
    // Any nonzero type becomes 1, because the value indexes a two-element picture array and
    // ButtonLabelTypeClick flips it as 1 - LabelType.
    View.LabelType = type ? 1 : 0;
    ButtonLabelType->setIcon(ImageListLabelsMarks[size_t(View.LabelType)]);
    ButtonLabelType->setToolTip(View.LabelType ? QStringLiteral("Метки уровня") : QStringLiteral("Метки времени"));
}

// Both the axes button and the menu item end up here, so the button's picture follows a change
// made in the menu.
void TProbaPanel::SetShowAxes(bool on)
{
    View.ShowAxes = on;
    ButtonShowAxes->setIcon(ImageListAxesMode[on ? 1 : 0]);
    Repaint();
}

void TProbaPanel::SetShowAccel(bool on)
{
    View.ShowAccel = on;
    ButtonAccel->setIcon(ImageListAccelMode[on ? 1 : 0]);
    Repaint();
}

void TProbaPanel::SetPaused(bool on)
{
    m_paused = on;
    ButtonProbaPause->setText(on ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
}

void TProbaPanel::SetHZoom(int zoom)
{
    // The click handlers pass zoom ± 1 unchecked and rely on this clamp: minus at 0 asks for -1
    // and stays at 0, plus at MaxZoom stays at MaxZoom.
    View.HZoom = std::clamp(zoom, 0, ProbaScale::MaxZoom);
    Repaint();
}

void TProbaPanel::SetVZoom(int zoom)
{
    View.VZoom = std::clamp(zoom, 0, ProbaScale::MaxZoom);
    Repaint();
}

void TProbaPanel::PanelProbaGraphResize()
{
    // View.Bands is the output. It depends on the port kind and the box's size, so this has to run
    // after either of them changes.
    ProbaBandLayout(View.PortKind, PaintBoxProbaGraph->width(), PaintBoxProbaGraph->height(), View.Bands);
    Repaint();
}

void TProbaPanel::PopupMenuProbaPopup()
{
    MenuDeleteLastLabel->setEnabled(ProbaLabelCount() > 0);
    MenuDeleteAllLabels->setEnabled(ProbaLabelCount() > 0);
    MenuShowGrid->setChecked(View.ShowGrid);
    ShowLabelAxes->setChecked(View.ShowAxes);
}

void TProbaPanel::MenuDeleteLastLabelClick()
{
    // pop_back on an empty vector is undefined, so the check stands here as well as in the menu's
    // enabled state.
    if (!View.Labels.empty()) {
        View.Labels.pop_back();
        Repaint();
    }
}

void TProbaPanel::MenuDeleteAllLabelsClick()
{
    View.Labels.clear();
    Repaint();
}

void TProbaPanel::TimerBlinkBatteryTimer()
{
    View.BatteryColor = View.BatteryColor == kBlinkWhite ? kBlinkRed : kBlinkWhite;
    // Unlike update(), repaint() paints before it returns, so PaintBoxProbaGraphPaint runs inside
    // this slot and may stop the very timer that called it.
    PaintBoxProbaGraph->repaint();
}

void TProbaPanel::PaintBoxProbaGraphPaint(QPainter &painter)
{
    // Covers the whole box, since Qt does not erase it under WA_OpaquePaintEvent.
    painter.fillRect(PaintBoxProbaGraph->rect(), palette().window());
    const bool blink = Graph.Paint(painter, View, Decoder.Rings);
    // The timer is touched only when the answer changes. start() on a running QTimer begins its
    // interval anew, so with a repaint about every 100 ms the 500 ms would never run out and the
    // colour would never change.
    if (blink != View.BlinkRunning) {
        View.BlinkRunning = blink;
        if (blink)
            TimerBlinkBattery->start();
        else
            TimerBlinkBattery->stop();
    }
}

void TProbaPanel::PaintBoxProbaGraphMouseDown(QPoint pos, Qt::MouseButton button, bool shift)
{
    if (button != Qt::LeftButton)
        return;
    // The cursor disappears only when Graph accepts the press; any other left click leaves
    // everything as it was.
    if (Graph.MouseDown(View, pos, shift)) {
        QToolTip::hideText();
        HideMouseCursor();
        Repaint();
    }
}

void TProbaPanel::PaintBoxProbaGraphMouseMove(QPoint pos, bool captured)
{
    if (!Graph.Dragging())
        return;
    // A drag is on but the left button is no longer down, so its release did not arrive here. The
    // drag ends without applying this position.
    if (!captured) {
        Graph.MouseUp();
        ShowMouseCursor();
        return;
    }
    Graph.MouseMove(View, pos);
    Repaint();
}

void TProbaPanel::PaintBoxProbaGraphMouseUp(Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    // Runs for every left release, also without a drag; unsetting a cursor that was not set
    // changes nothing.
    Graph.MouseUp();
    ShowMouseCursor();
}

void TProbaPanel::ShowMouseCursor()
{
    PaintBoxProbaGraph->unsetCursor();
}

void TProbaPanel::HideMouseCursor()
{
    PaintBoxProbaGraph->setCursor(Qt::BlankCursor);
}
