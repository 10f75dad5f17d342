#pragma once
// Correlation and regression of two parameters of an exam. Unlike the other
// statistics these take every successful measurement: manual exclusions and
// automatic rejections do not apply. The chart side is kept to plain data: the
// scatter points, the axis ranges and the visible piece of a regression line,
// which the window hands to its chart series.
#include "PresExam.h"

#include <QPointF>
#include <QString>
#include <vector>

// The parameter a group of six parameter buttons selects, from the down
// states of its buttons in kind order: the first of kinds 1 to 5 that is down,
// else 6.
int GetCorrelateParam(const bool (&down)[6]);

// Short name and unit of a TAdParamKind; "-" for an unknown kind.
QString GetParamName(int kind);
QString GetParamUnit(int kind);
// "<name>, <unit>": the axis title of a correlation chart.
QString GetParamAxisTitle(int kind);

// Arithmetic mean over the successful measurements of the interval; 0 with a
// count of 0 when there is none.
void CalcSuccessfulMean(const TPresExam &exam, int param, int kind, double &mean, int &count);
// Pearson coefficient; valid false for an empty interval or a constant parameter.
void CalcCorrelation(const TPresExam &exam, int paramX, int paramY, int kind, double &coefficient,
                     bool &valid);

void CalcVectorMean(const std::vector<double> &v, double &mean, bool &valid);
// Population deviation (divisor n) around the given mean.
void CalcVectorStdDev(const std::vector<double> &v, double mean, double &deviation, bool &valid);
// Least-squares line y = slope * x + intercept.
void CalcRegression(const std::vector<double> &x, const std::vector<double> &y, double &intercept,
                    double &slope, bool &valid);
// "ДАД = 0.50 * САД + 20.00"; compact: "ДАД=0.50*САД+20.00".
QString FormatRegressionEquation(int paramX, int paramY, double intercept, double slope, bool compact);

// Appends (x, y) of every successful measurement of interval 1, 2 or 3 in list
// order; the points already in `points` stay.
void FillCorrelationSeries(const TPresExam &exam, int paramX, int paramY, int interval,
                           std::vector<QPointF> &points);
// Axis ranges of a scatter: its extremes rounded outward to tens plus one more
// ten on each side; 80 to 120 for both when there is no point.
void GetCorrelationAxisRanges(const std::vector<QPointF> &points, double &xMin, double &xMax,
                              double &yMin, double &yMax);

// The visible piece of the line w = slope * v + intercept. Not swapped: v runs
// along the bottom axis [bottomMin, bottomMax], w along the left axis; swapped
// (the X-on-Y line in the same chart): the other way round. The two points
// come back as chart (x, y) pairs.
void ClipRegressionLine(double bottomMin, double bottomMax, double leftMin, double leftMax,
                        double intercept, double slope, bool swapped, QPointF &start, QPointF &end);
