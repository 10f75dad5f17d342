#include "IntervalsPage.h"

#include "FullRrTable.h"

#include "Common/GraphControlUnit.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QStackedLayout>
#include <QTimer>

namespace {
// Qt keys as the virtual key codes the navigator takes.
int VirtualKey(int key)
{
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

TIntervalsPage::TIntervalsPage(QWidget *parent) : QWidget(parent)
{
    PanelInt1 = new QWidget(this);
    StringGridRR = new TFullRrTable(this);
    Panels = new QStackedLayout(this);
    Panels->addWidget(PanelInt1);
    Panels->addWidget(StringGridRR);
    PaintBoxInt = new TGraphCustomControl(PanelInt1);
    PaintBoxRR = new TGraphCustomControl(PanelInt1);
    PaintBoxRRGroups = new TGraphCustomControl(PanelInt1);
    ScrollBarRR = new QScrollBar(Qt::Horizontal, PanelInt1);
    SpeedButtonRRtoFullECG = new QToolButton(PanelInt1);
    SpeedButtonRRtoFullECG->setText(QStringLiteral("∿"));
    SpeedButtonRRtoFullECG->setToolTip(QStringLiteral("Перейти на график полной ЭКГ"));
    SpeedButtonRRtoFullECG->resize(28, 20);
    SpeedButtonRRtoFullECG->setEnabled(false);
    StringGridRR->OnShowInterval = [this](int i) {
        Nav.SetRrFirstVisible(i - Nav.GetVisibleRrCount() / 2);
        Nav.SetCurrentRr(i);
        ShowShortRR();
    };
    StringGridRR->OnCentreInterval = [this](int i) {
        Nav.SetRrFirstVisible(i - Nav.GetVisibleRrCount() / 2);
        ShowShortRR();
    };
    StringGridRR->OnShowShortRR = [this] { ShowShortRR(); };
    StringGridRR->OnToggleNoise = [this] { SetShowRrNoise(!ShowRrNoise); };
    PaintBoxRR->OnDblClick = [this](TGraphCustomControl *) {
        if (RrAreas[GraphPaint::LvGraph].Contains(LastMouseX, LastMouseY))
            ShowFullRR();
    };
    Timer2 = new QTimer(this);
    Timer2->setInterval(4000);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });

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
            if (key == Qt::Key_Plus || key == Qt::Key_Minus)
                Timer2->start();
            UpdateRrScrollBar();
            UpdateIntervalGraphs();
        }
    };
    PaintBoxInt->OnKeyDown = [this](TGraphCustomControl *, int &key, Qt::KeyboardModifiers shift) {
        if (Nav.IntGraphKey(VirtualKey(key), shift & Qt::ShiftModifier))
            UpdateIntervalGraphs();
    };
    PaintBoxRR->OnMouseDown = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        PaintBoxRRMouseDown(b, x, y);
    };
    PaintBoxRR->OnMouseMove = [this](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int) {
        if (RrDragging)
            SetCurrentRrInterval(Nav.RrOffsetAtX(x) + Nav.RrFirstVisible);
    };
    PaintBoxRR->OnMouseUp = [this](TGraphCustomControl *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        RrDragging = false;
    };
    PaintBoxInt->OnMouseDown = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        PaintBoxRR->setFocus();
        const TGraphArea &g = IntLayout.Areas[HrGraph];
        if (b == Qt::LeftButton && g.Contains(x, y))
            GoToIntervalsMinute((x - g.Left) / std::max(IntLayout.Zoom, 1) + Nav.IntFirstMinute, true);
    };
    PaintBoxRRGroups->OnMouseDown = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x,
                                           int) {
        PaintBoxRR->setFocus();
        if (b == Qt::LeftButton)
            Nav.RrGroupsLastX = x;
    };
    PaintBoxRRGroups->OnMouseMove = [this](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int) {
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
            return;
        Nav.RrGroupsDragTo(x, Rr.At(Nav.CurrentRr).RR);
        UpdateIntervalGraphs();
    };
    connect(ScrollBarRR, &QScrollBar::valueChanged, this, [this](int v) {
        if (v == Nav.RrFirstVisible)
            return;
        Nav.SetRrFirstVisible(v);
        UpdateIntervalGraphs();
    });

    PopupMenuRR = new QMenu(this);
    QMenu *zoom = PopupMenuRR->addMenu(QStringLiteral("Увеличение"));
    auto *group = new QActionGroup(zoom);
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

void TIntervalsPage::SetData(TIntervalsGraphData graph, TRrGraphData rr, std::function<int(int)> minuteFirstRr)
{
    IntData = std::move(graph);
    Rr = std::move(rr);
    Nav.RrMinutes = IntData.RrMinutes;
    Nav.MinuteCount = static_cast<int>(IntData.MinuteHr.size());
    Nav.MinuteFirstRr = std::move(minuteFirstRr);
    Nav.RrZoom = 256;
    Nav.CurrentRr = 0;
    Nav.RrCursorMode = false;
    PaintBoxRRGroups->setVisible(HasGrnData());
    StringGridRR->SetData(&Rr);
    PanelInt1Resize();
    Nav.SetIntFirstMinute(0);
    Nav.SetRrFirstVisible(0);
    UpdateRrScrollBar();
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
    return v;
}

TIntervalsGraphView TIntervalsPage::IntView() const
{
    TIntervalsGraphView v = IntLayout;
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

void TIntervalsPage::PanelInt1Resize()
{
    const int W = width(), H = height();
    const int a = std::max((H * 20 - 320) / 100, 0);
    const int w = std::max(W - 8, 0);
    PaintBoxInt->setGeometry(4, 4, w, a);
    const int sb = ScrollBarRR->sizeHint().height();
    PaintBoxRR->setGeometry(4, 8 + a, w, std::max(a - sb, 0));
    ScrollBarRR->setGeometry(4, 8 + 2 * a - sb, w, sb);
    SpeedButtonRRtoFullECG->move(std::max(4 + w - 30, 4), 10 + a);
    SpeedButtonRRtoFullECG->raise();
    const int gh = std::max(H - 2 * a - 16, 0);
    PaintBoxRRGroups->setGeometry(4, 12 + 2 * a, w, gh);

    IntLayout.Areas = ComputeHrTrendAreas(w, a);
    RrAreas = GraphPaint::ComputeLevelGraphAreas(w, PaintBoxRR->height(), true);
    const int h1 = std::max((gh - 3) / 2, 0);
    RrGroupsAreas = {TGraphArea{1, 1, std::max(w - 2, 0), h1}, TGraphArea{1, h1 + 2, std::max(w - 2, 0),
                                                                           std::max(gh - 3 - h1, 0)}};
    Nav.RrGraphLeft = RrAreas[GraphPaint::LvGraph].Left;
    Nav.RrGraphWidth = RrAreas[GraphPaint::LvGraph].Width;
    Nav.IntGraphWidth = IntLayout.Areas[HrGraph].Width;
    Nav.HrZoom = std::max(IntLayout.Zoom, 1);
    UpdateRrScrollBar();
    Nav.SetRrFirstVisible(Nav.RrFirstVisible);
}

void TIntervalsPage::UpdateRrScrollBar()
{
    const int v = Nav.GetVisibleRrCount();
    ScrollBarRR->setVisible(v < Nav.RrCount());
    QSignalBlocker block(ScrollBarRR);
    ScrollBarRR->setRange(0, std::max(Nav.RrCount() - v, 1));
    ScrollBarRR->setPageStep(v);
    ScrollBarRR->setSingleStep(1);
    ScrollBarRR->setValue(Nav.RrFirstVisible);
}

void TIntervalsPage::SetRrZoom(int z)
{
    Nav.SetRrZoom(z);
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

void TIntervalsPage::SetShowRrNoise(bool on)
{
    ShowRrNoise = on;
    StringGridRR->SetShowRrNoise(on);
    PaintBoxRR->update();
}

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
    {
        QSignalBlocker block(ScrollBarRR);
        ScrollBarRR->setValue(Nav.RrFirstVisible);
    }
    PaintBoxInt->update();
    PaintBoxRR->update();
    if (HasGrnData())
        PaintBoxRRGroups->update();
}

void TIntervalsPage::ShowFullRR()
{
    Panels->setCurrentWidget(StringGridRR);
    StringGridRR->SelectRowOf(Nav.CurrentRr);
    StringGridRR->setFocus();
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
    LastMouseX = x;
    LastMouseY = y;
    const TGraphArea &g = RrAreas[GraphPaint::LvGraph];
    if (button == Qt::LeftButton && g.Contains(x, y)) {
        RrDragging = true;
        SetCurrentRrInterval(Nav.RrOffsetAtX(x) + Nav.RrFirstVisible);
        return;
    }
    if (button == Qt::RightButton) {
        if (Nav.RrCursorMode) {
            Nav.ClearRrCursor();
            UpdateIntervalGraphs();
        } else {
            PopupMenuRRPopup(PaintBoxRR->mapToGlobal(QPoint(x, y)));
        }
    }
}

void TIntervalsPage::PopupMenuRRPopup(const QPoint &at)
{
    for (QAction *a : PopupMenuRR->actions()) {
        if (a->menu())
            for (QAction *z : a->menu()->actions())
                z->setChecked(z->data().toInt() == Nav.RrZoom);
        else
            a->setChecked(ShowRrNoise);
    }
    PopupMenuRR->popup(at);
}
