#pragma once
// Drawing one recorded channel of a measurement into the series of a signal
// chart, shared by the card window's signal charts and the Korotkoff editor.
#include "SignalPlotChart.h"

class TAdExamRecord;

// Adds the points of channel `type` of the record's current data to the
// series; the caller clears them and sets the axes automatic first. The
// chart is touched only for the battery channel, whose value axis is fixed
// to 0 .. `batteryAxisMax` (set here).
void PlotSignalChannel(const TAdExamRecord &record, int type, TSignalPlotChart *chart, const TSignalSeriesSet &s,
                       double &batteryAxisMax);
