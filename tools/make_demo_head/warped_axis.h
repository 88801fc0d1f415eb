// An angle range sampled more densely where its density bump lies, so the
// face gets more grid lines than the back of the head.
#pragma once

#include <vector>

class WarpedAxis {
public:
    // Angles from `low` to `high` degrees; density 1 + bump * exp(-((a - centre) / width)^2).
    WarpedAxis(double low, double high, double centre, double width, double bump);
    // Angle in degrees at the parameter t in [0, 1].
    double angleAt(double t) const;

private:
    std::vector<double> angles_;  // angle at evenly spaced t
};
