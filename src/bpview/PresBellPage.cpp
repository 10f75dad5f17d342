/*
 * Plots a measurement's pulsation amplitude against pressure and, below it, the signal of the
 * selected step and of the step after it. ShowRecord chooses the channel and the fill method for
 * the card's format; both fills end in ResetSelectedStep, and SelectBellStep then redraws the
 * marker and the two step charts. CurrentBellStep is an index shared by SeriesBellGraph and the
 * record's Bell list, so the graph must be filled in Bell order without gaps. Step drawing takes
 * the record from the form's selection, which must be set before ShowRecord runs.
 */
#include "PresBellPage.h"

#include "PresSignalParts.h"
#include "PressureViewFormUnit.h"
#include "bpdata/PresCardDocument.h"
#include "charts/ChartText.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QColor kBellLine(96, 96, 96);
const QColor kBellPointer(255, 128, 128);
const QColor kBellPoints(0, 0, 255);
const QColor kMarker(96, 255, 96);
const QColor kOutside(192, 192, 192);

// The stub is in front from the start, so a page that has not been given a measurement shows a
// message instead of empty axes. Later switches go by widget, not by index.
QStackedWidget *Stack(QWidget *parent, const QString &name, QWidget *chart, QLabel *stub)
{
    auto *stack = new QStackedWidget(parent);
    stack->setObjectName(name);
    stack->addWidget(chart);
    stack->addWidget(stub);
    stack->setCurrentWidget(stub);
    return stack;
}

// The envelope: a grey line whose step points are pink squares.
class TBellGraphSeries : public TChartLineSeries {
public:
    using TChartLineSeries::TChartLineSeries;

protected:
    void draw(QCPPainter *painter) override
    {
        TChartLineSeries::draw(painter);
        // Three pixels of slack keep a square whose centre lies just outside the plot from being
        // dropped whole.
        const QRect clip = clipRect().adjusted(-3, -3, 3, 3);
        for (const TPoint &pt : Points()) {
            const QPoint p = ToPixel(pt.X, pt.Y);
            if (!clip.contains(p))
                continue;
            // The fill covers 5 x 5 pixels. An outline with a one-pixel pen reaches one pixel past
            // its rectangle's size, so size 4 frames the same area: centre 100 gives 98 to 102 for
            // both.
            painter->fillRect(QRect(p.x() - 2, p.y() - 2, 5, 5), kBellPointer);
            painter->setPen(QPen(kBellLine, 0));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRect(p.x() - 2, p.y() - 2, 4, 4));
        }
    }
};

int Truncated(double v)
{
    // NaN has to be sorted out first, as clamp would let it through to the conversion. The limits
    // stay inside the int range, because converting a double beyond it is undefined. 119.9 gives
    // 119.
    return std::isfinite(v) ? int(std::clamp(std::trunc(v), -2.0e9, 2.0e9)) : 0;
}

} // namespace

TPresBellPage::TPresBellPage(TPressureViewForm *form) : m_form(form)
{
    setObjectName(QStringLiteral("TabSheetBell"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // CreateBell assigns PanelBell, so it must run before the layout takes that widget.
    CreateBell();
    layout->addWidget(PanelBell, 65);
    layout->addWidget(CreateSteps(), 35);
}

void TPresBellPage::CreateBell()
{
    ChartBell = new TSignalPlotChart(this);
    ChartBell->setObjectName(QStringLiteral("ChartBell"));
    ChartBell->xAxis->setLabel(QStringLiteral("Давление, мм рт.ст."));
    ChartBell->yAxis->setLabel(QStringLiteral("Пульсации"));
    ChartBell->SetValueIncrement(ChartBell->xAxis, 5);
    auto line = [this](const char *name) {
        auto *s = new TChartLineSeries(ChartBell->xAxis, ChartBell->yAxis);
        s->setObjectName(QLatin1String(name));
        return s;
    };
    SeriesBellLevelSad = line("SeriesBellLevelSad");
    SeriesBellLevelSrad = line("SeriesBellLevelSrad");
    SeriesBellLevelDad = line("SeriesBellLevelDad");
    // These three series carry single levels, not a curve, so the line joining points is switched
    // off.
    for (TChartLineSeries *s : {SeriesBellLevelSad, SeriesBellLevelSrad, SeriesBellLevelDad})
        s->SetLineVisible(false);
    ChartBell->SetLevelSeries(SeriesBellLevelSad, SeriesBellLevelSrad, SeriesBellLevelDad, true);
    SeriesBellGraph = new TBellGraphSeries(ChartBell->xAxis, ChartBell->yAxis);
    SeriesBellGraph->setObjectName(QStringLiteral("SeriesBellGraph"));
    SeriesBellGraph->SetLinePen(Qt::SolidLine, 2);
    SeriesBellGraph->SetSeriesColor(kBellLine);
    SeriesBellPoints = line("SeriesBellPoints");
    SeriesBellPoints->SetLineVisible(false);
    SeriesBellPoints->SetPointer(cpSquare, 2);
    SeriesBellCurr = new TChartArrowSeries(ChartBell->xAxis, ChartBell->yAxis);
    SeriesBellCurr->setObjectName(QStringLiteral("SeriesBellCurr"));
    SeriesBellCurr->SetPen(Qt::SolidLine, 2);
    // The texts are painted over the finished chart and are placed afresh from the current pixel
    // positions with each drawing.
    ChartBell->OnAfterDraw = [this](QCPPainter *p) { ChartBellAfterDraw(*p); };
    // Routes the chart's mouse events through eventFilter, which turns a press or a drag into a
    // step selection.
    ChartBell->installEventFilter(this);
    PanelBellStub = CreateStubLabel(this, QStringLiteral("PanelBellStub"), QStringLiteral("Колокол отсутствует"));
    PanelBell = Stack(this, QStringLiteral("PanelBell"), ChartBell, PanelBellStub);
}

QWidget *TPresBellPage::CreateSteps()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelBellStep"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto *tool = new QWidget(panel);
    tool->setObjectName(QStringLiteral("PanelBellStepTool"));
    auto *toolLayout = new QVBoxLayout(tool);
    toolLayout->setContentsMargins(2, 2, 2, 2);
    PNGButtonToolBell = new QToolButton(tool);
    PNGButtonToolBell->setObjectName(QStringLiteral("PNGButtonToolBell"));
    PNGButtonToolBell->setToolTip(QStringLiteral("Выбор отображаемых сигналов"));
    PNGButtonToolBell->setText(QStringLiteral("≡"));
    toolLayout->addWidget(PNGButtonToolBell);
    toolLayout->addStretch();
    row->addWidget(tool);

    ChartBellStep = new TSignalPlotChart(panel);
    ChartBellStep->setObjectName(QStringLiteral("ChartBellStep"));
    SeriesBellStep = ChartBellStep->CreateSignalSeries(QStringLiteral("SeriesBellStep"));
    ChartBellStepNext = new TSignalPlotChart(panel);
    ChartBellStepNext->setObjectName(QStringLiteral("ChartBellStepNext"));
    SeriesBellStepNext = ChartBellStepNext->CreateSignalSeries(QStringLiteral("SeriesBellStepNext"));
    // The legend rectangle is a member passed by reference, so one method serves both step charts
    // and each chart keeps its own rectangle.
    ChartBellStep->OnAfterDraw = [this](QCPPainter *p) {
        ChartStepAfterDraw(ChartBellStep, BellStepLegendRect, QStringLiteral("Текущая ступенька"), *p);
    };
    ChartBellStepNext->OnAfterDraw = [this](QCPPainter *p) {
        ChartStepAfterDraw(ChartBellStepNext, BellStepNextLegendRect, QStringLiteral("Следующая ступенька"), *p);
    };
    PanelBellStepStub = CreateStubLabel(panel, QStringLiteral("PanelBellStepStub"), QStringLiteral("Данные отсутствуют"));
    PanelBellStepNextStub =
        CreateStubLabel(panel, QStringLiteral("PanelBellStepNextStub"), QStringLiteral("Данные отсутствуют"));
    PanelBellStepGraph = Stack(panel, QStringLiteral("PanelBellStepGraph"), ChartBellStep, PanelBellStepStub);
    PanelBellStepNextGraph =
        Stack(panel, QStringLiteral("PanelBellStepNextGraph"), ChartBellStepNext, PanelBellStepNextStub);
    // The two step charts share the width beside the tool strip.
    row->addWidget(PanelBellStepGraph, 1);
    row->addWidget(PanelBellStepNextGraph, 1);

    // The first callback hands out the channel as it is at the time of the call, so a fallback
    // made in ShowRecord is seen too. The second brings back the code of the chosen channel.
    const TChannelMenu menu = CreateChannelMenu(
        this, PNGButtonToolBell, QStringLiteral("PopupMenuToolBell"), QStringLiteral("NToolBell"),
        [this] { return BellStepChannel; }, [this](int code) { ChooseStepChannel(code); });
    PopupMenuToolBell = menu.Menu;
    ToolBellItems = menu.Items;
    return panel;
}

const TAdExamRecord *TPresBellPage::SelectedMeasurement() const
{
    return MeasurementAt(*m_form, m_form->GetSelectedRecordIndex());
}

void TPresBellPage::ShowRecord(int index)
{
    // An index without a measurement leaves the page as it was.
    const TAdExamRecord *found = MeasurementAt(*m_form, index);
    if (!found)
        return;
    const TAdExamRecord &record = *found;
    const TSignalChannelSet present = PresentSignalChannels(record.Data);
    EnableChannelItems({PopupMenuToolBell, ToolBellItems}, present);
    // Has to come before the charts are filled, since filling selects step 0 and plots it on this
    // channel.
    BellStepChannel = FallbackSignalChannel(BellStepChannel, present, false);

    const QString format = m_form->CardFormat();
    const bool hasBell = GetBellPointCount(record.Data) > 0;
    // The two formats have different conditions: kx40 needs Error 0 as well as bell points, while
    // rt22m shows its curve whenever points exist and leaves out just the level markers of an
    // unsuccessful measurement.
    if (format == QLatin1String("kx40") && record.Data.Error == 0 && hasBell) {
        PanelBell->setCurrentWidget(ChartBell);
        FillBellChart(record);
    } else if (format == QLatin1String("rt22m") && hasBell) {
        PanelBell->setCurrentWidget(ChartBell);
        FillBellChartWithLevels(record);
    } else {
        ShowBellStubs();
    }
}

void TPresBellPage::ShowBellStubs()
{
    PanelBell->setCurrentWidget(PanelBellStub);
    PanelBellStepGraph->setCurrentWidget(PanelBellStepStub);
    PanelBellStepNextGraph->setCurrentWidget(PanelBellStepNextStub);
}

// The labels belong to SeriesBellPoints by index and must go with it. The step marker is not
// cleared here; ResetSelectedStep does that.
void TPresBellPage::ClearBell()
{
    for (TChartLineSeries *s : {SeriesBellGraph, SeriesBellPoints, SeriesBellLevelSad, SeriesBellLevelSrad,
                                SeriesBellLevelDad})
        s->Clear();
    BellPointLabels.clear();
}

void TPresBellPage::FillBellChart(const TAdExamRecord &record)
{
    ClearBell();
    // Automatic axes come first, so that the fixed ranges of the previous record do not remain
    // when FindKx40BellPoints supplies none.
    ChartBell->SetAxesAutomatic();
    const int count = GetBellPointCount(record.Data);
    for (int i = 0; i < count; ++i) {
        const TBellData &b = record.Data.Bell[size_t(i)];
        SeriesBellGraph->AddXY(b.Pressure, b.Amplitude, kBellLine);
    }
    const TKx40BellPoints points = FindKx40BellPoints(record.Data.Bell);
    if (points.HasAxes) {
        ChartBell->SetLeftRange(0, points.AmplitudeMax);
        ChartBell->SetBottomRange(points.PressureMin, points.PressureMax);
    }
    // Point and label are added in pairs, which keeps index i the same in both lists for
    // ChartBellAfterDraw.
    for (const TBellPoint &p : points.Points) {
        SeriesBellPoints->AddXY(p.Pressure, p.Amplitude, kBellPoints);
        BellPointLabels.push_back(p.Label);
    }
    ResetSelectedStep();
}

// Marks the measured values as three level points instead of labelled points on the curve: the
// pressure is the x value and y is 0. SeriesBellPoints stays empty, so no label boxes are painted.
void TPresBellPage::FillBellChartWithLevels(const TAdExamRecord &record)
{
    ClearBell();
    ChartBell->SetAxesAutomatic();
    double amax = 0;
    const int count = GetBellPointCount(record.Data);
    for (int i = 0; i < count; ++i) {
        const TBellData &b = record.Data.Bell[size_t(i)];
        SeriesBellGraph->AddXY(b.Pressure, b.Amplitude, kBellLine);
        // The search starts from 0, so amplitudes 3, 8 and 5 give an axis from 0 to 8.
        amax = std::max(amax, double(b.Amplitude));
    }
    if (count > 0)
        ChartBell->SetLeftRange(0, amax);
    if (record.IsSuccessful()) {
        SeriesBellLevelSad->AddXY(TPresExam::GetRecordParam(apkSad, &record), 0, QColor(255, 0, 0));
        SeriesBellLevelSrad->AddXY(TPresExam::GetRecordParam(apkMean, &record), 0, QColor(0, 255, 0));
        SeriesBellLevelDad->AddXY(TPresExam::GetRecordParam(apkDad, &record), 0, QColor(0, 0, 255));
    }
    ResetSelectedStep();
}

// Setting -1 drops the index that belonged to the old curve. SelectBellStep(0) also fills both
// step charts; the replot at the end covers a curve without points.
void TPresBellPage::ResetSelectedStep()
{
    CurrentBellStep = -1;
    SeriesBellCurr->Clear();
    if (SeriesBellGraph->Count() > 0)
        SelectBellStep(0);
    ChartBell->replot();
}

void TPresBellPage::SelectBellStep(int index)
{
    CurrentBellStep = index;
    SeriesBellCurr->Clear();
    if (index >= 0 && index < SeriesBellGraph->Count()) {
        // The marker overshoots the amplitude range by its full span at both ends, so it crosses
        // the whole curve: amplitudes 10 to 50 give r = 40 and an arrow from 90 down to -30.
        double ymin = SeriesBellGraph->Point(0).Y, ymax = ymin;
        for (const TChartLineSeries::TPoint &p : SeriesBellGraph->Points()) {
            ymin = std::min(ymin, p.Y);
            ymax = std::max(ymax, p.Y);
        }
        const double r = ymax - ymin;
        const double x = SeriesBellGraph->Point(index).X;
        SeriesBellCurr->AddArrow(x, ymax + r, x, ymin - r, kMarker);
    }
    // PlotStep reports whether there was a step to draw, and that picks the chart or its stub. For
    // the last step index + 1 lies past the list, so the right side shows its stub.
    PanelBellStepGraph->setCurrentWidget(PlotStep(index, ChartBellStep, SeriesBellStep)
                                             ? static_cast<QWidget *>(ChartBellStep)
                                             : PanelBellStepStub);
    PanelBellStepNextGraph->setCurrentWidget(PlotStep(index + 1, ChartBellStepNext, SeriesBellStepNext)
                                                 ? static_cast<QWidget *>(ChartBellStepNext)
                                                 : PanelBellStepNextStub);
    for (TSignalPlotChart *chart : {ChartBell, ChartBellStep, ChartBellStepNext})
        chart->replot();
}

bool TPresBellPage::PlotStep(int entry, TSignalPlotChart *chart, const TSignalSeriesSet &s)
{
    const TAdExamRecord *record = SelectedMeasurement();
    if (!record || entry < 0 || entry >= GetBellPointCount(record->Data))
        return false;
    const TAdDataRecord &d = record->Data;
    double t1 = 0, t2 = 0;
    // The cast makes the division floating: Position 250 at BellRate 100 is time 2.5, not 2.
    // FindStepBounds turns that time into the begin and end of the step; if it fails, the chart is
    // left untouched and the caller shows the stub.
    if (!FindStepBounds(d, double(d.Bell[size_t(entry)].Position) / d.BellRate, t1, t2))
        return false;
    PlotStepChannel(*record, t1, t2, chart, s);
    return true;
}

void TPresBellPage::PlotStepChannel(const TAdExamRecord &record, double t1, double t2, TSignalPlotChart *chart,
                                    const TSignalSeriesSet &s) const
{
    s.Clear();
    chart->SetAxesAutomatic();
    const TAdDataRecord &d = record.Data;
    const int channel = BellStepChannel;
    if (channel < 0 || channel >= AdSignalTypeCount)
        return;
    struct TAxis {
        TChartLineSeries *Graph;
        QColor Inside, Outside;
    };
    std::vector<TAxis> axes;
    // astAccel is drawn as three traces, each with a strong colour within the step and a pale one
    // outside it; the other channels use a single graph.
    if (channel == astAccel)
        axes = {{s.Graph1, QColor(255, 0, 0), QColor(255, 224, 224)},
                {s.Graph2, QColor(0, 128, 0), QColor(224, 255, 224)},
                {s.Graph3, QColor(0, 0, 255), QColor(224, 224, 255)}};
    else
        axes = {{s.Graph1, QColor(0, 0, 0), kOutside}};
    bool any = false;
    double lo = 0, hi = 0;
    for (size_t a = 0; a < axes.size(); ++a) {
        const TSignalTrace trace = SignalTrace(d, channel, int(a));
        if (trace.IsEmpty())
            continue;
        const double rate = trace.Rate();
        // The indices cover the step plus one time unit on either side: at rate 100 a step from 5
        // to 7 gives 400 to 800. Clamping is done in double, before the conversion to int, and
        // lets first reach Count and last reach -1, so a window beyond the trace makes an empty
        // loop.
        const int first = int(std::clamp(std::ceil((t1 - 1) * rate), 0.0, double(trace.Count())));
        const int last = int(std::clamp(std::floor((t2 + 1) * rate), -1.0, double(trace.Count() - 1)));
        for (int i = first; i <= last; ++i) {
            const double time = trace.TimeOf(i);
            // The final window test is made on TimeOf; the index range just narrows the search.
            if (time < t1 - 1 || time > t2 + 1)
                continue;
            const bool inside = t1 <= time && time <= t2;
            const double v = trace[i];
            axes[a].Graph->AddXY(time, v, inside ? axes[a].Inside : axes[a].Outside);
            if (inside) {
                // Only samples within the step set the scale, and the limits are shared by the
                // traces, so the three of astAccel stay comparable in height.
                lo = any ? std::min(lo, v) : v;
                hi = any ? std::max(hi, v) : v;
                any = true;
            }
        }
    }
    // A fifth of the span is added below and above: 80 to 120 becomes 72 to 128.
    const double m = (hi - lo) * 0.2;
    chart->SetLeftRange(lo - m, hi + m);
    chart->SetBottomRange(t1 - 1, t2 + 1);
    // Marks are drawn on these two channels alone. They must lie within the step itself, without
    // the extra margin the trace has; a mark that cannot be placed on the signal is skipped, as
    // are the kinds not listed below.
    if (channel != astPressure && channel != astPulsation)
        return;
    const TSignalTrace trace = SignalTrace(d, channel);
    for (const TMarkData &mark : d.Marks) {
        double t = 0, v = 0;
        if (!PlaceMarkOnSignal(trace, mark.Position, d.MarkRate, t, v) || t < t1 || t > t2)
            continue;
        if (mark.Kind == amkStepBegin || mark.Kind == amkStepEnd)
            s.Marks->AddXY(t, v, QColor(0, 255, 0));
        else if (mark.Kind == amkPulseBase)
            s.Bases->AddXY(t, v, QColor(255, 0, 0));
        else if (mark.Kind == amkPulsePeak || mark.Kind == amkPulsePeak2)
            s.Peaks->AddXY(t, v, QColor(255, 0, 0));
    }
}

// The distance is measured in whole pixels, the unit of the mouse position, and not in pressure.
// Callers take -1 to mean that there is no point.
int TPresBellPage::FindNearestBellPoint(const TChartLineSeries *series, int x) const
{
    // Steps run from high to low pressure: no order to rely on.
    return FindNearestIndex(series->Count(), x, [series](int i) {
        return double(std::lround(series->KeyToPixel(series->Point(i).X)));
    });
}

void TPresBellPage::ChooseStepChannel(int type)
{
    BellStepChannel = type;
    // Without a selected step the channel is just remembered and nothing is drawn.
    if (CurrentBellStep != -1)
        SelectBellStep(CurrentBellStep);
}

bool TPresBellPage::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the left press, the left release and all moves, so the chart's own
    // handling does not see them. Other mouse events, such as a right click, return false and go
    // on to the chart.
    if (watched != ChartBell)
        return QWidget::eventFilter(watched, event);
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (!mouse)
        return false;
    const int x = int(mouse->position().x());
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        ChartBellMouseDown(x);
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        ChartBellMouseMove(x);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        ChartBellMouseUp();
        return true;
    }
    return false;
}

void TPresBellPage::ChartBellMouseDown(int x)
{
    // Qt's implicit grab sends the moves and the release of this press to
    // the chart, also outside it.
    BellDragging = true;
    const int i = FindNearestBellPoint(SeriesBellGraph, x);
    if (i != -1)
        SelectBellStep(i);
}

void TPresBellPage::ChartBellMouseMove(int x)
{
    if (!BellDragging)
        return;
    // If another widget has taken the mouse, the release may not reach the chart; ending the drag
    // here keeps later moves from changing the step.
    QWidget *grabber = QWidget::mouseGrabber();
    if (grabber && grabber != ChartBell) {
        BellDragging = false;
        return;
    }
    const int i = FindNearestBellPoint(SeriesBellGraph, x);
    // Moves that stay nearest to the same step are dropped, which spares redrawing three charts
    // for each event.
    if (i != -1 && i != CurrentBellStep)
        SelectBellStep(i);
}

void TPresBellPage::ChartBellMouseUp()
{
    BellDragging = false;
}

void TPresBellPage::ChartBellAfterDraw(QPainter &p)
{
    // The 8 point font stays set for the captions and the step info painted afterwards, which
    // measure their texts with it.
    QFont f = p.font();
    f.setPointSize(8);
    p.setFont(f);
    for (int i = 0; i < SeriesBellPoints->Count() && i < int(BellPointLabels.size()); ++i) {
        const TChartLineSeries::TPoint &pt = SeriesBellPoints->Point(i);
        const QPoint at = SeriesBellPoints->ToPixel(pt.X, pt.Y);
        const QString &s = BellPointLabels[size_t(i)];
        const int w = ChartText::TextWidth(p, s), h = ChartText::TextHeight(p, s);
        p.setPen(Qt::black);
        p.setBrush(QColor(255, 192, 192));
        // For a point at (100, 50) and a text of 20 x 10 the box has the corners (108, 44) and
        // (135, 55) and the text starts at (112, 45), which leaves a margin around it.
        p.drawRect(QRect(QPoint(at.x() + 8, at.y() - h / 2 - 1), QPoint(at.x() + w + 15, at.y() + h / 2)));
        ChartText::DrawTopLeft(p, at.x() + 12, at.y() - h / 2, s);
    }
    PaintBellChartCaptions(p);
    PaintBellStepInfo(p);
    BellLegendRect = ChartBell->LegendRect();
    SignalPaint::PaintLegendTitle(p, BellLegendRect,
                                  QStringLiteral("График колокола (Число ступенек: %1)").arg(SeriesBellGraph->Count()));
}

void TPresBellPage::PaintBellChartCaptions(QPainter &p)
{
    const QString format = m_form->CardFormat();
    QString caption, unit;
    if (format == QLatin1String("kx40") || format == QLatin1String("rt22m")) {
        caption = QStringLiteral("Пульсации давления,");
        unit = format == QLatin1String("kx40") ? QStringLiteral("отсчетов") : QStringLiteral("мм рт.ст.");
    }
    const QRect plot = ChartBell->PlotRect();
    // QRect::right and QRect::bottom name the last pixel inside the rectangle, hence the + 1 to
    // get its edges.
    const int L = plot.left(), T = plot.top(), R = plot.right() + 1, B = plot.bottom() + 1;
    p.save();
    p.setClipRect(plot);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    ChartText::DrawTopLeft(p, L + 4, T + 2, caption);
    ChartText::DrawTopLeft(p, L + 4, T + 2 + ChartText::TextHeight(p, caption), unit);
    const QString bottomUnit = QStringLiteral("мм рт.ст."), bottomCaption = QStringLiteral("Давление,");
    const int h = ChartText::TextHeight(p, bottomUnit);
    // The bottom texts are stacked upwards from the edge: with B = 300 and h = 12 the unit starts
    // at 286 and the caption at 274.
    ChartText::DrawTopLeft(p, R - ChartText::TextWidth(p, bottomUnit) - 4, B - 2 - h, bottomUnit);
    ChartText::DrawTopLeft(p, R - ChartText::TextWidth(p, bottomCaption) - 4, B - 2 - 2 * h, bottomCaption);
    p.restore();
}

void TPresBellPage::PaintBellStepInfo(QPainter &p)
{
    const TAdExamRecord *record = SelectedMeasurement();
    // The index is checked against the record selected at this moment, since a repaint can also
    // come while nothing is selected.
    if (!record || CurrentBellStep < 0 || CurrentBellStep >= int(record->Data.Bell.size()))
        return;
    const TBellData &b = record->Data.Bell[size_t(CurrentBellStep)];
    const QString format = m_form->CardFormat();
    QString first, second;
    if (format == QLatin1String("kx40") || format == QLatin1String("rt22m")) {
        // The pressure loses its fraction, 119.9 reading as 119. The amplitude is a whole count
        // for kx40 and a pressure for rt22m, where BellAmplitudeText formats it.
        first = QStringLiteral("Давление: %1 мм рт.ст.").arg(Truncated(b.Pressure));
        second = format == QLatin1String("kx40")
                     ? QStringLiteral("Пульсации: %1 отсчет(а)").arg(Truncated(b.Amplitude))
                     : QStringLiteral("Пульсации: ") + BellAmplitudeText(b.Amplitude) + QStringLiteral(" мм рт.ст.");
    }
    const QRect plot = ChartBell->PlotRect();
    const int T = plot.top(), R = plot.right() + 1;
    p.save();
    p.setClipRect(plot);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    ChartText::DrawTopLeft(p, R - ChartText::TextWidth(p, first) - 4, T + 2, first);
    ChartText::DrawTopLeft(p, R - ChartText::TextWidth(p, second) - 4, T + 2 + ChartText::TextHeight(p, first),
                           second);
    p.restore();
}

void TPresBellPage::ChartStepAfterDraw(TSignalPlotChart *chart, QRect &legendRect, const QString &title,
                                       QPainter &p)
{
    SignalPaint::PaintSignalChartCaptions(p, chart->PlotRect(), BellStepChannel, QString());
    legendRect = chart->LegendRect();
    QFont f = p.font();
    f.setPointSize(8);
    p.setFont(f);
    QString text = title;
    // The range check guards the name lookup; without a valid channel the title stands alone.
    if (BellStepChannel >= 0 && BellStepChannel < AdSignalTypeCount)
        text += QStringLiteral(" (") + GetSignalChannelName(BellStepChannel) + QStringLiteral(")");
    SignalPaint::PaintLegendTitle(p, legendRect, text);
}
