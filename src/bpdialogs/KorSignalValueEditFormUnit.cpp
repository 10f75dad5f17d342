/*
 * Plots one record's cuff pressure and Korotkoff signal on two charts and lets two markers be
 * dragged along them. FormCreate draws both channels and puts the SAD marker at the start and the
 * DAD marker at the end. Mouse events arrive through an event filter on the charts: a press picks
 * the nearer marker, and the press and the moves after it go through MoveMarker. That shifts the
 * marker on both charts and reads its value from the pressure curve, whichever chart was touched.
 * SadValue and DadValue hold the result, and saving is enabled while SAD is the higher one.
 */
#include "KorSignalValueEditFormUnit.h"

#include "PresSignalPlot.h"
#include "bpdata/AdExamRecord.h"
#include "bpdata/PresExam.h"
#include "bpdata/PresSignalData.h"
#include "charts/ChartText.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QColor kSadMarker(255, 128, 128);
const QColor kDadMarker(128, 128, 255);

// Cuts toward zero: 119.9 gives 119. The finite check and the clamp come before the cast because
// converting a NaN or a value outside int's range is undefined.
int Truncated(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(std::trunc(v), -2.0e9, 2.0e9));
}

TChartArrowSeries *Marker(TSignalPlotChart *chart, const QString &name)
{
    auto *s = new TChartArrowSeries(chart->xAxis, chart->yAxis);
    s->setObjectName(name);
    // Wide enough to stay in sight at the edges of the plot, where they start.
    s->SetPen(Qt::SolidLine, 3);
    return s;
}

// The arrow is copied before Clear, so its ends and colour survive the move to the new time. A
// series without an arrow is left alone.
void MoveArrow(TChartArrowSeries *s, double t)
{
    if (s->Count() == 0)
        return;
    const TChartArrow a = s->Arrow(0);
    s->Clear();
    s->AddArrow(t, a.Y0, t, a.Y1, a.Color);
}

} // namespace

TKorSignalValueEditForm::TKorSignalValueEditForm(QWidget *owner, const TAdExamRecord *record)
    : QDialog(owner), Record(record)
{
    setWindowTitle(QStringLiteral("Редактирование аускультативных данных"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *panelSignals = new QWidget(this);
    panelSignals->setObjectName(QStringLiteral("PanelSignals"));
    auto *signalLayout = new QVBoxLayout(panelSignals);
    signalLayout->setContentsMargins(0, 0, 0, 0);
    signalLayout->setSpacing(2);
    ChartSignMaster = new TSignalPlotChart(panelSignals);
    ChartSignMaster->setObjectName(QStringLiteral("ChartSignMaster"));
    ChartSignSlave = new TSignalPlotChart(panelSignals);
    ChartSignSlave->setObjectName(QStringLiteral("ChartSignSlave"));
    // The Korotkoff chart takes 45 % of the height.
    signalLayout->addWidget(ChartSignMaster, 55);
    signalLayout->addWidget(ChartSignSlave, 45);
    layout->addWidget(panelSignals, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    PNGButtonSave = new QPushButton(QStringLiteral("Сохранить"), this);
    PNGButtonSave->setObjectName(QStringLiteral("PNGButtonSave"));
    PNGButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    PNGButtonCancel->setObjectName(QStringLiteral("PNGButtonCancel"));
    buttons->addWidget(PNGButtonSave);
    buttons->addSpacing(32);
    buttons->addWidget(PNGButtonCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(PNGButtonSave, &QPushButton::clicked, this, &TKorSignalValueEditForm::PNGButtonSaveClick);
    connect(PNGButtonCancel, &QPushButton::clicked, this, &TKorSignalValueEditForm::PNGButtonCancelClick);

    SeriesSignMaster = ChartSignMaster->CreateSignalSeries(QStringLiteral("SeriesSignMaster"));
    SeriesSignSlave = ChartSignSlave->CreateSignalSeries(QStringLiteral("SeriesSignSlave"));
    // Only SAD and DAD show here: the mean has no marker to set it.
    ChartSignMaster->SetLevelSeries(SeriesSignMaster.LevelSad, nullptr, SeriesSignMaster.LevelDad, false);
    ChartSignSlave->SetLevelSeries(SeriesSignSlave.LevelSad, nullptr, SeriesSignSlave.LevelDad, false);
    SeriesSignMasterCurrSad = Marker(ChartSignMaster, QStringLiteral("SeriesSignMasterCurrSad"));
    SeriesSignMasterCurrDad = Marker(ChartSignMaster, QStringLiteral("SeriesSignMasterCurrDad"));
    SeriesSignSlaveCurrSad = Marker(ChartSignSlave, QStringLiteral("SeriesSignSlaveCurrSad"));
    SeriesSignSlaveCurrDad = Marker(ChartSignSlave, QStringLiteral("SeriesSignSlaveCurrDad"));
    // Fixed margins keep both plot areas column for column: the pressure
    // under a marker is read from the other chart at the same pixel.
    ChartSignMaster->SetFixedMargins();
    ChartSignSlave->SetFixedMargins();
    ChartSignMaster->OnAfterDraw = [this](QCPPainter *p) { ChartSignMasterAfterDraw(p); };
    ChartSignSlave->OnAfterDraw = [this](QCPPainter *p) { ChartSignSlaveAfterDraw(p); };
    ChartSignMaster->installEventFilter(this);
    ChartSignSlave->installEventFilter(this);
    resize(960, 640);
    // Comes last because it fills the series and sets the state of the save button, all created
    // above.
    FormCreate();
}

void TKorSignalValueEditForm::FormCreate()
{
    const TAdDataRecord &d = Record->Data;
    double batteryAxisMax = 1000;
    SeriesSignMaster.Clear();
    ChartSignMaster->SetAxesAutomatic();
    PlotSignalChannel(*Record, astPressure, ChartSignMaster, SeriesSignMaster, batteryAxisMax);
    // Levels left by the plotting are dropped; the chart shows the record's Korotkoff values, or
    // none when KorError is not 0.
    SeriesSignMaster.LevelSad->Clear();
    SeriesSignMaster.LevelDad->Clear();
    if (d.KorError == 0) {
        SeriesSignMaster.LevelSad->AddXY(0, KorSadC(d), QColor(255, 0, 0));
        SeriesSignMaster.LevelDad->AddXY(0, KorDadC(d), QColor(0, 0, 255));
    }
    SeriesSignSlave.Clear();
    ChartSignSlave->SetAxesAutomatic();
    PlotSignalChannel(*Record, astKorotkoff, ChartSignSlave, SeriesSignSlave, batteryAxisMax);

    const TSignalTrace pressure = SignalTrace(d, astPressure);
    // 3000 samples at a rate of 100 end at 30. An empty trace gives 0 without dividing by its
    // rate. Both charts get this pressure end time, so the DAD marker stands at the same moment on
    // each.
    const double endTime = pressure.IsEmpty() ? 0.0 : double(pressure.Count()) / pressure.Rate();
    SetMarkers(ChartSignMaster, SeriesSignMaster, SeriesSignMasterCurrSad, SeriesSignMasterCurrDad, endTime);
    SetMarkers(ChartSignSlave, SeriesSignSlave, SeriesSignSlaveCurrSad, SeriesSignSlaveCurrDad, endTime);

    // The values belong to the markers' starting places, the two ends of the pressure trace:
    // samples of 180.7 and 45.2 give 180 and 45, and saving is enabled. An empty trace gives 0 and
    // 0 and leaves it disabled.
    SadValue = pressure.IsEmpty() ? 0 : Truncated(pressure[0]);
    DadValue = pressure.IsEmpty() ? 0 : Truncated(pressure[pressure.Count() - 1]);
    PNGButtonSave->setEnabled(DadValue < SadValue);
}

void TKorSignalValueEditForm::SetMarkers(TSignalPlotChart *chart, const TSignalSeriesSet &set,
                                         TChartArrowSeries *sad, TChartArrowSeries *dad, double endTime)
{
    double ymin = 0, ymax = 0;
    for (int i = 0; i < set.Graph1->Count(); ++i) {
        const double y = set.Graph1->Point(i).Y;
        // The first point sets both limits; starting from 0 would stretch a curve between 40 and
        // 180 down to 0.
        ymin = i == 0 ? y : std::min(ymin, y);
        ymax = i == 0 ? y : std::max(ymax, y);
    }
    // For a curve from 40 to 180 r is 140: the axis runs from 38.6 to 181.4 and the arrows from
    // -100 to 320, so they cross the full height with both ends outside the plot.
    const double r = std::abs(ymax - ymin);
    chart->SetLeftRange(ymin - r / 100, ymax + r / 100);
    sad->Clear();
    sad->AddArrow(0, ymin - r, 0, ymax + r, kSadMarker);
    dad->Clear();
    dad->AddArrow(endTime, ymin - r, endTime, ymax + r, kDadMarker);
}

// Works in whole pixel columns, the unit of the mouse position, so neighbouring samples may share
// a column.
int TKorSignalValueEditForm::FindNearestPoint(const TChartLineSeries *series, int x)
{
    // Samples lie in time order, so their columns never go back.
    return FindNearestSortedIndex(series->Count(), x, [series](int i) {
        return double(std::lround(series->KeyToPixel(series->Point(i).X)));
    });
}

double TKorSignalValueEditForm::GetPressureAtX(int x) const
{
    // x may come from either chart, since their plot areas line up. An empty pressure curve has no
    // nearest point and reads as 0.
    const int i = FindNearestPoint(SeriesSignMaster.Graph1, x);
    return i < 0 ? 0.0 : SeriesSignMaster.Graph1->Point(i).Y;
}

void TKorSignalValueEditForm::MoveMarker(int marker, int x, int index, int rate)
{
    // Without a sample or a usable rate there is no time to move to: marker, value and save button
    // stay as they were.
    if (index == -1 || rate <= 0)
        return;
    // index and rate must belong to the same channel, the one of the chart that was touched. The
    // quotient is then a time both charts share: sample 500 at a rate of 100 and sample 1250 at
    // 250 are both 5.
    const double t = double(index) / rate;
    const int v = Truncated(GetPressureAtX(x));
    if (marker == 0) {
        SadValue = v;
        MoveArrow(SeriesSignMasterCurrSad, t);
        MoveArrow(SeriesSignSlaveCurrSad, t);
    } else {
        DadValue = v;
        MoveArrow(SeriesSignMasterCurrDad, t);
        MoveArrow(SeriesSignSlaveCurrDad, t);
    }
    // The button and the drawn readings depend on the values set above, so these steps come after
    // them.
    UpdateSaveEnabled();
    ChartSignMaster->replot();
    ChartSignSlave->replot();
}

void TKorSignalValueEditForm::UpdateSaveEnabled()
{
    // The comparison is strict: 90 and 90 disable saving, and so do markers dragged past each
    // other on a falling pressure curve.
    PNGButtonSave->setEnabled(SadValue > DadValue);
}

void TKorSignalValueEditForm::PNGButtonSaveClick()
{
    // Nothing is copied here. MoveMarker changes SadValue and DadValue during the drag, also in a
    // dialog that is then cancelled, so a caller has to look at the dialog's result before using
    // them.
    accept();
}

void TKorSignalValueEditForm::PNGButtonCancelClick()
{
    reject();
}

bool TKorSignalValueEditForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *chart = watched == ChartSignMaster ? ChartSignMaster : watched == ChartSignSlave ? ChartSignSlave : nullptr;
    if (!chart)
        return QDialog::eventFilter(watched, event);
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    // Paint, resize and other events without a mouse position go on to the chart.
    if (!mouse)
        return false;
    const int x = int(mouse->position().x());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Presses of the other buttons go on to the chart; the left one is consumed here, so the
        // chart does not act on it as well.
        if (mouse->button() != Qt::LeftButton)
            return false;
        ChartMouseDown(chart, x);
        return true;
    case QEvent::MouseMove:
        ChartMouseMove(chart, x);
        return true;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::LeftButton)
            ChartMouseUp(chart);
        return true;
    default:
        return false;
    }
}

void TKorSignalValueEditForm::ChartMouseDown(TSignalPlotChart *chart, int x)
{
    // Qt's implicit grab keeps the moves and the release of this press on
    // the chart, also outside it.
    const bool master = chart == ChartSignMaster;
    (master ? MasterDragging : SlaveDragging) = true;
    const TSignalSeriesSet &set = master ? SeriesSignMaster : SeriesSignSlave;
    TChartArrowSeries *sad = master ? SeriesSignMasterCurrSad : SeriesSignSlaveCurrSad;
    TChartArrowSeries *dad = master ? SeriesSignMasterCurrDad : SeriesSignSlaveCurrDad;
    const int i = FindNearestPoint(set.Graph1, x);
    // A marker series without an arrow counts as standing at column 0.
    const double sadX = sad->Count() ? std::lround(sad->KeyToPixel(sad->Arrow(0).X0)) : 0;
    const double dadX = dad->Count() ? std::lround(dad->KeyToPixel(dad->Arrow(0).X0)) : 0;
    // With SAD at column 60 and DAD at 700, a press at 500 is 440 from the one and 200 from the
    // other and picks DAD. A tie picks SAD. The choice holds for the whole drag, even when the
    // markers cross.
    DragMarker = std::abs(dadX - x) < std::abs(sadX - x) ? 1 : 0;
    // Moves the marker at once, so a click without a drag places it too.
    MoveMarker(DragMarker, x, i, master ? Record->Data.PressureRate : Record->Data.KorotkoffRate);
}

void TKorSignalValueEditForm::ChartMouseMove(TSignalPlotChart *chart, int x)
{
    const bool master = chart == ChartSignMaster;
    bool &dragging = master ? MasterDragging : SlaveDragging;
    if (!dragging)
        return;
    QWidget *grabber = QWidget::mouseGrabber();
    // When another widget has taken the mouse, the release may not reach this chart; ending the
    // drag here keeps the marker from following a pointer with no button held.
    if (grabber && grabber != chart) {
        dragging = false;
        return;
    }
    const TSignalSeriesSet &set = master ? SeriesSignMaster : SeriesSignSlave;
    MoveMarker(DragMarker, x, FindNearestPoint(set.Graph1, x),
               master ? Record->Data.PressureRate : Record->Data.KorotkoffRate);
}

void TKorSignalValueEditForm::ChartMouseUp(TSignalPlotChart *chart)
{
    (chart == ChartSignMaster ? MasterDragging : SlaveDragging) = false;
}

void TKorSignalValueEditForm::ChartSignMasterAfterDraw(QCPPainter *painter)
{
    const QRect plot = ChartSignMaster->PlotRect();
    SignalPaint::PaintSignalChartCaptions(*painter, plot, astPressure, QString());
    // The clip, pen and bold font serve the two readings; restore takes them back before the
    // legend title is painted.
    painter->save();
    painter->setClipRect(plot);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(Qt::black);
    QFont f = painter->font();
    f.setPointSize(10);
    f.setBold(true);
    painter->setFont(f);
    const QString sad = QStringLiteral("САД = %1 мм рт.ст.").arg(SadValue);
    const QString dad = QStringLiteral("ДАД = %1 мм рт.ст.").arg(DadValue);
    // QRect::right() is left + width - 1, so 1 is added to get the edge itself. Each reading is
    // set off from it by its own width and 4 pixels, which aligns them on the right.
    const int R = plot.right() + 1, T = plot.top();
    ChartText::DrawTopLeft(*painter, R - ChartText::TextWidth(*painter, sad) - 4, T + 2, sad);
    ChartText::DrawTopLeft(*painter, R - ChartText::TextWidth(*painter, dad) - 4,
                           T + 2 + ChartText::TextHeight(*painter, sad), dad);
    painter->restore();
    MasterLegendRect = ChartSignMaster->LegendRect();
    SignalPaint::PaintLegendTitle(*painter, MasterLegendRect, GetSignalChannelName(astPressure));
}

void TKorSignalValueEditForm::ChartSignSlaveAfterDraw(QCPPainter *painter)
{
    SignalPaint::PaintSignalChartCaptions(*painter, ChartSignSlave->PlotRect(), astKorotkoff, QString());
    SlaveLegendRect = ChartSignSlave->LegendRect();
    SignalPaint::PaintLegendTitle(*painter, SlaveLegendRect, GetSignalChannelName(astKorotkoff));
}
