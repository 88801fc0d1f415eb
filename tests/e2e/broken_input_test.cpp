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
#include "tests/support/table_rows.h"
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

// The folder of a row: its head7.arg, one of the stored broken models or
// one built here, or none; and its textures.
enum class ModelFile { none, stored, nodeChainPastTheDepthLimit, head };
enum class Textures { none, head, broken };
struct ViewerRow : TableRow {
    ModelFile model;
    const char* stored;  // the stored model's name
    Textures textures;
    const char* output;
    bool drawsFaces;  // or shows only the blue background
};

const ViewerRow kViewerRows[] = {
    {"empty model file", ModelFile::stored, "empty.arg", Textures::head, "", false},
    {"face count of -1", ModelFile::stored, "count-numFaces-minus1.arg", Textures::head, "", false},
    // The failed load keeps its 3 texture entries, and none of their files exists.
    {"list items at INT32_MIN, no textures", ModelFile::stored, "count-numItems-int32min.arg", Textures::none,
     "bad tga\nbad tga\nbad tga\n", false},
    {"node chain past the depth limit", ModelFile::nodeChainPastTheDepthLimit, nullptr, Textures::head, "", false},
    {"face count of 2^31-1 in an 85-byte file", ModelFile::stored, "count-numFaces-int32max.arg", Textures::none, "",
     false},
    // The first face is skipped, the second drawn.
    {"face naming vertex 65535 of 4", ModelFile::stored, "face-index-65535.arg", Textures::head, "", true},
    {"NaN coordinates", ModelFile::stored, "nan-coordinates.arg", Textures::head, "", false},
    {"infinite coordinates", ModelFile::stored, "infinite-coordinates.arg", Textures::head, "", false},
    {"broken textures", ModelFile::head, nullptr, Textures::broken, "bad tga\nbad tga\n", true},
};

std::optional<std::vector<uint8_t>> modelOf(const ViewerRow& row) {
    switch (row.model) {
    case ModelFile::none: break;
    case ModelFile::stored: return storedModel(row.stored);
    case ModelFile::nodeChainPastTheDepthLimit: return fixture::chainFile(kMaxNodeDepth + 1).data();
    case ModelFile::head: return fixture::headModelFile().data();
    }
    return std::nullopt;
}

std::map<std::string, std::vector<uint8_t>> texturesOf(const ViewerRow& row) {
    switch (row.textures) {
    case Textures::none: break;
    case Textures::head: return headTextures();
    case Textures::broken:
        return {
            {"3ds_tez1.tga", storedTexture("type-10.tga")},             // -1: reported
            {"3ds_tez2.tga", storedTexture("one-byte-short.tga")},      // -2: silent
            {"3ds_tez3.tga", storedTexture("huge-65535x65535x32.tga")}  // -1: over the pixel ceiling, reported
        };
    }
    return {};
}

class TheViewerInABrokenFolder : public testing::TestWithParam<ViewerRow> {};

TEST_P(TheViewerInABrokenFolder, SurvivesAndEscStillEndsItWithZero) {
    XServer server;
    ASSERT_TRUE(server.ok());
    const ViewerRow& c = GetParam();
    TempDir folder;
    if (const auto model = modelOf(c)) folder.write("head7.arg", *model);
    for (const auto& [name, bytes] : texturesOf(c)) folder.write(name, bytes);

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

INSTANTIATE_TEST_SUITE_P(BrokenInput, TheViewerInABrokenFolder, testing::ValuesIn(kViewerRows), RowNamedByWhat());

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
