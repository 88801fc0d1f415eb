// The eyes stage on heads built in code: which materials become the eyes,
// what they were found as, and where their centres are.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/arg_convert/source_models.h"
#include "tools/arg_convert/stages.h"

namespace {

using namespace test_models;

struct FindEyesCase {
    const char* what;
    std::function<SourceModel()> model;
    std::function<void(ConvertOptions&)> options;
    bool found;
    std::vector<std::string> materials;  // of the two eyes, sorted; empty when none
    const char* foundAs;                 // what eye 0 or eye 1 was found as
    const char* copyOf;                  // the shared material the eyes are copies of
};

void noOptions(ConvertOptions&) {}

const FindEyesCase kCases[] = {
    {"materials named as eyes with sides", [] { return head(); }, noOptions, true, {"Eye_L", "Eye_R"},
     "material \"Eye_L\"", ""},
    {"meshes named as eyes", [] { return head({"LeftEye", "RightEye", true}); }, noOptions, true,
     {"blue", "blue.001"}, "mesh \"LeftEye\"", ""},
    {"one material for both eyes, split by its pieces", [] { return headWithOneEyeMaterial("eyes"); }, noOptions,
     true, {"eyes", "eyes"}, "material \"eyes\" (one eye)", "eyes"},
    {"--eyes names two parts that no name marks", [] { return head({"ball_a", "ball_b"}); },
     [](ConvertOptions& o) {
         o.haveEyes = true;
         o.eyes[0] = "ball_a";
         o.eyes[1] = "ball_b";
     },
     true, {"ball_a", "ball_b"}, "material \"ball_a\"", ""},
    {"--no-eyes", [] { return head(); }, [](ConvertOptions& o) { o.noEyes = true; }, false, {}, "", ""},
    {"no part named as an eye", [] { return head({"ball_a", "ball_b"}); }, noOptions, false, {}, "", ""},
};

TEST(ArgConvertFindEyes, FindsTheEyesByTheirNamesOrTheOptions) {
    for (const FindEyesCase& row : kCases) {
        SCOPED_TRACE(row.what);
        SourceModel source = row.model();
        ConvertOptions options;
        row.options(options);
        ConvertResult result;
        EyeParts eyes;
        ASSERT_TRUE(repairWinding(source, options, result) && findTextures(source, options, result));
        ASSERT_TRUE(findEyes(source, options, eyes, result)) << result.error;
        EXPECT_EQ(eyes.found, row.found);
        if (!row.found) continue;
        std::vector<std::string> names;
        for (const EyePart& eye : eyes.eye) names.push_back(source.materials[size_t(eye.material)].name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, row.materials);
        EXPECT_TRUE(eyes.eye[0].found == row.foundAs || eyes.eye[1].found == row.foundAs)
            << eyes.eye[0].found << " / " << eyes.eye[1].found;
        EXPECT_NE(eyes.eye[0].material, eyes.eye[1].material);
        for (const EyePart& eye : eyes.eye) {
            EXPECT_EQ(eye.copyOf, row.copyOf);
            // Each eye a material of its own, drawn by the faces of its sphere alone.
            EXPECT_EQ(source.materials[size_t(eye.material)].faces, kSphereFaces);
            EXPECT_TRUE(eye.spherical);
            EXPECT_NEAR(eye.radius, kEyeRadius, 1e-4);
            const double toLeft = length(eye.centre - kLeftEye), toRight = length(eye.centre - kRightEye);
            EXPECT_LT(std::min(toLeft, toRight), 1e-4);
        }
        EXPECT_GT(length(eyes.eye[0].centre - eyes.eye[1].centre), 5.9);
    }
}

// A colour of its own for every position of the heads (all within 12 of the origin).
std::array<float, 4> colourAt(const float* p) {
    return {float(0.5 + p[0] / 24), float(0.5 + p[1] / 24), float(0.5 + p[2] / 24), 1.0f};
}

// The eyes moved into meshes of their own take their vertices' colours with them.
TEST(ArgConvertFindEyes, EyesMovedIntoMeshesOfTheirOwnKeepTheirVertexColours) {
    for (const FindEyesCase& row : kCases) {
        SCOPED_TRACE(row.what);
        SourceModel source = row.model();
        for (SourceMesh& mesh : source.meshes)
            for (const SourceVertex& v : mesh.vertices) mesh.colors.push_back(colourAt(v.position));
        source.tallyMaterials();
        const int64_t sourceFaces = source.triangles();
        ConvertOptions options;
        row.options(options);
        ConvertResult result;
        EyeParts eyes;
        ASSERT_TRUE(repairWinding(source, options, result) && findTextures(source, options, result));
        ASSERT_TRUE(findEyes(source, options, eyes, result)) << result.error;
        int64_t faces = 0;
        for (const SourceMesh& mesh : source.meshes) {
            ASSERT_EQ(mesh.colors.size(), mesh.vertices.size());
            for (size_t v = 0; v < mesh.vertices.size(); ++v)
                EXPECT_EQ(mesh.colors[v], colourAt(mesh.vertices[v].position)) << "vertex " << v;
            faces += int64_t(mesh.indices.size() / 3);
        }
        EXPECT_EQ(faces, sourceFaces);
        for (const SourceMaterial& material : source.materials) EXPECT_EQ(material.hasColors, material.faces > 0);
    }
}

TEST(ArgConvertFindEyes, RefusesAnEyeNameTheSourceLacks) {
    SourceModel source = head();
    ConvertOptions options;
    options.haveEyes = true;
    options.eyes[0] = "Eye_L";
    options.eyes[1] = "nose";
    ConvertResult result;
    EyeParts eyes;
    EXPECT_FALSE(findEyes(source, options, eyes, result));
    EXPECT_EQ(result.fault, ConvertFault::badUsage);
    EXPECT_EQ(result.error.rfind("--eyes: no material, mesh or node is named \"nose\"; the materials are:\n  \"skin\"", 0),
              0u)
        << result.error;
}

TEST(ArgConvertFindEyes, SaysWhyNoEyesWereFound) {
    const struct {
        const char* what;
        bool noEyes;
        const char* summary;
    } kRows[] = {
        {"--no-eyes", true, "eyes: none (--no-eyes); slots 0 and 1 get placeholders, and nothing turns as an eye"},
        {"no names", false,
         "eyes: no material, mesh or node is named as an eye (eye, iris, pupil, ...); slots 0 and 1 get "
         "placeholders, and nothing turns as an eye"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        SourceModel source = head({"ball_a", "ball_b"});
        ConvertOptions options;
        options.noEyes = row.noEyes;
        ConvertResult result;
        EyeParts eyes;
        ASSERT_TRUE(findEyes(source, options, eyes, result));
        EXPECT_FALSE(eyes.found);
        ASSERT_EQ(result.summary.size(), 1u);
        EXPECT_EQ(result.summary[0], row.summary);
    }
}

}  // namespace
