// Writes that fail, as they do on a real full disk (a small tmpfs mounted by
// the test) or on a device in place of a file: every tool exits 4 with the
// system's reason, and whatever the folder held before reads back byte for
// byte, with no temporary file left beside it.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <random>

#include "tests/cli/cli_support.h"
#include "tests/support/small_disk.h"

namespace {

const std::string kConvert = ARG_CONVERT_BINARY;
const std::string kShot = HEADVIEW_SHOT_BINARY;
const std::string kDemoHead = MAKE_DEMO_HEAD_BINARY;

std::vector<uint8_t> textBytes(const std::string& text) { return {text.begin(), text.end()}; }

// A square whose material's texture is a 1024 by 1024 JPEG of noise: the
// converter writes it as a 3 MiB TGA, after the two small eye placeholders.
void writeTexturedSquare(const TempDir& source) {
    source.write("square.obj", textBytes("mtllib square.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl skin\nf 1/1 2/2 3/3 4/4\n"));
    source.write("square.mtl", textBytes("newmtl skin\nKd 1 1 1\nmap_Kd noise.jpg\n"));
    const int side = 1024;
    std::vector<uint8_t> rgb(size_t(side) * side * 3);
    std::mt19937 random(7);
    for (uint8_t& byte : rgb) byte = uint8_t(random());
    ASSERT_NE(stbi_write_jpg(source.file("noise.jpg").c_str(), side, side, 3, rgb.data(), 90), 0);
}

SmallDisk* mountOrSkip(std::unique_ptr<SmallDisk>& disk, size_t bytes) {
    disk = std::make_unique<SmallDisk>(bytes);
    return disk->ok() ? disk.get() : nullptr;
}

TEST(FailedWrites, AConversionThatRunsOutOfSpaceLeavesTheEarlierFolderAsItWas) {
    std::unique_ptr<SmallDisk> holder;
    SmallDisk* disk = mountOrSkip(holder, size_t(2) << 20);
    if (!disk) {
        GTEST_SKIP() << holder->problem();
    }
    TempDir source;
    writeTexturedSquare(source);
    source.write("plain.obj", textBytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));

    struct Case {
        const char* what;
        bool earlierFolder;
    };
    const Case cases[] = {{"over an earlier conversion", true}, {"into a folder it has to make", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = disk->file(c.earlierFolder ? "earlier" : "fresh");
        if (c.earlierFolder) {
            ASSERT_EQ(runTool(kConvert, {source.file("plain.obj"), out}).status, 0);
        }
        const auto before = folderBytes(out);
        ASSERT_EQ(before.empty(), !c.earlierFolder);

        // The placeholders of slots 0 and 1 fit; the 3 MiB texture of slot 2 does not.
        const ToolRun run = runTool(kConvert, {source.file("square.obj"), out});
        EXPECT_EQ(run.status, 4) << run.err;
        EXPECT_TRUE(contains(run.err, out + "/3ds_tez3.tga: cannot write: No space left on device")) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(folderBytes(out), before);
        EXPECT_EQ(access(out.c_str(), F_OK) == 0, c.earlierFolder) << "a folder made for nothing is left";
    }
}

TEST(FailedWrites, TheDemoHeadOnAFullDiskWritesNothing) {
    std::unique_ptr<SmallDisk> holder;
    SmallDisk* disk = mountOrSkip(holder, size_t(1) << 20);
    if (!disk) {
        GTEST_SKIP() << holder->problem();
    }
    const std::string out = disk->file("demo");
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    disk->write("demo/head7.arg", textBytes("an earlier model file"));
    const auto before = folderBytes(out);

    // The model alone is some megabytes.
    const ToolRun run = runTool(kDemoHead, {out});
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(contains(run.err, out + "/head7.arg: cannot write: No space left on device")) << run.err;
    EXPECT_EQ(folderBytes(out), before);
}

TEST(FailedWrites, APictureThatCannotBeWrittenLeavesTheEarlierOneAndSaysWhy) {
    std::unique_ptr<SmallDisk> holder;
    SmallDisk* disk = mountOrSkip(holder, size_t(1) << 20);
    if (!disk) {
        GTEST_SKIP() << holder->problem();
    }
    TempDir folder;
    writeSquareFolder(folder);
    disk->write("shot.png", textBytes("an earlier picture"));
    ASSERT_EQ(symlink("/dev/full", folder.file("full.png").c_str()), 0);
    ASSERT_TRUE(disk->fill());

    struct Case {
        const char* what;
        std::string output;
        std::string error;
    };
    const Case cases[] = {
        {"on a full disk", disk->file("shot.png"), disk->file("shot.png") + ": cannot write: No space left on device"},
        {"a link to /dev/full", folder.file("full.png"), folder.file("full.png") + ": cannot write: it is a device"},
    };
    const auto before = folderBytes(disk->path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = runTool(kShot, {folder.path(), c.output, "--size", "64x64"});
        EXPECT_EQ(run.status, 4) << run.err;
        EXPECT_TRUE(contains(run.err, c.error)) << run.err;
    }
    EXPECT_EQ(folderBytes(disk->path()), before);
    struct stat full {};
    ASSERT_EQ(stat("/dev/full", &full), 0);
    EXPECT_TRUE(S_ISCHR(full.st_mode)) << "the device itself was replaced";
}

}  // namespace

namespace {

const std::string kExport = ARG_EXPORT_BINARY;

// The demo head exported as .gltf writes the model, its .bin and seven PNG
// textures beside it; on a disk too small for them all, the earlier export
// in that folder reads back as it was, with nothing left over.
TEST(FailedWrites, AnExportThatRunsOutOfSpaceLeavesTheEarlierFilesAsTheyWere) {
    std::unique_ptr<SmallDisk> holder;
    SmallDisk* disk = mountOrSkip(holder, size_t(4) << 20);
    if (!disk) {
        GTEST_SKIP() << holder->problem();
    }
    TempDir square, demo;
    writeSquareFolder(square);
    ASSERT_EQ(runTool(kDemoHead, {demo.path()}).status, 0);
    const std::string out = disk->file("head.gltf");
    ASSERT_EQ(runTool(kExport, {square.path(), out}).status, 0);
    const auto before = folderBytes(disk->path());

    const ToolRun run = runTool(kExport, {demo.path(), out});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_TRUE(contains(run.err, "No space left on device")) << run.err;
    EXPECT_EQ(folderBytes(disk->path()), before);
}

}  // namespace
