// Deciding up and front, and the eyes' slot order, on models built in code:
// by the eyes, by the options (the file's own axes), by the format's
// convention, or kept as the source stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/arg_convert/source_models.h"
#include "tools/arg_convert/stages.h"

namespace {

using namespace test_models;

// The head stood on its back: +z up, looking along -y.
SourceModel zUp(SourceModel model) {
    // Sends (x, y, z) to (x, -z, y): up (0, 1, 0) becomes (0, 0, 1) and front (0, 0, 1) becomes
    // (0, -1, 0). It is a quarter turn about x and not a mirroring, so left and right stay as they
    // were.
    transformAll(model, [](Vec3 v) { return Vec3{v.x, -v.z, v.y}; });
    return model;
}

// The same ball for each path, so a difference between the .obj and .stl rows can come from the
// path alone.
SourceModel ballIn(const std::string& path) {
    SourceModel model;
    model.path = path;
    addSphere(model, addMaterial(model, "skin"), {0, 0, 0}, 10);
    return model;
}

// which counts x, y, z as 0, 1, 2 and sign is 1 or -1: axis(0, -1) is -x.
AxisDirection axis(int which, int sign) {
    AxisDirection out;
    out.axis = which;
    out.sign = sign;
    return out;
}

void noOptions(ConvertOptions&) {}

// A face without a skull: the front of a skin sphere alone, open about
// each eye, as a mask or a scanned face.
SourceModel faceAlone() {
    SourceModel model;
    model.path = "face.obj";
    addSphere(model, addMaterial(model, "skin", 0.9f, 0.7f, 0.6f), {0, 0, 0}, 10, "", 24, 32);
    // A reference into model.meshes. It must not be used after the addSphere calls further down,
    // which may grow that vector and move its elements.
    SourceMesh& skin = model.meshes[0];
    std::vector<uint32_t> kept;
    for (size_t t = 0; t + 2 < skin.indices.size(); t += 3) {
        Vec3 centre;
        for (size_t k = 0; k < 3; ++k) {
            const float* p = skin.vertices[skin.indices[t + k]].position;
            centre = centre + Vec3{p[0], p[1], p[2]} * (1.0 / 3);
        }
        // A triangle is kept or dropped whole, by its centre. One centred at z = 1.5 goes with the
        // back of the head, and one at z = 9 stays unless it lies within 2.2 of an eye's centre.
        if (centre.z > 2 && length(centre - kLeftEye) > 2.2 && length(centre - kRightEye) > 2.2)
            kept.insert(kept.end(), skin.indices.begin() + long(t), skin.indices.begin() + long(t) + 3);
    }
    // Only the indices are replaced. Vertices of the dropped triangles remain in the mesh without
    // a triangle that uses them.
    skin.indices.swap(kept);
    addSphere(model, addMaterial(model, "Eye_L", 0.2f, 0.3f, 0.8f), kLeftEye, kEyeRadius);
    addSphere(model, addMaterial(model, "Eye_R", 0.2f, 0.3f, 0.8f), kRightEye, kEyeRadius);
    // Reaches z = 11, one unit in front of the skin sphere of radius 10.
    addSphere(model, addMaterial(model, "nose"), {0, -2, 9.5}, 1.5);
    // Comes last, because the skin has lost triangles since it was added and more spheres have
    // followed.
    model.tallyMaterials();
    return model;
}

// The head with its skin flattened in front into a face below the eyes and
// a nose below and in front of them, and what it wears: a cap's brim above
// the eyes reaching farther forward than the nose, or a glasses frame in
// front of the eyes, its top leaning out.
enum class Wears { nothing, capBrim, glassesFrame };
SourceModel headWearing(Wears wears) {
    SourceModel model = head();
    // Vertices beyond z = 7 are pressed back onto that plane: one at z = 9.5 moves to 7, one at z
    // = 3 stays. The nose added next reaches z = 9 and so stands out from the flat face.
    for (SourceVertex& v : model.meshes[0].vertices) v.position[2] = std::min(v.position[2], 7.0f);
    addSphere(model, addMaterial(model, "nose"), {0, -2, 7.5}, 1.5);
    // Added even when nothing is worn, so the bare and the dressed head have the same list of
    // materials.
    const int accessory = addMaterial(model, "accessory", 0.2f, 0.2f, 0.8f);
    // Taken as a corner and two edges, the brim covers x from -9 to 9 and z from 5 to 15 at height
    // 5.3, well past the nose's 9. The frame runs from z = 10.5 at its lower edge to 12 at its
    // upper one.
    if (wears == Wears::capBrim) addPlate(model, accessory, {-9, 5.3, 15}, {18, 0, 0}, {0, 0, -10}, 16);
    if (wears == Wears::glassesFrame) addPlate(model, accessory, {-8, -1, 10.5}, {16, 0, 0}, {0, 6, 1.5}, 16);
    return model;
}

struct OrientCase {
    const char* what;
    // A function and not a model, so the loop builds a fresh one for its row and may change it
    // freely.
    std::function<SourceModel()> model;
    std::function<void(ConvertOptions&)> options;
    Vec3 up, front;
    const char* slot0;  // the eye material on the viewer's right, or "" without eyes
};

const OrientCase kCases[] = {
    {"eyes named by side, upright", [] { return head(); }, noOptions, {0, 1, 0}, {0, 0, 1}, "Eye_L"},
    {"eyes named by side, lying on its back", [] { return zUp(head()); }, noOptions, {0, 0, 1}, {0, -1, 0},
     "Eye_L"},
    {"--eyes names the right eye first", [] { return head(); },
     [](ConvertOptions& o) {
         // Names the eyes in the reverse order, yet the row still expects Eye_L in slot 0: the
         // face decides the order, not the option.
         o.haveEyes = true;
         o.eyes[0] = "Eye_R";
         o.eyes[1] = "Eye_L";
     },
     {0, 1, 0}, {0, 0, 1}, "Eye_L"},
    {"one eye material: the copies named by their slots", [] { return headWithOneEyeMaterial("eyes"); },
     noOptions, {0, 1, 0}, {0, 0, 1}, "eyes 0"},
    {"a face without a skull", faceAlone, noOptions, {0, 1, 0}, {0, 0, 1}, "Eye_L"},
    {"a face without a skull, --front +z", faceAlone, [](ConvertOptions& o) { o.front = axis(2, 1); }, {0, 1, 0},
     {0, 0, 1}, "Eye_L"},
    {"a face without a skull, lying on its back", [] { return zUp(faceAlone()); }, noOptions, {0, 0, 1},
     {0, -1, 0}, "Eye_L"},
    {"no eyes, a format without a convention", [] { return ballIn("ball.obj"); }, noOptions, {0, 1, 0}, {0, 0, 1}, ""},
    {"no eyes, STL's convention", [] { return ballIn("ball.stl"); }, noOptions, {0, 0, 1}, {0, -1, 0}, ""},
    {"no eyes, --up and --front", [] { return ballIn("ball.obj"); },
     [](ConvertOptions& o) {
         // An up that no convention would give, so the result can come from the options alone.
         o.up = axis(0, -1);
         o.front = axis(2, 1);
     },
     {-1, 0, 0}, {0, 0, 1}, ""},
    {"--scale keeps the source's axes", [] { return zUp(head()); },
     [](ConvertOptions& o) {
         // The head lies on its back here, but the expected up is still +y: with a scale given,
         // the eyes do not turn the model. Eye_L keeps slot 0, as the turn about x leaves the
         // eyes' x alone.
         o.haveScale = true;
         o.scale = 2;
     },
     {0, 1, 0}, {0, 0, 1}, "Eye_L"},
};

// Both are directions of length one, so 0.02 in a component allows a tilt of about one degree.
void expectNear(Vec3 got, Vec3 want) {
    EXPECT_NEAR(got.x, want.x, 0.02);
    EXPECT_NEAR(got.y, want.y, 0.02);
    EXPECT_NEAR(got.z, want.z, 0.02);
}

TEST(ArgConvertOrient, DecidesUpAndFrontAndTheSlotOrder) {
    for (const OrientCase& row : kCases) {
        SCOPED_TRACE(row.what);
        SourceModel source = row.model();
        ConvertOptions options;
        row.options(options);
        ConvertResult result;
        EyeParts eyes;
        // The stages run in this order on the same source, and && stops at the first that fails,
        // leaving its reason in result.
        ASSERT_TRUE(repairWinding(source, options, result) && findTextures(source, options, result) &&
                    findEyes(source, options, eyes, result));
        Orientation orientation;
        ASSERT_TRUE(orientModel(source, options, choosePlacement(options, eyes), eyes, orientation, result))
            << result.error;
        // Has to follow orientModel, which settles which eye is slot 0; the name "eyes 0" expected
        // in one row depends on that.
        nameEyeCopies(source, eyes);
        expectNear(orientation.up, row.up);
        expectNear(orientation.front, row.front);
        // Right is up cross front: (0, 1, 0) and (0, 0, 1) give (1, 0, 0), while the row with up
        // -x and front +z gives (0, 1, 0).
        expectNear(orientation.right, cross(row.up, row.front));
        // An empty name marks a row without eyes, where eyes.eye holds nothing to check.
        if (*row.slot0) {
            ASSERT_TRUE(eyes.found);
            EXPECT_EQ(source.materials[size_t(eyes.eye[0].material)].name, row.slot0);
            // Slot 0 is the eye on the viewer's right once upright.
            EXPECT_GT(orientation.toUpright(eyes.eye[0].centre).x, orientation.toUpright(eyes.eye[1].centre).x);
        }
    }
}

// Up and front of the head as it is found, with `options`; no warnings.
Orientation orientationOf(SourceModel source, const ConvertOptions& options = {}) {
    // Takes the source by value, since the stages change it. The checks are EXPECT and not ASSERT
    // because a fatal assertion returns nothing, which a function with a result does not allow.
    ConvertResult result;
    EyeParts eyes;
    Orientation orientation;
    EXPECT_TRUE(repairWinding(source, options, result) && findTextures(source, options, result) &&
                findEyes(source, options, eyes, result) &&
                orientModel(source, options, choosePlacement(options, eyes), eyes, orientation, result))
        << result.error;
    // The eyes' names agree with the face: no warning of a mirrored source.
    for (const std::string& warning : result.warnings) ADD_FAILURE() << warning;
    return orientation;
}

TEST(ArgConvertOrient, WhatTheHeadWearsHasNoSayInUpAndFront) {
    const struct {
        const char* what;
        Wears wears;
        bool lying;  // on its back, Z-up
        bool namedEyes;
    } kRows[] = {
        {"a cap's brim", Wears::capBrim, false, false},
        {"a cap's brim, lying on its back", Wears::capBrim, true, false},
        {"a glasses frame", Wears::glassesFrame, false, false},
        {"a glasses frame, --eyes", Wears::glassesFrame, false, true},
        {"a glasses frame, lying on its back", Wears::glassesFrame, true, false},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        ConvertOptions options;
        if (row.namedEyes) {
            options.haveEyes = true;
            options.eyes[0] = "Eye_L";
            options.eyes[1] = "Eye_R";
        }
        // Bare and dressed heads go through the same pose, so what is worn is the one difference
        // between the two orientations compared.
        auto posed = [&](Wears wears) { return row.lying ? zUp(headWearing(wears)) : headWearing(wears); };
        const Orientation bare = orientationOf(posed(Wears::nothing), options);
        const Orientation worn = orientationOf(posed(row.wears), options);
        expectNear(worn.up, bare.up);
        expectNear(worn.front, bare.front);
        // Checks the bare head against known axes as well; otherwise both heads could be wrong in
        // the same way and still agree.
        expectNear(bare.up, row.lying ? Vec3{0, 0, 1} : Vec3{0, 1, 0});
    }
}

TEST(ArgConvertOrient, WarnsWhenTheEyesAreNamedInTheOtherOrder) {
    SourceModel source = head();
    ConvertOptions options;
    options.haveEyes = true;
    options.eyes[0] = "Eye_R";
    options.eyes[1] = "Eye_L";
    ConvertResult result;
    EyeParts eyes;
    ASSERT_TRUE(findEyes(source, options, eyes, result));
    Orientation orientation;
    ASSERT_TRUE(orientModel(source, options, choosePlacement(options, eyes), eyes, orientation, result));
    // Stops the test when there is no warning, as the next line reads the first one.
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0], "--eyes names material \"Eye_R\" first, but material \"Eye_L\" is the eye on the "
                                  "viewer's right (slot 0) once the head faces the camera");
}

TEST(ArgConvertOrient, RefusesAnUpOrFrontAlongTheEyeLine) {
    const struct {
        // A pointer to a member lets one loop set either option; options.*row.option below is
        // options.up in the first row and options.front in the second.
        AxisDirection ConvertOptions::*option;
        const char* error;
    } kRows[] = {
        {&ConvertOptions::up, "--up +x lies along the line between the eyes (material \"Eye_L\" to material "
                              "\"Eye_R\"), which runs from one side of the face to the other; name an axis across "
                              "it, or leave --up out"},
        {&ConvertOptions::front, "--front +x lies along the line between the eyes (material \"Eye_L\" to material "
                                 "\"Eye_R\"), which runs from one side of the face to the other; name an axis "
                                 "across it, or leave --front out"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.error);
        SourceModel source = head();
        ConvertOptions options;
        // +x is the direction from one eye to the other on the upright head, so it can be neither
        // up nor front.
        options.*row.option = axis(0, 1);
        ConvertResult result;
        EyeParts eyes;
        ASSERT_TRUE(findEyes(source, options, eyes, result));
        Orientation orientation;
        EXPECT_FALSE(orientModel(source, options, choosePlacement(options, eyes), eyes, orientation, result));
        EXPECT_EQ(result.fault, ConvertFault::badUsage);
        EXPECT_EQ(result.error, row.error);
    }
}

}  // namespace
