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

// One eye material for both eyes, with a transparent shell of `shell` a
// little wider over each eye, as character tools add an occlusion layer.
SourceModel headWithShells(const std::string& shell) {
    SourceModel model = headWithOneEyeMaterial("Eye");
    const int over = addMaterial(model, shell, 0.9f, 0.9f, 1.0f, 0.1f);
    addSphere(model, over, kLeftEye, 1.1 * kEyeRadius);
    addSphere(model, over, kRightEye, 1.1 * kEyeRadius);
    return model;
}

// Eyes named on their meshes, beside glasses whose material says eye: two
// lenses in front of the eyes.
SourceModel headWithGlasses(const std::string& glasses, float alpha = 1) {
    SourceModel model = head({"Eye.L", "Eye.R", true});
    const int lens = addMaterial(model, glasses, 0.1f, 0.1f, 0.1f, alpha);
    for (Vec3 eye : {kLeftEye, kRightEye}) addSphere(model, lens, eye + Vec3{0, 0, 2.5}, 0.6 * kEyeRadius);
    return model;
}

// Eyes named on their meshes, beside a pair of opaque balls of `colour`
// whose materials say eye, "<name>_L" and "<name>_R", at `centres` of
// `radius` (left, right).
SourceModel headWithEyeBalls(const std::string& name, const Vec3 (&centres)[2], const double (&radius)[2],
                             Vec3 colour = {1, 1, 1}) {
    SourceModel model = head({"Eye.L", "Eye.R", true});
    for (int k = 0; k < 2; ++k) {
        const int ball =
            addMaterial(model, name + (k == 0 ? "_L" : "_R"), float(colour.x), float(colour.y), float(colour.z));
        addSphere(model, ball, centres[k], radius[k]);
    }
    return model;
}

// An opaque white shell 1.2 times as wide about each eye, on the eye's own
// mesh or a mesh of its own without a name.
SourceModel headWithOpaqueShells(const HeadNames& names, bool shellOnTheEyeMesh) {
    SourceModel model = head(names);
    const int shell = addMaterial(model, "white", 1, 1, 1);
    addSphere(model, shell, kLeftEye, 1.2 * kEyeRadius, shellOnTheEyeMesh ? names.left : "");
    addSphere(model, shell, kRightEye, 1.2 * kEyeRadius, shellOnTheEyeMesh ? names.right : "");
    return model;
}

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
    {"an occlusion shell beside a shared eye material", [] { return headWithShells("EyeOcclusion"); }, noOptions,
     true, {"Eye", "Eye"}, "material \"Eye\" (one eye)", "Eye"},
    {"an eye shell beside a shared eye material", [] { return headWithShells("eye_shell"); }, noOptions, true,
     {"Eye", "Eye"}, "material \"Eye\" (one eye)", "Eye"},
    {"a tear line beside a shared eye material", [] { return headWithShells("Eye_Tearline"); }, noOptions, true,
     {"Eye", "Eye"}, "material \"Eye\" (one eye)", "Eye"},
    {"an Eyeglasses material beside eye meshes", [] { return headWithGlasses("Eyeglasses"); }, noOptions, true,
     {"blue", "blue.001"}, "mesh \"Eye.L\"", ""},
    {"an Eyewear material beside eye meshes", [] { return headWithGlasses("Eyewear"); }, noOptions, true,
     {"blue", "blue.001"}, "mesh \"Eye.L\"", ""},
    // A material that says eye but is no pair of eyeballs (transparent
    // covers) gives way to the meshes.
    {"transparent eye covers beside eye meshes", [] { return headWithGlasses("EyeCover", 0.2f); },
     noOptions, true, {"blue", "blue.001"}, "mesh \"Eye.L\"", ""},
    {"one eye material holding the eyeballs and lenses in front of them",
     [] {
         SourceModel model = headWithOneEyeMaterial("eyes");
         for (Vec3 eye : {kLeftEye, kRightEye}) addSphere(model, 1, eye + Vec3{0, 0, 2.5}, 0.8 * kEyeRadius);
         return model;
     },
     noOptions, true, {"eyes", "eyes"}, "material \"eyes\" (one eye)", "eyes"},
    // Of every level's pair, the one most like a head's eyes: small white
    // glints off the eyes' centres or of unequal sizes, dark sunglasses,
    // buttons on the crown and earrings, all named as eyes, give way to the
    // eye meshes.
    {"glints beside eye meshes, off the eyes' centres",
     [] { return headWithEyeBalls("EyeShine", {kLeftEye + Vec3{0.8, 0.6, 1.2}, kRightEye + Vec3{0.8, 0.6, 1.2}}, {0.4, 0.4}); }, noOptions, true,
     {"blue", "blue.001"}, "mesh \"Eye.L\"", ""},
    {"glints of unequal sizes beside eye meshes",
     [] { return headWithEyeBalls("EyeShine", {kLeftEye + Vec3{0, 0.5, 1.3}, kRightEye + Vec3{0, 0.5, 1.3}}, {0.5, 0.3}); }, noOptions, true,
     {"blue", "blue.001"}, "mesh \"Eye.L\"", ""},
    {"opaque sunglasses beside eye meshes", [] { return headWithGlasses("EyeShades"); }, noOptions, true,
     {"blue", "blue.001"}, "mesh \"Eye.L\"", ""},
    {"buttons on the crown named eyelets beside eye meshes",
     [] { return headWithEyeBalls("Eyelet", {{2, 9.8, 0}, {-2, 9.8, 0}}, {0.5, 0.5}, {0.3, 0.3, 0.3}); },
     noOptions, true, {"blue", "blue.001"}, "mesh \"Eye.L\"", ""},
    {"earrings of tiger's eye as large as the eyes beside eye meshes",
     [] { return headWithEyeBalls("TigerEye", {{11, -3, 0}, {-11, -3, 0}}, {kEyeRadius, kEyeRadius}, {0.7, 0.5, 0.1}); },
     noOptions, true, {"blue", "blue.001"}, "mesh \"Eye.L\"", ""},
    // An opaque shell about each eye, unmarked, is no eye: the eyeball inside is.
    {"an opaque shell apart about each eye material", [] { return headWithOpaqueShells({}, false); }, noOptions,
     true, {"Eye_L", "Eye_R"}, "material \"Eye_L\"", ""},
    {"an opaque shell in each eye mesh",
     [] { return headWithOpaqueShells({"Eye.L", "Eye.R", true}, true); }, noOptions, true, {"blue", "blue.001"},
     "mesh \"Eye.L\"", ""},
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
        // Transparent layers over an eye are left out; nothing else is.
        EXPECT_LE(faces, sourceFaces);
        for (const SourceMaterial& material : source.materials) EXPECT_EQ(material.hasColors, material.faces > 0);
    }
}

// The head and a second one 30 units to its left, its materials named
// apart (numbered) or the same as the first head's.
SourceModel twoHeads(bool numbered) {
    SourceModel model = head();
    const size_t first = model.meshes.size();
    const size_t materials = model.materials.size();
    if (numbered)
        for (size_t m = 0; m < materials; ++m) {
            SourceMaterial copy = model.materials[m];
            copy.name += ".001";
            model.materials.push_back(copy);
        }
    for (size_t m = 0; m < first; ++m) {
        SourceMesh copy = model.meshes[m];
        for (SourceVertex& v : copy.vertices) v.position[0] += 30;
        if (numbered) copy.material += int(materials);
        model.meshes.push_back(copy);
    }
    model.tallyMaterials();
    return model;
}

TEST(ArgConvertFindEyes, TheEyesOfTwoHeadsAreRefusedOrOneHeadIsFitted) {
    const struct {
        const char* what;
        bool numbered;
        bool found;
        const char* said;  // the error, or a warning
    } kRows[] = {
        {"named apart", true, false,
         "the eyes found (material \"Eye_L\" and \"Eye_L.001\" and material \"Eye_R\" and \"Eye_R.001\") are "
         "those of two heads, the one with its eyes about (0, 2, 8) and the one with its eyes "
         "about (30, 2, 8); name one head's eyes with --eyes, as --eyes \"Eye_L,Eye_R\" does for the one with its "
         "eyes about (0, 2, 8)"},
        {"named alike", false, true,
         "the eyes found (material \"Eye_L\" and material \"Eye_R\") are those of two heads, the one with its "
         "eyes about (0, 2, 8) and the one with its eyes about (30, 2, 8), whose names do not tell them apart: the "
         "eyes of the one with its eyes about (0, 2, 8) are fitted, the other head's eyes are kept as skin"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        SourceModel source = twoHeads(row.numbered);
        ConvertOptions options;
        ConvertResult result;
        EyeParts eyes;
        EXPECT_EQ(findEyes(source, options, eyes, result), row.found) << result.error;
        if (!row.found) {
            EXPECT_EQ(result.fault, ConvertFault::badData);
            EXPECT_EQ(result.error, row.said);
            continue;
        }
        ASSERT_EQ(result.warnings.size(), 1u);
        EXPECT_EQ(result.warnings[0], row.said);
        ASSERT_TRUE(eyes.found);
        // The first head's eyes, each its own sphere.
        for (const EyePart& eye : eyes.eye) {
            EXPECT_EQ(source.materials[size_t(eye.material)].faces, kSphereFaces);
            EXPECT_LT(std::min(length(eye.centre - kLeftEye), length(eye.centre - kRightEye)), 1e-4);
        }
    }
}

// An opaque shell about an eye is left out, said once per eye, whether it
// lies apart or in the eye's own mesh; the eyeball inside is the eye.
TEST(ArgConvertFindEyes, SaysWhichOpaqueShellsItLeavesOut) {
    const struct {
        const char* what;
        bool onTheEyeMesh;
        const char* eye;  // as the summary names eye 0
    } kRows[] = {
        {"apart", false, "material \"Eye_L\""},
        {"in the eye's mesh", true, "mesh \"Eye.L\""},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        SourceModel source = headWithOpaqueShells(row.onTheEyeMesh ? HeadNames{"Eye.L", "Eye.R", true} : HeadNames{},
                                                  row.onTheEyeMesh);
        ConvertOptions options;
        ConvertResult result;
        EyeParts eyes;
        ASSERT_TRUE(findEyes(source, options, eyes, result)) << result.error;
        ASSERT_TRUE(eyes.found);
        const std::string said = "eyes: " + std::to_string(kSphereFaces) + " faces of an opaque shell around eye " +
                                 row.eye + " left out: it would hide the eyeball";
        EXPECT_EQ(std::count(result.summary.begin(), result.summary.end(), said), 1) << testing::PrintToString(result.summary);
        EXPECT_EQ(result.summary.size(), 3u) << testing::PrintToString(result.summary);
        EXPECT_TRUE(result.warnings.empty()) << testing::PrintToString(result.warnings);
        // Nothing of the shells is left in the model.
        for (const SourceMaterial& material : source.materials) EXPECT_EQ(material.name == "white" ? material.faces : 0, 0);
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
