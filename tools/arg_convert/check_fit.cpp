// Checking the placed model before anything is written: a fit that went
// wrong is refused in words, never written as a success.
#include <cmath>
#include <cstdio>

#include "tools/arg_convert/stages.h"

namespace {

// An eye centre this far from its pivot, in pivot distances, is off it.
constexpr double kPivotTolerance = 0.03;
// The placed model may span this many pivot distances (a whole figure
// spans some 25).
constexpr double kMostSpan = 1000;
// Up this close to the eye line's perpendicular, in degrees.
constexpr double kMostUpLean = 15;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

const char* const kTryEyes =
    "; name the two eyeballs with --eyes, give the file's own up and front with --up and --front, or convert it "
    "with --no-eyes";

}  // namespace

bool checkFit(const SourceModel& source, ModelPlacement placement, const Orientation& orientation, const EyeParts& eyes,
              double scale, ConvertResult& result) {
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const SourceMesh& mesh : source.meshes)
        for (const SourceVertex& v : mesh.vertices)
            for (int c = 0; c < 3; ++c) {
                if (!std::isfinite(v.position[c]))
                    return failWith(result, ConvertFault::badData,
                                    "the fit failed: the placed positions are not finite (scaled by " + number(scale) +
                                        ")" + kTryEyes);
                low[c] = std::fmin(low[c], v.position[c]);
                high[c] = std::fmax(high[c], v.position[c]);
            }
    if (!std::isfinite(scale) || !(scale > 0))
        return failWith(result, ConvertFault::badData, "the fit failed: the scale is " + number(scale) + kTryEyes);
    if (placement != ModelPlacement::onEyePivots) return true;

    const Vec3 line = normalize(eyes.eye[1].centre - eyes.eye[0].centre);
    const double lean = std::fabs(90 - degrees(std::acos(std::fmax(-1.0, std::fmin(1.0, dot(orientation.up, line))))));
    if (lean > kMostUpLean)
        return failWith(result, ConvertFault::badData,
                        "the fit failed: up leans " + number(lean) +
                            " degrees from across the eye line, so the head would stand tilted" + kTryEyes);
    const double apart = length(pivotOf(kEyePivots[1]) - pivotOf(kEyePivots[0]));
    for (int k = 0; k < kEyeCount; ++k) {
        // The eye's centre found again, as the eyes stage found it, from the placed faces.
        EyePart placed;
        fitEyeSphere(source, eyes.eye[k].material, placed);
        const double off = length(placed.centre - pivotOf(kEyePivots[k]));
        const double tolerance = placed.spherical ? kPivotTolerance * apart : std::fmax(kPivotTolerance * apart, 0.5 * placed.radius);
        if (!(off <= tolerance))
            return failWith(result, ConvertFault::badData,
                            "the fit failed: eye " + std::to_string(k) + " (" + eyes.eye[k].found + ") lies " +
                                number(off) + " units from its pivot (at most " + number(tolerance) +
                                " allowed), scaled by " + number(scale) + kTryEyes);
    }
    double span = 0;
    for (int c = 0; c < 3; ++c) span = std::fmax(span, high[c] - low[c]);
    if (!(span <= kMostSpan * apart))
        return failWith(result, ConvertFault::badData,
                        "the fit failed: scaled by " + number(scale) + ", the model spans " + number(span) +
                            " units around eyes " + number(apart) + " apart, so the parts found are not its eyes" +
                            kTryEyes);
    return true;
}
