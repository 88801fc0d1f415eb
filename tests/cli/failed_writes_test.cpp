// Writes that fail, as they do on a real full disk (a small tmpfs mounted by
// the test) or on a device in place of a file: every tool exits 4 with the
// system's reason, and whatever the folder held before reads back byte for
// byte, with no temporary file left beside it. Writers at once into one
// folder, or interrupted, never leave it mixed.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

namespace {

// ---- One writer at a time ----

// Source `k` of the concurrent runs: k + 1 triangles over 1 + k % 3
// materials, material j in red (10 k + 3 j) / 255, so that the folder tells
// which run wrote its model (the face count) and each texture (its red).
struct RunSource {
    std::string path;
    int faces = 0, materials = 0;
    int red(int material) const { return 10 * k + 3 * material; }
    int k = 0;
};

RunSource writeRunSource(const TempDir& folder, int k) {
    RunSource source;
    source.k = k;
    source.faces = k + 1;
    source.materials = 1 + k % 3;
    std::string obj = "mtllib run" + std::to_string(k) + ".mtl\n", mtl;
    for (int j = 0; j < source.materials; ++j) {
        char line[96];
        std::snprintf(line, sizeof line, "newmtl m%d\nKd %.6f 0 0\n", j, source.red(j) / 255.0);
        mtl += line;
    }
    for (int t = 0; t < source.faces; ++t) {
        const std::string x = std::to_string(t * 2);
        obj += "v " + x + " 0 0\nv " + x + ".5 0 0\nv " + x + " 1 0\nusemtl m" + std::to_string(t % source.materials) +
               "\nf -3 -2 -1\n";
    }
    source.path = folder.write("run" + std::to_string(k) + ".obj", textBytes(obj));
    folder.write("run" + std::to_string(k) + ".mtl", textBytes(mtl));
    return source;
}

// Empty when the folder is exactly one run's: its model, its textures, and
// nothing else (no slot of another run, no temporary file); else what is wrong.
std::string wholeFolderProblem(const std::string& out, const std::vector<RunSource>& sources) {
    const auto entries = folderBytes(out);
    auto model = entries.find("head7.arg");
    if (model == entries.end()) return "no model";
    Model loaded;
    const std::string modelPath = out + "/head7.arg";
    InputFileStream in(modelPath.c_str());
    if (loaded.load(in) != 0) return "the model does not load";
    const int faces = loaded.mesh.geometry.numFaces;
    const RunSource* run = nullptr;
    for (const RunSource& source : sources)
        if (source.faces == faces) run = &source;
    if (!run) return "a model of no run (" + std::to_string(faces) + " faces)";
    if (entries.size() != size_t(3 + run->materials)) return "not the files of one run: " + std::to_string(entries.size());
    for (int j = 0; j < run->materials; ++j) {
        auto texture = entries.find(std::string("3ds_tez") + std::to_string(3 + j) + ".tga");
        if (texture == entries.end() || texture->second.size() < 21) return "a texture is missing";
        const std::vector<uint8_t>& tga = texture->second;
        if (tga[size_t(18 + tga[0] + 2)] != run->red(j))
            return "run " + std::to_string(run->k) + "'s model with another run's texture " + texture->first;
    }
    return {};
}

TEST(FailedWrites, TwentyConversionsIntoOneFolderAtOnceLeaveOneRunsWholeFolder) {
    TempDir sources, target;
    std::vector<RunSource> runs;
    for (int k = 0; k < 20; ++k) runs.push_back(writeRunSource(sources, k));
    const std::string out = target.file("shared");
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (const RunSource& run : runs)
        children.push_back(std::make_unique<ChildProcess>(kConvert, std::vector<std::string>{run.path, out}));
    for (auto& child : children) {
        const int status = child->wait(60000);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << child->err();
    }
    EXPECT_EQ(wholeFolderProblem(out, runs), "");
}

// Conversions ended by SIGINT or SIGKILL at random moments: after SIGINT the
// folder is the old one or the new one with no temporary file; after
// SIGKILL, the next conversion into it finishes or clears what was left.
TEST(FailedWrites, ConversionsInterruptedAtRandomMomentsLeaveNoMixedFolderNorStrayFile) {
    TempDir sources, target;
    std::vector<RunSource> runs;
    for (int k = 0; k < 6; ++k) runs.push_back(writeRunSource(sources, k));
    const std::string out = target.file("interrupted");
    ASSERT_EQ(runTool(kConvert, {runs[0].path, out}).status, 0);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runTool(kConvert, {runs[1].path, out}).status, 0);
    const int runMicros =
        int(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
    std::mt19937 random(23);
    for (int trial = 0; trial < 16; ++trial) {
        SCOPED_TRACE(trial);
        const RunSource& run = runs[size_t(trial) % runs.size()];
        const bool kill = trial % 2 == 1;
        ChildProcess child(kConvert, {run.path, out});
        usleep(useconds_t(std::uniform_int_distribution<int>(0, runMicros)(random)));
        ::kill(child.pid(), kill ? SIGKILL : SIGINT);
        const int status = child.wait(30000);
        ASSERT_NE(status, -1);
        if (kill) {
            ASSERT_EQ(runTool(kConvert, {runs[0].path, out}).status, 0);
        }
        EXPECT_EQ(wholeFolderProblem(out, runs), "");
    }
}

// A second writer waits while another holds the folder, then writes.
TEST(FailedWrites, ASecondWriterWaitsUntilTheFolderIsFree) {
    TempDir sources, target;
    const RunSource run = writeRunSource(sources, 4);
    const std::string out = target.file("held");
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    const int held = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ChildProcess child(kConvert, {run.path, out});
    usleep(1500 * 1000);
    EXPECT_TRUE(child.running()) << child.err();
    EXPECT_TRUE(folderBytes(out).empty()) << "written while the folder was held";
    close(held);
    const int status = child.wait(30000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << child.err();
    EXPECT_EQ(wholeFolderProblem(out, {run}), "");
}

}  // namespace

namespace {

// ---- A writer killed between its renames ----

const std::string kArgInfo = ARG_INFO_BINARY;

// The square folder as a second write into it leaves it when killed between
// the two renames of its commit: the new write's texture of slot 2 (green)
// is in place, but the model is still the first write's, the second's under
// its temporary name, and the journal of the commit beside them.
std::vector<uint8_t> plantKilledCommit(const TempDir& folder) {
    writeSquareFolder(folder);
    const std::vector<uint8_t> newModel = squareFile(4).data();
    folder.write("3ds_tez3.tga", solidTga(2, 2, 24, 0, 255, 0).data());
    folder.write(".folder-writer.4242-1.part", newModel);
    folder.write(".folder-writer.journal", journalBytes({"R", ".folder-writer.4242-0.part", "3ds_tez3.tga", "R",
                                                          ".folder-writer.4242-1.part", "head7.arg", "E"}));
    return newModel;
}

// Each reader of the folder says the commit was not finished and exits 1
// (arg-info with the finding among its problems; arg-export and
// headview-shot refuse it and write nothing); the viewer's folder is left as
// it is. The next writer of the folder finishes the commit.
TEST(FailedWrites, AFolderLeftBetweenTwoRenamesIsNotTakenForWholeUntilAWriterFinishesIt) {
    TempDir folder, elsewhere, other;
    const std::vector<uint8_t> newModel = plantKilledCommit(folder);
    writeSquareFolder(other);
    const std::string journal = folder.file(".folder-writer.journal");
    const std::string said =
        journal + ": a write of this folder stopped before all its files were in place, so they may be of two "
                  "writes (the model of one, a texture of the other); writing the folder again finishes or clears it";
    const auto before = folderBytes(folder.path());

    struct Reader {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string err;
    };
    const Reader readers[] = {
        {"arg-info", kArgInfo, {folder.path()}, "arg-info: " + said + "\n"},
        {"arg-export", kExport, {folder.path(), elsewhere.file("head.glb")}, "arg-export: " + said + "\n"},
        {"headview-shot", kShot, {folder.path(), elsewhere.file("shot.png"), "--size", "32x32"},
         "headview-shot: " + said + "\n"},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.what);
        const ToolRun run = runTool(reader.program, reader.args);
        EXPECT_EQ(run.status, 1) << run.err;
        // Its first line (a sanitizer's summary may follow).
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), reader.err);
        EXPECT_EQ(folderBytes(folder.path()), before);
    }
    EXPECT_TRUE(contains(runTool(kArgInfo, {folder.path()}).out, "problem: " + said + "\n"));
    EXPECT_TRUE(folderBytes(elsewhere.path()).empty()) << "a reader wrote from a mixed folder";

    // A picture of another folder written into this one: its writer finishes the commit first.
    const ToolRun shot = runTool(kShot, {other.path(), folder.file("shot.png"), "--size", "32x32"});
    ASSERT_EQ(shot.status, 0) << shot.err;
    EXPECT_FALSE(contains(shot.err, "warning")) << shot.err;
    auto after = folderBytes(folder.path());
    EXPECT_EQ(after["head7.arg"], newModel);
    EXPECT_EQ(after.count(".folder-writer.journal"), 0u);
    EXPECT_EQ(after.count(".folder-writer.4242-1.part"), 0u);
    const ToolRun info = runTool(kArgInfo, {folder.path()});
    EXPECT_EQ(info.status, 0) << info.out << info.err;
}

// A name as long as a folder takes, its temporary name beside it no longer.
TEST(FailedWrites, AnOutputNameOf250CharactersIsWritten) {
    TempDir square, out;
    writeSquareFolder(square);
    struct Case {
        const char* what;
        std::string program;
        std::string extension;
        std::vector<std::string> more;
    };
    const Case cases[] = {
        {"a picture", kShot, ".png", {"--size", "32x32"}},
        {"an export", kExport, ".glb", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string(250 - c.extension.size(), 'n') + c.extension;
        std::vector<std::string> args = {square.path(), out.file(name)};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const ToolRun run = runTool(c.program, args);
        EXPECT_EQ(run.status, 0) << run.err;
        const auto written = folderBytes(out.path());
        ASSERT_EQ(written.count(name), 1u);
        EXPECT_FALSE(written.at(name).empty());
        EXPECT_EQ(written.size(), 1u) << "something is left beside it";
        std::filesystem::remove(out.file(name));
    }
}

}  // namespace
