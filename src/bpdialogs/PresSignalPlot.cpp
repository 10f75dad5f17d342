/*
 * Turns one channel of a record's data into coloured points on the chart series the caller passes
 * in. A switch on the channel type extracts the trace, builds a step mask where steps matter, and
 * hands both to one shared routine that picks a colour per sample. Pressure and pulsation also get
 * mark points, and pressure gets the result levels. Points are only ever appended, so drawing
 * twice without clearing the series doubles them.
 */
#include "PresSignalPlot.h"

#include "bpdata/PresExam.h"
#include "bpdata/PresSignalData.h"

namespace {

const QColor kBlack(0, 0, 0);
const QColor kLightGrey(224, 224, 224);

// Inside colours a sample whose mask flag is set, Outside one whose flag is clear.
struct TAxisColors {
    QColor Inside, Outside;
};
const TAxisColors kAccelColors[3] = {
    {QColor(255, 0, 0), QColor(255, 224, 224)},
    {QColor(0, 128, 0), QColor(224, 255, 224)},
    {QColor(0, 0, 255), QColor(224, 224, 255)},
};

// Without a mask every sample takes the Inside colour. An empty trace returns before the series is
// touched.
void AddSamples(TChartLineSeries *graph, const TSignalTrace &trace, const std::vector<uint8_t> *mask,
                const TAxisColors &colors)
{
    if (trace.IsEmpty())
        return;
    const int n = trace.Count();
    for (int i = 0; i < n; ++i) {
        // The size check lets a mask be shorter than the trace: samples past its end count as
        // outside instead of reading beyond the vector.
        const bool inside = !mask || (size_t(i) < mask->size() && (*mask)[size_t(i)]);
        graph->AddXY(trace.TimeOf(i), trace[i], inside ? colors.Inside : colors.Outside);
    }
}

void AddMarks(const TAdDataRecord &data, const TSignalTrace &trace, const TSignalSeriesSet &s)
{
    for (const TSignalMarkPoint &m : PlaceSignalMarks(data, trace)) {
        // Any target other than the three tested lands in Peaks, so a new target kind needs its
        // own branch here.
        TSignalMarkSeries *target = m.Target == smtMarks        ? s.Marks
                                    : m.Target == smtBlankSteps ? s.BlankSteps
                                    : m.Target == smtBases      ? s.Bases
                                                                : s.Peaks;
        target->AddXY(m.T, m.Value, target->Fill());
    }
}

} // namespace

void PlotSignalChannel(const TAdExamRecord &record, int type, TSignalPlotChart *chart, const TSignalSeriesSet &s,
                       double &batteryAxisMax)
{
    const TAdDataRecord &d = record.Data;
    const TAxisColors plain{kBlack, kBlack};
    const TAxisColors stepped{kBlack, kLightGrey};
    switch (type) {
    case astPressure: {
        const TSignalTrace trace = SignalTrace(d, astPressure);
        AddSamples(s.Graph1, trace, nullptr, plain);
        AddMarks(d, trace, s);
        // Each level is a single point at time 0 whose value carries the result; a record that is
        // not successful leaves the level series untouched.
        if (record.IsSuccessful()) {
            s.LevelSad->AddXY(0, TPresExam::GetRecordParam(apkSad, &record), QColor(255, 0, 0));
            s.LevelSrad->AddXY(0, TPresExam::GetRecordParam(apkMean, &record), QColor(0, 255, 0));
            s.LevelDad->AddXY(0, TPresExam::GetRecordParam(apkDad, &record), QColor(0, 0, 255));
        }
        break;
    }
    case astPulsation: {
        const TSignalTrace trace = SignalTrace(d, astPulsation);
        const std::vector<uint8_t> mask = BuildStepMask(d, trace.Count(), trace.Rate());
        AddSamples(s.Graph1, trace, &mask, stepped);
        AddMarks(d, trace, s);
        break;
    }
    case astEcg1:
    case astEcg2:
        AddSamples(s.Graph1, SignalTrace(d, type), nullptr, plain);
        break;
    case astKorotkoff: {
        const TSignalTrace trace = SignalTrace(d, astKorotkoff);
        const std::vector<uint8_t> mask = BuildStepMask(d, trace.Count(), trace.Rate());
        AddSamples(s.Graph1, trace, &mask, stepped);
        break;
    }
    case astAccel: {
        int longest = 0;
        for (int axis = 0; axis < 3; ++axis)
            longest = std::max(longest, SignalTrace(d, astAccel, axis).Count());
        // The axes may differ in length, so one mask is sized for the longest and shared. With
        // 500, 500 and 480 samples it is built for 500, and the third axis uses only the first 480
        // flags.
        const std::vector<uint8_t> mask = BuildStepMask(d, longest, d.AccelRate);
        TChartLineSeries *graphs[3] = {s.Graph1, s.Graph2, s.Graph3};
        for (int axis = 0; axis < 3; ++axis)
            AddSamples(graphs[axis], SignalTrace(d, astAccel, axis), &mask, kAccelColors[axis]);
        break;
    }
    case astBattery: {
        const TSignalTrace trace = SignalTrace(d, astBattery);
        AddSamples(s.Graph1, trace, nullptr, plain);
        // Starting at 1000 keeps the axis from shrinking around low readings: a peak of 900 still
        // passes 1000 on, a peak of 1400 passes 1400.
        int largest = 1000;
        if (!trace.IsEmpty())
            for (int i = 0; i < trace.Count(); ++i)
                largest = std::max(largest, int(trace[i]));
        batteryAxisMax = BatteryAxisMaximum(largest);
        // The maximum is stored for the caller even when there is no chart to apply it to.
        if (chart)
            chart->SetLeftRange(0, batteryAxisMax);
        break;
    }
    default:
        break;
    }
}
