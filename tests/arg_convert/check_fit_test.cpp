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
    // Zero until placeModel returns the real one; the row with a scale of zero puts it back to 0
    // before the check.
    double scale = 0;
};

// Shifts the vertices of the meshes drawn with `material` and leaves other meshes alone. The rows
// call it after placeModel, so `by` is in placed units: a shift of 10 is the 10 units the error
// reports.
void moveMaterial(SourceModel& source, int material, Vec3 by) {
    for (SourceMesh& mesh : source.meshes)
        if (mesh.material == material)
            for (SourceVertex& v : mesh.vertices)
                for (int c = 0; c < 3; ++c) v.position[c] += float(c == 0 ? by.x : c == 1 ? by.y : by.z);
}

// One fit and the verdict expected on it. `spoil` runs between placing and checking, so it can
// change the positions, the decision or the scale.
struct CheckFitCase {
    const char* what;
    std::function<void(Placed&)> spoil;
    const char* refusal;  // the start of the error; "" when the fit passes
};

// The advice a refusal in the first test has to end with. It is compared character by character,
// so a new wording in the converter must be repeated here.
const char* const kTry =
    "; name the two eyeballs with --eyes, give the file's own up and front with --up and --front, or convert it "
    "with --no-eyes";

// The first row spoils nothing and must pass, which shows that the later refusals come from the
// spoiling. A text that stops early, as after "scaled by ", leaves the numbers behind it
// unchecked.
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
         // The direction from one eye to the other, made a unit vector. A true up stands at right
         // angles to it, so this one leans the full 90 degrees; swapping the eyes would give the
         // same angle.
         p.decision.orientation.up = normalize(eyes.eye[1].centre - eyes.eye[0].centre);
     },
     "the fit failed: up leans 90 degrees from across the eye line, so the head would stand tilted"},
    {"kept in place: the eyes are not checked",
     [](Placed& p) {
         // The shift is the same 10 units that is refused on the eye pivots above, so the changed
         // placement alone makes this row pass.
         p.decision.placement = ModelPlacement::keptInPlace;
         moveMaterial(p.source, p.decision.eyes.eye[0].material, {10, 0, 0});
     },
     ""},
};

// Passed when `refusal` is empty; else refused as bad data, the error
// starting with `refusal` and ending with `tryThis`.
void expectOutcome(bool passed, const ConvertResult& result, const char* refusal, const char* tryThis) {
    // An empty text stands for a pass, and the return keeps `tryThis` out of it, so passing rows
    // may give any ending.
    if (!*refusal) {
        EXPECT_TRUE(passed) << result.error;
        return;
    }
    EXPECT_FALSE(passed);
    EXPECT_EQ(result.fault, ConvertFault::badData);
    // Searching backwards from position 0 can match just at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(result.error.rfind(refusal, 0), 0u) << result.error;
    const std::string end = tryThis;
    // The size is compared first because the subtraction is unsigned: with an error shorter than
    // the ending it would wrap round, and compare would throw instead of failing the test.
    EXPECT_TRUE(result.error.size() >= end.size() && result.error.compare(result.error.size() - end.size(),
                                                                           end.size(), end) == 0)
        << result.error;
}

TEST(ArgConvertCheckFit, RefusesAFitThatWentWrong) {
    for (const CheckFitCase& row : kCases) {
        SCOPED_TRACE(row.what);
        // A fresh head for each row, since placing and spoiling both change it in place.
        Placed placed{head(), {}, 0};
        ConvertResult result;
        ASSERT_TRUE(decide(placed.source, ConvertOptions{}, placed.decision, result));
        // The rows name eyes and pivots, so they mean something just for this placement. A failed
        // ASSERT ends the whole test, not this row alone.
        ASSERT_EQ(placed.decision.placement, ModelPlacement::onEyePivots);
        // A reference, not a copy: what a row changes in placed.decision, such as `up` or the
        // placement, reaches checkFit through it.
        const Decision& decision = placed.decision;
        placed.scale = placeModel(placed.source, decision.options, decision.placement, decision.orientation,
                                  decision.eyes, result);
        // Has to come after placeModel, which would otherwise place the spoiled head, and before
        // checkFit.
        row.spoil(placed);
        const bool passed =
            checkFit(placed.source, decision.placement, decision.orientation, decision.eyes, placed.scale, result);
        expectOutcome(passed, result, row.refusal, kTry);
    }
}

// A head as arg-export writes one: the eyes, materials 0 and 1, on their
// pivots, and `skin` made by the row.
SourceModel ownExport(const std::function<void(SourceModel&, int)>& skin) {
    SourceModel model;
    model.path = "head.glb";
    model.ownExport = true;
    // The eyes' materials go in first, because the spheres below use k itself as the material
    // index.
    for (int k = 0; k < kEyeCount; ++k)
        addMaterial(model, "material " + std::to_string(k), 0.2f, 0.3f, 0.8f);
    for (int k = 0; k < kEyeCount; ++k) addSphere(model, k, pivotOf(kEyePivots[k]), 4);
    // The material is added whether or not `skin` uses it, so in the row with the eyes alone it
    // has no faces.
    skin(model, addMaterial(model, "material 2", 0.9f, 0.7f, 0.6f));
    return model;
}

// One triangle of `material` with these corners.
void addTriangle(SourceModel& model, int material, const Vec3 (&corners)[3]) {
    // The triangle gets a mesh of its own, with its corners narrowed from double to float and
    // indexed 0, 1, 2 in the order given.
    SourceMesh mesh;
    mesh.material = material;
    for (const Vec3& c : corners) {
        SourceVertex v;
        v.position[0] = float(c.x), v.position[1] = float(c.y), v.position[2] = float(c.z);
        mesh.vertices.push_back(v);
        mesh.indices.push_back(uint32_t(mesh.vertices.size() - 1));
    }
    model.meshes.push_back(std::move(mesh));
    // Counted again once the mesh is in the model, so that the material's face count includes the
    // new triangle.
    model.tallyMaterials();
}

// Each coordinate still fits a float, whose largest value is about 3.4e38, but the measures do
// not: the width is 6e38, and the lower corners lie sqrt(2) * 3e38 = 4.24e38 from the origin. The
// expected errors print both numbers, so they must be worked out in double.
const Vec3 kHugeTriangle[3] = {{-3e38, -3e38, 0}, {3e38, -3e38, 0}, {0, 3e38, 0}};

struct WholeCase {
    const char* what;
    // A function rather than a model, so the head is built when its row runs.
    std::function<SourceModel()> source;
    std::function<void(ConvertOptions&)> options;
    ModelPlacement placement;
    const char* refusal;  // the start of the error; "" when the conversion is built
    const char* tryThis;  // how the error ends
};

// The ending when the options chose the scale or place. Naming other eyes would not help there, so
// the advice is about those options instead.
const char* const kTryPlace = "; give a smaller --scale, or leave out --scale and --no-centre to fit it to the camera";

const WholeCase kWholeCases[] = {
    {"arg-export's own head", [] { return ownExport([](SourceModel& m, int skin) { addSphere(m, skin, {0, 30, 0}, 60); }); },
     [](ConvertOptions&) {}, ModelPlacement::asDrawn, "", ""},
    {"arg-export's eyes alone", [] { return ownExport([](SourceModel&, int) {}); }, [](ConvertOptions&) {},
     ModelPlacement::asDrawn, "", ""},
    {"posing as arg-export's, a skin triangle at 3e38",
     [] { return ownExport([](SourceModel& m, int skin) { addTriangle(m, skin, kHugeTriangle); }); },
     [](ConvertOptions&) {}, ModelPlacement::asDrawn,
     "the fit failed: scaled by 1, the model spans 6e+38 units around eyes 70.2 apart, so the parts found are not "
     "its eyes",
     kTry},
    {"posing as arg-export's without its eyes, a skin triangle at 3e38",
     [] {
         // With no eyes to compare the span with, the same triangle is caught by its reach from
         // the origin instead.
         SourceModel m;
         m.path = "head.glb";
         m.ownExport = true;
         addTriangle(m, addMaterial(m, "material 2"), kHugeTriangle);
         return m;
     },
     [](ConvertOptions&) {}, ModelPlacement::asDrawn,
     "the fit failed: scaled by 1, the faces reach 4.24e+38 units from the origin, where the camera sees 700 units "
     "deep (at most 7e+05 allowed)",
     kTry},
    {"eyes 2000 apart around a head of radius 10",
     [] {
         // The scale brings the eyes to 70.2 apart: 70.2 / 2000 = 0.0351. The head, 20 wide,
         // shrinks to 20 * 0.0351 = 0.702, far narrower than the gap between its eyes.
         SourceModel m;
         m.path = "head.obj";
         addSphere(m, addMaterial(m, "skin"), {0, 0, 0}, 10);
         addSphere(m, addMaterial(m, "Eye_L"), {1000, 2, 8}, kEyeRadius);
         addSphere(m, addMaterial(m, "Eye_R"), {-1000, 2, 8}, kEyeRadius);
         return m;
     },
     [](ConvertOptions&) {}, ModelPlacement::onEyePivots,
     "the fit failed: scaled by 0.0351, the head is 0.702 units wide along the eye line, with eyes 70.2 apart, so "
     "the parts found are not its eyes",
     kTry},
    {"--no-centre a million units from the origin",
     [] {
         // Kept in place, the offset is scaled too: 1e6 * 10 = 1e7, past the limit of 7e5, which
         // is 1000 times the depth of 700.
         SourceModel m = head();
         transformAll(m, [](Vec3 v) { return v + Vec3{1e6, 0, 0}; }, false);
         return m;
     },
     [](ConvertOptions& o) { o.centre = false; }, ModelPlacement::keptInPlace,
     "the fit failed: scaled by 10, the faces reach 1e+07 units from the origin, where the camera sees 700 units "
     "deep (at most 7e+05 allowed)",
     kTryPlace},
};

// The whole conversion, decided and built in memory: the same checks
// however the model is placed, arg-export's own heads too.
TEST(ArgConvertCheckFit, ChecksEveryPlacement) {
    for (const WholeCase& row : kWholeCases) {
        SCOPED_TRACE(row.what);
        SourceModel source = row.source();
        ConvertOptions options;
        row.options(options);
        ConvertResult result;
        Decision decision;
        BuiltFolder built;
        // Deciding must succeed even for the rows that are refused; the refusal has to come from
        // build.
        ASSERT_TRUE(decide(source, options, decision, result)) << result.error;
        EXPECT_EQ(decision.placement, row.placement);
        const bool passed = build(source, decision, "head", built, result);
        expectOutcome(passed, result, row.refusal, row.tryThis);
    }
}

}  // namespace
