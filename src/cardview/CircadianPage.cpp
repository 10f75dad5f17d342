/*
 * Builds a page with a heart-rate chart, a day/night bar and statistics labels, and turns mouse,
 * key and menu input into requests. Input does not edit ChartData: a new bound or a period swap
 * goes out through MoveMarkedPeriodBound or SetMarkedPeriodDay, and shows here once SetData brings
 * the changed data back. Both boxes share one set of handlers, one ActiveBound and one Dragging
 * flag. The areas computed when a box is resized serve both painting and hit testing.
 */
#include "CircadianPage.h"

#include "TrendLink.h"
#include "Common/GraphControlUnit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPainter>

TCircadianPage::TCircadianPage(QWidget *parent) : QWidget(parent)
{
    LabelCirHeader = new QLabel(QStringLiteral("Частота сердечных сокращений"), this);
    QFont header = LabelCirHeader->font();
    header.setBold(true);
    LabelCirHeader->setFont(header);
    CircadeBox = new TGraphCustomControl(this);
    TimeBox = new TGraphCustomControl(this);
    for (QLabel **label : {&LabelCir1, &LabelCir2, &LabelCir3, &LabelCir4, &LabelCir5x, &LabelCir6})
        *label = new QLabel(this);
    QFont bold = LabelCir6->font();
    bold.setBold(true);
    LabelCir6->setFont(bold);

    PopupCircadeMenu = new QMenu(this);
    MenuItem19 = PopupCircadeMenu->addAction(QStringLiteral("Постоянный уровень ЧСС"));
    MenuItem19->setCheckable(true);
    MenuItem20 = PopupCircadeMenu->addAction(QStringLiteral("Поменять период День <-> Ночь"));
    MenuItem20->setCheckable(true);
    connect(MenuItem19, &QAction::triggered, this, [this] { SetCircadianZeroBasedHr(!ZeroBasedHr); });
    connect(MenuItem20, &QAction::triggered, this, [this] {
        if (SetMarkedPeriodDay)
            SetMarkedPeriodDay(!ChartData.MarkedIsDay);
    });
    // A click flips a checkable action's own mark, even when SetMarkedPeriodDay is unset and
    // nothing is swapped. Setting both marks from the page state just before each showing keeps
    // the menu true to it.
    connect(PopupCircadeMenu, &QMenu::aboutToShow, this, [this] { PopupCircadeMenuPopup(); });

    BindControl(CircadeBox, false);
    BindControl(TimeBox, true);
}

void TCircadianPage::BindControl(TGraphCustomControl *box, bool bar)
{
    box->SetColor(Qt::white);
    box->SetTabStop(true);
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, this,
            [this, box](const QPoint &p) { PopupCircadeMenu->popup(box->mapToGlobal(p)); });
    // Picks the area at the time of each event, so the handlers see the layout of the latest
    // resize. The handlers copy this lambda because the local one ends with BindControl.
    auto area = [this, bar]() -> const TGraphArea & { return bar ? TimeBoxAreas[DnBar] : CircadeAreas[HrGraph]; };
    box->OnResize = [this, box, bar](TGraphCustomControl *) {
        if (bar)
            TimeBoxAreas = ComputeDayNightAreas(box->width(), box->height());
        else
            CircadeAreas = ComputeHrTrendAreas(box->width(), box->height());
        box->update();
    };
    box->OnPaint = [this, bar](TGraphCustomControl *c) {
        PaintOffScreen(c, Image, [this, bar](QImage &img) { bar ? RenderBar(img) : RenderChart(img); });
    };
    // Only the press is tested against the area. Moves are not, so a drag can go on outside it,
    // and x - area.Left may then be negative or exceed the width.
    box->OnMouseDown = [this, area](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        if (b == Qt::LeftButton && area().Contains(x, y))
            PressAt(area(), x);
    };
    box->OnMouseMove = [this, area](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int) {
        if (Dragging)
            DragTo(area(), x);
    };
    box->OnMouseUp = [this](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        if (b == Qt::LeftButton)
            Dragging = false;
    };
    box->OnKeyDown = [this](TGraphCustomControl *, int &key, Qt::KeyboardModifiers shift) { KeyDown(key, shift); };
}

void TCircadianPage::PressAt(const TGraphArea &area, int x)
{
    Dragging = true;
    const int n = ChartData.MinuteCount();
    // The callback carries a minute but not which bound it is for. ActiveBound is therefore set
    // first, so that ActivePeriodBound() already gives the bound nearer the press when the
    // callback runs.
    ActiveBound = NearerPeriodBound(x - area.Left, area.Width, n, {ChartData.Begin, ChartData.End});
    if (MoveMarkedPeriodBound)
        MoveMarkedPeriodBound(CircadianMinuteAt(x - area.Left, area.Width, n));
}

void TCircadianPage::DragTo(const TGraphArea &area, int x)
{
    if (MoveMarkedPeriodBound)
        MoveMarkedPeriodBound(CircadianMinuteAt(x - area.Left, area.Width, ChartData.MinuteCount()));
}

void TCircadianPage::KeyDown(int key, Qt::KeyboardModifiers shift)
{
    const int step = (shift & Qt::ShiftModifier) ? 10 : 1;
    // Bound 2 is End and any other value is Begin. With End at 480, Shift+Right requests minute
    // 490. Nothing is clamped here: with Begin at 0, Left requests -1.
    const int bound = ActiveBound == 2 ? ChartData.End : ChartData.Begin;
    if (!MoveMarkedPeriodBound)
        return;
    if (key == Qt::Key_Left)
        MoveMarkedPeriodBound(bound - step);
    else if (key == Qt::Key_Right)
        MoveMarkedPeriodBound(bound + step);
}

void TCircadianPage::SetData(TCircadianChartData data, const TCircadianStats &s)
{
    ChartData = std::move(data);
    LabelCir1->setText(s.DayLine);
    LabelCir2->setText(s.NightLine);
    LabelCir3->setText(s.DayHrLine);
    LabelCir4->setText(s.NightHrLine);
    LabelCir5x->setText(s.RecordingLine);
    LabelCir6->setText(s.IndexLine);
    // No layout manages these labels, so each has to be fitted to its new text by hand.
    for (QLabel *label : {LabelCir1, LabelCir2, LabelCir3, LabelCir4, LabelCir5x, LabelCir6})
        label->adjustSize();
    CircadeBox->update();
    TimeBox->update();
}

void TCircadianPage::SetCircadianZeroBasedHr(bool on)
{
    // The painter receives this flag as fullRange, which affects the scale of the chart but not
    // the bar.
    ZeroBasedHr = on;
    CircadeBox->update();
    TimeBox->update();
}

void TCircadianPage::PopupCircadeMenuPopup()
{
    MenuItem19->setChecked(ZeroBasedHr);
    MenuItem20->setChecked(ChartData.MarkedIsDay);
}

// The size comes from the image but the areas come from the last resize of CircadeBox, so the two
// match only when the image has the size of that box. Scratch holds one area at a time while it is
// composed.
void TCircadianPage::RenderChart(QImage &image)
{
    QPainter p(&image);
    CircadianPaint::CircadeBoxPaint(p, Scratch, image.width(), image.height(), CircadeAreas, ChartData, ZeroBasedHr);
}

void TCircadianPage::RenderBar(QImage &image)
{
    QPainter p(&image);
    CircadianPaint::TimeBoxPaint(p, Scratch, image.width(), image.height(), TimeBoxAreas, ChartData);
}

void TCircadianPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    TabSheetCircadeResize();
}

// Stacks everything from the top down, each item placed from the one above, so the order of the
// moves matters. QRect::bottom() is top + height - 1, hence each + 1 before the gap: a header 16
// pixels high at y = 8 has its bottom at 23, and the chart starts at 32.
void TCircadianPage::TabSheetCircadeResize()
{
    const int W = width(), H = height();
    LabelCirHeader->adjustSize();
    LabelCirHeader->move(16, 8);
    const int boxTop = LabelCirHeader->geometry().bottom() + 1 + 8;
    CircadeBox->setGeometry(0, boxTop, W, H / 2);
    TimeBox->setGeometry(0, boxTop + H / 2, W, 20);
    const int left = 16;
    LabelCir1->move(left, TimeBox->geometry().bottom() + 1 + 16);
    LabelCir2->move(left, LabelCir1->geometry().bottom() + 1 + 8);
    LabelCir5x->move(left, LabelCir2->geometry().bottom() + 1 + 8);
    LabelCir6->move(left, LabelCir5x->geometry().bottom() + 1 + 16);
    // The second column is measured from a sample line, not from the current texts, so it stays in
    // place when the data changes.
    const int column = left + 32 + QFontMetrics(font()).horizontalAdvance(
                                       QStringLiteral("День:  00:00 - 00:00  (Длительность: 00:00)"));
    LabelCir3->move(column, LabelCir1->y());
    LabelCir4->move(column, LabelCir2->y());
}
