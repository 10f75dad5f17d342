#pragma once
// Pressure load of one parameter: how much of the exam it spends above the
// hypertension limit or below the hypotension limit in force at each time of
// day, as a share of grid minutes (time index), of analysed measurements
// (measurement index) and as an area in mmHg x minutes. Also the bands the
// load charts fill between the curve and the limit.
//
// param is a TAdParamKind (1 selects the SAD limits, anything else the DAD
// ones), kind a TAdIntervalKind. Out values are written in every case, 0 when
// nothing qualifies; the grid indices of an interval without an analysed
// measurement have no minutes (HasAnalysedMeasurement). Percentages are not
// rounded.
#include "PresExam.h"

#include <vector>

void CalcTimeIndexHyper(const TPresExam &exam, int param, int kind, double &percent, int &minutes);
void CalcTimeIndexHypo(const TPresExam &exam, int param, int kind, double &percent, int &minutes);
void CalcMeasureIndexHyper(const TPresExam &exam, int param, int kind, double &percent, int &count);
void CalcMeasureIndexHypo(const TPresExam &exam, int param, int kind, double &percent, int &count);
void CalcAreaIndexHyper(const TPresExam &exam, int param, int kind, double &area, int &minutes);
void CalcAreaIndexHypo(const TPresExam &exam, int param, int kind, double &area, int &minutes);

// 1440 interval codes, one per minute of the day: 2 day, 3 night, 4 special
// interval 1, 5 special interval 2 (special 1 over special 2 over night over day).
void BuildMinuteIntervalMap(const TPresExam &exam, std::vector<int> &map);

// One straight piece of the curve with the limit in force over it.
struct TAdSegment {
    double StartValue = 0;
    double StartTime = 0; // effective time, TDateTime
    double EndValue = 0;
    double EndTime = 0;
    double Limit = 0; // mmHg
};

// One point of a high-low band series. Filled points take the band's colour;
// the others are zero-height points drawn white.
struct TAdBandPoint {
    double X = 0; // TDateTime
    double High = 0;
    double Low = 0;
    bool Filled = false;
};

// Curve pieces between successive analysed measurements, cut where the
// interval (and so the limit) changes and where the curve crosses its limit.
void BuildLimitSegments(const TPresExam &exam, int param, bool hyper, std::vector<TAdSegment> &segments);

// The band points, two per piece in time order, replacing what `points` held.
void FillHyperLimitSeries(const TPresExam &exam, int param, std::vector<TAdBandPoint> &points);
void FillHypoLimitSeries(const TPresExam &exam, int param, std::vector<TAdBandPoint> &points);
