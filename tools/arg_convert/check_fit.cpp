// Checking the placed model before anything is written: a fit that went
// wrong is refused in words, never written as a success.
#include <cmath>
#include <cstdio>

#include "tools/arg_convert/stages.h"
#include "tools/arg_convert/topology.h"

namespace {

// An eye centre this far from its pivot, in pivot distances, is off it.
constexpr double kPivotTolerance = 0.03;
// The placed model may span this many pivot distances (a whole figure
// spans some 25).
constexpr double kMostSpan = 1000;
// The head may be this narrow along the eye line, in pivot distances (a
// head is some two and a half times as wide as its eyes lie apart).
constexpr double kLeastHeadWidth = 0.25;
// Up this close to the eye line's perpendicular, in degrees.
constexpr double kMostUpLean = 15;
// The faces may reach this far from the origin: a thousand times as deep
// as the camera sees, where the viewer's arithmetic still holds them.
constexpr double kMostReach = 1000 * kFarPlane;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

const char* const kTryEyes =
    "; name the two eyeballs with --eyes, give the file's own up and front with --up and --front, or convert it "
    "with --no-eyes";
const char* const kTryPlace = "; give a smaller --scale, or leave out --scale and --no-centre to fit it to the camera";

// What to try instead, as the model was placed.
const char* tryInstead(ModelPlacement placement) {
    return placement == ModelPlacement::keptInPlace ? kTryPlace : kTryEyes;
}

// The eyes placed on their pivots: up across the eye line, each eye's
// centre on its pivot.
bool checkOnPivots(const SourceModel& source, const Orientation& orientation, const EyeParts& eyes, double scale,
                   ConvertResult& result) {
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
    return true;
}

// A model whose eyes turn about their pivots is of a size for eyes that far
// apart: not far larger, and its head (all but the eyes) not far narrower
// along the eye line. A model of its eyes alone has no head to measure.
bool checkSizeForEyes(const SourceModel& source, const EyeParts& eyes, double scale, double span,
                      ConvertResult& result) {
    const double apart = length(pivotOf(kEyePivots[1]) - pivotOf(kEyePivots[0]));
    if (!(span <= kMostSpan * apart))
        return failWith(result, ConvertFault::badData,
                        "the fit failed: scaled by " + number(scale) + ", the model spans " + number(span) +
                            " units around eyes " + number(apart) + " apart, so the parts found are not its eyes" +
                            kTryEyes);
    const Vec3 pivotLine = normalize(pivotOf(kEyePivots[1]) - pivotOf(kEyePivots[0]));
    double low = HUGE_VAL, high = -HUGE_VAL;
    auto head = [&](const SourceMesh& mesh) {
        return mesh.material != eyes.eye[0].material && mesh.material != eyes.eye[1].material;
    };
    forEachUsedVertex(source.meshes, head, [&](const SourceMesh&, const SourceVertex& v) {
        const Vec3 p = {v.position[0], v.position[1], v.position[2]};
        low = std::fmin(low, dot(p, pivotLine));
        high = std::fmax(high, dot(p, pivotLine));
    });
    if (low <= high && !(high - low >= kLeastHeadWidth * apart))
        return failWith(result, ConvertFault::badData,
                        "the fit failed: scaled by " + number(scale) + ", the head is " + number(high - low) +
                            " units wide along the eye line, with eyes " + number(apart) +
                            " apart, so the parts found are not its eyes" + kTryEyes);
    return true;
}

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
    double span = 0;
    for (int c = 0; c < 3; ++c) span = std::fmax(span, high[c] - low[c]);
    if (placement == ModelPlacement::onEyePivots && !checkOnPivots(source, orientation, eyes, scale, result))
        return false;
    if (eyesOnPivots(placement) && eyes.found && !checkSizeForEyes(source, eyes, scale, span, result)) return false;
    double reach = 0;
    const auto all = [](const SourceMesh&) { return true; };
    forEachUsedVertex(source.meshes, all, [&](const SourceMesh&, const SourceVertex& v) {
        reach = std::fmax(reach, length(Vec3{v.position[0], v.position[1], v.position[2]}));
    });
    if (!(reach <= kMostReach))
        return failWith(result, ConvertFault::badData,
                        "the fit failed: scaled by " + number(scale) + ", the faces reach " + number(reach) +
                            " units from the origin, where the camera sees " + number(kFarPlane) +
                            " units deep (at most " + number(kMostReach) + " allowed)" + tryInstead(placement));
    return true;
}
