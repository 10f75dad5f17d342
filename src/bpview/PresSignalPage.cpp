/*
 * Shows two channels of one measurement in stacked charts whose time ranges are kept together.
 * ShowRecord enables the menu items of the recorded channels, settles the channel of each side and
 * plots both; later a menu choice replots one side, and a zoom or scroll copies the time range to
 * the other. Both sides go through the same code on a TChartSide, while the chosen channel lives
 * in a separate field per side. The Korotkoff button changes the selected record in the card and
 * then refreshes the views.
 */
#include "PresSignalPage.h"

#include "PresSignalChart.h"
#include "PresSignalParts.h"
#include "PressureViewFormUnit.h"
#include "Common/ModalRunner.h"
#include "bpdata/PresCardDocument.h"
#include "bpdialogs/KorSignalValueEditFormUnit.h"
#include "bpdialogs/PresSignalPlot.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>


TPresSignalPage::TPresSignalPage(TPressureViewForm *form) : m_form(form)
{
    setObjectName(QStringLiteral("TabSheetSignals"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    CreateSide(Master, QStringLiteral("Master"), true);
    CreateSide(Slave, QStringLiteral("Slave"), false);
    // The lower chart takes 35 % of the height.
    layout->addWidget(Master.Panel->parentWidget(), 65);
    layout->addWidget(Slave.Panel->parentWidget(), 35);

    connect(Master.Chart, &TSignalChart::Zoomed, this, &TPresSignalPage::ChartSignMasterZoom);
    connect(Master.Chart, &TSignalChart::Scrolled, this, &TPresSignalPage::ChartSignMasterZoom);
    connect(Slave.Chart, &TSignalChart::Zoomed, this, &TPresSignalPage::ChartSignSlaveZoom);
    connect(Slave.Chart, &TSignalChart::Scrolled, this, &TPresSignalPage::ChartSignSlaveZoom);
    connect(Master.Chart, &TSignalChart::UndoZoomed, this, &TPresSignalPage::ChartSignUndoZoom);
    connect(Slave.Chart, &TSignalChart::UndoZoomed, this, &TPresSignalPage::ChartSignUndoZoom);
    // The channel field is read at each draw and not when the lambda is made, so the captions and
    // the legend follow a new channel without new wiring.
    Master.Chart->OnAfterDraw = [this](QCPPainter *p) { AfterDraw(Master, SignalMasterChannel, MasterLegendRect, *p); };
    Slave.Chart->OnAfterDraw = [this](QCPPainter *p) { AfterDraw(Slave, SignalSlaveChannel, SlaveLegendRect, *p); };
    for (TChartSide *side : {&Master, &Slave}) {
        // Until ShowRecord finds a measurement with signals, both sides show the stub and offer no
        // editing.
        side->Panel->setCurrentWidget(side->Stub);
        side->ButtonKorEdit->hide();
    }
}

void TPresSignalPage::CreateSide(TChartSide &side, const QString &name, bool master)
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelSign") + name);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *tools = new QVBoxLayout;
    tools->setContentsMargins(2, 2, 2, 2);
    side.ButtonSignal = new QToolButton(panel);
    side.ButtonSignal->setObjectName(QStringLiteral("PNGButtonSignal") + name);
    side.ButtonSignal->setToolTip(QStringLiteral("Выбор отображаемых сигналов"));
    side.ButtonSignal->setText(QStringLiteral("≡"));
    side.ButtonKorEdit = new QToolButton(panel);
    side.ButtonKorEdit->setObjectName(QStringLiteral("PNGButtonKorEdit") + name);
    side.ButtonKorEdit->setToolTip(QStringLiteral("Редактировать аускультативные данные"));
    side.ButtonKorEdit->setText(QStringLiteral("✎"));
    tools->addWidget(side.ButtonSignal);
    tools->addWidget(side.ButtonKorEdit);
    tools->addStretch();
    row->addLayout(tools);

    // Panel is a child of the outer widget that also holds the tool buttons. The constructor
    // relies on this: Panel->parentWidget() puts the whole side into the layout, not just the
    // chart area.
    side.Panel = new QStackedWidget(panel);
    side.Chart = new TSignalChart(side.Panel);
    side.Chart->setObjectName(QStringLiteral("ChartSign") + name);
    side.Stub = CreateStubLabel(side.Panel, QStringLiteral("PanelSign") + name + QStringLiteral("Stub"),
                          QStringLiteral("Данные отсутствуют"));
    side.Panel->addWidget(side.Chart);
    side.Panel->addWidget(side.Stub);
    row->addWidget(side.Panel, 1);
    side.Series = side.Chart->CreateSignalSeries(QStringLiteral("SeriesSign") + name);
    // Coupled time axes line up column for column.
    side.Chart->SetFixedMargins();

    // The menu asks for the channel through the first lambda each time it opens, so a channel
    // replaced by ShowRecord is checked correctly too.
    const TChannelMenu menu = CreateChannelMenu(
        this, side.ButtonSignal, QStringLiteral("PopupMenuSignal") + name, QStringLiteral("NTool") + name,
        [this, master] { return master ? SignalMasterChannel : SignalSlaveChannel; },
        [this, master](int code) { master ? ChooseMasterChannel(code) : ChooseSlaveChannel(code); });
    side.Menu = menu.Menu;
    side.Items = menu.Items;
    // Both sides' buttons share one slot, as the editor works on the selected record and not on a
    // chart.
    connect(side.ButtonKorEdit, &QToolButton::clicked, this, &TPresSignalPage::PNGButtonKorSignalEditClick);
}

// The record is looked up on each call and not kept, so the result follows the selection and the
// current record list.
TAdExamRecord *TPresSignalPage::SelectedMeasurement() const
{
    return MeasurementAt(*m_form, m_form->GetSelectedRecordIndex());
}

void TPresSignalPage::ShowRecord(int index)
{
    const TAdExamRecord *found = MeasurementAt(*m_form, index);
    // A row without a measurement leaves the charts, menus and channels of the previous record in
    // place.
    if (!found)
        return;
    const TAdExamRecord &record = *found;
    const TSignalChannelSet present = PresentSignalChannels(record.Data);
    // This must come before the plots: PlotSide reads the enabled state of the items to decide on
    // the edit button.
    for (TChartSide *side : {&Master, &Slave})
        EnableChannelItems({side->Menu, side->Items}, present);
    // The result replaces the stored choice, so a fall-back made for one record is the starting
    // point for the next one.
    SignalMasterChannel = FallbackSignalChannel(SignalMasterChannel, present, false);
    SignalSlaveChannel = FallbackSignalChannel(SignalSlaveChannel, present, true);
    if (HasAnySignalChannel(present)) {
        Master.Panel->setCurrentWidget(Master.Chart);
        Slave.Panel->setCurrentWidget(Slave.Chart);
        PlotMasterSignal(record);
        PlotSlaveSignal(record);
    } else {
        for (TChartSide *side : {&Master, &Slave}) {
            side->Panel->setCurrentWidget(side->Stub);
            // PlotSide, which otherwise sets the visibility of this button, does not run in this
            // branch.
            side->ButtonKorEdit->hide();
        }
    }
}

void TPresSignalPage::RefreshMasterSignalChart()
{
    if (const TAdExamRecord *record = SelectedMeasurement())
        PlotMasterSignal(*record);
}

void TPresSignalPage::RefreshSlaveSignalChart()
{
    if (const TAdExamRecord *record = SelectedMeasurement())
        PlotSlaveSignal(*record);
}

void TPresSignalPage::PlotMasterSignal(const TAdExamRecord &record)
{
    PlotSide(Master, SignalMasterChannel, record);
}

void TPresSignalPage::PlotSlaveSignal(const TAdExamRecord &record)
{
    PlotSide(Slave, SignalSlaveChannel, record);
}

void TPresSignalPage::PlotSide(TChartSide &side, int channel, const TAdExamRecord &record)
{
    // The button needs the Korotkoff channel on this very side and both pressure and Korotkoff
    // signals in the record. The enabled menu items stand for the channels present, as ShowRecord
    // left them.
    side.ButtonKorEdit->setVisible(channel == astKorotkoff && m_form->HasKorotkoff() &&
                                   side.Items[astPressure]->isEnabled() && side.Items[astKorotkoff]->isEnabled());
    side.Series.Clear();
    // Each plot starts from automatic axes, so a zoom of the previous plot does not carry over.
    // ChooseMasterChannel and ChooseSlaveChannel take the time range back from the other chart
    // afterwards.
    side.Chart->SetAxesAutomatic();
    PlotSignalChannel(record, channel, side.Chart, side.Series, BatteryAxisMax);
    side.Chart->replot();
}

void TPresSignalPage::ChooseMasterChannel(int type)
{
    // The field is set first because the refresh plots whatever channel it holds.
    SignalMasterChannel = type;
    RefreshMasterSignalChart();
    // The refresh has reset this time axis, while the other chart still has the user's zoom: with
    // Slave at 10..20, Master returns to 10..20 under its new channel. The value axis stays as the
    // plot set it.
    Master.Chart->SetBottomRange(Slave.Chart->BottomMinimum(), Slave.Chart->BottomMaximum());
    Master.Chart->replot();
}

void TPresSignalPage::ChooseSlaveChannel(int type)
{
    SignalSlaveChannel = type;
    RefreshSlaveSignalChart();
    Slave.Chart->SetBottomRange(Master.Chart->BottomMinimum(), Master.Chart->BottomMaximum());
    Slave.Chart->replot();
}

// Only the time range is copied; each chart keeps its own value range. Zoomed and Scrolled come
// from the drag methods of the chart and not from SetBottomRange, so the two charts cannot call
// each other in a loop.
void TPresSignalPage::ChartSignMasterZoom()
{
    Slave.Chart->SetBottomRange(Master.Chart->BottomMinimum(), Master.Chart->BottomMaximum());
    Slave.Chart->replot();
}

void TPresSignalPage::ChartSignSlaveZoom()
{
    Master.Chart->SetBottomRange(Slave.Chart->BottomMinimum(), Slave.Chart->BottomMaximum());
    Master.Chart->replot();
}

// Resets both charts, whichever of them sent the signal, as their time axes were zoomed together.
void TPresSignalPage::ChartSignUndoZoom()
{
    const std::pair<TChartSide *, int> sides[] = {{&Master, SignalMasterChannel}, {&Slave, SignalSlaveChannel}};
    for (const auto &[side, channel] : sides) {
        // The battery channel has a fixed scale from 0 to BatteryAxisMax, 1000 by default; an
        // automatic axis would replace it with one fitted to the data.
        if (channel == astBattery)
            side->Chart->SetLeftRange(0, BatteryAxisMax);
        else
            side->Chart->SetLeftAutomatic(true);
        side->Chart->SetBottomAutomatic(true);
        side->Chart->replot();
    }
}

void TPresSignalPage::PaintSignalChartCaptions(int type, TSignalPlotChart *chart, QPainter &painter) const
{
    QString position = QStringLiteral("-");
    // The position is read from the selected row at drawing time, not from the record that was
    // plotted, so the two match only while that record is the selected one. Other channels pass
    // the dash.
    if (type == astAccel)
        if (const TAdExamRecord *record = SelectedMeasurement())
            position = GetBodyPositionText(record->Data.BodyPosition);
    SignalPaint::PaintSignalChartCaptions(painter, chart->PlotRect(), type, position);
}

void TPresSignalPage::AfterDraw(TChartSide &side, int channel, QRect &legendRect, QPainter &painter)
{
    PaintSignalChartCaptions(channel, side.Chart, painter);
    // Written through the reference into the page's public field on each draw, so the field
    // describes the last drawing and is empty before the first.
    legendRect = side.Chart->LegendRect();
    QFont f = painter.font();
    f.setPointSize(8);
    painter.setFont(f);
    SignalPaint::PaintLegendTitle(painter, legendRect, GetSignalChannelName(channel));
}

void TPresSignalPage::PNGButtonKorSignalEditClick()
{
    TAdExamRecord *record = SelectedMeasurement();
    if (!record)
        return;
    // The editor gets the record inside the card, not a copy. Only an accepted dialog goes on to
    // the store, the refresh and the change mark.
    TKorSignalValueEditForm editor(m_form, record);
    if (ModalRunner::Exec(editor) != QDialog::Accepted)
        return;
    // The recorded copy stays as read; only the current values change.
    StoreKorSignalValues(record->Data, editor.SadValue, editor.DadValue);
    m_form->RefreshAllViews(true);
    m_form->CardChanged();
}
