/*
 * Tabulates the angles at equal shares of the integrated density, leaving angleAt to interpolate
 * between neighbours.
 */
#include "tools/make_demo_head/warped_axis.h"

#include <cmath>

namespace {
constexpr int kSteps = 4096;
}

WarpedAxis::WarpedAxis(double low, double high, double centre, double width, double bump) {
    // Integrate the density, then invert the running total by walking it.
    std::vector<double> total(kSteps + 1, 0.0);
    double step = (high - low) / kSteps;
    for (int i = 1; i <= kSteps; ++i) {
        double a = low + (i - 0.5) * step;
        double z = (a - centre) / width;
        total[size_t(i)] = total[size_t(i - 1)] + (1 + bump * std::exp(-z * z)) * step;
    }
    angles_.resize(kSteps + 1);
    // j never moves back because the targets rise with i, making the inversion one linear pass;
    // bump must stay above -1 to keep the density positive.
    size_t j = 0;
    for (int i = 0; i <= kSteps; ++i) {
        double target = total[kSteps] * i / kSteps;
        while (j + 1 < total.size() - 1 && total[j + 1] < target) ++j;
        double span = total[j + 1] - total[j];
        double f = span > 0 ? (target - total[j]) / span : 0;
        angles_[size_t(i)] = low + (double(j) + std::fmin(1.0, std::fmax(0.0, f))) * step;
    }
    // Pins both ends so that rounding cannot shift them off the exact limits.
    angles_.front() = low;
    angles_.back() = high;
}

double WarpedAxis::angleAt(double t) const {
    double x = std::fmin(1.0, std::fmax(0.0, t)) * kSteps;
    int i = int(x);
    // At t = 1 i equals kSteps, and entry i + 1 would lie past the table.
    if (i >= kSteps) return angles_.back();
    double f = x - i;
    return angles_[size_t(i)] * (1 - f) + angles_[size_t(i + 1)] * f;
}
