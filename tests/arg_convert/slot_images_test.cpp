// The slots' images on models built in code: a material drawn from its
// vertex colours, a cell of them for each face, as far as the largest
// texture side holds them.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "model/head_folder.h"
#include "tests/arg_convert/source_models.h"
#include "tools/arg_convert/stages.h"

namespace {

using namespace test_models;

// One material of `faces` faces, each over the same three vertices, red,
// green and blue by their colours.
SourceModel colouredFaces(int64_t faces) {
    SourceModel model;
    model.path = "faces.ply";
    SourceMesh mesh;
    mesh.material = addMaterial(model, "painted", 1, 1, 1);
    mesh.storedNormals = true;
    const float corners[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int k = 0; k < 3; ++k) {
        SourceVertex v;
        for (int c = 0; c < 3; ++c) v.position[c] = corners[k][c];
        v.normal[2] = 1;
        mesh.vertices.push_back(v);
        std::array<float, 4> colour = {0, 0, 0, 1};
        colour[size_t(k)] = 1;
        mesh.colors.push_back(colour);
    }
    mesh.indices.reserve(size_t(3 * faces));
    for (int64_t f = 0; f < faces; ++f) mesh.indices.insert(mesh.indices.end(), {0, 1, 2});
    model.meshes.push_back(std::move(mesh));
    model.tallyMaterials();
    return model;
}

// The texel at (x, y), y counted up from the bottom row, of an uncompressed
// 24-bit TGA written bottom row first: red, green, blue.
std::array<int, 3> texelAt(const std::vector<uint8_t>& tga, int x, int y) {
    const int width = tga[12] | tga[13] << 8;
    const size_t at = 18 + (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {tga[at + 2], tga[at + 1], tga[at]};
}

TEST(ArgConvertSlotImages, VertexColoursTakeACellEachAsFarAsTheLargestTextureHoldsThem) {
    const int64_t kTwoByTwoAtMost = int64_t(kMaxTextureSide / 2) * (kMaxTextureSide / 2);
    const int64_t kOneAtMost = int64_t(kMaxTextureSide) * kMaxTextureSide;
    const struct {
        const char* what;
        int64_t faces;
        int cellSide;  // 0: not drawn from its colours
        int width, height;
        const char* warning;  // "" for none
    } kCases[] = {
        {"one face", 1, 2, 2, 2, ""},
        {"three faces", 3, 2, 4, 4, ""},
        {"as many as 2x2 cells fill", kTwoByTwoAtMost, 2, kMaxTextureSide, kMaxTextureSide, ""},
        {"one more", kTwoByTwoAtMost + 1, 1, kMaxTextureSide, kMaxTextureSide / 2,
         "material \"painted\": its 262145 faces are too many for 2x2 texels each in a texture of 1024x1024: each "
         "is drawn in the mean of its corners' vertex colours"},
        {"more than a texel each", kOneAtMost + 1, 0, 2, 2,
         "material \"painted\": its 1048577 faces are too many for a texel each in a texture of 1024x1024: its "
         "vertex colours are not drawn"},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.what);
        SourceModel source = colouredFaces(row.faces);
        ConvertOptions options;
        ConvertResult result;
        SlotPlan plan;
        ASSERT_TRUE(findTextures(source, options, result));
        ASSERT_TRUE(planSlots(source, options, EyeParts{}, plan, result));
        std::vector<TextureFile> textures;
        makeSlotImages(source, options, plan, textures, result);
        ASSERT_EQ(textures.size(), 3u);
        EXPECT_EQ(result.warnings, *row.warning ? std::vector<std::string>{row.warning} : std::vector<std::string>{});
        const MaterialPlacement& place = plan.placement[0];
        EXPECT_EQ(place.cellSide, row.cellSide);
        const std::vector<uint8_t>& tga = textures[2].bytes;
        ASSERT_GE(tga.size(), 18u);
        EXPECT_EQ(tga[12] | tga[13] << 8, row.width);
        EXPECT_EQ(tga[14] | tga[15] << 8, row.height);
        if (row.cellSide == 0) continue;
        // The first face and the last, each corner at its texel's centre.
        for (const int64_t face : {int64_t(0), row.faces - 1}) {
            SCOPED_TRACE("face " + std::to_string(face));
            for (int corner = 0; corner < 3; ++corner) {
                float uv[2];
                colourCellCorner(place, face, corner, uv);
                const int x = int(uv[0] * float(row.width)), y = int(uv[1] * float(row.height));
                EXPECT_FLOAT_EQ(uv[0], (float(x) + 0.5f) / float(row.width));
                EXPECT_FLOAT_EQ(uv[1], (float(y) + 0.5f) / float(row.height));
                std::array<int, 3> expected = {85, 85, 85};  // one texel: the mean of red, green and blue
                if (row.cellSide == 2) expected = {corner == 0 ? 255 : 0, corner == 1 ? 255 : 0, corner == 2 ? 255 : 0};
                EXPECT_EQ(texelAt(tga, x, y), expected) << "corner " << corner;
            }
            if (row.cellSide == 2) {
                // The fourth texel: the second's and third's colours less the first's, within 0..255.
                float uv[2];
                colourCellCorner(place, face, 0, uv);
                const int x = int(uv[0] * float(row.width)), y = int(uv[1] * float(row.height));
                EXPECT_EQ(texelAt(tga, x + 1, y + 1), (std::array<int, 3>{0, 255, 255}));
            }
        }
    }
}

}  // namespace
