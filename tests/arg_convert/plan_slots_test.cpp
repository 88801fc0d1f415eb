// Planning the texture slots on models built in code: which slot each
// material takes, which share one, and when there are too many.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/head_folder.h"
#include "tests/arg_convert/source_models.h"
#include "tools/arg_convert/stages.h"

namespace {

using namespace test_models;

// One material of a colour, drawn by a sphere of `rings` bands (more bands,
// more faces).
struct MaterialRow {
    const char* name;
    float rgb[3];
    // The spheres come out with 24 * (rings - 1) faces: 8 rings give 168 and 3 give 48, the counts
    // in the refusal's text below.
    int rings;
};

SourceModel modelOf(const std::vector<MaterialRow>& materials) {
    SourceModel model;
    model.path = "parts.obj";
    double x = 0;
    for (const MaterialRow& m : materials) {
        // One sphere for one material, in the order given, so a material's index is its row.
        // Centres 3 apart with radius 1 keep the spheres from touching.
        addSphere(model, addMaterial(model, m.name, m.rgb[0], m.rgb[1], m.rgb[2]), {x, 0, 0}, 1, "", m.rings);
        x += 3;
    }
    return model;
}

// A negative a means that no eyes were found; b is not looked at for this.
EyeParts eyesOf(int a, int b) {
    EyeParts eyes;
    eyes.found = a >= 0;
    eyes.eye[0].material = a;
    eyes.eye[1].material = b;
    return eyes;
}

// The two eyes are materials 0 and 1, so the seven others are 2 to 8. Their ring counts all
// differ, so there is no tie in which has the most faces.
const std::vector<MaterialRow> kSevenOthers = {
    {"eye a", {0.1f, 0.1f, 0.9f}, 8}, {"eye b", {0.1f, 0.1f, 0.8f}, 8}, {"c2", {0.2f, 0, 0}, 8},
    {"c3", {0.3f, 0, 0}, 9},           {"c4", {0.4f, 0, 0}, 10},         {"c5", {0.5f, 0, 0}, 4},
    {"c6", {0.6f, 0, 0}, 11},          {"c7", {0.7f, 0, 0}, 12},         {"c8", {0.8f, 0, 0}, 3},
};

struct PlanCase {
    const char* what;
    std::vector<MaterialRow> materials;
    EyeParts eyes;
    bool merge;
    // Holds indices into materials, so it also fixes the order inside a shared slot.
    std::vector<std::vector<int>> slots;  // each slot's materials; none for a placeholder
};

// In the first two rows "blue" has the eyes' colour and still gets a slot of its own: sharing does
// not extend to the eyes. In the last row 7, 6, 4, 3 and 2 have the most faces and keep slots of
// their own, in index order, while 5 and 8, with 72 and 48 faces, share slot 7.
const PlanCase kCases[] = {
    {"the eyes first, then each other material",
     {{"eye a", {0, 0, 1}, 8}, {"eye b", {0, 0, 1}, 8}, {"red", {1, 0, 0}, 8}, {"green", {0, 1, 0}, 8},
      {"blue", {0, 0, 1}, 8}},
     eyesOf(0, 1), false, {{0}, {1}, {2}, {3}, {4}}},
    {"materials drawn alike share a slot, whatever their names",
     {{"eye a", {0, 0, 1}, 8}, {"eye b", {0, 0, 1}, 8}, {"red", {1, 0, 0}, 8}, {"red too", {1, 0, 0}, 8},
      {"blue", {0, 0, 1}, 8}},
     eyesOf(0, 1), false, {{0}, {1}, {2}, {4}}},
    {"no eyes: two placeholders", {{"red", {1, 0, 0}, 8}, {"green", {0, 1, 0}, 8}}, eyesOf(-1, -1), false,
     {{}, {}, {0}, {1}}},
    {"--merge-materials: the most faces keep their slots, the others share the last", kSevenOthers, eyesOf(0, 1),
     true, {{0}, {1}, {2}, {3}, {4}, {6}, {7}, {5, 8}}},
};

TEST(ArgConvertPlanSlots, GivesEachMaterialItsSlot) {
    for (const PlanCase& row : kCases) {
        SCOPED_TRACE(row.what);
        const SourceModel source = modelOf(row.materials);
        ConvertOptions options;
        options.mergeMaterials = row.merge;
        ConvertResult result;
        SlotPlan plan;
        ASSERT_TRUE(planSlots(source, options, row.eyes, plan, result)) << result.error;
        ASSERT_EQ(plan.slots.size(), row.slots.size());
        for (size_t s = 0; s < row.slots.size(); ++s) {
            SCOPED_TRACE("slot " + std::to_string(s));
            EXPECT_EQ(plan.slots[s].materials, row.slots[s]);
            EXPECT_EQ(plan.slots[s].placeholder, row.slots[s].empty());
            // A slot with one material can be checked from the material's side too. Shared slots
            // are left to the atlas test below.
            if (row.slots[s].size() == 1) {
                EXPECT_EQ(plan.placement[size_t(row.slots[s][0])].slot, int(s));
            }
        }
        // A material drawn alike with an earlier one goes where that one goes.
        for (size_t i = 0; i < plan.drawnAs.size(); ++i)
            if (plan.drawnAs[i] != int(i)) {
                // In the row with "red too", material 3 is drawn as material 2, so its own slot is
                // -1. Code that wants its slot has to go through drawnAs first.
                EXPECT_EQ(plan.placement[i].slot, -1);
            }
    }
}

TEST(ArgConvertPlanSlots, RefusesMoreMaterialsThanFreeSlots) {
    const SourceModel source = modelOf(kSevenOthers);
    ConvertResult result;
    SlotPlan plan;
    // Default options, so merging is off and seven materials meet six free slots.
    EXPECT_FALSE(planSlots(source, ConvertOptions{}, eyesOf(0, 1), plan, result));
    EXPECT_EQ(result.fault, ConvertFault::badData);
    EXPECT_EQ(result.error,
              "has 7 materials besides the eyes, but only 6 texture slots (2 to 7) are free; --merge-materials "
              "packs them:\n  \"c2\" (168 faces, untextured)\n  \"c3\" (192 faces, untextured)\n  \"c4\" (216 "
              "faces, untextured)\n  \"c5\" (72 faces, untextured)\n  \"c6\" (240 faces, untextured)\n  \"c7\" (264 "
              "faces, untextured)\n  \"c8\" (48 faces, untextured)");
}

TEST(ArgConvertPlanSlots, TheSharedSlotsImageHoldsACellPerMaterial) {
    const SourceModel source = modelOf(kSevenOthers);
    ConvertOptions options;
    options.mergeMaterials = true;
    ConvertResult result;
    SlotPlan plan;
    ASSERT_TRUE(planSlots(source, options, eyesOf(0, 1), plan, result));
    std::vector<TextureFile> textures;
    // Gets default options, without merging: the sharing has to come from the plan alone.
    makeSlotImages(source, ConvertOptions{}, plan, textures, result);
    ASSERT_EQ(textures.size(), size_t(kTextureSlots));
    for (size_t s = 0; s < textures.size(); ++s) EXPECT_EQ(textures[s].name, textureFileNames[s]);
    // Two shared materials: a grid of two by two, filled along the top row.
    const struct {
        int material;
        // Column first, then row. The top row is row 1 of the two, so rows count upwards from the
        // bottom.
        AtlasCell cell;
    } kCells[] = {{5, {0, 1}}, {8, {1, 1}}};
    for (const auto& expected : kCells) {
        const MaterialPlacement& place = plan.placement[size_t(expected.material)];
        EXPECT_EQ(place.slot, kTextureSlots - 1);
        EXPECT_TRUE(place.inAtlas);
        // Two materials do not fit a grid of one cell, so the side is 2 and two of the four cells
        // stay free.
        EXPECT_EQ(place.grid, 2);
        EXPECT_EQ(place.cell.column, expected.cell.column);
        EXPECT_EQ(place.cell.row, expected.cell.row);
    }
    // The last summary line is about the last slot, so the slots are reported in order.
    EXPECT_EQ(result.summary.back(), "slot 7 " + std::string(textureFileNames[kTextureSlots - 1]) +
                                         " 1024x1024: 2 materials in a grid: \"c5\" \"c8\"");
}

}  // namespace
