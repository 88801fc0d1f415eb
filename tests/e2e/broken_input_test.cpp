// The built viewer in folders of broken files, as a user meets them: it
// opens its window, draws what it can, keeps turning, prints "bad tga" only
// for textures it cannot open or read, and still ends with 0 on Esc.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "model/read_table.h"
#include "tests/data/broken/corpus_table.h"
#include "tests/support/model_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga.h"
#include "tests/support/viewer_process.h"

namespace {

std::vector<uint8_t> storedModel(const std::string& name) {
    std::vector<uint8_t> bytes = readWholeFile(brokenCorpusFolder() + "/model/" + name);
    EXPECT_FALSE(bytes.empty() && name != "empty.arg") << name;
    return bytes;
}

std::vector<uint8_t> storedTexture(const std::string& name) {
    return readWholeFile(brokenCorpusFolder() + "/tga/" + name);
}

struct ViewerCase {
    const char* what;
    std::optional<std::vector<uint8_t>> model;  // head7.arg, when there is one
    std::map<std::string, std::vector<uint8_t>> textures;
    std::string output;
    bool drawsFaces;  // or shows only the blue background
};

std::vector<ViewerCase> viewerCases() {
    std::map<std::string, std::vector<uint8_t>> badTextures = {
        {"3ds_tez1.tga", storedTexture("type-10.tga")},             // -1: reported
        {"3ds_tez2.tga", storedTexture("one-byte-short.tga")},      // -2: silent
        {"3ds_tez3.tga", storedTexture("huge-65535x65535x32.tga")}  // -1: over the pixel ceiling, reported
    };
    return {
        {"empty model file", storedModel("empty.arg"), headTextures(), "", false},
        {"face count of -1", storedModel("count-numFaces-minus1.arg"), headTextures(), "", false},
        // The failed load keeps its 3 texture entries, and none of their files exists.
        {"list items at INT32_MIN, no textures", storedModel("count-numItems-int32min.arg"), {},
         "bad tga\nbad tga\nbad tga\n", false},
        {"node chain past the depth limit", fixture::chainFile(kMaxNodeDepth + 1).data(), headTextures(), "", false},
        {"face count of 2^31-1 in an 85-byte file", storedModel("count-numFaces-int32max.arg"), {}, "", false},
        // The first face is skipped, the second drawn.
        {"face naming vertex 65535 of 4", storedModel("face-index-65535.arg"), headTextures(), "", true},
        {"NaN coordinates", storedModel("nan-coordinates.arg"), headTextures(), "", false},
        {"infinite coordinates", storedModel("infinite-coordinates.arg"), headTextures(), "", false},
        {"broken textures", fixture::headModelFile().data(), badTextures, "bad tga\nbad tga\n", true},
    };
}

TEST(BrokenInput, TheViewerSurvivesEachCaseAndEscStillEndsItWithZero) {
    XServer server;
    ASSERT_TRUE(server.ok());
    for (const ViewerCase& c : viewerCases()) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        if (c.model) folder.write("head7.arg", *c.model);
        for (const auto& [name, bytes] : c.textures) folder.write(name, bytes);

        ViewerProcess viewer(server, folder.path());
        ASSERT_TRUE(viewer.waitForWindow()) << "no window: the viewer ended or hung at start-up";
        Screenshot before = viewer.steadyScreenshot();
        ASSERT_EQ(before.width, 1280);
        const double notBlue = shareNotColour(before, 0, 0, before.width, before.height, 0, 0, 255);
        if (c.drawsFaces) {
            EXPECT_GT(notBlue, 0.01) << "the faces that can be drawn were not";
        } else if (std::string(c.what).find("coordinates") == std::string::npos) {
            // Non-finite corners may or may not raster; everything else shows only the background.
            EXPECT_EQ(notBlue, 0.0);
        }

        viewer.key("Left", 5);
        viewer.key("Up", 5);
        viewer.steadyScreenshot();
        EXPECT_TRUE(viewer.running()) << "the viewer ended while turning";
        viewer.key("Escape");
        const int status = viewer.waitExit(30000);
        ASSERT_NE(status, -1) << "the viewer did not end on Esc";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(viewer.output(), c.output);
    }
}

// A 32768 by 32768 32-bit texture that holds all of its 4 GiB, as a sparse
// file of a few KiB on disk: refused by its header ("bad tga"), so the viewer
// never holds more than the pixel ceiling.
TEST(BrokenInput, ASparseHugeTextureIsRefusedWithinThePixelCeiling) {
    XServer server;
    ASSERT_TRUE(server.ok());
    TempDir folder;
    folder.write("head7.arg", fixture::headModelFile().data());
    for (const auto& [name, bytes] : headTextures()) folder.write(name, bytes);
    const std::string huge = folder.write("3ds_tez3.tga", tgaHeader(kImageTypeTrueColour, 32768, 32768, 32).data());
    ASSERT_EQ(truncate(huge.c_str(), off_t(kTgaHeaderLength) + (off_t(1) << 32)), 0);

    ViewerProcess viewer(server, folder.path());
    ASSERT_TRUE(viewer.waitForWindow()) << "no window: the viewer ended or hung at start-up";
    Screenshot shot = viewer.steadyScreenshot();
    EXPECT_GT(shareNotColour(shot, 0, 0, shot.width, shot.height, 0, 0, 255), 0.01);
    viewer.key("Escape");
    const int status = viewer.waitExit(30000);
    ASSERT_NE(status, -1) << "the viewer did not end on Esc";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(viewer.output(), "bad tga\n");
    const long ceilingKb = 256L * 1024;
    EXPECT_GT(viewer.peakResidentKb(), 0);
    EXPECT_LT(viewer.peakResidentKb(), ceilingKb) << "the viewer's peak memory in KiB";
}

}  // namespace
