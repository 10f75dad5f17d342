/*
 * Shows three histogram charts side by side, for САД, ДАД and ЧП, each with mean, maximum and
 * minimum labels below. The constructor builds the widgets, CreateParam storing those of one
 * parameter in its TParamView. Later, the histogram refresh step or a new choice in the interval
 * box leads to FillHistogramPage, which recomputes labels and bars from the form's card. The views
 * and the box's index are the state these steps share, so the widgets must exist before the first
 * fill.
 */
#include "PresHistogramPage.h"

#include "PresPageParts.h"
#include "PressureViewFormUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpstats/PresHistogram.h"
#include "charts/ChartCaptions.h"
#include "charts/ChartSeries.h"
#include "charts/ChartText.h"
#include "charts/VornChart.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr double kBarOffset = 4.75;

// The colours are fixed here, whereas the bars take theirs from BuildHistogramChart, so a colour
// change has to consider both places.
void PaintSadLegend(QPainter &p, const QRect &rect)
{
    // Saving and restoring keeps the clip rectangle from affecting whatever is painted next with
    // the same painter.
    p.save();
    p.setClipRect(rect);
    ChartText::DrawBoxLegend(p, rect,
                             {{QStringLiteral("Весь интервал"), QColor(0, 255, 0)},
                              {QStringLiteral("Дневные часы"), QColor(255, 255, 0)},
                              {QStringLiteral("Ночные часы"), QColor(192, 192, 192)}});
    p.restore();
}

} // namespace

TPresHistogramPage::TPresHistogramPage(TPressureViewForm *form) : m_form(form)
{
    QVBoxLayout *layout = CreatePageLayout(this, QStringLiteral("Гистограмма"));
    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 4, 8, 4);
    top->addWidget(CreatePlainLabel(this, QStringLiteral("Интервал:")));
    ComboBoxGistogramTimeSpan = new QComboBox(this);
    ComboBoxGistogramTimeSpan->setObjectName(QStringLiteral("ComboBoxGistogramTimeSpan"));
    // The order matters: the index of the chosen item is passed on as a number to
    // HistogramLabelInterval and BuildHistogramChart.
    ComboBoxGistogramTimeSpan->addItems({QStringLiteral("День + Ночь"), QStringLiteral("День"),
                                         QStringLiteral("Ночь"), QStringLiteral("Весь интервал")});
    ComboBoxGistogramTimeSpan->setCurrentIndex(0);
    top->addWidget(ComboBoxGistogramTimeSpan);
    top->addStretch();
    layout->addLayout(top);
    auto *charts = new QHBoxLayout;
    charts->setSpacing(2);
    charts->addWidget(CreateParam(Sad, QStringLiteral("Sad"), QStringLiteral("САД"), QStringLiteral("САД, мм рт.ст.")), 1);
    charts->addWidget(CreateParam(Dad, QStringLiteral("Dad"), QStringLiteral("ДАД"), QStringLiteral("ДАД, мм рт.ст.")), 1);
    charts->addWidget(CreateParam(Hr, QStringLiteral("Hr"), QStringLiteral("ЧП"), QStringLiteral("ЧП, уд/мин")), 1);
    layout->addLayout(charts, 1);
    // Room above the plot for the legend, on the first chart only.
    Sad.Chart->axisRect()->setMinimumMargins(QMargins(0, 24, 0, 0));
    // The other two charts get the same 24 pixels although they carry no legend, so that the three
    // plots start at the same height.
    for (TParamView *v : {&Dad, &Hr})
        v->Chart->axisRect()->setMinimumMargins(QMargins(0, 24, 0, 0));
    // Connected last, because filling the box already changes its index and would otherwise start
    // a fill before the charts exist.
    connect(ComboBoxGistogramTimeSpan, &QComboBox::currentIndexChanged, this, [this] { FillHistogramPage(); });
}

// Builds the chart and labels of one parameter, stores them in v and returns the box holding them.
// The widgets belong to the box, and the box to the page. The name part forms the object names,
// such as ChartGistSad and LabelGistSadSred.
QWidget *TPresHistogramPage::CreateParam(TParamView &v, const QString &name, const QString &prefix,
                                         const QString &caption)
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    v.Chart = new TVornChart(box);
    v.Chart->setObjectName(QStringLiteral("ChartGist") + name);
    v.Chart->ValueAxis()->setLabel(QStringLiteral("%"));
    v.Chart->SetValueIncrement(v.Chart->ValueAxis(), 10);
    v.Chart->SetValueIncrement(v.Chart->TimeAxis(), 10);
    v.Chart->setMinimumSize(200, 200);
    // Both series are created once for the chart's lifetime; FillHistogramChart hides the second
    // when the chosen interval has no use for it.
    for (TChartBarSeries **s : {&v.Area1, &v.Area2}) {
        *s = new TChartBarSeries(v.Chart->TimeAxis(), v.Chart->ValueAxis());
        (*s)->SetPercentLabels(true);
    }
    // Recognised by address, so the caller must pass the member Sad itself and not a copy.
    const bool legend = &v == &Sad;
    // Runs at each drawing, long after this method has returned. It holds v by reference, so v
    // must outlive the chart; caption is copied because the argument is gone by then.
    v.Chart->OnAfterDraw = [this, &v, caption, legend](QCPPainter *p) {
        PaintChartCaptions(*p, *v.Chart, *v.Area1, caption);
        if (legend) {
            const QRect plot = v.Chart->PlotRect();
            // Worked out anew at each drawing, since the plot's edges move when the chart is
            // resized. Rows 4 to 20 lie within the 24 pixels kept free above the plot.
            HistogramLegendRect = QRect(QPoint(plot.left(), 4), QPoint(plot.right(), 20));
            // A copy is resized, which leaves the chart's own font as it was.
            QFont f = v.Chart->font();
            f.setPointSize(8);
            p->setFont(f);
            PaintSadLegend(*p, HistogramLegendRect);
        }
    };
    layout->addWidget(v.Chart, 1);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 2, 8, 4);
    // Addresses of the view's label pointers, so that the loop can store each new label straight
    // into v.
    QLabel **labels[3] = {&v.Mean, &v.Max, &v.Min};
    const QString titles[3] = {prefix + QStringLiteral(" сред:"), prefix + QStringLiteral(" макс:"),
                               prefix + QStringLiteral(" мин:")};
    const QString names[3] = {QStringLiteral("Sred"), QStringLiteral("Max"), QStringLiteral("Min")};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(CreatePlainLabel(box, titles[i]), i, 0);
        *labels[i] = CreatePlainLabel(box, QStringLiteral("-"));
        (*labels[i])->setObjectName(QStringLiteral("LabelGist") + name + names[i]);
        grid->addWidget(*labels[i], i, 1);
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    return box;
}

// Other steps are ignored, and so is the full flag: the page is always refilled completely.
void TPresHistogramPage::RefreshStep(TPresRefreshStep step, bool)
{
    if (step == prsHistogram)
        FillHistogramPage();
}

// The form must have a card by now, as Card() is dereferenced. The labels use the interval
// translated from the item, while the chart receives the item index itself.
void TPresHistogramPage::FillHistogramPage()
{
    const int item = ComboBoxGistogramTimeSpan->currentIndex();
    const int interval = HistogramLabelInterval(item);
    const TPresExam &exam = *m_form->Card();
    // Ties each parameter to its view and unit, so that a single loop serves all three.
    const struct {
        int Param;
        TParamView *View;
        const char *Unit;
    } params[3] = {{apkSad, &Sad, "мм.рт.ст."}, {apkDad, &Dad, "мм.рт.ст."}, {apkHeartRate, &Hr, "уд/мин"}};
    for (const auto &p : params) {
        const THistogramLabels l =
            GetHistogramLabels(exam, p.Param, interval, QString::fromUtf8(p.Unit), QStringLiteral("---"));
        p.View->Mean->setText(l.Mean);
        p.View->Max->setText(l.Max);
        p.View->Min->setText(l.Min);
        FillHistogramChart(p.Param, *p.View, item);
    }
}

void TPresHistogramPage::FillHistogramChart(int param, TParamView &v, int spanItem)
{
    // Both series are emptied first; otherwise the second would keep the bars of an earlier choice
    // when only one is active now.
    v.Area1->Clear();
    v.Area2->Clear();
    const THistogramChartData d = BuildHistogramChart(*m_form->Card(), param, spanItem);
    v.Area2->setVisible(d.SecondActive);
    // A lone series spans -4.75 to 4.75; beside a second one it ends at 0, which halves its bars.
    const double left1 = -kBarOffset, right1 = d.SecondActive ? 0 : kBarOffset;
    FillHistogramBars(v.Area1, d.Series[0], d.Colors[0], left1, right1);
    if (d.SecondActive)
        FillHistogramBars(v.Area2, d.Series[1], d.Colors[1], 0, kBarOffset);
    // A fixed scale of 0 to 100 percent keeps bar heights comparable between intervals and between
    // the three charts.
    v.Chart->SetAxisLimits(v.Chart->ValueAxis(), 0, 100);
    v.Chart->SetAxisLimits(v.Chart->TimeAxis(), d.RangeMin, d.RangeMax);
    // A hidden chart takes the new data without the cost of a replot.
    if (v.Chart->isVisible())
        v.Chart->replot();
}

// The offsets count only through their difference, the bar width; positions and heights come from
// the marks of the series.
void TPresHistogramPage::FillHistogramBars(TChartBarSeries *bars, const THistogramSeries &series,
                                           const QColor &color, double leftOffset, double rightOffset)
{
    bars->Clear();
    bars->SetBarWidth(rightOffset - leftOffset);
    bars->SetSeriesColor(color);
    for (const QPointF &m : series.Marks)
        bars->AddBar(m.x(), m.y(), color);
}

// The lambda in CreateParam finds this method before the free function of the same name. The
// leading :: is essential: without it the call would find this method again and never end.
void TPresHistogramPage::PaintChartCaptions(QPainter &p, const TVornChart &chart, const TChartSeries &series,
                                            const QString &text)
{
    ::PaintChartCaptions(p, chart, series, text);
}
