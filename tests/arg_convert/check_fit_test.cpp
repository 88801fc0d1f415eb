// The check of the placed fit, on a head placed on its eye pivots and then
// spoiled one way a row: which are refused, and in which words.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/arg_convert/source_models.h"
#include "tools/arg_convert/convert.h"

namespace {

using namespace test_models;

// What a row spoils of the placed head before the check.
struct Placed {
    SourceModel source;
    Decision decision;
    double scale = 0;
};

void moveMaterial(SourceModel& source, int material, Vec3 by) {
    for (SourceMesh& mesh : source.meshes)
        if (mesh.material == material)
            for (SourceVertex& v : mesh.vertices)
                for (int c = 0; c < 3; ++c) v.position[c] += float(c == 0 ? by.x : c == 1 ? by.y : by.z);
}

struct CheckFitCase {
    const char* what;
    std::function<void(Placed&)> spoil;
    const char* refusal;  // the start of the error; "" when the fit passes
};

const char* const kTry =
    "; name the two eyeballs with --eyes, give the file's own up and front with --up and --front, or convert it "
    "with --no-eyes";

const CheckFitCase kCases[] = {
    {"as placed", [](Placed&) {}, ""},
    {"a position that is not finite",
     [](Placed& p) { p.source.meshes[0].vertices[3].position[1] = std::nanf(""); },
     "the fit failed: the placed positions are not finite (scaled by "},
    {"a scale of zero", [](Placed& p) { p.scale = 0; }, "the fit failed: the scale is 0"},
    {"an eye off its pivot",
     [](Placed& p) { moveMaterial(p.source, p.decision.eyes.eye[0].material, {10, 0, 0}); },
     "the fit failed: eye 0 (material \"Eye_L\") lies 10 units from its pivot (at most 2.11 allowed), scaled by 11.7"},
    {"a model far larger than its eyes",
     [](Placed& p) { p.source.meshes[0].vertices[0].position[1] = 1e6f; },
     "the fit failed: scaled by "},
    {"up along the eye line",
     [](Placed& p) {
         const EyeParts& eyes = p.decision.eyes;
         p.decision.orientation.up = normalize(eyes.eye[1].centre - eyes.eye[0].centre);
     },
     "the fit failed: up leans 90 degrees from across the eye line, so the head would stand tilted"},
    {"kept in place: the eyes are not checked",
     [](Placed& p) {
         p.decision.placement = ModelPlacement::keptInPlace;
         moveMaterial(p.source, p.decision.eyes.eye[0].material, {10, 0, 0});
     },
     ""},
};

TEST(ArgConvertCheckFit, RefusesAFitThatWentWrong) {
    for (const CheckFitCase& row : kCases) {
        SCOPED_TRACE(row.what);
        Placed placed{head(), {}, 0};
        ConvertResult result;
        ASSERT_TRUE(decide(placed.source, ConvertOptions{}, placed.decision, result));
        ASSERT_EQ(placed.decision.placement, ModelPlacement::onEyePivots);
        const Decision& decision = placed.decision;
        placed.scale = placeModel(placed.source, decision.options, decision.placement, decision.orientation,
                                  decision.eyes, result);
        row.spoil(placed);
        const bool passed =
            checkFit(placed.source, decision.placement, decision.orientation, decision.eyes, placed.scale, result);
        if (!*row.refusal) {
            EXPECT_TRUE(passed) << result.error;
            continue;
        }
        EXPECT_FALSE(passed);
        EXPECT_EQ(result.fault, ConvertFault::badData);
        EXPECT_EQ(result.error.rfind(row.refusal, 0), 0u) << result.error;
        EXPECT_EQ(result.error.substr(result.error.size() - std::string(kTry).size()), kTry) << result.error;
    }
}

}  // namespace
