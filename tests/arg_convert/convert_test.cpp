// The library's two calls on heads built in code: decide, then build, the
// folder's contents in memory and nothing written.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/head_folder.h"
#include "tests/arg_convert/source_models.h"
#include "tools/arg_convert/convert.h"

namespace {

using namespace test_models;

struct BuildCase {
    const char* what;
    std::function<void(ConvertOptions&)> options;
    ModelPlacement placement;
    size_t slots;
    std::vector<std::string> entries;  // the model's texture entries
};

const BuildCase kCases[] = {
    {"the eyes on their pivots", [](ConvertOptions&) {}, ModelPlacement::onEyePivots, 3,
     {"Eye_L", "Eye_R", "skin"}},
    // The two eye materials draw alike, so without eyes they share a slot.
    {"--no-eyes", [](ConvertOptions& o) { o.noEyes = true; }, ModelPlacement::centredAndScaled, 4,
     {"placeholder", "placeholder", "skin", "Eye_L"}},
};

TEST(ArgConvertLibrary, DecidesThenBuildsTheFolderInMemory) {
    for (const BuildCase& row : kCases) {
        SCOPED_TRACE(row.what);
        SourceModel source = head();
        const int64_t faces = source.triangles();
        ConvertOptions options;
        row.options(options);
        ConvertResult result;
        Decision decision;
        BuiltFolder built;
        ASSERT_TRUE(decide(source, options, decision, result)) << result.error;
        EXPECT_EQ(decision.placement, row.placement);
        ASSERT_TRUE(build(source, decision, "head", built, result)) << result.error;
        EXPECT_EQ(built.model.mesh.geometry.numFaces, faces);
        ASSERT_EQ(built.textures.size(), row.slots);
        ASSERT_EQ(built.model.mesh.numTextureEntries, int32_t(row.slots));
        for (size_t s = 0; s < row.slots; ++s) {
            EXPECT_EQ(built.textures[s].name, textureFileNames[s]);
            // An uncompressed true-colour TGA.
            ASSERT_GT(built.textures[s].bytes.size(), 18u);
            EXPECT_EQ(built.textures[s].bytes[2], 2);
            EXPECT_STREQ(reinterpret_cast<const char*>(built.model.mesh.textureEntries[s].name), row.entries[s].c_str());
        }
    }
}

}  // namespace
