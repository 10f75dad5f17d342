/*
 * Builds the printed report's charts once, off screen, and refills them from the window's trend
 * series or from the exam. The constructor registers each chart by name; line series are
 * registered the first time a fill needs them, while bars, areas and arrows are found again as
 * named children of their chart. The time charts are described by tables that one shared routine
 * works through: copy, find the ranges, move the marks, set the axes. A fill has to come before
 * Draw or Record, which look a chart up by name and record whatever it holds then.
 */
#include "PresPrintCharts.h"

#include "bpdata/PresCorrelation.h"
#include "bpdata/PresExam.h"
#include "bpstats/PresCorrelationView.h"
#include "bpstats/PresCosinorView.h"
#include "bpstats/PresHistogram.h"
#include "charts/ChartCaptions.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"
#include "report/ReportDrawing.h"

#include <QPainter>

#include <cmath>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);

// Time charts without a measurement show 08:00 .. 12:00 of day 0.
constexpr double kEmptyTimeFrom = 8.0 / 24;
constexpr double kEmptyTimeTo = 12.0 / 24;

// Gives a copy of the coordinates without their colours, so the series may be cleared or refilled
// while the copy is in use. A null series gives an empty list.
std::vector<QPointF> PointsOf(const TChartLineSeries *series)
{
    std::vector<QPointF> out;
    if (series)
        for (const auto &p : series->Points())
            out.emplace_back(p.X, p.Y);
    return out;
}

// Serves both axes: useY picks the coordinate. An empty series returns before the infinities below
// could reach the caller.
void Extremes(const std::vector<QPointF> &series, bool useY, double &max, double &min)
{
    if (series.empty()) {
        max = min = 0;
        return;
    }
    // Starting from the opposite infinities lets the first point replace both limits, whatever its
    // sign or size.
    max = -HUGE_VAL;
    min = HUGE_VAL;
    for (const QPointF &p : series) {
        const double v = useY ? p.y() : p.x();
        max = std::max(max, v);
        min = std::min(min, v);
    }
}

// An empty series still widens, because Extremes reports it as 0 .. 0: a range of 90 .. 140
// becomes 0 .. 140. A caller that doesn't want zero on the axis must test for points first.
void Widen(const std::vector<QPointF> &series, bool useY, double &max, double &min)
{
    double smax = 0, smin = 0;
    Extremes(series, useY, smax, smin);
    if (smax >= max)
        max = smax;
    if (smin <= min)
        min = smin;
}


} // namespace

// These four take the maximum first and the minimum second, the reverse of RoundPrintRange(low,
// high). Both are plain doubles, so swapped arguments would compile.
void GetSeriesYRange(const std::vector<QPointF> &series, double &max, double &min) { Extremes(series, true, max, min); }
void WidenSeriesYRange(const std::vector<QPointF> &series, double &max, double &min) { Widen(series, true, max, min); }
void GetSeriesXRange(const std::vector<QPointF> &series, double &max, double &min) { Extremes(series, false, max, min); }
void WidenSeriesXRange(const std::vector<QPointF> &series, double &max, double &min) { Widen(series, false, max, min); }

// 83 .. 127 becomes 70 .. 140. A limit that is already a multiple of ten still moves one ten
// outwards, so 80 gives 70 as the low end.
void RoundPrintRange(double &low, double &high)
{
    low = (std::floor(low / 10) - 1) * 10;
    high = (std::ceil(high / 10) + 1) * 10;
    // Both ends are multiples of ten here. A flat series at 70 gives 60 .. 80, and two steps
    // upwards make it 60 .. 100.
    while (high - low < 40)
        high += 10;
}

// Describes one time chart for FillTimeChart. The strings are keys into Charts and Lines, so a
// name in Range, Value, Bad or Drop must also be a Target in Copies; otherwise the lookup finds no
// series.
struct TPresPrintCharts::TTimeChart {
    struct TCopy {
        const char *Target;
        const TChartLineSeries *Source;
        QColor Color; // invalid: the source's colours stay
    };
    const char *Chart;
    std::vector<TCopy> Copies;
    // Without Default80 it needs at least three entries, as FillTimeChart reads the first three by
    // index. With Default80 only the first is read.
    std::vector<const char *> Range; // first range series, second, value series
    bool Default80 = false;          // 80 .. 120 unless the range series has points
    const char *Value;               // the time range comes from it, Bad and Drop
    // Bad and Drop must name existing lines: FillTimeChart rewrites their points without a null
    // test.
    const char *Bad;
    const char *Drop;
};

// The fill methods use the charts they look up without a null test, so a name changed here must
// change there too. Captions are Cyrillic and need fromUtf8; the names are plain ASCII.
TPresPrintCharts::TPresPrintCharts()
{
    const struct {
        const char *Name, *Caption;
    } timeCharts[] = {{"ChartPrintSad", "САД, мм рт.ст."},       {"ChartPrintDad", "ДАД, мм рт.ст."},
                      {"ChartPrintHr", "ЧП, уд/мин"},            {"ChartPrintExamAdAll", "АД, мм рт.ст."},
                      {"ChartPrintStressSad", "САД, мм рт.ст."}, {"ChartPrintStressDad", "ДАД, мм рт.ст."},
                      {"ChartPrintStressHr", "ЧП, уд/мин"},      {"ChartPrintCosSad", "САД, мм рт.ст."},
                      {"ChartPrintCosSrad", "СрАД, мм рт.ст."},  {"ChartPrintCosDad", "ДАД, мм рт.ст."},
                      {"ChartPrintCosHr", "ЧП, уд/мин"}};
    for (const auto &c : timeCharts)
        NewChart(QString::fromLatin1(c.Name), QString::fromUtf8(c.Caption), true);
    const struct {
        const char *Name, *Caption;
    } histograms[] = {{"ChartPrintGistSadAll", "САД, мм рт.ст."},      {"ChartPrintGistDadAll", "ДАД, мм рт.ст."},
                      {"ChartPrintGistHrAll", "ЧП, уд/мин"},           {"ChartPrintGistSadDayNight", "САД, мм рт.ст."},
                      {"ChartPrintGistDadDayNight", "ДАД, мм рт.ст."}, {"ChartPrintGistHrDayNight", "ЧП, уд/мин"}};
    for (const auto &c : histograms) {
        TVornChart *chart = NewChart(QString::fromLatin1(c.Name), QString::fromUtf8(c.Caption), false);
        chart->ValueAxis()->setLabel(QStringLiteral("%"));
    }
    for (const char *name : {"ChartPrintCorrAll", "ChartPrintCorrDay", "ChartPrintCorrNight"}) {
        TVornChart *chart = NewChart(QString::fromLatin1(name), QString(), false);
        // The hook reads the two names when the chart is painted, not when it is created, so it
        // shows those of the latest FillPrintCorrelationCharts call. It captures this, which stays
        // valid because the unique_ptr vector rules out copying and the declared destructor leaves
        // no implicit move.
        chart->OnAfterDraw = [this, chart](QCPPainter *p) {
            // The axis names sit inside the plot: Y at the top left, X at the
            // bottom right.
            const QRect plot = chart->PlotRect();
            p->save();
            // Long parameter names are cut at the plot's edge instead of running over the tick
            // labels.
            p->setClipRect(plot);
            p->setFont(Report::UnitFont(QFont(p->font().family(), 7)));
            p->setPen(Qt::black);
            p->setBrush(Qt::NoBrush);
            p->drawText(plot.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, CorrNameY);
            p->drawText(plot.adjusted(0, 0, -4, -2), Qt::AlignRight | Qt::AlignBottom, CorrNameX);
            p->restore();
        };
    }
}

// Defined here because the header only forward-declares TVornChart, and the unique_ptr vector
// needs the complete type to delete its charts.
TPresPrintCharts::~TPresPrintCharts() = default;

// Owned keeps the chart alive and Charts holds a plain pointer for lookup. That pointer stays good
// when Owned grows, since only the unique_ptrs move, not the charts.
TVornChart *TPresPrintCharts::NewChart(const QString &name, const QString &caption, bool timeAxis)
{
    auto chart = std::make_unique<TVornChart>(TVornChart::RecordedOnly);
    chart->setObjectName(name);
    chart->resize(kWidth, kHeight);
    chart->setBackground(Qt::white);
    chart->axisRect()->setBackground(Qt::white);
    // Time is counted in days, so 1.0 / 48 is half an hour. The other charts have a plain number
    // on this axis and step by 10.
    if (timeAxis)
        chart->SetTimeAxis(chart->TimeAxis(), 1.0 / 48);
    else
        chart->SetValueIncrement(chart->TimeAxis(), 10);
    chart->SetValueIncrement(chart->ValueAxis(), 10);
    // The chart is recorded at its picture's size in report units and drawn
    // onto devices of every resolution: its texts are sized in those units.
    for (QCPAxis *axis : {chart->TimeAxis(), chart->ValueAxis()}) {
        axis->setTickLabelFont(Report::UnitFont(axis->tickLabelFont()));
        axis->setLabelFont(Report::UnitFont(axis->labelFont()));
    }
    // Correlation charts pass an empty caption, so their paint hook stays free for the one the
    // constructor installs.
    if (!caption.isEmpty()) {
        TVornChart *raw = chart.get();
        // Every series of a print chart sits on the chart's two axes, so the
        // reference series places the caption as the axes do.
        chart->OnAfterDraw = [raw, caption](QCPPainter *p) { PaintChartCaptions(*p, *raw, caption); };
    }
    // Taken before the move below, which leaves chart null.
    TVornChart *raw = chart.get();
    Charts.insert(name, raw);
    Owned.push_back(std::move(chart));
    return raw;
}

// The ending of the name chooses the style, so renaming a series can change its look. "24x12" does
// not end in "24", which keeps the thin and the thick cosinor curves apart. Lines holds a single
// entry per name, so callers look the name up before they create a series.
TChartLineSeries *TPresPrintCharts::NewLine(TVornChart *chart, const QString &name)
{
    auto *series = new TChartLineSeries(chart->TimeAxis(), chart->ValueAxis());
    series->setName(name);
    Lines.insert(name, series);
    if (name.endsWith(QLatin1String("Bad"))) {
        series->SetLineVisible(false);
        series->SetPointer(cpCircle, 2, kGrey);
    } else if (name.endsWith(QLatin1String("Drop"))) {
        series->SetLineVisible(false);
        series->SetPointer(cpDiamond, 2, kGrey);
    } else if (name.endsWith(QLatin1String("Hyper")) || name.endsWith(QLatin1String("Hypo"))) {
        series->SetLinePen(Qt::DotLine);
    } else if (name.endsWith(QLatin1String("24x12"))) {
        series->SetLinePen(Qt::SolidLine, 1);
    } else if (name.endsWith(QLatin1String("24"))) {
        series->SetLinePen(Qt::SolidLine, 2);
    } else if (name.endsWith(QLatin1String("Points"))) {
        series->SetLineVisible(false);
        series->SetPointer(cpSquare, 1, kBlack);
    } else {
        // Plain value curves land here, such as the names ending in Graph: a line with small
        // square points.
        series->SetPointer(cpSquare, 1);
    }
    return series;
}

TVornChart *TPresPrintCharts::Chart(const QString &name) const
{
    return Charts.value(name);
}

// Null until the first fill that needs the series; the fill methods take that as the sign to
// create it.
TChartLineSeries *TPresPrintCharts::Line(const QString &name) const
{
    return Lines.value(name);
}

// The steps depend on their order. The copies come first because the ranges are read from them,
// the rounded Y range must be known before the marks are moved to its lower edge, and the axis
// limits are set last.
void TPresPrintCharts::FillTimeChart(const TTimeChart &spec)
{
    TVornChart *chart = Chart(QString::fromLatin1(spec.Chart));
    for (const auto &copy : spec.Copies) {
        const QString name = QString::fromLatin1(copy.Target);
        TChartLineSeries *target = Line(name);
        if (!target)
            target = NewLine(chart, name);
        // Clearing on a null source matters on a refill: without it the points of the previous
        // fill would stay in the chart.
        if (copy.Source)
            target->CopyFrom(*copy.Source);
        else
            target->Clear();
        if (copy.Color.isValid())
            target->SetAllColors(copy.Color);
    }
    // Looks at the print chart's own copies, not at the window's series, so it gives useful points
    // only after the loop above.
    auto points = [this](const char *name) { return PointsOf(Line(QString::fromLatin1(name))); };
    double low = 80, high = 120;
    if (spec.Default80) {
        const std::vector<QPointF> range = points(spec.Range[0]);
        if (!range.empty()) {
            // The high end goes first, as the range functions expect the maximum before the
            // minimum.
            GetSeriesYRange(range, high, low);
            RoundPrintRange(low, high);
        }
    } else {
        GetSeriesYRange(points(spec.Range[0]), high, low);
        WidenSeriesYRange(points(spec.Range[1]), high, low);
        // Only the third series is tested, and it decides for itself and those after it. With
        // limits of 140 and 90 and no values the range stays 90 .. 140 and rounds to 80 .. 150;
        // widening by the empty series would have pulled the low end to 0.
        if (!points(spec.Range[2]).empty())
            for (size_t i = 2; i < spec.Range.size(); ++i)
                WidenSeriesYRange(points(spec.Range[i]), high, low);
        RoundPrintRange(low, high);
    }
    // Failed and excluded marks sit on the bottom edge of the print chart,
    // wherever the screen put them.
    for (const char *name : {spec.Bad, spec.Drop}) {
        TChartLineSeries *marks = Line(QString::fromLatin1(name));
        // A copy, because Clear empties the series while its times and colours are still needed.
        const std::vector<TChartLineSeries::TPoint> old = marks->Points();
        marks->Clear();
        // With a rounded range of 80 .. 150 the marks sit at 85. They take no part in the Y range,
        // so the height they had on screen cannot stretch the chart.
        for (const auto &p : old)
            marks->AddXY(p.X, low + 5, p.Color);
    }
    double tmax = 0, tmin = 0;
    bool any = false;
    // The first series with points sets the range and the others widen it. Widening from the
    // initial zeros, or by an empty series, would pull the start back to midnight of day 0.
    for (const char *name : {spec.Value, spec.Drop, spec.Bad}) {
        const std::vector<QPointF> series = points(name);
        if (series.empty())
            continue;
        if (!any)
            GetSeriesXRange(series, tmax, tmin);
        else
            WidenSeriesXRange(series, tmax, tmin);
        any = true;
    }
    if (!any) {
        tmin = kEmptyTimeFrom;
        tmax = kEmptyTimeTo;
    }
    chart->SetTimeAxisFormat(chart->TimeAxis(), QStringLiteral("hh:mm"));
    chart->SetAxisLimits(chart->TimeAxis(), tmin, tmax);
    chart->SetAxisLimits(chart->ValueAxis(), low, high);
}

// Bad and Drop are copied into each chart separately, because FillTimeChart gives the marks a
// height that depends on that chart's range. The heart rate chart has no limit lines and so uses
// the 80 .. 120 default; values of 58 .. 96 would give 40 .. 110 instead.
void TPresPrintCharts::FillPrintTrendCharts(const TPresPrintTrendSource &s)
{
    const TTimeChart specs[] = {
        {"ChartPrintSad",
         {{"SeriesPrintSadHyper", s.SadHyper, kSilver}, {"SeriesPrintSadHypo", s.SadHypo, kSilver},
          {"SeriesPrintSadGraph", s.Sad, kBlack}, {"SeriesPrintSadBad", s.Bad, {}}, {"SeriesPrintSadDrop", s.Drop, {}}},
         {"SeriesPrintSadHyper", "SeriesPrintSadHypo", "SeriesPrintSadGraph"}, false, "SeriesPrintSadGraph",
         "SeriesPrintSadBad", "SeriesPrintSadDrop"},
        {"ChartPrintDad",
         {{"SeriesPrintDadHyper", s.DadHyper, kSilver}, {"SeriesPrintDadHypo", s.DadHypo, kSilver},
          {"SeriesPrintDadGraph", s.Dad, kBlack}, {"SeriesPrintDadBad", s.Bad, {}}, {"SeriesPrintDadDrop", s.Drop, {}}},
         {"SeriesPrintDadHyper", "SeriesPrintDadHypo", "SeriesPrintDadGraph"}, false, "SeriesPrintDadGraph",
         "SeriesPrintDadBad", "SeriesPrintDadDrop"},
        {"ChartPrintHr",
         {{"SeriesPrintHrGraph", s.Hr, kBlack}, {"SeriesPrintHrBad", s.Bad, {}}, {"SeriesPrintHrDrop", s.Drop, {}}},
         {"SeriesPrintHrGraph"}, true, "SeriesPrintHrGraph", "SeriesPrintHrBad", "SeriesPrintHrDrop"},
        {"ChartPrintExamAdAll",
         {{"SeriesPrintExamAdAllSadHyper", s.SadHyper, kGrey}, {"SeriesPrintExamAdAllDadHyper", s.DadHyper, kGrey},
          {"SeriesPrintExamAdAllSad", s.Sad, kBlack}, {"SeriesPrintExamAdAllSrad", s.Srad, kBlack},
          {"SeriesPrintExamAdAllDad", s.Dad, kBlack}, {"SeriesPrintExamAdAllBad", s.Bad, kBlack},
          {"SeriesPrintExamAdAllDrop", s.Drop, kBlack}},
         {"SeriesPrintExamAdAllSadHyper", "SeriesPrintExamAdAllDadHyper", "SeriesPrintExamAdAllSad",
          "SeriesPrintExamAdAllSrad", "SeriesPrintExamAdAllDad"},
         false, "SeriesPrintExamAdAllSad", "SeriesPrintExamAdAllBad", "SeriesPrintExamAdAllDrop"},
    };
    for (const TTimeChart &spec : specs)
        FillTimeChart(spec);
    // The DAD-to-SAD links of the combined chart, grey.
    TVornChart *all = Chart(QStringLiteral("ChartPrintExamAdAll"));
    // The object name and parent set below are what let the next fill find this series again;
    // without them each fill would add another one.
    auto *link = all->findChild<TChartArrowSeries *>(QStringLiteral("SeriesPrintExamAdAllLink"));
    if (!link) {
        link = new TChartArrowSeries(all->TimeAxis(), all->ValueAxis());
        link->setObjectName(QStringLiteral("SeriesPrintExamAdAllLink"));
        link->setParent(all);
        // Under the curves, as the screen draws them.
        link->setLayer(QStringLiteral("beforeDraw"));
    }
    // Cleared before the null test, so a missing source leaves no links from an earlier fill.
    link->Clear();
    if (s.Link)
        for (int i = 0; i < s.Link->Count(); ++i) {
            const TChartArrow &a = s.Link->Arrow(i);
            link->AddArrow(a.X0, a.Y0, a.X1, a.Y1, kGrey);
        }
}

// Fills the curves first and the areas after them, since the areas take their curve and limit from
// the print copies by name.
void TPresPrintCharts::FillPrintPressureLoadCharts(const TPresPrintTrendSource &s)
{
    const TTimeChart specs[] = {
        {"ChartPrintStressSad",
         {{"SeriesPrintStressSadHyper", s.SadHyper, kSilver}, {"SeriesPrintStressSadHypo", s.SadHypo, kSilver},
          {"SeriesPrintStressSadGraph", s.Sad, kBlack}, {"SeriesPrintStressSadBad", s.Bad, {}},
          {"SeriesPrintStressSadDrop", s.Drop, {}}},
         {"SeriesPrintStressSadHyper", "SeriesPrintStressSadHypo", "SeriesPrintStressSadGraph"}, false,
         "SeriesPrintStressSadGraph", "SeriesPrintStressSadBad", "SeriesPrintStressSadDrop"},
        {"ChartPrintStressDad",
         {{"SeriesPrintStressDadHyper", s.DadHyper, kSilver}, {"SeriesPrintStressDadHypo", s.DadHypo, kSilver},
          {"SeriesPrintStressDadGraph", s.Dad, kBlack}, {"SeriesPrintStressDadBad", s.Bad, {}},
          {"SeriesPrintStressDadDrop", s.Drop, {}}},
         {"SeriesPrintStressDadHyper", "SeriesPrintStressDadHypo", "SeriesPrintStressDadGraph"}, false,
         "SeriesPrintStressDadGraph", "SeriesPrintStressDadBad", "SeriesPrintStressDadDrop"},
        {"ChartPrintStressHr",
         {{"SeriesPrintStressHrGraph", s.Hr, kBlack}, {"SeriesPrintStressHrBad", s.Bad, {}},
          {"SeriesPrintStressHrDrop", s.Drop, {}}},
         {"SeriesPrintStressHrGraph"}, true, "SeriesPrintStressHrGraph", "SeriesPrintStressHrBad",
         "SeriesPrintStressHrDrop"},
    };
    for (const TTimeChart &spec : specs)
        FillTimeChart(spec);
    // The load itself: the curve's share above the upper and below the lower
    // limit, filled grey.
    for (const char *stem : {"Sad", "Dad"}) {
        const QString base = QStringLiteral("SeriesPrintStress") + QLatin1String(stem);
        TVornChart *chart = Chart(QStringLiteral("ChartPrintStress") + QLatin1String(stem));
        // Each chart gets two areas: Up is bounded by the Hyper line and Down by the Hypo line.
        // The side is set once at creation, because it follows from the name.
        for (const bool up : {true, false}) {
            const QString name = base + (up ? QStringLiteral("Up") : QStringLiteral("Down"));
            auto *area = chart->findChild<TChartAreaSeries *>(name);
            if (!area) {
                area = new TChartAreaSeries(chart->TimeAxis(), chart->ValueAxis());
                area->setObjectName(name);
                area->setParent(chart);
                area->setLayer(QStringLiteral("beforeDraw"));
                area->SetAbove(up);
                area->SetFill(kGrey);
            }
            area->Clear();
            // Set again on each fill, as PointsOf hands over a snapshot that does not follow later
            // changes of the line.
            area->SetCurve(PointsOf(Line(base + QStringLiteral("Graph"))));
            area->SetLimit(PointsOf(Line(base + (up ? QStringLiteral("Hyper") : QStringLiteral("Hypo")))));
        }
    }
}

// The measured points are only white dots here, and the fitted curves are added in black
// afterwards. The time charts must be filled first because the curves take their span from the
// axis that was set there.
void TPresPrintCharts::FillPrintCosinorCharts(const TPresExam &exam, const TPresPrintTrendSource &s)
{
    const TTimeChart specs[] = {
        {"ChartPrintCosSad",
         {{"SeriesPrintCosSadHyper", s.SadHyper, kSilver}, {"SeriesPrintCosSadHypo", s.SadHypo, kSilver},
          {"SeriesPrintCosSadBad", s.Bad, kBlack}, {"SeriesPrintCosSadDrop", s.Drop, kBlack},
          {"SeriesPrintCosSadPoints", s.Sad, kWhite}},
         {"SeriesPrintCosSadHyper", "SeriesPrintCosSadHypo", "SeriesPrintCosSadPoints"}, false,
         "SeriesPrintCosSadPoints", "SeriesPrintCosSadBad", "SeriesPrintCosSadDrop"},
        {"ChartPrintCosSrad",
         {{"SeriesPrintCosSradBad", s.Bad, kBlack}, {"SeriesPrintCosSradDrop", s.Drop, kBlack},
          {"SeriesPrintCosSradPoints", s.Srad, kWhite}},
         {"SeriesPrintCosSradPoints"}, true, "SeriesPrintCosSradPoints", "SeriesPrintCosSradBad",
         "SeriesPrintCosSradDrop"},
        {"ChartPrintCosDad",
         {{"SeriesPrintCosDadHyper", s.DadHyper, kSilver}, {"SeriesPrintCosDadHypo", s.DadHypo, kSilver},
          {"SeriesPrintCosDadBad", s.Bad, kBlack}, {"SeriesPrintCosDadDrop", s.Drop, kBlack},
          {"SeriesPrintCosDadPoints", s.Dad, kWhite}},
         {"SeriesPrintCosDadHyper", "SeriesPrintCosDadHypo", "SeriesPrintCosDadPoints"}, false,
         "SeriesPrintCosDadPoints", "SeriesPrintCosDadBad", "SeriesPrintCosDadDrop"},
        {"ChartPrintCosHr",
         {{"SeriesPrintCosHrBad", s.Bad, kBlack}, {"SeriesPrintCosHrDrop", s.Drop, kBlack},
          {"SeriesPrintCosHrPoints", s.Hr, kWhite}},
         {"SeriesPrintCosHrPoints"}, true, "SeriesPrintCosHrPoints", "SeriesPrintCosHrBad", "SeriesPrintCosHrDrop"},
    };
    for (const TTimeChart &spec : specs)
        FillTimeChart(spec);
    // The fitted curves run across the whole time range of the print chart.
    TVornChart *sad = Chart(QStringLiteral("ChartPrintCosSad"));
    // The range of the SAD chart is used for all four parameters, so one BuildCosinorView call is
    // enough.
    const double from = sad->AxisMinimum(sad->TimeAxis()), to = sad->AxisMaximum(sad->TimeAxis());
    // The order Sad, Srad, Dad, Hr must match stems below: the same index picks the chart and the
    // curves of the view.
    const TCosinorPoints points[4] = {PointsOf(s.Sad), PointsOf(s.Srad), PointsOf(s.Dad), PointsOf(s.Hr)};
    TPresCosinorView view;
    BuildCosinorView(exam, points, from, to, view);
    const char *stems[4] = {"Sad", "Srad", "Dad", "Hr"};
    for (int i = 0; i < 4; ++i) {
        TVornChart *chart = Chart(QStringLiteral("ChartPrintCos") + QLatin1String(stems[i]));
        for (const bool twelve : {false, true}) {
            const QString name = QStringLiteral("SeriesPrintCos") + QLatin1String(stems[i]) +
                                 (twelve ? QStringLiteral("24x12") : QStringLiteral("24"));
            TChartLineSeries *curve = Line(name);
            if (!curve)
                curve = NewLine(chart, name);
            // Cleared before Fitted is tested, so an exam without a fit shows no curve left over
            // from the last one.
            curve->Clear();
            if (view.Fitted)
                for (const QPointF &p : twelve ? view.Curves24x12[i] : view.Curves24[i])
                    curve->AddXY(p.x(), p.y(), kBlack);
        }
    }
}

// Series names come from the chart name: "ChartPrintGistSadDayNight" gives the stem "SadDayNight",
// the parameter "Sad" and the series "GistAreaSeriesSadDay" and "GistAreaSeriesSadNight".
void TPresPrintCharts::FillHistogram(const TPresExam &exam, const QString &chartName, int param, bool dayNight)
{
    TVornChart *chart = Chart(chartName);
    const QString stem = chartName.mid(QStringLiteral("ChartPrintGist").size());
    // Shared by the parts and then passed to AdjustHistogramRange, so day and night bars stand on
    // one common X axis.
    int rangeMin = 1000, rangeMax = 0;
    struct TPart {
        int Interval;
        QColor Color;
        double Left, Right;
        const char *Suffix;
    };
    // Left and Right are offsets that also give the bar width: 9.5 for the whole exam, 4.75 each
    // for day and night. The two halves meet at 0, so their bars stand side by side within the
    // same 9.5.
    const std::vector<TPart> parts =
        dayNight ? std::vector<TPart>{{aikDay, kWhite, -4.75, 0, "Day"}, {aikNight, kSilver, 0, 4.75, "Night"}}
                 : std::vector<TPart>{{aikWholeExam, kWhite, -4.75, 4.75, "All"}};
    const QString parameter = stem.left(stem.indexOf(dayNight ? QStringLiteral("DayNight") : QStringLiteral("All")));
    for (const TPart &part : parts) {
        const QString name = QStringLiteral("GistAreaSeries") + parameter + QLatin1String(part.Suffix);
        auto *bars = chart->findChild<TChartBarSeries *>(name);
        if (!bars) {
            bars = new TChartBarSeries(chart->TimeAxis(), chart->ValueAxis());
            bars->setObjectName(name);
            bars->setParent(chart);
            bars->SetPercentLabels(true);
            // NewChart has already converted the tick label font to report units, so the bar
            // labels need no conversion of their own.
            bars->SetLabelFont(chart->TimeAxis()->tickLabelFont());
        }
        bars->Clear();
        THistogramSeries series;
        FillHistogramSeries(exam, series, part.Interval, param, rangeMin, rangeMax, part.Left, part.Right);
        bars->SetBarWidth(part.Right - part.Left);
        bars->SetSeriesColor(part.Color);
        for (const QPointF &m : series.Marks)
            bars->AddBar(m.x(), m.y(), part.Color);
    }
    AdjustHistogramRange(rangeMin, rangeMax, 40, 80, 120);
    chart->SetAxisLimits(chart->ValueAxis(), 0, 100);
    chart->SetAxisLimits(chart->TimeAxis(), rangeMin, rangeMax);
}

// The flag must agree with the end of the chart name: FillHistogram cuts the parameter off at
// "DayNight" when it is true and at "All" when it is false. A mismatch would find no such word and
// keep the whole stem.
void TPresPrintCharts::FillPrintHistograms(const TPresExam &exam)
{
    FillHistogram(exam, QStringLiteral("ChartPrintGistSadAll"), apkSad, false);
    FillHistogram(exam, QStringLiteral("ChartPrintGistDadAll"), apkDad, false);
    FillHistogram(exam, QStringLiteral("ChartPrintGistHrAll"), apkHeartRate, false);
    FillHistogram(exam, QStringLiteral("ChartPrintGistSadDayNight"), apkSad, true);
    FillHistogram(exam, QStringLiteral("ChartPrintGistDadDayNight"), apkDad, true);
    FillHistogram(exam, QStringLiteral("ChartPrintGistHrDayNight"), apkHeartRate, true);
}

void TPresPrintCharts::FillPrintCorrelationCharts(const TPresExam &exam, int paramX, int paramY, bool valid,
                                                  const QString &nameX, const QString &nameY)
{
    // Stored even for an invalid pair, since the paint hook prints them when the chart is drawn.
    CorrNameX = nameX;
    CorrNameY = nameY;
    TPresCorrelationTable table;
    // For an invalid pair these stay as constructed, and the axis limits below are still taken
    // from them. Their order is that of stems: All, Day, Night.
    TPresCorrelationChart data[3];
    if (valid)
        FillCorrelationTable(exam, paramX, paramY, table, data);
    const char *stems[3] = {"All", "Day", "Night"};
    for (int i = 0; i < 3; ++i) {
        const QString base = QStringLiteral("SeriesPrintCorr") + QLatin1String(stems[i]);
        TVornChart *chart = Chart(QStringLiteral("ChartPrintCorr") + QLatin1String(stems[i]));
        TChartLineSeries *points = Line(base + QStringLiteral("Points"));
        if (!points) {
            points = NewLine(chart, base + QStringLiteral("Points"));
            // Replaces the square pointer that NewLine gives to names ending in Points.
            points->SetPointer(cpCircle, 1, kBlack);
        }
        auto *lines = chart->findChild<TChartArrowSeries *>(base + QStringLiteral("Lines"));
        if (!lines) {
            lines = new TChartArrowSeries(chart->TimeAxis(), chart->ValueAxis());
            lines->setObjectName(base + QStringLiteral("Lines"));
            lines->setParent(chart);
        }
        points->Clear();
        lines->Clear();
        const TPresCorrelationChart &c = data[i];
        for (const QPointF &p : c.Points)
            points->AddXY(p.x(), p.y(), kBlack);
        // With the means at (120, 80) one guide runs from (XMin, 80) and the other from (120,
        // YMin), both ending at (120, 80).
        if (valid && c.HasCenter) {
            // Grey guide lines from both axes to the point of the means.
            lines->AddArrow(c.XMin, c.Center.y(), c.Center.x(), c.Center.y(), kGrey);
            lines->AddArrow(c.Center.x(), c.YMin, c.Center.x(), c.Center.y(), kGrey);
        }
        if (valid && c.HasLine1)
            lines->AddArrow(c.Line1[0].x(), c.Line1[0].y(), c.Line1[1].x(), c.Line1[1].y(), kBlack);
        if (valid && c.HasLine2)
            lines->AddArrow(c.Line2[0].x(), c.Line2[0].y(), c.Line2[1].x(), c.Line2[1].y(), kBlack);
        chart->SetAxisLimits(chart->TimeAxis(), c.XMin, c.XMax);
        chart->SetAxisLimits(chart->ValueAxis(), c.YMin, c.YMax);
    }
}

// An unknown name or a size with no width or height returns false and leaves the picture
// untouched.
bool TPresPrintCharts::Record(const QString &name, QPicture &picture, const QSize &size)
{
    TVornChart *chart = Chart(name);
    if (!chart || size.isEmpty())
        return false;
    chart->Record(picture, size);
    return true;
}

bool TPresPrintCharts::Draw(const QString &name, QPainter &painter, const QRectF &rect)
{
    QPicture recording;
    // Rounded to whole units but never below 1, so a rectangle 0.3 wide is recorded at width 1
    // instead of being refused by Record as empty.
    const QSize size(qMax(1, qRound(rect.width())), qMax(1, qRound(rect.height())));
    if (!Record(name, recording, size))
        return false;
    // Playback gets the exact rectangle together with the rounded size of the recording, as the
    // two can differ by a fraction of a unit.
    Report::PlayRecording(painter, rect, recording, QSizeF(size));
    return true;
}
