/*
 * Shows how often a chosen arrhythmia class occurs over time and, under it, an optional ST trend
 * strip. Both graphs take their visible minutes, zoom and current minute from the shared Link, so
 * a zoom chosen in either menu applies to both. SetData supplies the curves and SetClasses the
 * class list; a paint then reads the state of the controls at that moment, so changing a control
 * only has to request a repaint. The level areas computed when a box is resized are shared by
 * painting, mouse handling and hints. Print selection and ST draw mode belong to the owner and are
 * reached through optional callbacks.
 */
#include "ArrhythmiaPage.h"

#include "CountComboBox.h"
#include "Common/GraphControlUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

using namespace GraphPaint;

TArrhythmiaPage::TArrhythmiaPage(QWidget *parent, TTrendLink link) : QWidget(parent), Link(std::move(link))
{
    // -1 means "no class", so no item maps to a class until SetClasses delivers the table.
    ClassOfItem.fill(-1);
    ComboBoxArithm = new TCountComboBox(this, true);
    // Totals are indexed by class, not by list position, so the item is translated first; an item
    // without a class counts as zero.
    ComboBoxArithm->CountOfItem = [this](int item) {
        const int cls = GetArithmClassOfItem(item);
        return cls >= 0 ? ClassTotals[cls] : 0;
    };
    ButtonArithmPrev = new QToolButton(this);
    ButtonArithmPrev->setArrowType(Qt::LeftArrow);
    ButtonArithmPrev->setToolTip(QStringLiteral("Предыдущий тип аритмии"));
    ButtonArithmNext = new QToolButton(this);
    ButtonArithmNext->setArrowType(Qt::RightArrow);
    ButtonArithmNext->setToolTip(QStringLiteral("Следующий тип аритмии"));
    CheckBox250 = new QCheckBox(QStringLiteral("Линии/График"), this);
    ComboBoxSt = new QComboBox(this);
    ComboBoxSt->addItems({QStringLiteral("Скрыть график ST"), QStringLiteral("ST1"), QStringLiteral("ST2")});
    QFont bold = AxisFont();
    bold.setBold(true);
    ComboBoxSt->setFont(bold);
    CheckBoxSt2 = new QCheckBox(QStringLiteral("Линии/График"), this);
    PaintBoxArithm = new TGraphCustomControl(this);
    StForArithm = new TGraphCustomControl(this);

    PopupMenuArithm = new QMenu(this);
    ArithmZoomMenu = AddZoomMenu(PopupMenuArithm, [this](int z) { Link.SetHrZoom(z); });
    NSelectArithmForPrint = PopupMenuArithm->addAction(QStringLiteral("Выбрать для печати"));
    NSelectArithmForPrint->setCheckable(true);
    // The page keeps no selection of its own: the owner toggles it, and the repaint makes
    // ChartView ask for the new state.
    connect(NSelectArithmForPrint, &QAction::triggered, this, [this] {
        const int cls = GetArithmClassOfItem(ComboBoxArithm->currentIndex());
        if (cls >= 0 && ToggleClassSelected) {
            ToggleClassSelected(cls);
            PaintBoxArithm->update();
        }
    });
    connect(PopupMenuArithm, &QMenu::aboutToShow, this, [this] { PopupMenuArithmPopup(); });

    PopupMenuStForArithm = new QMenu(this);
    StZoomMenu = AddZoomMenu(PopupMenuStForArithm, [this](int z) { Link.SetHrZoom(z); });
    QMenu *find = PopupMenuStForArithm->addMenu(QStringLiteral("Найти"));
    const std::pair<const char *, TStFind> finds[4] = {{"Максимум ST1", TStFind::Max1},
                                                       {"Минимум ST1", TStFind::Min1},
                                                       {"Максимум ST2", TStFind::Max2},
                                                       {"Минимум ST2", TStFind::Min2}};
    // The order matters: ComboBoxStChange shows actions 0 and 1 for ST1, 2 and 3 for ST2.
    for (int i = 0; i < 4; ++i) {
        const TStFind f = finds[i].second;
        StFindItems[i] = find->addAction(QString::fromUtf8(finds[i].first));
        connect(StFindItems[i], &QAction::triggered, this, [this, f] { Link.SetCurrentMinute(FindStMinute(St, f)); });
    }
    // The tick is set at each opening, because the zoom may have been changed through the chart's
    // menu since.
    connect(PopupMenuStForArithm, &QMenu::aboutToShow, this,
            [this] { CheckZoomItem(StZoomMenu, Link.View().HrZoom); });

    connect(ComboBoxArithm, &QComboBox::currentIndexChanged, this, [this] { PaintBoxArithm->update(); });
    connect(ButtonArithmPrev, &QToolButton::clicked, this, [this] { ComboBoxArithm->SelectPrevious(); });
    connect(ButtonArithmNext, &QToolButton::clicked, this, [this] { ComboBoxArithm->SelectNext(); });
    connect(CheckBox250, &QCheckBox::clicked, this, [this] { PaintBoxArithm->update(); });
    connect(ComboBoxSt, &QComboBox::currentIndexChanged, this, [this] { ComboBoxStChange(); });
    // Only asks the owner for the mode; DrawMode itself changes in SetStDrawMode. The clicked
    // signal is used because setChecked there does not emit it, so the answer cannot trigger
    // another request.
    connect(CheckBoxSt2, &QCheckBox::clicked, this, [this](bool on) {
        if (RequestStDrawMode)
            RequestStDrawMode(on ? 2 : 1);
    });

    // What differs between the two boxes. The pointers refer to page members, so the handlers can
    // keep a copy of this struct after the loop has ended.
    struct TBox {
        TGraphCustomControl *Box;
        QMenu *Menu;
        bool *Dragging;
        GraphPaint::TLevelAreas *Areas;
        bool TimeAxis;
        QString (TArrhythmiaPage::*Hint)(int, int) const;
    };
    for (const TBox &b : {TBox{PaintBoxArithm, PopupMenuArithm, &ArithmDragging, &ArithmAreas, true,
                               &TArrhythmiaPage::ChartHint},
                          TBox{StForArithm, PopupMenuStForArithm, &StStripDragging, &StStripAreas, false,
                               &TArrhythmiaPage::StripHint}}) {
        b.Box->SetColor(Qt::white);
        b.Box->setMouseTracking(true);
        b.Box->OnResize = [b](TGraphCustomControl *c) {
            *b.Areas = ComputeLevelGraphAreas(c->width(), c->height(), b.TimeAxis);
            c->update();
        };
        b.Box->OnMouseDown = [this, b](TGraphCustomControl *c, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
            LinkedGraphMouse::Down(Link, c, b.Menu, *b.Dragging, button, x, y, (*b.Areas)[LvGraph]);
        };
        b.Box->OnMouseMove = [this, b](TGraphCustomControl *c, Qt::KeyboardModifiers, int x, int y) {
            LinkedGraphMouse::Move(Link, c, *b.Dragging, x, y, (*b.Areas)[LvGraph],
                                   [this, b](int hx, int hy) { return (this->*b.Hint)(hx, hy); });
        };
        b.Box->OnMouseUp = [b](TGraphCustomControl *, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
            LinkedGraphMouse::Up(*b.Dragging, button);
        };
    }
    PaintBoxArithm->OnPaint = [this](TGraphCustomControl *c) {
        PaintOffScreen(c, Image, [this](QImage &img) { RenderChart(img); });
    };
    StForArithm->OnPaint = [this](TGraphCustomControl *c) {
        PaintOffScreen(c, Image, [this](QImage &img) { RenderStrip(img); });
    };
    // Must come last: it uses the find actions and lays out every control. With the first item
    // current, the strip starts hidden.
    ComboBoxStChange();
}

void TArrhythmiaPage::SetData(TArrhythmiaChartData chart, TStTrendData st)
{
    Chart = std::move(chart);
    St = std::move(st);
    RepaintGraphs();
}

void TArrhythmiaPage::SetClasses(const CardFilling::TFilterTables &tables)
{
    ClassOfItem = tables.ArithmClassOfItem;
    ClassTotals = tables.ArithmClassTotals;
    // Refilling would emit currentIndexChanged for intermediate states; with signals blocked, the
    // single update at the end replaces those repaints.
    const QSignalBlocker block(ComboBoxArithm);
    ComboBoxArithm->clear();
    ComboBoxArithm->addItems(tables.ArithmItems);
    ComboBoxArithm->setCurrentIndex(tables.ArithmItems.isEmpty() ? -1 : 0);
    PaintBoxArithm->update();
}

// Gives -1 for an empty list, for no current item and for an index past the class table; the table
// entry may itself be -1, so callers test for cls >= 0 before indexing by class.
int TArrhythmiaPage::GetArithmClassOfItem(int item) const
{
    if (ComboBoxArithm->count() == 0 || item < 0 || item >= CardFilling::ArithmClassCount)
        return -1;
    return ClassOfItem[item];
}

void TArrhythmiaPage::SetStDrawMode(int mode)
{
    // Anything but 2 falls back to mode 1, which keeps the check box and the drawing in agreement.
    DrawMode = mode == 2 ? 2 : 1;
    CheckBoxSt2->setChecked(DrawMode == 2);
    StForArithm->update();
}

void TArrhythmiaPage::RepaintGraphs()
{
    PaintBoxArithm->update();
    StForArithm->update();
}

TArrhythmiaChartView TArrhythmiaPage::ChartView() const
{
    TArrhythmiaChartView v;
    v.Minutes = Link.MinuteView();
    v.Class = GetArithmClassOfItem(ComboBoxArithm->currentIndex());
    v.ClassCaption = ComboBoxArithm->currentText();
    // The class is checked before the callback, which may be unset and is never asked about -1.
    v.ClassSelected = v.Class >= 0 && IsClassSelected && IsClassSelected(v.Class);
    v.BarsMode = CheckBox250->isChecked();
    return v;
}

void TArrhythmiaPage::RenderChart(QImage &image)
{
    QPainter p(&image);
    ArrhythmiaPaint::PaintBoxArithmPaint(p, Scratch, image.width(), image.height(), ArithmAreas, Chart, ChartView());
}

void TArrhythmiaPage::RenderStrip(QImage &image)
{
    QPainter p(&image);
    // The combo box lists "hide" first, so its index less one is the channel passed on: ST1 gives
    // 0, ST2 gives 1, hidden gives -1.
    const TStTrendView view{Link.MinuteView(), DrawMode};
    StTrendPaint::PaintStBox(p, Scratch, image.width(), image.height(), StStripAreas, St, view,
                             ComboBoxSt->currentIndex() - 1);
}

void TArrhythmiaPage::PopupMenuArithmPopup()
{
    CheckZoomItem(ArithmZoomMenu, Link.View().HrZoom);
    const int cls = GetArithmClassOfItem(ComboBoxArithm->currentIndex());
    NSelectArithmForPrint->setChecked(cls >= 0 && IsClassSelected && IsClassSelected(cls));
}

void TArrhythmiaPage::ComboBoxStChange()
{
    const int i = ComboBoxSt->currentIndex();
    StFindItems[0]->setVisible(i == 1);
    StFindItems[1]->setVisible(i == 1);
    StFindItems[2]->setVisible(i == 2);
    StFindItems[3]->setVisible(i == 2);
    // The strip's height depends on the current item, so a change of item needs a new layout as
    // well as a repaint.
    TabSheetArithmResize();
    CheckBoxSt2->setEnabled(i != 0);
    StForArithm->update();
}

QString TArrhythmiaPage::ChartHint(int x, int y) const
{
    const GraphPaint::TLevelAreas &a = ArithmAreas;
    if (a[LvGraph].Contains(x, y)) {
        // In minute cursor mode the graph area gives no hint, while the scales and time axis still
        // do.
        if (Link.View().MinuteCursorMode)
            return QString();
        QString text = QStringLiteral("Аритмия");
        const int minute = Link.MinuteAt(x, a[LvGraph]);
        const int cls = GetArithmClassOfItem(ComboBoxArithm->currentIndex());
        // Counts are kept per five minutes: minute 7 reads entry 1, which covers minutes 5 to 9.
        // Outside the recording, or without a class, the hint stays at its title.
        if (minute >= 0 && minute < Chart.MinuteCount && cls >= 0)
            text += QStringLiteral(", ") + ComboBoxArithm->currentText() + QStringLiteral("\nУровень = ") +
                    QString::number(Chart.Count(minute / 5, cls));
        return text;
    }
    if (a[LvLeftScale].Contains(x, y) || a[LvRightScale].Contains(x, y))
        return QStringLiteral("Уровень аритмии");
    if (a[LvTimeAxis].Contains(x, y))
        return QStringLiteral("Время");
    return QString();
}

QString TArrhythmiaPage::StripHint(int x, int y) const
{
    const int item = ComboBoxSt->currentIndex();
    // With the strip hidden or nothing selected there is no channel to describe.
    if (item != 1 && item != 2)
        return QString();
    const GraphPaint::TLevelAreas &a = StStripAreas;
    if (a[LvGraph].Contains(x, y))
        return Link.View().MinuteCursorMode ? QString() : StHintText(St, Link.MinuteAt(x, a[LvGraph]), item);
    if (a[LvLeftScale].Contains(x, y) || a[LvRightScale].Contains(x, y))
        return item == 1 ? QStringLiteral("Уровень ST1, мВ") : QStringLiteral("Уровень ST2, мВ");
    return QString();
}

void TArrhythmiaPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    TabSheetArithmResize();
}

// Places everything by fixed offsets and shares the remaining height. For an 800 by 400 page, w is
// 792 and free is 366; with ST shown the strip gets 183, the chart 366 - 183 - 4 = 179, and the
// strip starts at 213. With ST hidden the chart takes all 366.
void TArrhythmiaPage::TabSheetArithmResize()
{
    ComboBoxArithm->setGeometry(8, 4, 150, 22);
    ButtonArithmPrev->setGeometry(162, 4, 22, 22);
    ButtonArithmNext->setGeometry(186, 4, 22, 22);
    CheckBox250->setGeometry(220, 6, 110, 17);
    ComboBoxSt->setGeometry(350, 4, 150, 22);
    CheckBoxSt2->setGeometry(512, 6, 110, 17);
    const int top = 30;
    // Clamped at zero, since a very small page would otherwise give negative sizes.
    const int w = std::max(width() - 8, 0);
    const int free = std::max(height() - top - 4, 0);
    const int strip = ComboBoxSt->currentIndex() > 0 ? free / 2 : 0;
    PaintBoxArithm->setGeometry(4, top, w, std::max(free - strip - (strip ? 4 : 0), 0));
    // Reads the chart's height, so the chart has to be placed first.
    StForArithm->setGeometry(4, top + PaintBoxArithm->height() + 4, w, strip);
    StForArithm->setVisible(strip > 0);
}
