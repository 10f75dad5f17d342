#pragma once
// Residual variability (ВАР3) of an exam: one cosinor curve fitted to all
// analysed measurements of a parameter, the deviation of the measurements
// around it summarised per interval.
#include "bpdata/PresExam.h"

#include <QString>
#include <QStringList>
#include <vector>

// Effective times and values of the analysed measurements, in list order;
// no interval filter.
void CollectCosinorSamples(const TPresExam &exam, int param, std::vector<double> &times,
                           std::vector<double> &values);

// Residual deviation over the samples of one interval kind (1..5; others
// select nothing); ok needs two samples.
void CalcCosinorResidualSd24(const TPresExam &exam, int interval, const std::vector<double> &times,
                             const std::vector<double> &values, double mesor, double amplitude,
                             double acrophase, int &sd, bool &ok);
void CalcCosinorResidualSd24x12(const TPresExam &exam, int interval,
                                const std::vector<double> &times, const std::vector<double> &values,
                                double mesor, double amplitude24, double acrophase24,
                                double amplitude12, double acrophase12, int &sd, bool &ok);

// The five cells (interval kinds 1..5) of one ВАР3 row of the statistics
// table: the deviation in decimal, or emptyText where there is none (no fit,
// fewer than two measurements in the interval).
QStringList FillVar3Row24(const TPresExam &exam, int param, const QString &emptyText);
QStringList FillVar3Row24x12(const TPresExam &exam, int param, const QString &emptyText);
