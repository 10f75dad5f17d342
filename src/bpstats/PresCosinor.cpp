/*
 * Fits a 24-hour cosine, alone or with a 12-hour one added, to measured values by least squares,
 * and measures how far the values scatter around the fitted curve. Both fits solve the same normal
 * equations and turn each cosine/sine coefficient pair into an amplitude and an acrophase. Time is
 * counted in hours from times[0], so the residual functions need a times list with the same first
 * element as the one used for the fit; otherwise the curve is shifted.
 */
#include "PresCosinor.h"

#include "bpdata/PresStatRound.h"
#include "TMatrix.h"

#include <cmath>

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr double Pi = 3.141592653589793;
constexpr double HalfPi = 1.5707963267948966;

// det(N) / product of N's diagonal lies in [0, 1] for a Gram matrix and does
// not depend on the scale of the basis functions. Rank-deficient sample sets
// (two distinct times for three coefficients, four for five) land near 1e-16
// in double arithmetic instead of exactly 0, and their "solution" has
// amplitudes of thousands of mmHg. Sound sets stay near 1e-11 or above: the
// narrowest the callers accept, dense measurements over four hours in the
// 24 + 12-hour model, come to about 1e-11.
constexpr double MinNormalisedDet = 1e-12;

// Solves the normal equations of the given basis; coefficients in basis order.
bool SolveNormalEquations(const std::vector<double> &times, const std::vector<double> &values,
                          int basisCount, std::vector<double> &coefficients)
{
    if (times.size() != values.size() || times.empty())
        return false;
    const size_t k = static_cast<size_t>(basisCount);
    std::vector<std::vector<double>> sums(k, std::vector<double>(k, 0.0));
    std::vector<double> rhs(k, 0.0);
    std::vector<double> basis(k);
    for (size_t i = 0; i < times.size(); ++i) {
        // Days become hours since the first sample, which makes the phases relative to that sample
        // and not to midnight.
        const double t = (times[i] - times[0]) * 24.0;
        const double th24 = TwoPi * t / 24.0;
        basis[0] = 1.0;
        basis[1] = std::cos(th24);
        basis[2] = std::sin(th24);
        // basisCount has to be 3 or 5: the first three functions are written unconditionally, and
        // the 12-hour pair is added for exactly five.
        if (k == 5) {
            const double th12 = TwoPi * t / 12.0;
            basis[3] = std::cos(th12);
            basis[4] = std::sin(th12);
        }
        for (size_t a = 0; a < k; ++a) {
            for (size_t b = 0; b < k; ++b)
                sums[a][b] += basis[a] * basis[b];
            rhs[a] += values[i] * basis[a];
        }
    }

    TMatrix n(basisCount, basisCount);
    // The first index is the column: r is a single column with one row per coefficient, and the
    // solution is read back the same way.
    TMatrix r(1, basisCount);
    double diagonal = 1.0;
    for (int a = 0; a < basisCount; ++a) {
        for (int b = 0; b < basisCount; ++b)
            n.Set(a, b, sums[static_cast<size_t>(a)][static_cast<size_t>(b)]);
        r.Set(0, a, rhs[static_cast<size_t>(a)]);
        diagonal *= sums[static_cast<size_t>(a)][static_cast<size_t>(a)];
    }
    // If all samples share one time, t is 0 throughout, the sine sum is 0 and the fit stops here
    // before the division. The negated comparisons here and below also reject NaN.
    if (!(diagonal > 0) || !std::isfinite(diagonal))
        return false;
    // Samples spread evenly over 24 hours cancel the off-diagonal sums and give a ratio near 1.
    // The determinant is taken before Inverse and Mul, which leave the solution in n.
    if (!(n.Det() / diagonal >= MinNormalisedDet))
        return false;
    if (!n.Inverse())
        return false;
    n.Mul(r);
    coefficients.assign(k, 0.0);
    for (int a = 0; a < basisCount; ++a) {
        const double c = n.Get(0, a);
        if (!std::isfinite(c))
            return false;
        coefficients[static_cast<size_t>(a)] = c;
    }
    return true;
}

int Sign(double x)
{
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

bool ResidualSd(const TCosinorSampleFilter &inInterval, const std::vector<double> &times,
                const std::vector<double> &values, const std::function<double(double)> &model,
                int &sd)
{
    sd = 0;
    const size_t count = std::min(times.size(), values.size());
    int n = 0;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        // The filter sees the original time in days while the model gets hours. The origin stays
        // times[0] even when that sample is filtered out, as the fit used it. An unset filter
        // skips every sample, so the result is false with sd 0.
        if (!inInterval || !inInterval(times[i]))
            continue;
        const double t = (times[i] - times[0]) * 24.0;
        const double r = values[i] - model(t);
        ++n;
        sum += r * r;
    }
    if (n < 2)
        return false;
    // Sample deviation with divisor n - 1, hence the minimum of two samples: residuals 3 and 4
    // give sqrt(25 / 1) = 5.
    sd = RoundToIntSaturated(std::sqrt(sum * (1.0 / (n - 1))));
    return true;
}

} // namespace

// Finds the phase p for which beta * cos(wt) + gamma * sin(wt) equals A * cos(wt + p), that is
// beta = A * cos(p) and gamma = -A * sin(p). The angle k from the absolute values is moved into
// the right quadrant by the signs, giving a result from -2 pi to 0. Beta 0 and gamma 10 give k =
// pi / 2 and p = -pi / 2, a peak 6 hours after the first sample for the 24-hour wave.
double CosinorAcrophase(double beta, double gamma)
{
    double k;
    if (beta == 0)
        k = (gamma == 0) ? 0.0 : HalfPi;
    else
        k = std::atan(std::fabs(gamma / beta));
    const int sb = Sign(beta);
    const int sg = Sign(gamma);
    if (sb >= 0 && sg == 1)
        return -k;
    if (sb == -1 && sg >= 0)
        return k - Pi;
    if (sb <= 0 && sg == -1)
        return -Pi - k;
    if (sb == 1 && sg <= 0)
        return k - TwoPi;
    // Reached when both coefficients are 0, where the wave is flat and has no phase.
    return 0.0;
}

bool FitCosinor24(const std::vector<double> &times, const std::vector<double> &values,
                  double &mesor, double &amplitude, double &acrophase)
{
    std::vector<double> c;
    if (!SolveNormalEquations(times, values, 3, c))
        return false;
    // The outputs are written after a successful solve, so on false the caller's variables keep
    // their old values.
    mesor = c[0];
    amplitude = std::sqrt(c[1] * c[1] + c[2] * c[2]);
    acrophase = CosinorAcrophase(c[1], c[2]);
    return true;
}

bool FitCosinor24x12(const std::vector<double> &times, const std::vector<double> &values,
                     double &mesor, double &amplitude24, double &acrophase24,
                     double &amplitude12, double &acrophase12)
{
    std::vector<double> c;
    if (!SolveNormalEquations(times, values, 5, c))
        return false;
    mesor = c[0];
    amplitude24 = std::sqrt(c[1] * c[1] + c[2] * c[2]);
    acrophase24 = CosinorAcrophase(c[1], c[2]);
    // The 12-hour pair follows the same phase convention, but on its own period: -pi / 2 here
    // means a peak at 3 hours, repeated at 15.
    amplitude12 = std::sqrt(c[3] * c[3] + c[4] * c[4]);
    acrophase12 = CosinorAcrophase(c[3], c[4]);
    return true;
}

bool CalcCosinorResidualSd24(const TCosinorSampleFilter &inInterval,
                             const std::vector<double> &times, const std::vector<double> &values,
                             double mesor, double amplitude, double acrophase, int &sd)
{
    return ResidualSd(inInterval, times, values,
                      [&](double t) { return amplitude * std::cos(TwoPi * t / 24.0 + acrophase) + mesor; },
                      sd);
}

bool CalcCosinorResidualSd24x12(const TCosinorSampleFilter &inInterval,
                                const std::vector<double> &times,
                                const std::vector<double> &values, double mesor,
                                double amplitude24, double acrophase24, double amplitude12,
                                double acrophase12, int &sd)
{
    return ResidualSd(inInterval, times, values,
                      [&](double t) {
                          return mesor + amplitude24 * std::cos(TwoPi * t / 24.0 + acrophase24)
                                 + amplitude12 * std::cos(TwoPi * t / 12.0 + acrophase12);
                      },
                      sd);
}
