#pragma once
// The page "Сравнение" of the analysis tab: two intervals of the exam chosen
// with eight date and time pickers or by dragging their bounds or bands on the
// pressure and heart-rate trends, and the table of both. Dragged bounds reach
// the pickers through a 50-ms single-shot timer, so the table follows the
// mouse at most that often.
#include "PresViewPage.h"
#include "bpstats/PresCompare.h"

#include <QWidget>
#include <memory>

class QDateEdit;
class QMouseEvent;
class QTimeEdit;
class TStringGrid;
class TButtonTimer;
class TTimerSource;
class TVornChart;
class TChartBandSeries;
class TPressureViewForm;
class TPresPressureTrendCopy;
class TPresHrTrendCopy;

class TPresComparePage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresComparePage(TPressureViewForm *form);
    ~TPresComparePage() override;
    void RefreshStep(TPresRefreshStep step, bool full) override;
    // Tests drive the drag timer by hand.
    void SetTimerSource(TTimerSource *source);

    void FillCompareTable();
    void FillCompareValues();
    void ClearCompareValues();
    // Date of the date picker with the time of day of the time picker.
    static double GetPickerDateTime(const QDateEdit *date, const QTimeEdit *time);
    static void SetPickerDateTime(QDateEdit *date, QTimeEdit *time, double value);
    void SetCompareBand1(double begin, double end) { SetCompareBand(1, begin, end); }
    void SetCompareBand2(double begin, double end) { SetCompareBand(2, begin, end); }
    void CompareBeginChange(int interval);
    void CompareEndChange(int interval);
    void TimerCompareTimer();
    void Panel68Resize();

    const TPresCompareIntervals &Intervals() const { return m_w; }
    TStringGrid *StringGridCompare() const { return m_grid; }
    TPresPressureTrendCopy *Trend() const { return m_trend.get(); }
    TPresHrTrendCopy *HrTrend() const { return m_hr.get(); }
    // Begin and end pickers of interval 1 (date, time, date, time), then of 2.
    QDateEdit *DatePicker[4] = {};
    QTimeEdit *TimePicker[4] = {};
    TChartBandSeries *SeriesCmpInt[2] = {}, *SeriesCmpHrInt[2] = {};
    bool CompareDragging = false, CompareHrDragging = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void SetCompareBand(int interval, double begin, double end);
    // A typed bound clamped, the other one moved along, band and table redone.
    void CompareBoundChange(int interval, bool begin);
    void ReadBounds(double (&bounds)[4]) const;
    void MouseDown(TVornChart *chart, bool &dragging, QMouseEvent *e);
    void MouseMove(TVornChart *chart, bool &dragging, QMouseEvent *e);
    void SetPickersEnabled(bool on);

    TPressureViewForm *m_form;
    TStringGrid *m_grid;
    std::unique_ptr<TPresPressureTrendCopy> m_trend;
    std::unique_ptr<TPresHrTrendCopy> m_hr;
    std::unique_ptr<TButtonTimer> m_timer;
    TPresCompareIntervals m_w;
    int m_dragInterval = 0, m_dragPart = 0;
    double m_dragX = 0;
    double m_dragStart[4] = {};
    double m_newBegin = 0, m_newEnd = 0;
};
