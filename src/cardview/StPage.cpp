/*
 * Shows the ST trend of two leads either as a pair of graphs or as a table of minutes. Graph data
 * and table rows arrive separately, through SetData and SetMinuteRows. Zoom, current minute and
 * mouse actions go out through Link, and painting reads the view back from it, so the page keeps
 * no copy of them. The areas computed when a box is resized serve painting, mouse handling and
 * hints alike.
 */
#include "StPage.h"

#include "AverageStPanel.h"

#include "CardTexts.h"
#include "Common/GraphControlUnit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

// Each search hands FindExtremeMinute a value per minute and a flag, true for the highest and
// false for the lowest. The absolute searches compare signed levels, not magnitudes: a minute with
// -300 and 100 counts as 100 for AbsMax and as -300 for AbsMin.
int FindStMinute(const TStTrendData &d, TStFind find)
{
    const auto &s1 = d.MinuteSt[0];
    const auto &s2 = d.MinuteSt[1];
    switch (find) {
    case TStFind::Max1: return FindExtremeMinute(d.MinuteCount(), [&](int m) { return s1[m]; }, true);
    case TStFind::Min1: return FindExtremeMinute(d.MinuteCount(), [&](int m) { return s1[m]; }, false);
    case TStFind::Max2: return FindExtremeMinute(d.MinuteCount(), [&](int m) { return s2[m]; }, true);
    case TStFind::Min2: return FindExtremeMinute(d.MinuteCount(), [&](int m) { return s2[m]; }, false);
    case TStFind::AbsMax: return FindExtremeMinute(d.MinuteCount(), [&](int m) { return std::max(s1[m], s2[m]); }, true);
    case TStFind::AbsMin: return FindExtremeMinute(d.MinuteCount(), [&](int m) { return std::min(s1[m], s2[m]); }, false);
    }
    return 0;
}

// Here lead counts from 1, unlike the zero-based lead of the page's methods. A stored 100 is shown
// as 0.10 with the locale's decimal sign; a minute outside the data leaves just the lead's name.
QString StHintText(const TStTrendData &d, int minute, int lead)
{
    QString text = QString::fromLatin1(lead == 1 ? "ST1" : "ST2");
    if (minute >= 0 && minute < d.MinuteCount())
        text += QStringLiteral(" = ") + QLocale().toString(d.MinuteSt[lead - 1][minute] * 0.001, 'f', 2) +
                QStringLiteral(" мВ\nВремя = ") + CardTexts::MinuteToShortHourMinText(d.StartHour, d.StartMinute, 0, minute);
    return text;
}

QColor StMinuteRowColour(int row, int rowCount, int startMinute)
{
    // The last row has its own colour whatever its minute, so this test precedes the clock tests.
    if (row == rowCount - 1)
        return GraphPaint::Bgr(0x80C0FF);
    // Bands follow the clock, not the row number: with a start minute of 50, row 5 is minute 55
    // and row 10 is minute 60. The test for 30 must come before the one for 5, which it also
    // satisfies. An invalid colour means the row keeps its default background.
    const int m = row + startMinute;
    if (m % 30 == 0)
        return GraphPaint::Bgr(0xFFA0A0);
    if (m % 5 == 0)
        return GraphPaint::Bgr(0xE0E0E0);
    return QColor();
}

QMenu *AddZoomMenu(QMenu *menu, const std::function<void(int)> &zoom)
{
    QMenu *sub = menu->addMenu(QStringLiteral("Увеличение"));
    for (int z : {1, 2, 4, 8, 16}) {
        QAction *a = sub->addAction(QString::number(z) + QStringLiteral("x"));
        a->setCheckable(true);
        // CheckZoomItem later finds the current step by this number.
        a->setData(z);
        // The callback and the step are captured by copy, since the action fires long after this
        // function has returned.
        QObject::connect(a, &QAction::triggered, menu, [zoom, z] { zoom(z); });
    }
    return sub;
}

void CheckZoomItem(QMenu *zoomMenu, int zoom)
{
    // A zoom that is not in the menu leaves all the items unchecked.
    for (QAction *a : zoomMenu->actions())
        a->setChecked(a->data().toInt() == zoom);
}

TStPage::TStPage(QWidget *parent, TTrendLink link) : QWidget(parent), Link(std::move(link))
{
    for (QLabel *&label : LabelStInfo)
        label = new QLabel(this);
    PanelSTGraph = new QWidget(this);
    PanelSTTable = new QWidget(this);
    STModeButton1 = new QPushButton(QStringLiteral("Таблица ЧСС/ST"), PanelSTGraph);
    STModeButton2 = new QPushButton(QStringLiteral("График ST"), PanelSTTable);
    CheckBoxSt1 = new QCheckBox(QStringLiteral("Линии/График"), PanelSTGraph);
    STLevelsButton = new QPushButton(QStringLiteral("Пороги ST"), PanelSTGraph);
    // The callback is tested at the click, so it may be assigned after construction or left empty.
    connect(STLevelsButton, &QPushButton::clicked, this, [this] {
        if (STLevelsButtonClick)
            STLevelsButtonClick();
    });
    CheckBoxAverageSt = new QCheckBox(QStringLiteral("Средний ST"), PanelSTGraph);
    CheckBoxAverageSt->setEnabled(false);
    // The toggled signal also comes from setChecked, so ticking the box from code changes the
    // layout too.
    connect(CheckBoxAverageSt, &QCheckBox::toggled, this, [this](bool on) { SetAverageStShown(on); });
    AverageStPanel = new TAverageStPanel(PanelSTGraph, {});
    AverageStPanel->hide();
    PaintBoxST1 = new TGraphCustomControl(PanelSTGraph);
    PaintBoxST2 = new TGraphCustomControl(PanelSTGraph);
    ListViewSTFull = new TCardListView(
        PanelSTTable, {QStringLiteral("Время"), QStringLiteral("ЧСС"), QStringLiteral("Уровень ST1"), QStringLiteral("Уровень ST2")},
        false);
    ListViewSTFull->setAlternatingRowColors(false);

    PopupMenuST = new QMenu(this);
    ZoomMenu = AddZoomMenu(PopupMenuST, [this](int z) { Link.SetHrZoom(z); });
    QMenu *mode = PopupMenuST->addMenu(QStringLiteral("Режим"));
    N2xG = mode->addAction(QStringLiteral("График"));
    N2xT = mode->addAction(QStringLiteral("Таблица"));
    N2xG->setCheckable(true);
    N2xT->setCheckable(true);
    // Choosing a checkable item flips its mark, even for the mode already shown; PopupMenuSTPopup
    // sets both marks again before the next showing.
    connect(N2xG, &QAction::triggered, this, [this] { SetStTableMode(false); });
    connect(N2xT, &QAction::triggered, this, [this] { SetStTableMode(true); });
    FindMenu = PopupMenuST->addMenu(QStringLiteral("Найти"));
    const std::pair<const char *, TStFind> finds[] = {
        {"Максимум ST1", TStFind::Max1}, {"Минимум ST1", TStFind::Min1},
        {"Максимум ST2", TStFind::Max2}, {"Минимум ST2", TStFind::Min2},
        {"Абсолютный максимум ST", TStFind::AbsMax}, {"Абсолютный минимум ST", TStFind::AbsMin}};
    for (const auto &[text, find] : finds) {
        // A plain copy is made because lambdas could not capture structured bindings before C++20.
        const TStFind f = find;
        connect(FindMenu->addAction(QString::fromUtf8(text)), &QAction::triggered, this, [this, f] { Find(f); });
    }
    connect(PopupMenuST, &QMenu::aboutToShow, this, [this] { PopupMenuSTPopup(); });

    connect(STModeButton1, &QPushButton::released, this, [this] { SetStTableMode(!TableShown); });
    connect(STModeButton2, &QPushButton::released, this, [this] { SetStTableMode(!TableShown); });
    // Unlike toggled, clicked is not sent by setChecked, so SetStDrawMode can update the box
    // without raising another request.
    connect(CheckBoxSt1, &QCheckBox::clicked, this, [this](bool on) {
        if (RequestStDrawMode)
            RequestStDrawMode(on ? 2 : 1);
    });
    BindBox(PaintBoxST1, 0);
    BindBox(PaintBoxST2, 1);
    // Needs both panels to exist, as it shows one and hides the other.
    SetStTableMode(false);
}

void TStPage::BindBox(TGraphCustomControl *box, int lead)
{
    box->SetColor(Qt::white);
    // Without tracking, Qt sends moves only while a button is held, and hints would not follow a
    // free pointer.
    box->setMouseTracking(true);
    box->OnPaint = [this, lead](TGraphCustomControl *) { PaintBox(lead); };
    box->OnResize = [this, box, lead](TGraphCustomControl *) {
        BoxAreas[lead] = GraphPaint::ComputeLevelGraphAreas(box->width(), box->height(), false);
        box->update();
    };
    box->OnMouseDown = [this, box, lead](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        LinkedGraphMouse::Down(Link, box, PopupMenuST, Dragging[lead], b, x, y, BoxAreas[lead][GraphPaint::LvGraph]);
    };
    box->OnMouseMove = [this, box, lead](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int y) {
        LinkedGraphMouse::Move(Link, box, Dragging[lead], x, y, BoxAreas[lead][GraphPaint::LvGraph],
                               [this, lead](int hx, int hy) { return BoxHint(lead, hx, hy); });
    };
    box->OnMouseUp = [this, lead](TGraphCustomControl *, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        LinkedGraphMouse::Up(Dragging[lead], b);
    };
}

// In minute cursor mode the graph gives no hint, but the scales still give theirs.
QString TStPage::BoxHint(int lead, int x, int y) const
{
    const GraphPaint::TLevelAreas &a = BoxAreas[lead];
    if (a[GraphPaint::LvGraph].Contains(x, y) && !Link.View().MinuteCursorMode)
        return StHintText(StData, Link.MinuteAt(x, a[GraphPaint::LvGraph]), lead + 1);
    if (a[GraphPaint::LvLeftScale].Contains(x, y) || a[GraphPaint::LvRightScale].Contains(x, y))
        return lead == 0 ? QStringLiteral("Уровень ST1, мВ") : QStringLiteral("Уровень ST2, мВ");
    return QString();
}

void TStPage::SetData(TStTrendData data)
{
    StData = std::move(data);
    RepaintGraphs();
}

void TStPage::SetMinuteRows(const CardFilling::TListRows &rows, int startMinute)
{
    // The rows must be in place first, because the colours are set on the list's items. Row r is
    // taken as r minutes after startMinute.
    ListViewSTFull->SetRows(rows);
    const int count = ListViewSTFull->topLevelItemCount();
    for (int r = 0; r < count; ++r) {
        const QColor c = StMinuteRowColour(r, count, startMinute);
        if (!c.isValid())
            continue;
        QTreeWidgetItem *item = ListViewSTFull->topLevelItem(r);
        for (int col = 0; col < item->columnCount(); ++col)
            item->setBackground(col, c);
    }
}

void TStPage::SetStDrawMode(int mode)
{
    // Any mode other than 2 is treated as 1.
    DrawMode = mode == 2 ? 2 : 1;
    CheckBoxSt1->setChecked(DrawMode == 2);
    RepaintGraphs();
}

void TStPage::SetStTableMode(bool on)
{
    TableShown = on;
    PanelSTTable->setVisible(on);
    PanelSTGraph->setVisible(!on);
    (on ? PanelSTTable : PanelSTGraph)->raise();
}

void TStPage::RepaintGraphs()
{
    PaintBoxST1->update();
    PaintBoxST2->update();
}

void TStPage::Find(TStFind find)
{
    // The found minute goes to Link alone; nothing is repainted here.
    Link.SetCurrentMinute(FindStMinute(StData, find));
}

void TStPage::PopupMenuSTPopup()
{
    CheckZoomItem(ZoomMenu, Link.View().HrZoom);
    N2xT->setChecked(TableShown);
    N2xG->setChecked(!TableShown);
    // Zoom and search act on the graphs, so their submenus are hidden in table mode.
    ZoomMenu->menuAction()->setVisible(!TableShown);
    FindMenu->menuAction()->setVisible(!TableShown);
}

void TStPage::RenderBox(QImage &image, int lead)
{
    QPainter p(&image);
    TStTrendView view{Link.MinuteView(), DrawMode};
    // The image must have the size for which BoxAreas[lead] was computed. Scratch serves both
    // leads, so they are rendered one at a time.
    StTrendPaint::PaintStBox(p, Scratch, image.width(), image.height(), BoxAreas[lead], StData, view, lead);
}

void TStPage::PaintBox(int lead)
{
    PaintOffScreen(lead == 0 ? PaintBoxST1 : PaintBoxST2, Image, [this, lead](QImage &img) { RenderBox(img, lead); });
}

void TStPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    int x = 8;
    for (QLabel *label : LabelStInfo) {
        // The label must take its text's size before its width is used to place the next one.
        label->adjustSize();
        label->move(x, 4);
        x += label->width();
    }
    const QRect panels(0, 24, width(), std::max(height() - 24, 0));
    // Both panels fill the same rectangle and get it before their layouts run, which read the
    // panel sizes.
    PanelSTGraph->setGeometry(panels);
    PanelSTTable->setGeometry(panels);
    PanelSTGraphResize();
    PanelSTTableResize();
}

void TStPage::PanelSTGraphResize()
{
    STModeButton1->setGeometry(8, 2, 128, 20);
    CheckBoxSt1->setGeometry(280, 4, 110, 17);
    STLevelsButton->setGeometry(144, 2, 128, 20);
    CheckBoxAverageSt->setGeometry(398, 4, 110, 17);
    const int w = std::max(PanelSTGraph->width() - 8, 0);
    // The averaged complexes take the lower half; the trends share the rest.
    const int panelHeight = AverageStOn ? std::max((PanelSTGraph->height() - 28) / 2, 0) : 0;
    // The 36 is 28 above the boxes, 4 between them and 4 below. A panel 436 high gives two boxes
    // of 200, at 28 and 232. With the averages shown, panelHeight is 204, the boxes shrink to 98
    // at 28 and 130, and the averages start at 232.
    const int h = std::max((PanelSTGraph->height() - 36 - panelHeight) / 2, 0);
    PaintBoxST1->setGeometry(4, 28, w, h);
    PaintBoxST2->setGeometry(4, 28 + h + 4, w, h);
    AverageStPanel->setVisible(AverageStOn);
    AverageStPanel->setGeometry(4, PanelSTGraph->height() - panelHeight, w, std::max(panelHeight - 2, 0));
}

void TStPage::SetAverageStShown(bool on)
{
    // Only the layout changes here; a direct call does not tick CheckBoxAverageSt.
    AverageStOn = on;
    PanelSTGraphResize();
}

void TStPage::PanelSTTableResize()
{
    STModeButton2->setGeometry(8, 2, 128, 20);
    ListViewSTFull->setGeometry(0, 28, PanelSTTable->width(), std::max(PanelSTTable->height() - 28, 0));
}
