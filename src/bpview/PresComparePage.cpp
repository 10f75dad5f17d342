/*
 * Lets two time intervals of one exam be edited and compared, keeping pickers, coloured chart
 * bands and a table of values in step. The pickers hold the working bounds: a typed change or a
 * timer tick after a drag ends in CompareBoundChange, which reads them into m_w, adjusts the
 * interval, writes it back, then redraws the band and refills the table. Mouse moves only compute
 * new bounds and start the timer. FillCompareTable must have found usable intervals (m_w.Active)
 * before edits or drags have any effect. Both charts share one set of drag data, with a dragging
 * flag for each.
 */
#include "PresComparePage.h"

#include "PresGridPaint.h"
#include "PresPageParts.h"
#include "PresTrendCopy.h"
#include "PressureViewFormUnit.h"
#include "Common/DelphiTime.h"
#include "Common/StringGridUnit.h"
#include "Common/TimerSourceUnit.h"
#include "bpdata/PresCardDocument.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"

#include <QDateEdit>
#include <QDateTime>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

namespace {

const int kBandAlpha = 51; // 80 % transparent
// Indexed by interval number minus one: green for interval 1, blue for interval 2. The low alpha
// keeps the curves readable under a band and lets both colours show where the intervals overlap.
const QColor kBandColors[2] = {QColor(0, 128, 0, kBandAlpha), QColor(0, 0, 128, kBandAlpha)};
constexpr int kTimerMs = 50;

} // namespace

TPresComparePage::TPresComparePage(TPressureViewForm *form) : m_form(form)
{
    QVBoxLayout *layout = CreatePageLayout(this, QStringLiteral("Сравнительный анализ интервалов"));
    auto *group = new QGroupBox(QStringLiteral(" Интервалы "), this);
    group->setObjectName(QStringLiteral("GroupBox9"));
    auto *g = new QGridLayout(group);
    g->setContentsMargins(8, 4, 8, 4);
    g->addWidget(CreatePlainLabel(group, QStringLiteral("Начало")), 0, 1, 1, 2);
    g->addWidget(CreatePlainLabel(group, QStringLiteral("Конец")), 0, 3, 1, 2);
    static const char *const kNames[4] = {"Int1DateBegin", "Int1DateEnd", "Int2DateBegin", "Int2DateEnd"};
    for (int i = 0; i < 4; ++i) {
        // The index runs begin 1, end 1, begin 2, end 2. For i = 3 this gives row 2 and column 3,
        // with the time picker beside it in column 4; row 0 and column 0 are left for the
        // captions.
        const int row = 1 + i / 2, col = 1 + 2 * (i % 2);
        DatePicker[i] = new QDateEdit(group);
        DatePicker[i]->setCalendarPopup(true);
        DatePicker[i]->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        DatePicker[i]->setObjectName(QStringLiteral("DateTime") + QString::fromLatin1(kNames[i]));
        TimePicker[i] = new QTimeEdit(group);
        TimePicker[i]->setDisplayFormat(QStringLiteral("HH:mm"));
        // The replacement touches only the name from the table, not the prefix, so "Int1DateBegin"
        // becomes "DateTimeInt1TimeBegin".
        TimePicker[i]->setObjectName(QStringLiteral("DateTime") + QString::fromLatin1(kNames[i]).replace(
                                                                       QStringLiteral("Date"), QStringLiteral("Time")));
        g->addWidget(DatePicker[i], row, col);
        g->addWidget(TimePicker[i], row, col + 1);
        const int interval = 1 + i / 2;
        const bool begin = i % 2 == 0;
        // The date and time pickers of one bound share this handler, since a change in either
        // changes the same bound.
        auto changed = [this, interval, begin] { begin ? CompareBeginChange(interval) : CompareEndChange(interval); };
        connect(DatePicker[i], &QDateEdit::dateChanged, this, changed);
        connect(TimePicker[i], &QTimeEdit::timeChanged, this, changed);
    }
    g->addWidget(CreatePlainLabel(group, QStringLiteral("Интервал 1")), 1, 0);
    g->addWidget(CreatePlainLabel(group, QStringLiteral("Интервал 2")), 2, 0);
    g->setColumnStretch(5, 1);
    layout->addWidget(group);
    m_grid = CreateAnalysisGrid(this, QStringLiteral("StringGridCompare"), TPresCompareTable::ColCount,
                                TPresCompareTable::RowCount, 100, IntervalTableStyle());
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_grid);
    layout->addWidget(CreatePageHeader(this, QStringLiteral("Тренды САД, ДАД, ЧП")));
    // A band of an instant still shows, one pixel wide, at the chart's
    // size when it is drawn (the trend copy and the layout may come after
    // the band is set).
    m_trend = std::make_unique<TPresPressureTrendCopy>(this, QStringLiteral("ChartCmp"), [this](TVornChart *c) {
        // The loop variable is a reference to the pointer, so the new series is stored in the
        // member array and not in a loop copy.
        for (TChartBandSeries *&s : SeriesCmpInt) {
            s = new TChartBandSeries(c->TimeAxis(), c->ValueAxis());
            s->SetKeepVisible(true);
        }
    });
    m_hr = std::make_unique<TPresHrTrendCopy>(this, QStringLiteral("ChartCmpHr"), [this](TVornChart *c) {
        for (TChartBandSeries *&s : SeriesCmpHrInt) {
            s = new TChartBandSeries(c->TimeAxis(), c->ValueAxis());
            s->SetKeepVisible(true);
        }
    });
    layout->addWidget(m_trend->Chart, 3);
    layout->addWidget(m_hr->Chart, 2);
    // The filter goes in after both trend copies exist, because eventFilter dereferences both of
    // them.
    for (TVornChart *c : {m_trend->Chart, m_hr->Chart})
        c->installEventFilter(this);
    SetTimerSource(QtTimerSource());
    TPresCompareTable table;
    InitCompareTable(table);
    for (int row = 0; row < TPresCompareTable::RowCount; ++row)
        for (int col = 0; col < TPresCompareTable::ColCount; ++col)
            m_grid->SetCells(col, row, table.Cells[row][col]);
}

// Defined here, where the timer and trend copy types are complete; the header only
// forward-declares them, and unique_ptr needs the full type to delete its object.
TPresComparePage::~TPresComparePage() = default;

void TPresComparePage::SetTimerSource(TTimerSource *source)
{
    // The page owns the new timer. Assigning it destroys the previous one, so the handler has to
    // be attached again each time.
    m_timer = source->MakeTimer();
    m_timer->OnTimer = [this] { TimerCompareTimer(); };
}

void TPresComparePage::RefreshStep(TPresRefreshStep step, bool)
{
    if (step == prsCompare)
        FillCompareTable();
    else if (step == prsTrendCharts) {
        // The curves are copied from the trend page as it stands at this step, so that page has to
        // be filled first.
        m_trend->CopyFrom(*m_form->TrendPage());
        m_hr->CopyFrom(*m_form->TrendPage());
    }
}

double TPresComparePage::GetPickerDateTime(const QDateEdit *date, const QTimeEdit *time)
{
    // A Delphi date-time counts whole days with the time as a fraction of a day, so the two parts
    // simply add up: 18:00 contributes 0.75.
    return DelphiTime::FromDate(date->date()) + DelphiTime::FromTime(time->time());
}

void TPresComparePage::SetPickerDateTime(QDateEdit *date, QTimeEdit *time, double value)
{
    // Set by the program, not typed: no change handler runs.
    const QSignalBlocker blockDate(date), blockTime(time);
    const QDateTime dt = DelphiTime::ToDateTime(value);
    date->setDate(dt.date());
    time->setTime(dt.time());
}

void TPresComparePage::ReadBounds(double (&bounds)[4]) const
{
    for (int i = 0; i < 4; ++i)
        bounds[i] = GetPickerDateTime(DatePicker[i], TimePicker[i]);
}

void TPresComparePage::SetPickersEnabled(bool on)
{
    for (int i = 0; i < 4; ++i) {
        DatePicker[i]->setEnabled(on);
        TimePicker[i]->setEnabled(on);
    }
}

void TPresComparePage::FillCompareTable()
{
    TPresCompareTable table;
    InitCompareTable(table);
    for (int row = 0; row < TPresCompareTable::RowCount; ++row)
        for (int col = 0; col < TPresCompareTable::ColCount; ++col)
            m_grid->SetCells(col, row, table.Cells[row][col]);
    // A tick left over from a drag on the earlier data would otherwise write its bounds into the
    // new intervals.
    m_timer->Stop();
    CompareDragging = CompareHrDragging = false;
    m_w = InitCompareIntervals(*m_form->Card());
    if (!m_w.Active) {
        for (int i = 0; i < 2; ++i) {
            SeriesCmpInt[i]->Clear();
            SeriesCmpHrInt[i]->Clear();
        }
        // The clock is read once so that all four bounds show the same moment.
        const double now = DelphiTime::FromDateTime(QDateTime::currentDateTime());
        for (int i = 0; i < 4; ++i)
            SetPickerDateTime(DatePicker[i], TimePicker[i], now);
        SetPickersEnabled(false);
        ClearCompareValues();
        return;
    }
    // The pickers must be set before FillCompareValues runs, because it takes the bounds from them
    // and not from m_w.
    for (int i = 0; i < 4; ++i)
        SetPickerDateTime(DatePicker[i], TimePicker[i], m_w.Bounds[i]);
    SetPickersEnabled(true);
    SetCompareBand(1, m_w.Bounds[pcbBegin1], m_w.Bounds[pcbEnd1]);
    SetCompareBand(2, m_w.Bounds[pcbBegin2], m_w.Bounds[pcbEnd2]);
    FillCompareValues();
}

// Computes the table from the bounds now in the pickers. The global function of the same name does
// the calculation; without the leading :: the name would resolve to this method. Column 0 keeps
// the captions written by FillCompareTable.
void TPresComparePage::FillCompareValues()
{
    TPresCompareTable table;
    double bounds[4];
    ReadBounds(bounds);
    ::FillCompareValues(*m_form->Card(), bounds, table);
    for (int row = 0; row < TPresCompareTable::RowCount; ++row)
        for (int col = 1; col < TPresCompareTable::ColCount; ++col)
            m_grid->SetCells(col, row, table.Cells[row][col]);
    Panel68Resize();
}

void TPresComparePage::ClearCompareValues()
{
    // Row 0 and column 0 are skipped so that the headings stay in place.
    for (int row = 1; row < TPresCompareTable::RowCount; ++row)
        for (int col = 1; col < TPresCompareTable::ColCount; ++col)
            m_grid->SetCells(col, row, QStringLiteral("---"));
}

void TPresComparePage::SetCompareBand(int interval, double begin, double end)
{
    TChartBandSeries *s = SeriesCmpInt[interval - 1];
    s->Clear();
    // The vertical range reaches far past pressure and heart-rate values, so the band fills the
    // height of either chart and the same data can be copied to both.
    s->AddBand(begin, end, -1000, 1000, kBandColors[interval - 1]);
    SeriesCmpHrInt[interval - 1]->CopyFrom(*s);
    for (TVornChart *c : {m_trend->Chart, m_hr->Chart})
        if (c->isVisible())
            c->replot();
}

void TPresComparePage::CompareBeginChange(int interval)
{
    CompareBoundChange(interval, true);
}

void TPresComparePage::CompareEndChange(int interval)
{
    CompareBoundChange(interval, false);
}

void TPresComparePage::CompareBoundChange(int interval, bool begin)
{
    if (!m_w.Active)
        return;
    // Reads all four bounds, so m_w also holds the current state of the other interval before the
    // adjustment.
    ReadBounds(m_w.Bounds);
    // Interval 1 uses entries 0 and 1, interval 2 uses entries 2 and 3.
    const int b = 2 * (interval - 1), e = b + 1;
    if (begin)
        CompareBeginChanged(m_w, interval, m_w.Bounds[b]);
    else
        CompareEndChanged(m_w, interval, m_w.Bounds[e]);
    // Both pickers are written back because adjusting one bound may move the other. This has to
    // come before the table is refilled, which reads the pickers.
    SetPickerDateTime(DatePicker[b], TimePicker[b], m_w.Bounds[b]);
    SetPickerDateTime(DatePicker[e], TimePicker[e], m_w.Bounds[e]);
    SetCompareBand(interval, m_w.Bounds[b], m_w.Bounds[e]);
    FillCompareValues();
}

bool TPresComparePage::eventFilter(QObject *watched, QEvent *event)
{
    TVornChart *chart = watched == m_trend->Chart ? m_trend->Chart : watched == m_hr->Chart ? m_hr->Chart : nullptr;
    if (!chart || !m_w.Active)
        return QWidget::eventFilter(watched, event);
    // A reference, so the mouse handlers change the flag of the chart that received the event.
    bool &dragging = chart == m_trend->Chart ? CompareDragging : CompareHrDragging;
    // Only the mouse cases may look at the event as a mouse event.
    const auto mouse = [event] { return static_cast<QMouseEvent *>(event); };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse()->button() == Qt::LeftButton)
            MouseDown(chart, dragging, mouse());
        break;
    case QEvent::MouseMove:
        MouseMove(chart, dragging, mouse());
        break;
    case QEvent::MouseButtonRelease:
        if (mouse()->button() == Qt::LeftButton)
            dragging = false;
        break;
    default:
        break;
    }
    // The event is passed on rather than consumed, so the chart still gets its own mouse handling.
    return QWidget::eventFilter(watched, event);
}

void TPresComparePage::MouseDown(TVornChart *chart, bool &dragging, QMouseEvent *e)
{
    // A pending tick would combine the bounds of the previous drag with the interval and part
    // chosen by this press.
    m_timer->Stop();
    // The bounds at the moment of the press stay fixed for the whole drag. Each move is worked out
    // from them, so adjustments made by earlier ticks do not add up.
    ReadBounds(m_dragStart);
    double pixels[4];
    for (int i = 0; i < 4; ++i)
        pixels[i] = std::round(TVornChart::ValueToPixel(chart->TimeAxis(), m_dragStart[i]));
    int interval = 0, part = 0;
    const double x = e->position().x();
    if (!CompareHitTest(pixels, x, interval, part))
        return;
    // Qt's implicit grab keeps the moves coming to the chart until release.
    m_dragInterval = interval;
    m_dragPart = part;
    m_dragX = x;
    dragging = true;
}

void TPresComparePage::MouseMove(TVornChart *chart, bool &dragging, QMouseEvent *e)
{
    if (!dragging)
        return;
    // A release that went elsewhere ends the drag.
    if (!(e->buttons() & Qt::LeftButton)) {
        dragging = false;
        return;
    }
    const QCPAxis *axis = chart->TimeAxis();
    const int b = 2 * (m_dragInterval - 1);
    // Both the press position and the current one are converted through the axis as it is now, so
    // they are compared on the same scale even if it changed since the press.
    CompareDragBounds(m_dragPart, m_dragStart[b], m_dragStart[b + 1],
                      TVornChart::PixelToValue(axis, e->position().x()), TVornChart::PixelToValue(axis, m_dragX),
                      m_newBegin, m_newEnd);
    m_timer->Start(kTimerMs);
}

void TPresComparePage::TimerCompareTimer()
{
    // Stopping first makes each start give a single run. A release does not stop the timer, so the
    // last position of a drag is still applied.
    m_timer->Stop();
    // With no drag yet the interval is 0 and this index is -2; the check below returns before it
    // is used.
    const int b = 2 * (m_dragInterval - 1);
    if (m_dragInterval < 1 || !m_w.Active)
        return;
    // When a whole band moves, the begin is applied first and the end second, each with its own
    // adjustment. Dragging 10:00–11:00 by half an hour first handles a begin of 10:30 against the
    // old end, then sets the end to 11:30, replacing whatever the first pass left there.
    if (m_dragPart == pcpBegin || m_dragPart == pcpWhole) {
        SetPickerDateTime(DatePicker[b], TimePicker[b], m_newBegin);
        CompareBeginChange(m_dragInterval);
    }
    if (m_dragPart == pcpEnd || m_dragPart == pcpWhole) {
        SetPickerDateTime(DatePicker[b + 1], TimePicker[b + 1], m_newEnd);
        CompareEndChange(m_dragInterval);
    }
}

void TPresComparePage::Panel68Resize()
{
    FitIntervalTable(m_grid, 2);
}

void TPresComparePage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    Panel68Resize();
}

void TPresComparePage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Panel68Resize();
}
