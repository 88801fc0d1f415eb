// Placing the model as decide chose, on models built in code: which
// placement the options and the eyes give, and where the eyes' centres
// and the model land.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "tests/arg_convert/source_models.h"
#include "tools/arg_convert/convert.h"

namespace {

using namespace test_models;

void noOptions(ConvertOptions&) {}

// The head is moved off the origin by this before it is placed.
constexpr Vec3 kMoved = {5, -3, 1};

// The placed box's lowest and highest corner.
void boxOf(const SourceModel& source, Vec3& low, Vec3& high) {
    // Starts low at plus and high at minus infinity, so the first vertex replaces both. A model
    // without vertices would leave them infinite.
    const double inf = std::numeric_limits<double>::infinity();
    low = {inf, inf, inf};
    high = -low;
    for (const SourceMesh& mesh : source.meshes)
        for (const SourceVertex& v : mesh.vertices) {
            low = {std::min(low.x, double(v.position[0])), std::min(low.y, double(v.position[1])),
                   std::min(low.z, double(v.position[2]))};
            high = {std::max(high.x, double(v.position[0])), std::max(high.y, double(v.position[1])),
                    std::max(high.z, double(v.position[2]))};
        }
}

struct PlaceCase {
    const char* what;
    std::function<void(ConvertOptions&)> options;
    ModelPlacement placement;
    // The first row's 0 is never compared: the test works out that scale from the pivots and skips
    // the box checks.
    double scale;  // 0: the eyes' own, found from the pivots
    Vec3 centre;   // of the placed box, where the eyes do not decide
    double size;   // the box's largest side, where the eyes do not decide
};

// The head measures 20 along its largest side, so kTargetSize / 20 brings it to the target size,
// and a factor of 2 gives 40.
const PlaceCase kCases[] = {
    {"eyes found: onto their pivots", noOptions, ModelPlacement::onEyePivots, 0, {}, 0},
    {"--no-eyes: centred and scaled", [](ConvertOptions& o) { o.noEyes = true; }, ModelPlacement::centredAndScaled,
     kTargetSize / 20, {0, 0, 0}, kTargetSize},
    {"--scale: kept in place, centred, by the factor",
     [](ConvertOptions& o) {
         // Centring stays on here, so the box ends at the origin even though the head was moved by
         // kMoved.
         o.haveScale = true;
         o.scale = 2;
     },
     ModelPlacement::keptInPlace, 2, {0, 0, 0}, 40},
    {"--no-centre: kept in place, scaled to the size",
     [](ConvertOptions& o) { o.centre = false; }, ModelPlacement::keptInPlace, kTargetSize / 20,
     kMoved * (kTargetSize / 20), kTargetSize},
};

TEST(ArgConvertPlace, PlacesTheModelAsDecided) {
    for (const PlaceCase& row : kCases) {
        SCOPED_TRACE(row.what);
        SourceModel source = head();
        transformAll(source, [](Vec3 v) { return v + kMoved; }, false);
        ConvertOptions options;
        row.options(options);
        ConvertResult result;
        Decision decision;
        ASSERT_TRUE(decide(source, options, decision, result)) << result.error;
        EXPECT_EQ(decision.placement, row.placement);
        // Uses the options that decide returned, not the ones passed in, together with the rest of
        // its decision.
        const double scale =
            placeModel(source, decision.options, decision.placement, decision.orientation, decision.eyes, result);
        if (row.placement == ModelPlacement::onEyePivots) {
            // The scale has to bring the eyes' distance to that of the pivots. If the pivots were
            // half as far apart as the source's eyes, it would be 0.5.
            const double apart = length(pivotOf(kEyePivots[1]) - pivotOf(kEyePivots[0]));
            EXPECT_NEAR(scale, apart / length(kLeftEye - kRightEye), 1e-6 * scale);
            for (int k = 0; k < kEyeCount; ++k) {
                EyePart placed;
                // Fits a sphere to the moved vertices again, so the check rests on where the mesh
                // really landed and not on what placeModel reported.
                fitEyeSphere(source, decision.eyes.eye[k].material, placed);
                EXPECT_LT(length(placed.centre - pivotOf(kEyePivots[k])), 1e-3 * apart) << "eye " << k;
                EXPECT_NEAR(placed.radius, kEyeRadius * scale, 1e-3);
            }
            continue;
        }
        EXPECT_DOUBLE_EQ(scale, row.scale);
        Vec3 low, high;
        boxOf(source, low, high);
        const Vec3 middle = (low + high) * 0.5;
        // With centring off, the middle moves with the scale: it was at kMoved, (5, -3, 1), and
        // ends at that times the factor.
        EXPECT_LT(length(middle - row.centre), 1e-3 * row.size);
        EXPECT_NEAR(std::max({high.x - low.x, high.y - low.y, high.z - low.z}), row.size, 1e-3 * row.size);
    }
}

TEST(ArgConvertPlace, SaysWhenEyesStayOffTheirPivots) {
    SourceModel source = head();
    ConvertOptions options;
    // Turns centring off but leaves the eyes to be found, which is the combination that calls for
    // the note.
    options.centre = false;
    ConvertResult result;
    Decision decision;
    ASSERT_TRUE(decide(source, options, decision, result));
    ASSERT_TRUE(decision.eyes.found);
    // Drops what decide may have written, so the single line counted below is placeModel's own.
    result.summary.clear();
    placeModel(source, decision.options, decision.placement, decision.orientation, decision.eyes, result);
    ASSERT_EQ(result.summary.size(), 1u);
    EXPECT_EQ(result.summary[0], "eyes: not fitted to the pivots, as --scale or --no-centre keeps the source's place");
}

}  // namespace
