// Record editing of the blood-pressure card window: the measurement and event
// dialogs with what the window takes back from them, new and deleted events,
// and the trend charts' mouse, which moves through the measurement table.
#include "PressureViewFormUnit.h"

#include "PresExamTablePage.h"
#include "PresTrendChartPage.h"
#include "Common/AppMessageBox.h"
#include "Common/Cp1251Validator.h"
#include "Common/DelphiTime.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpdata/PresRecordEdit.h"
#include "bpdialogs/PresEventEditFormUnit.h"
#include "bpdialogs/PresRecEditFrame.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <memory>

namespace {

// A double click in the measurement table edits the record of the cell under
// the pointer; the grid reports the click without its position.
class TExamGridDblClickFilter : public QObject {
public:
    // The grid is the parent, so the filter is deleted with it and nobody has to keep a pointer.
    // The viewport is noted now, while the grid can still be asked for it.
    TExamGridDblClickFilter(TPressureViewForm *form, TStringGrid *grid)
        : QObject(grid), m_form(form), m_grid(grid), m_viewport(grid->viewport())
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The viewport still gets events while the grid is being destroyed:
        // recognise it without calling into the grid.
        if (watched == m_viewport && event->type() == QEvent::MouseButtonDblClick) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                // Both start at -1, the column value with which EditSelectedRecord does nothing.
                int col = -1, row = -1;
                const QPoint p = mouse->position().toPoint();
                m_grid->MouseToCell(p.x(), p.y(), col, row);
                m_form->StringGridExamDblClick(col, row);
                // Consumes the event, so the grid's own double-click handling doesn't run as well.
                // Other buttons fall through to the base class.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TPressureViewForm *m_form;
    TStringGrid *m_grid;
    const QObject *m_viewport;
};

// Qt reports the position in fractions of a pixel; toPoint rounds, so 120.6 becomes 121.
int MouseX(const QMouseEvent *event)
{
    return event->position().toPoint().x();
}

} // namespace

// Needs the table page and the trend page to exist already. It is meant to run once for each
// window: a second run would add another button bar, another filter and a second set of
// connections, and each click would then be handled twice.
void TPressureViewForm::CreateRecordEditing()
{
    TStringGrid *grid = m_examTablePage->StringGridExam();
    auto *bar = new QWidget(m_examTablePage->PanelTable());
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    // The bar owns each button and the row places it, so the order of the calls below is the order
    // on screen.
    auto button = [&](const char *name, const QString &caption, void (TPressureViewForm::*handler)()) {
        auto *b = new QPushButton(caption, bar);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, handler);
        row->addWidget(b);
        return b;
    };
    PNGButtonRecChange = button("PNGButtonRecChange", QStringLiteral("Изменить"), &TPressureViewForm::PNGButtonRecChangeClick);
    PNGButtonAddEvent =
        button("PNGButtonAddEvent", QStringLiteral("Новое событие"), &TPressureViewForm::PNGButtonAddEventClick);
    PNGButtonDelEvent =
        button("PNGButtonDelEvent", QStringLiteral("Удалить событие"), &TPressureViewForm::PNGButtonDelEventClick);
    // Disabled until CurrentRecordChanged reports a selected event.
    PNGButtonDelEvent->setEnabled(false);
    row->addStretch();
    // Only a vertical box layout takes the bar; with any other layout the bar would remain a child
    // that nothing positions.
    if (auto *table = qobject_cast<QVBoxLayout *>(m_examTablePage->PanelTable()->layout()))
        table->addWidget(bar);

    // An index outside the list leaves the button as it was, which is why PNGButtonDelEventClick
    // checks the record itself again.
    connect(this, &TPressureViewForm::CurrentRecordChanged, this, [this](int index) {
        if (index >= 0 && index < int(Document->RecordList.size()))
            PNGButtonDelEvent->setEnabled(Document->RecordList[size_t(index)]->Kind == adrEvent);
    });

    // Enter edits the selected record and Delete removes a selected event;
    // every other key keeps its meaning on the table.
    TStringGrid::TKeyEvent tableKeys = grid->OnKeyDown;
    // The table's earlier handler is captured by value before it is replaced, so it lives on
    // inside the new one and gets the keys not handled here. The key comes by reference, and
    // setting it to 0 before the dialog opens leaves the caller no key to act on.
    grid->OnKeyDown = [this, tableKeys](TStringGrid *sender, int &key, Qt::KeyboardModifiers shift) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            key = 0;
            PNGButtonRecChangeClick();
            return;
        }
        if (key == Qt::Key_Delete) {
            key = 0;
            // Calling the handler directly bypasses the button's disabled state, so it has to be
            // asked. On a measurement row Delete is swallowed without effect.
            if (PNGButtonDelEvent->isEnabled())
                PNGButtonDelEventClick();
            return;
        }
        // The table may have had no handler before.
        if (tableKeys)
            tableKeys(sender, key, shift);
    };
    // Mouse events arrive at the viewport, not at the grid around it, so the filter has to sit
    // there.
    grid->viewport()->installEventFilter(new TExamGridDblClickFilter(this, grid));

    // The charts keep the pointer while the left button is held (Qt's
    // implicit grab), so a drag goes on receiving moves beyond their edges.
    TVornChart *exam = TrendChartPage->ChartExam;
    TVornChart *hr = TrendChartPage->ChartHr;
    connect(exam, &QCustomPlot::mousePress, this, [this](QMouseEvent *e) { ChartExamMouseDown(e->button(), MouseX(e)); });
    // A move event carries no single button, so the set of held buttons is passed here, while
    // press and release pass the one that changed.
    connect(exam, &QCustomPlot::mouseMove, this, [this](QMouseEvent *e) { ChartExamMouseMove(e->buttons(), MouseX(e)); });
    connect(exam, &QCustomPlot::mouseRelease, this, [this](QMouseEvent *e) { ChartExamMouseUp(e->button()); });
    connect(exam, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent *e) {
        if (e->button() == Qt::LeftButton)
            ChartExamDblClick(MouseX(e));
    });
    connect(hr, &QCustomPlot::mousePress, this, [this](QMouseEvent *e) { ChartHrMouseDown(e->button(), MouseX(e)); });
    connect(hr, &QCustomPlot::mouseMove, this, [this](QMouseEvent *e) { ChartHrMouseMove(e->buttons(), MouseX(e)); });
    connect(hr, &QCustomPlot::mouseRelease, this, [this](QMouseEvent *e) { ChartHrMouseUp(e->button()); });
    connect(hr, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent *e) {
        if (e->button() == Qt::LeftButton)
            ChartHrDblClick(MouseX(e));
    });
}

// ---- measurement and event dialogs ----

void TPressureViewForm::EditSelectedRecord(int col, int row)
{
    // The row is used directly as an index into the record list, so the table has to show the
    // records in list order. With 10 records, rows 0 to 9 pass. The column only has to differ from
    // -1; which one it is makes no difference.
    if (col == -1 || row < 0 || row >= int(Document->RecordList.size()))
        return;
    TAdExamRecord &record = *Document->RecordList[size_t(row)];
    // The kind of dialog depends on the record and on whether the card has Korotkoff data, so it
    // is decided anew at each opening.
    switch (SelectRecordEditor(record, HasKorotkoff())) {
    case redStdBad: EditStdBadRecord(record); break;
    case redStdAutoExc: EditStdAutoExcRecord(record); break;
    case redStd: EditStdRecord(record); break;
    case redExtBad: EditExtBadRecord(record); break;
    case redExtAutoExc: EditExtAutoExcRecord(record); break;
    case redExt: EditExtRecord(record); break;
    case redEvent: EditEventRecord(record); break;
    }
}

void TPressureViewForm::PNGButtonRecChangeClick()
{
    // The grid selects whole rows, so the top of the selection is the current record.
    const TGridRect s = m_examTablePage->StringGridExam()->Selection();
    EditSelectedRecord(s.Left, s.Top);
}

void TPressureViewForm::StringGridExamDblClick(int col, int row)
{
    EditSelectedRecord(col, row);
}

void TPressureViewForm::ApplyRecordEdits(uint32_t bits, const TAdDataRecord &source, TAdDataRecord &target)
{
    ::ApplyRecordEdits(bits, source, target);
}

int TPressureViewForm::GetMeasurementNumber(const TAdExamRecord *record) const
{
    return ::GetMeasurementNumber(Document->RecordList, record);
}

void TPressureViewForm::GetExamStartTimes(double &examBegin, double &firstMeasurement) const
{
    ::GetExamStartTimes(*Document, Document->GetExamStart(), examBegin, firstMeasurement);
}

// The common ending of the six measurement dialogs. The flags say what is taken back besides the
// comment, which is always taken; cancelling leaves the record untouched. Each caller must clear
// the flag of any part its dialog doesn't offer for editing.
void TPressureViewForm::RunMeasurementEditor(TPresRecEditFrame &dialog, TAdExamRecord &record, bool takeExclusion,
                                             bool takeMode, bool takeValues)
{
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The list position itself is stored as the reason, so the order of the dialog's items must
    // match the codes in the record. The analysis mode below works the same way.
    if (takeExclusion)
        record.ExcludeReason = dialog.ComboBoxExamState->currentIndex();
    record.Comment = MemoText(*dialog.MemoComment);
    if (takeMode)
        record.AnalyseMode = dialog.ComboBoxAnalyseMode->currentIndex();
    // Zero flags mean that no value was edited, and the measured data is then left alone.
    // Otherwise the flags go along with the dialog's working copy to ApplyRecordEdits.
    if (takeValues && dialog.ChangeFlags != 0)
        ApplyRecordEdits(dialog.ChangeFlags, dialog.WorkData, record.Data);
    // A full refresh, because a changed value or exclusion can affect every page and not only the
    // table.
    RefreshAllViews(true);
    CardChanged();
}

// All three flags are off: only the comment of such a record can change.
void TPressureViewForm::EditStdBadRecord(TAdExamRecord &record)
{
    TPresStdBadRecEditForm dialog(this, record, GetMeasurementNumber(&record), Document->AnalyseParams, CardFormat());
    RunMeasurementEditor(dialog, record, false, false, false);
}

// Values are taken back, but the exclusion reason stays as it was.
void TPressureViewForm::EditStdAutoExcRecord(TAdExamRecord &record)
{
    TPresStdAutoExcRecEditForm dialog(this, record, GetMeasurementNumber(&record), Document->AnalyseParams,
                                      CardFormat());
    RunMeasurementEditor(dialog, record, false, false, true);
}

void TPressureViewForm::EditStdRecord(TAdExamRecord &record)
{
    TPresStdRecEditForm dialog(this, record, GetMeasurementNumber(&record), Document->AnalyseParams, CardFormat());
    RunMeasurementEditor(dialog, record, true, false, true);
}

// Of the three extended editors' settings, this one and the next are alike: mode and values, but
// no exclusion reason.
void TPressureViewForm::EditExtBadRecord(TAdExamRecord &record)
{
    TPresExtBadRecEditForm dialog(this, record, GetMeasurementNumber(&record), Document->AnalyseParams, CardFormat());
    RunMeasurementEditor(dialog, record, false, true, true);
}

void TPressureViewForm::EditExtAutoExcRecord(TAdExamRecord &record)
{
    TPresExtAutoExcRecEditForm dialog(this, record, GetMeasurementNumber(&record), Document->AnalyseParams,
                                      CardFormat());
    RunMeasurementEditor(dialog, record, false, true, true);
}

// The one editor that takes back everything: exclusion, mode and values.
void TPressureViewForm::EditExtRecord(TAdExamRecord &record)
{
    TPresExtRecEditForm dialog(this, record, GetMeasurementNumber(&record), Document->AnalyseParams, CardFormat());
    RunMeasurementEditor(dialog, record, true, true, true);
}

// The dialog is told by its last argument that the event exists already; PNGButtonAddEventClick
// passes true instead.
void TPressureViewForm::EditEventRecord(TAdExamRecord &record)
{
    TPresEventEditForm dialog(record, this, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    record.Description = dialog.ComboBoxEventType->currentText();
    record.Comment = MemoText(*dialog.MemoComment);
    // An event carries no measured values, so refilling the table and the trend charts is enough
    // here. The click handler runs after the refill, so what depends on the selected row is
    // brought up to date with the new texts.
    FillExamTable();
    FillTrendCharts();
    StringGridExamClick();
    CardChanged();
}

void TPressureViewForm::PNGButtonAddEventClick()
{
    // The proposed time and day depend on the record selected now, so they are worked out before
    // the dialog opens.
    const TNewEventTimes times = PrepareNewEventTimes(*Document, GetSelectedRecordIndex(), Document->GetExamStart());
    // A throwaway record that only carries the proposed values into the dialog; it never enters
    // the list.
    TAdExamRecord proposal;
    proposal.Data.ExamBegin = times.ExamBegin;
    proposal.Data.FirstMeasurement = times.FirstMeasurement;
    proposal.Data.DateTime = times.Time;
    proposal.Data.Day = times.Day;
    TPresEventEditForm dialog(proposal, this, true);
    if (dialog.exec() != QDialog::Accepted)
        return;

    // Built only after the dialog was accepted, so cancelling leaves the card unchanged.
    auto event = std::make_unique<TAdExamRecord>();
    event->Kind = adrEvent;
    event->Data.Day = dialog.SelectedDay();
    event->Description = dialog.ComboBoxEventType->currentText();
    event->Comment = MemoText(*dialog.MemoComment);
    event->Data.ExamBegin = times.ExamBegin;
    event->Data.FirstMeasurement = times.FirstMeasurement;
    // The dialog gives only a time of day. The day chosen there must already be in the record,
    // since it is read back here to work out the full stored time.
    event->Data.DateTime =
        NewEventStoredTime(times, event->Data.Day, DelphiTime::FromTime(dialog.DateTimeEventTime->time()));
    // The plain pointer is taken before the move, which leaves the unique_ptr empty. It stays good
    // through the sort, because sorting moves the owning pointers and not the records.
    const TAdExamRecord *added = event.get();
    Document->RecordList.push_back(std::move(event));
    Document->SortRecordsByTime();
    FillExamTable();
    FillTrendCharts();
    // Sorting may have moved the event: appended at position 40, it can end up at 12. Its index is
    // therefore looked up again, and the row is selected only once the table has been refilled.
    const int index = Document->IndexOfRecord(added);
    if (index >= 0)
        SelectExamRow(index);
    CardChanged();
}

void TPressureViewForm::PNGButtonDelEventClick()
{
    const int index = GetSelectedRecordIndex();
    // The index is tested first, so the list is never accessed with a negative one. Measurements
    // can't be deleted this way, only events.
    if (index < 0 || Document->RecordList[size_t(index)]->Kind != adrEvent)
        return;
    if (AppMessageBox::Show(this, QStringLiteral("Вы действительно хотите удалить отметку о событии?"),
                            QStringLiteral("Вопрос"), AppMessageBox::IconQuestion,
                            AppMessageBox::ButtonsYesNo) != AppMessageBox::mrYes)
        return;
    // An event added since the card was opened has no element so far.
    Document->RemoveRecord(Document->RecordList[size_t(index)].get());
    Document->SortRecordsByTime();
    // The rows below the deleted one have moved up, so the table is refilled before the click
    // handler reads the selected row.
    FillExamTable();
    FillTrendCharts();
    StringGridExamClick();
    CardChanged();
}

// ---- trend-chart mouse ----

int TPressureViewForm::FindNearestRecord(const TChartSeries *series, double x) const
{
    // The pointer stays in pixels and each record's time is converted to pixels through the
    // series, so the result fits the visible zoom of that chart. The callers treat -1 as no record
    // found.
    return ::FindNearestRecord(Document->RecordList, [series](double t) { return series->KeyToPixel(t); }, x);
}

void TPressureViewForm::SelectExamRow(int index)
{
    // The grid selects whole rows and scrolls a row just into view.
    m_examTablePage->StringGridExam()->SetRow(index);
    // Runs the same handling as a click in the table, so a selection made from a chart has the
    // same effects.
    StringGridExamClick();
}

namespace {

// One trend chart's share of the mouse handling; both charts run the same.
struct TTrendMouse {
    // Made as a temporary for each mouse event. Whatever must outlast the event lives in the
    // window, which is why Tracking is a reference to the window's flag and not a copy.
    TPressureViewForm &Form;
    const TChartSeries *Series;
    bool &Tracking;

    void Down(Qt::MouseButton button, int x)
    {
        if (button != Qt::LeftButton)
            return;
        // Set even when no record is found, so a drag can begin on an empty spot and pick up a
        // record later.
        Tracking = true;
        const int i = Form.FindNearestRecord(Series, x);
        if (i != -1)
            Form.SelectExamRow(i);
    }
    void Move(Qt::MouseButtons buttons, int x)
    {
        if (!Tracking)
            return;
        // Without the left button the chart no longer holds the pointer.
        if (!(buttons & Qt::LeftButton)) {
            Tracking = false;
            return;
        }
        const int i = Form.FindNearestRecord(Series, x);
        // A drag sends many moves over the same record; comparing with the current selection
        // avoids running the whole selection handling for each of them.
        if (i != -1 && i != Form.GetSelectedRecordIndex())
            Form.SelectExamRow(i);
    }
    void Up(Qt::MouseButton button)
    {
        // Releasing another button during a drag doesn't end it.
        if (button == Qt::LeftButton)
            Tracking = false;
    }
    void DblClick(int x)
    {
        // The second press of the double click came before this event and
        // selected the same record; the dialog opens once, here.
        Tracking = false;
        // Searched again from the position and not taken from the selection. Column 0 merely
        // satisfies the check for -1 in EditSelectedRecord.
        const int i = Form.FindNearestRecord(Series, x);
        if (i != -1)
            Form.EditSelectedRecord(0, i);
    }
};

} // namespace

// The systolic series stands for the whole pressure chart here: it serves to convert times to
// pixels, not to choose a curve.
void TPressureViewForm::ChartExamMouseDown(Qt::MouseButton button, int x)
{
    TTrendMouse{*this, TrendChartPage->SeriesExamSad, ExamChartTracking}.Down(button, x);
}

void TPressureViewForm::ChartExamMouseMove(Qt::MouseButtons buttons, int x)
{
    TTrendMouse{*this, TrendChartPage->SeriesExamSad, ExamChartTracking}.Move(buttons, x);
}

void TPressureViewForm::ChartExamMouseUp(Qt::MouseButton button)
{
    TTrendMouse{*this, TrendChartPage->SeriesExamSad, ExamChartTracking}.Up(button);
}

void TPressureViewForm::ChartExamDblClick(int x)
{
    TTrendMouse{*this, TrendChartPage->SeriesExamSad, ExamChartTracking}.DblClick(x);
}

// The pulse chart uses its own series, since its pixel scale may differ, and its own flag, so a
// drag on one chart never counts as one on the other.
void TPressureViewForm::ChartHrMouseDown(Qt::MouseButton button, int x)
{
    TTrendMouse{*this, TrendChartPage->SeriesHrGraph, HrChartTracking}.Down(button, x);
}

void TPressureViewForm::ChartHrMouseMove(Qt::MouseButtons buttons, int x)
{
    TTrendMouse{*this, TrendChartPage->SeriesHrGraph, HrChartTracking}.Move(buttons, x);
}

void TPressureViewForm::ChartHrMouseUp(Qt::MouseButton button)
{
    TTrendMouse{*this, TrendChartPage->SeriesHrGraph, HrChartTracking}.Up(button);
}

void TPressureViewForm::ChartHrDblClick(int x)
{
    TTrendMouse{*this, TrendChartPage->SeriesHrGraph, HrChartTracking}.DblClick(x);
}
