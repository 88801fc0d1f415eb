// Real textured models in several formats, from Debian's assimp-testmodels
// package when it is installed: each converts into a folder that loads
// completely, keeps the source's faces and positions, and shows. Others
// that came out wrong once: repaired with a warning, or refused with a count
// of what really differs.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <assimp/Importer.hpp>
#include <filesystem>
#include <set>

#include "io/file_stream.h"
#include "model/model.h"
#include "tests/cli/cli_support.h"
#include "tests/support/table_rows.h"

namespace {

const std::string kModels = "/usr/share/assimp/models";

const char* const kTextured[] = {
    "OBJ/spider.obj",                                  // several textures, relative paths
    "Collada/duck.dae",                                // a TGA texture
    "glTF2/BoxTextured-glTF/BoxTextured.gltf",         // a PNG beside it
    "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",   // a PNG inside the file
    "3DS/cube_with_diffuse_texture.3DS",               // a 3DS material
};

// The source's triangles and distinct positions after triangulation, as
// the importer gives them with node transforms applied.
std::pair<int64_t, size_t> sourceCounts(const std::string& path) {
    Assimp::Importer importer;
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* scene =
        importer.ReadFile(path, aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_SortByPType);
    if (!scene) return {-1, 0};
    int64_t triangles = 0;
    std::set<std::array<float, 3>> positions;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh& mesh = *scene->mMeshes[m];
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            if (mesh.mFaces[f].mNumIndices != 3) continue;
            ++triangles;
            for (unsigned k = 0; k < 3; ++k) {
                const aiVector3D& p = mesh.mVertices[mesh.mFaces[f].mIndices[k]];
                positions.insert({p.x == 0 ? 0.0f : p.x, p.y == 0 ? 0.0f : p.y, p.z == 0 ? 0.0f : p.z});
            }
        }
    }
    return {triangles, positions.size()};
}

TEST(AssimpModels, TexturedModelsConvertAndShow) {
    if (!std::filesystem::is_directory(kModels))
        GTEST_SKIP() << "Debian's assimp-testmodels is not installed (" << kModels << " is missing)";
    for (const char* name : kTextured) {
        SCOPED_TRACE(name);
        const std::string path = kModels + "/" + name;
        ASSERT_TRUE(std::filesystem::exists(path));
        TempDir out;
        const ToolRun run = runTool(ARG_CONVERT_BINARY, {path, out.path()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(contains(run.err, "warning")) << run.err;

        Model model;
        InputFileStream in(out.file("head7.arg").c_str());
        ASSERT_TRUE(in.isOpen());
        ASSERT_EQ(model.load(in), 0);
        const auto [triangles, positions] = sourceCounts(path);
        EXPECT_EQ(model.mesh.geometry.numFaces, triangles);
        EXPECT_EQ(size_t(model.mesh.geometry.numVertices), positions);

        const ToolRun info = runTool(ARG_INFO_BINARY, {out.path()});
        EXPECT_EQ(info.status, 0) << info.out;

        const std::string png = out.file("shot.png");
        const ToolRun shot = runTool(HEADVIEW_SHOT_BINARY, {out.path(), png, "--size", "320x256", "--yaw", "20"});
        ASSERT_EQ(shot.status, 0) << shot.err;
        int width = 0, height = 0, channels = 0;
        unsigned char* rgb = stbi_load(png.c_str(), &width, &height, &channels, 3);
        ASSERT_NE(rgb, nullptr);
        size_t drawn = 0, textured = 0;
        for (int i = 0; i < width * height; ++i) {
            const unsigned char* p = rgb + size_t(i) * 3;
            if (p[0] < 8 && p[1] < 8 && p[2] > 247) continue;
            ++drawn;
            // Not the plain white of a face without its image.
            if (!(p[0] == p[1] && p[1] == p[2])) ++textured;
        }
        stbi_image_free(rgb);
        EXPECT_GT(drawn, size_t(width * height) / 200) << "the picture is blank";
        EXPECT_GT(textured, drawn / 4) << "the model shows without its textures";
    }
}

// headview-shot's picture of a converted folder, turned a little.
Picture shot(const TempDir& folder) {
    const std::string png = folder.file("shot.png");
    const ToolRun run = runTool(HEADVIEW_SHOT_BINARY, {folder.path(), png, "--size", "320x256", "--yaw", "20"});
    EXPECT_EQ(run.status, 0) << run.err;
    return readPng(png);
}

struct FaultyModelRow : TableRow {  // the model, in the test models' folder
    std::vector<std::string> options;
    int status;
    const char* said;  // on standard error, "" for nothing
};
const FaultyModelRow kFaultyModels[] = {
    // Stored normals that point into the spider's body.
    {"STL/Spider_ascii.stl", {}, 0, "are closed, with normals pointing inward: normals flipped"},
    // A few holes, wound clockwise, no normals.
    {"OFF/Wuson.off", {}, 0, "are closed but for a few holes and wound inside out: faces reversed"},
    // The same material listed again and again.
    {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", {}, 1, "has 7 different materials besides the eyes"},
    {"IFC/AC14-FZK-Haus.ifc", {}, 1, "has 11 different materials besides the eyes"},
    // A texture name that stands for none.
    {"MD2/faerie.md2", {}, 0, ""},
    {"PLY/points.ply", {}, 1, "has no triangles"},
    {"OBJ/testline.obj", {}, 1, "has no triangles"},
};

class FaultsOfRealModels : public testing::TestWithParam<FaultyModelRow> {};

TEST_P(FaultsOfRealModels, AreRepairedOrCountedRight) {
    if (!std::filesystem::is_directory(kModels))
        GTEST_SKIP() << "Debian's assimp-testmodels is not installed (" << kModels << " is missing)";
    const FaultyModelRow& c = GetParam();
    const std::string path = kModels + "/" + c.what;
    ASSERT_TRUE(std::filesystem::exists(path));
    TempDir out;
    std::vector<std::string> args = {path, out.path()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = runTool(ARG_CONVERT_BINARY, args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (*c.said) {
        EXPECT_TRUE(contains(run.err, c.said)) << run.err;
    } else {
        EXPECT_EQ(run.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(AssimpModels, FaultsOfRealModels, testing::ValuesIn(kFaultyModels), RowNamedByWhat());

// The spider (inward normals) and the open figure wound inside out showed
// black; repaired, they are lit.
TEST(AssimpModels, ModelsThatShowedBlackShowLit) {
    for (const char* name : {"STL/Spider_ascii.stl", "OFF/Wuson.off"}) {
        SCOPED_TRACE(name);
        const std::string path = kModels + "/" + name;
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "Debian's assimp-testmodels is not installed (" << path << " is missing)";
        TempDir before, after;
        ASSERT_EQ(runTool(ARG_CONVERT_BINARY, {path, before.path(), "--keep-normals"}).status, 0);
        ASSERT_EQ(runTool(ARG_CONVERT_BINARY, {path, after.path()}).status, 0);
        const double black = shot(before).meanBrightness(), lit = shot(after).meanBrightness();
        EXPECT_GT(lit, 2 * black) << black << " before, " << lit << " after";
    }
}

}  // namespace
