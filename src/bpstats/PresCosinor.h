#pragma once
// Cosinor fits of one blood-pressure parameter over the day, by ordinary
// least squares over the normal equations, and the residual variability
// around the fitted curve. Inputs are plain sample sequences: effective times
// in days (TDateTime scale) and the parameter's values, in record-list order.
//
//   24-hour model:       y = M + A cos(2 pi t / 24 + phi)
//   24 + 12-hour model:  y = M + A24 cos(2 pi t / 24 + phi24) + A12 cos(2 pi t / 12 + phi12)
//
// t counts hours since times[0]. Acrophases are radians in [-2 pi, 0].
#include <functional>
#include <vector>

// Both fits return false, and write no output, when the normal matrix is
// singular or so close to it that its solution would be noise (fewer distinct
// sample times than coefficients, samples crowded into a few minutes), when
// the two sequences differ in length, or when a result is not finite.
bool FitCosinor24(const std::vector<double> &times, const std::vector<double> &values,
                  double &mesor, double &amplitude, double &acrophase);
bool FitCosinor24x12(const std::vector<double> &times, const std::vector<double> &values,
                     double &mesor, double &amplitude24, double &acrophase24,
                     double &amplitude12, double &acrophase12);

// Acrophase from the cosine coefficient beta and the sine coefficient gamma
// (beta = A cos phi, gamma = -A sin phi).
double CosinorAcrophase(double beta, double gamma);

// Decides whether a sample time belongs to the interval being summarised.
using TCosinorSampleFilter = std::function<bool(double time)>;

// Standard deviation (divisor n - 1) of the residuals values[i] - model(times[i])
// over the samples that the filter accepts, rounded half away from zero.
// false and sd = 0 when fewer than two samples count.
bool CalcCosinorResidualSd24(const TCosinorSampleFilter &inInterval,
                             const std::vector<double> &times, const std::vector<double> &values,
                             double mesor, double amplitude, double acrophase, int &sd);
bool CalcCosinorResidualSd24x12(const TCosinorSampleFilter &inInterval,
                                const std::vector<double> &times,
                                const std::vector<double> &values, double mesor,
                                double amplitude24, double acrophase24, double amplitude12,
                                double acrophase12, int &sd);
