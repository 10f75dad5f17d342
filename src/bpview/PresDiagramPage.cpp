/*
 * Builds two alike halves, one for systolic and one for diastolic pressure, each with text
 * figures, editable limits and a pie. On a refresh the data runs from the card through
 * BuildDiagram into labels and slices, and the chart's after-draw callback adds the legend and
 * percentage marks. An edit runs the other way: the limits go from the spin boxes into the card's
 * AnalyseParams, the card is reported changed and the half is filled again. InitDiagramLimits has
 * to load the boxes before the first edit, because an edit writes both values back, not just the
 * one touched.
 */
#include "PresDiagramPage.h"

#include "PresPageParts.h"
#include "PressureViewFormUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpstats/PresDiagram.h"
#include "charts/ChartSeries.h"
#include "charts/ChartText.h"
#include "charts/VornChart.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

const QColor kMarkBackground(255, 255, 128);

} // namespace

TPresDiagramPage::TPresDiagramPage(TPressureViewForm *form) : m_form(form)
{
    QVBoxLayout *layout = CreatePageLayout(this);
    auto *halves = new QHBoxLayout;
    halves->setSpacing(2);
    // Stretch factors give the SAD half half the width, the DAD half the rest.
    halves->addWidget(CreateHalf(Sad, QStringLiteral("Sad"), QStringLiteral("Систолическое АД"), QStringLiteral("САД")),
                      1);
    halves->addWidget(CreateHalf(Dad, QStringLiteral("Dad"), QStringLiteral("Диастолическое АД"), QStringLiteral("ДАД")),
                      1);
    layout->addLayout(halves, 1);
}

// Fills h with the widgets of one half and returns the box holding them. The signals are connected
// last, so setting ranges, items and the initial index here stores nothing in the card.
QWidget *TPresDiagramPage::CreateHalf(THalf &h, const QString &name, const QString &header, const QString &prefix)
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreatePageHeader(box, header));
    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 4, 8, 4);
    // Pointers to the label members let one loop create the three rows; labels, titles and names
    // have to keep the same order.
    QLabel **labels[3] = {&h.Mean, &h.Max, &h.Min};
    const QString titles[3] = {prefix + QStringLiteral(" сред:"), prefix + QStringLiteral(" макс:"),
                               prefix + QStringLiteral(" мин:")};
    const QString names[3] = {QStringLiteral("Sred"), QStringLiteral("Max"), QStringLiteral("Min")};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(CreatePlainLabel(box, titles[i]), i, 0);
        *labels[i] = CreatePlainLabel(box, QStringLiteral("-"));
        (*labels[i])->setObjectName(QStringLiteral("LabelDiagram") + name + names[i]);
        // The figure spans columns 1 to 4, the same width that the limits, the dots and the span
        // box share in row 3.
        grid->addWidget(*labels[i], i, 1, 1, 4);
    }
    grid->addWidget(CreatePlainLabel(box, QStringLiteral("Норма:")), 3, 0);
    for (QSpinBox **spin : {&h.NormalMin, &h.NormalMax}) {
        *spin = new QSpinBox(box);
        (*spin)->setRange(0, 300);
    }
    h.NormalMin->setObjectName(QStringLiteral("EditDiag") + name + QStringLiteral("NormalMin"));
    h.NormalMax->setObjectName(QStringLiteral("EditDiag") + name + QStringLiteral("NormalMax"));
    grid->addWidget(h.NormalMin, 3, 1);
    grid->addWidget(CreatePlainLabel(box, QStringLiteral("...")), 3, 2);
    grid->addWidget(h.NormalMax, 3, 3);
    h.TimeSpan = new QComboBox(box);
    h.TimeSpan->setObjectName(QStringLiteral("ComboBoxDiagram") + name + QStringLiteral("TimeSpan"));
    // The item's index goes straight to BuildDiagram as the span, so reordering these entries
    // would change which hours are counted.
    h.TimeSpan->addItems({QStringLiteral("Весь интервал"), QStringLiteral("Дневные часы"), QStringLiteral("Ночные часы")});
    h.TimeSpan->setCurrentIndex(0);
    grid->addWidget(h.TimeSpan, 3, 4);
    grid->setColumnStretch(5, 1);
    layout->addLayout(grid);

    h.Stack = new QStackedWidget(box);
    h.Message = new QWidget(h.Stack);
    auto *messageLayout = new QVBoxLayout(h.Message);
    messageLayout->addWidget(CreatePlainLabel(h.Message, QStringLiteral("В выбранном интервале измерения отсутствуют")));
    messageLayout->addStretch();
    h.Chart = new TVornChart(h.Stack);
    h.Chart->setObjectName(QStringLiteral("ChartDiag") + name);
    h.Chart->setMinimumSize(200, 200);
    for (QCPAxis *axis : {h.Chart->xAxis, h.Chart->yAxis})
        axis->setVisible(false);
    // Automatic margins would replace the fixed ones set below and take away the legend's room.
    h.Chart->axisRect()->setAutoMargins(QCP::msNone);
    // Room above the pie for the three legend lines.
    h.Chart->axisRect()->setMargins(QMargins(0, 60, 0, 0));
    h.Series = new TChartPieSeries(h.Chart->xAxis, h.Chart->yAxis);
    // The callback keeps a reference to h and runs at later draws, so h has to be the page's
    // member Sad or Dad, not a local object.
    h.Chart->OnAfterDraw = [this, &h](QCPPainter *p) { PaintPie(h, *p); };
    h.Stack->addWidget(h.Message);
    h.Stack->addWidget(h.Chart);
    layout->addWidget(h.Stack, 1);

    // The half is told by its address: any THalf other than Sad would be handled as the diastolic
    // one.
    const bool sad = &h == &Sad;
    auto changed = [this, sad] { sad ? UpdateStatisticDiagramSad() : UpdateStatisticDiagramDad(); };
    connect(h.TimeSpan, &QComboBox::currentIndexChanged, this, changed);
    connect(h.NormalMin, &QSpinBox::valueChanged, this, changed);
    connect(h.NormalMax, &QSpinBox::valueChanged, this, changed);
    return box;
}

void TPresDiagramPage::RefreshStep(TPresRefreshStep step, bool)
{
    if (step == prsDiagramLimits)
        InitDiagramLimits();
    else if (step == prsDiagramSad)
        FillDiagramSad();
    else if (step == prsDiagramDad)
        FillDiagramDad();
}

void TPresDiagramPage::InitDiagramLimits()
{
    const TPresAnalyseParams &a = m_form->Card()->AnalyseParams;
    for (auto [h, norm] : {std::pair{&Sad, &a.DiagramSad}, std::pair{&Dad, &a.DiagramDad}}) {
        // Showing the stored limits stores nothing and leaves the card unmodified.
        const QSignalBlocker blockMin(h->NormalMin), blockMax(h->NormalMax);
        // A stored limit of 350 is shown as 300, while the card keeps 350 until an edit stores
        // what the boxes show.
        h->NormalMin->setValue(std::clamp(norm->NormMin, 0, 300));
        h->NormalMax->setValue(std::clamp(norm->NormMax, 0, 300));
    }
}

// The limits come from the card and not from the spin boxes; only the span is read from the
// widgets.
void TPresDiagramPage::FillDiagramSad()
{
    FillDiagram(Sad, apkSad, m_form->Card()->AnalyseParams.DiagramSad);
}

void TPresDiagramPage::FillDiagramDad()
{
    FillDiagram(Dad, apkDad, m_form->Card()->AnalyseParams.DiagramDad);
}

void TPresDiagramPage::FillDiagram(THalf &h, int param, const TPresStatNorm &norm)
{
    const TPresDiagramData d = BuildDiagram(*m_form->Card(), param, h.TimeSpan->currentIndex(), norm);
    h.Mean->setText(d.Labels.Mean);
    h.Max->setText(d.Labels.Max);
    h.Min->setText(d.Labels.Min);
    h.Series->Clear();
    // The figures are already set and the old slices cleared here, so an empty span leaves nothing
    // of the previous one behind the message.
    if (d.Total == 0) {
        h.Stack->setCurrentWidget(h.Message);
        return;
    }
    for (const TPresDiagramSlice &s : d.Slices)
        h.Series->AddSlice(s.Count, s.Color, s.Label);
    // The chart is made current before the visibility test, since a stack hides its other pages
    // and the replot would be skipped.
    h.Stack->setCurrentWidget(h.Chart);
    if (h.Chart->isVisible())
        h.Chart->replot();
}

// norm has to refer to the card's own parameters: writing to it is what stores the limits, and
// FillDiagram then reads the new values from the same object.
void TPresDiagramPage::UpdateStatisticDiagram(THalf &h, TPresStatNorm &norm, int param)
{
    norm.NormMin = h.NormalMin->value();
    norm.NormMax = h.NormalMax->value();
    m_form->CardChanged();
    FillDiagram(h, param, norm);
}

void TPresDiagramPage::UpdateStatisticDiagramSad()
{
    UpdateStatisticDiagram(Sad, m_form->Card()->AnalyseParams.DiagramSad, apkSad);
}

void TPresDiagramPage::UpdateStatisticDiagramDad()
{
    UpdateStatisticDiagram(Dad, m_form->Card()->AnalyseParams.DiagramDad, apkDad);
}

// Draws in chart pixels over the finished pie. The angles are matched to the slices by index, so
// both lists have to keep the same order.
void TPresDiagramPage::PaintPie(THalf &h, QPainter &p)
{
    const TChartPieSeries &s = *h.Series;
    const std::vector<TChartPieSeries::TAngles> angles = s.SliceAngles();
    if (angles.empty())
        return;
    double total = 0;
    for (int i = 0; i < int(angles.size()); ++i)
        total += angles[size_t(i)].Span;
    p.save();
    QFont f = h.Chart->font();
    f.setPointSize(8);
    p.setFont(f);
    // Legend lines at the top, 4 pixels below the chart's top edge.
    const int lineHeight = ChartText::TextHeight(p, QStringLiteral("0"));
    QStringList lines;
    std::vector<QString> percents;
    // Shares are rounded one by one and need not add up to 100: three equal slices give 33% each,
    // 99% together.
    for (size_t i = 0; i < angles.size(); ++i)
        percents.push_back(QString::number(std::lround(angles[i].Span * 100.0 / total)) + QLatin1Char('%'));
    int width = 0;
    for (size_t i = 0; i < angles.size(); ++i)
        width = std::max(width, ChartText::TextWidth(p, percents[i] + QLatin1Char(' ') + s.Slice(int(i)).Label));
    const int left = std::max(4, (h.Chart->width() - width - lineHeight - 4) / 2);
    h.LegendRect = QRect(left, 4, width + lineHeight + 4, lineHeight * int(angles.size()));
    for (size_t i = 0; i < angles.size(); ++i) {
        const int y = 4 + int(i) * lineHeight;
        p.setPen(Qt::black);
        p.setBrush(s.Slice(int(i)).Color);
        p.drawRect(left, y + 2, lineHeight - 4, lineHeight - 4);
        ChartText::DrawTopLeft(p, left + lineHeight, y, percents[i] + QLatin1Char(' ') + s.Slice(int(i)).Label);
    }
    // Marks: the share on light yellow just outside the slice's middle.
    const QRectF pie = s.PieRect();
    const QPointF c = pie.center();
    const double r = pie.width() / 2 + 10;
    for (size_t i = 0; i < angles.size(); ++i) {
        // Angles are in degrees, counted anticlockwise from the right; pixel y grows downwards, so
        // the sine is subtracted. A slice from 0 to 90 gets its mark at 45 degrees, to the upper
        // right.
        const double mid = qDegreesToRadians(angles[i].Start + angles[i].Span / 2);
        const QPointF at(c.x() + r * std::cos(mid), c.y() - r * std::sin(mid));
        const int w = ChartText::TextWidth(p, percents[i]);
        p.setPen(Qt::black);
        // Half the text's width and height are taken off so that the mark's middle, not its
        // corner, lies on the point.
        ChartText::DrawTopLeft(p, int(at.x()) - w / 2, int(at.y()) - lineHeight / 2, percents[i], kMarkBackground);
    }
    p.restore();
}
