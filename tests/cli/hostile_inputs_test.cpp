// The tools on hostile inputs, as a user's files can be: meshes whose indices
// or numbers are broken, FIFOs and other non-files in place of a file, a
// texture that promises gigabytes, a folder name that is not UTF-8, a model
// that vanishes while it is drawn. No tool crashes, hangs or calls it success.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/cli/cli_support.h"
#include "tests/data/broken/corpus_table.h"

namespace {

using Json = nlohmann::json;

const std::string kConvert = ARG_CONVERT_BINARY;
const std::string kArgInfo = ARG_INFO_BINARY;
const std::string kShot = HEADVIEW_SHOT_BINARY;
const std::string kExport = ARG_EXPORT_BINARY;

// Generous: only a program blocked on a FIFO comes near it.
constexpr int kHangMs = 30000;

std::vector<uint8_t> textBytes(const std::string& text) { return {text.begin(), text.end()}; }

ToolRun runBounded(const std::string& program, const std::vector<std::string>& args) {
    ChildSetup setup;
    setup.timeoutMs = kHangMs;
    return runToEnd(program, args, setup);
}

const std::string kPlyHeader =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n";

// A binary PLY whose first face says 255 indices but holds three, the second
// face's bytes read as the rest.
Bytes plyWithListCount255() {
    Bytes b;
    const std::string header =
        "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
        "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n";
    b.raw(textBytes(header));
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) b.f32(v);
    b.u8(255).i32(0).i32(1).i32(2);
    b.u8(3).i32(0).i32(1).i32(2);
    return b;
}

TEST(HostileMeshes, BrokenIndicesAndNumbersThatAreNotFiniteAreRefusedWithoutAFolder) {
    struct Case {
        const char* what;
        const char* file;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const Case cases[] = {
        {"PLY face index past its vertices", "range.ply", textBytes(kPlyHeader + "0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n"),
         "out of range"},
        {"PLY list count 255 over three indices", "count.ply", plyWithListCount255().data(), "out of range"},
        {"OBJ infinite position", "inf.obj", textBytes("v 0 0 0\nv 1 0 0\nv inf 1 0\nf 1 2 3\n"),
         "1 position is not finite (inf or NaN): the first position in mesh 0"},
        {"OBJ NaN position", "nan.obj", textBytes("v 0 0 0\nv nan 0 0\nv nan 1 0\nf 1 2 3\n"),
         "2 positions are not finite"},
        {"OBJ NaN normal", "normal.obj", textBytes(triangle + "vn nan 0 1\nf 1//1 2//1 3//1\n"), "normals are not finite"},
        // (The OBJ importer itself takes such texture coordinates as 0.)
        {"PLY infinite texture coordinate", "uv.ply",
         textBytes("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                   "property float s\nproperty float t\nelement face 1\nproperty list uchar int vertex_indices\n"
                   "end_header\n0 0 0 0 0\n1 0 0 1 0\n0 1 0 inf 1\n3 0 1 2\n"),
         "1 texture coordinate is not finite"},
        {"PLY infinite position", "inf.ply", textBytes(kPlyHeader + "0 0 0\n1 0 0\ninf 1 0\n3 0 1 2\n"),
         "1 position is not finite"},
        // A cut header the importer's PLY loader reads past its end for ever.
        {"PLY header cut short", "cut.ply",
         textBytes(std::string("ply\nformat ascii 1.0\ne\x01\x00ply\nforlement vematr a", 46)),
         "the importer went on reading past the end of the file"},
        {"STL position past the float range", "far.stl",
         textBytes("solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1e39 1 0\n"
                   "endloop\nendfacet\nendsolid s\n"),
         "1 position is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir source, out;
        const std::string outdir = out.file("converted");
        const ToolRun run = runBounded(kConvert, {source.write(c.file, c.bytes), outdir});
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        EXPECT_FALSE(std::filesystem::exists(outdir)) << "a folder was written";
    }
}

// Every input the converter's fuzzer ever tripped on: converted or refused,
// within seconds. The first byte picks the format as the fuzzer's does.
TEST(HostileMeshes, EveryFuzzerRegressionEndsConvertedOrRefused) {
    const std::string folder = std::string(HEADVIEW_SOURCE_DIR) + "/fuzz/regressions/mesh";
    const char* const extensions[] = {"obj", "ply", "stl", "gltf"};
    for (const std::string& file : filesIn(folder)) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> input = readWholeFile(folder + "/" + file);
        ASSERT_GE(input.size(), 2u);
        TempDir source, out;
        const std::string mesh = source.write(std::string("mesh.") + extensions[input[0] % 4],
                                              std::vector<uint8_t>(input.begin() + 2, input.end()));
        const ToolRun run = runBounded(kConvert, {mesh, out.file("converted")});
        ASSERT_FALSE(run.hung);
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << " " << run.err;
    }
}

// What stands in place of a file, made in a folder.
struct NonFile {
    const char* what;
    std::function<void(const std::string& path)> make;
    const char* kind;
};

std::vector<NonFile> nonFiles() {
    return {
        {"a FIFO with no writer", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "a FIFO"},
        {"a folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, "a folder"},
        {"a link to a device", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }, "a device"},
        {"a dangling link", [](const std::string& p) { ASSERT_EQ(symlink("nowhere", p.c_str()), 0); },
         "a dangling link"},
        {"a link loop", [](const std::string& p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); }, "a link loop"},
    };
}

// Every program, with each non-file in place of its model and of a texture:
// refused at once, and named for what it is where the program explains.
TEST(HostileFiles, NonFilesAreRefusedByEveryProgramWithoutBlocking) {
    for (const NonFile& nonFile : nonFiles()) {
        SCOPED_TRACE(nonFile.what);
        const std::string kind = nonFile.kind;
        {
            TempDir folder;
            writeSquareFolder(folder);
            std::remove(folder.file("head7.arg").c_str());
            nonFile.make(folder.file("head7.arg"));
            const ToolRun info = runBounded(kArgInfo, {folder.path()});
            ASSERT_FALSE(info.hung) << "arg-info";
            EXPECT_EQ(info.status, 3);
            EXPECT_TRUE(contains(info.err, "head7.arg: cannot open: it is " + kind)) << info.err;
            const ToolRun shot = runBounded(kShot, {folder.path(), folder.file("shot.png"), "--size", "32x32"});
            ASSERT_FALSE(shot.hung) << "headview-shot";
            EXPECT_EQ(shot.status, 3);
            EXPECT_TRUE(contains(shot.err, "it is " + kind)) << shot.err;
            TempDir out;
            const ToolRun convert = runBounded(kConvert, {folder.file("head7.arg"), out.file("converted")});
            ASSERT_FALSE(convert.hung) << "arg-convert";
            EXPECT_EQ(convert.status, 3);
            EXPECT_TRUE(contains(convert.err, "cannot read: it is " + kind)) << convert.err;
            const ToolRun exported = runBounded(kExport, {folder.path(), out.file("head.glb")});
            ASSERT_FALSE(exported.hung) << "arg-export";
            EXPECT_EQ(exported.status, 3);
            EXPECT_TRUE(contains(exported.err, "head7.arg: cannot read: it is " + kind)) << exported.err;
            EXPECT_FALSE(std::filesystem::exists(out.file("head.glb")));
        }
        {
            TempDir folder;
            writeSquareFolder(folder);
            std::remove(folder.file("3ds_tez3.tga").c_str());
            nonFile.make(folder.file("3ds_tez3.tga"));
            const ToolRun info = runBounded(kArgInfo, {folder.path()});
            ASSERT_FALSE(info.hung) << "arg-info";
            EXPECT_EQ(info.status, 1);
            EXPECT_TRUE(contains(info.out, "slot 2 3ds_tez3.tga: " + kind + ";")) << info.out;
            EXPECT_TRUE(contains(info.err, "3ds_tez3.tga: it is " + kind + ", not a file; the viewer prints \"bad tga\""))
                << info.err;
            const Json j = Json::parse(runBounded(kArgInfo, {folder.path(), "--json"}).out);
            EXPECT_EQ(j["textures"][2]["kind"], kind);
            EXPECT_EQ(j["textures"][2]["present"], false);
            const ToolRun shot = runBounded(kShot, {folder.path(), folder.file("shot.png"), "--size", "32x32"});
            ASSERT_FALSE(shot.hung) << "headview-shot";
            EXPECT_EQ(shot.status, 1);
            EXPECT_EQ(shot.out, "bad tga\n");
            // The export goes on with a plain material in the texture's place.
            TempDir out;
            const ToolRun exported = runBounded(kExport, {folder.path(), out.file("head.glb")});
            ASSERT_FALSE(exported.hung) << "arg-export";
            EXPECT_EQ(exported.status, 0) << exported.err;
            EXPECT_TRUE(contains(exported.err, "3ds_tez3.tga: cannot be opened: it is " + kind)) << exported.err;
        }
    }
}

// The importer opens the files a model names itself: a FIFO as the OBJ's
// material library or its texture is taken as missing, with a warning.
TEST(HostileFiles, TheConverterTakesAFifoThatAModelNamesAsMissing) {
    TempDir source, out;
    source.write("scene.obj", textBytes("mtllib scene.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nusemtl skin\n"
                                        "f 1/1 2/1 3/1\n"));
    ASSERT_EQ(mkfifo(source.file("scene.mtl").c_str(), 0644), 0);
    const ToolRun noLibrary = runBounded(kConvert, {source.file("scene.obj"), out.file("a")});
    ASSERT_FALSE(noLibrary.hung);
    EXPECT_EQ(noLibrary.status, 0) << noLibrary.err;

    std::remove(source.file("scene.mtl").c_str());
    source.write("scene.mtl", textBytes("newmtl skin\nKd 1 0 0\nmap_Kd skin.png\n"));
    ASSERT_EQ(mkfifo(source.file("skin.png").c_str(), 0644), 0);
    const ToolRun noTexture = runBounded(kConvert, {source.file("scene.obj"), out.file("b")});
    ASSERT_FALSE(noTexture.hung);
    EXPECT_EQ(noTexture.status, 0) << noTexture.err;
    EXPECT_TRUE(contains(noTexture.err, "skin.png not found")) << noTexture.err;
}

// A 32768 by 32768 32-bit texture holding its 4 GiB as a sparse file: arg-info
// refuses it by its header as the loader does, and never holds its pixels; a
// texture over the side contexts commonly take is told too.
TEST(HostileFiles, ArgInfoJudgesHugeTexturesByTheirHeaderWithinThePixelCeiling) {
    struct Case {
        const char* what;
        uint16_t width, height;
        uint8_t depth;
        std::string reason;
    };
    const Case cases[] = {
        {"4 GiB of pixels", 32768, 32768, 32, "3ds_tez3.tga: its pixels would need more than 256 MiB"},
        {"a side of 32768", 32768, 2, 8, "3ds_tez3.tga: its width 32768 is over 16384"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        writeSquareFolder(folder);
        const std::string path = folder.write("3ds_tez3.tga", tgaHeader(kImageTypeTrueColour, c.width, c.height, c.depth).data());
        ASSERT_EQ(truncate(path.c_str(), off_t(kTgaHeaderLength) + off_t(c.width) * c.height * (c.depth / 8)), 0);
        const ToolRun run = runBounded(kArgInfo, {folder.path()});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(contains(run.err, c.reason)) << run.err;
        EXPECT_GT(run.peakResidentKb, 0);
        EXPECT_LT(run.peakResidentKb, 64L * 1024) << "arg-info's peak memory in KiB";
    }
}

TEST(HostileFiles, ArgInfoJsonReportsAFolderNameThatIsNotUtf8) {
    TempDir parent;
    const std::string folder = parent.file("head\xff\xfe-\xc3");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    TempDir complete;
    writeSquareFolder(complete);
    for (const auto& [name, bytes] : folderBytes(complete.path())) {
        FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        ASSERT_EQ(std::fclose(file), 0);
    }
    const ToolRun run = runBounded(kArgInfo, {folder, "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    const Json j = Json::parse(run.out);
    EXPECT_EQ(j["folder"], parent.path() + "/head\xef\xbf\xbd\xef\xbf\xbd-\xef\xbf\xbd");
    EXPECT_EQ(j["displaysCompletely"], true);
}

// Coordinates that are not finite: arg-info and headview-shot say so and
// exit 1, where they once called the folder complete.
TEST(HostileFiles, ModelsWithCoordinatesThatAreNotFiniteAreReportedIncomplete) {
    for (const char* file : {"infinite-coordinates.arg", "nan-coordinates.arg"}) {
        SCOPED_TRACE(file);
        TempDir folder;
        writeSquareFolder(folder);
        folder.write("head7.arg", readWholeFile(brokenCorpusFolder() + "/model/" + file));
        const ToolRun info = runBounded(kArgInfo, {folder.path()});
        EXPECT_EQ(info.status, 1);
        EXPECT_TRUE(contains(info.err, "not finite (inf or NaN)")) << info.err;
        EXPECT_FALSE(contains(info.out, "inf ..")) << info.out;
        const ToolRun shot = runBounded(kShot, {folder.path(), folder.file("shot.png"), "--size", "32x32"});
        EXPECT_EQ(shot.status, 1);
        EXPECT_TRUE(contains(shot.err, "not finite (inf or NaN), drawn as nothing")) << shot.err;
    }
}

// The model is removed as soon as the viewer's own load has read it: the
// picture and the report come from that one load, with nothing read again.
TEST(HostileFiles, HeadviewShotLoadsTheModelOnceAndSurvivesItsRemoval) {
    TempDir folder;
    writeSquareFolder(folder);
    const std::string model = folder.file("head7.arg");
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, model.c_str(), IN_CLOSE_NOWRITE), 0);

    ChildSetup setup;
    setup.timeoutMs = kHangMs;
    ChildProcess shot(kShot, {folder.path(), folder.file("shot.png"), "--size", "64x64"}, setup);
    // The first close ends the check that the file opens, the second the load.
    int closes = 0;
    alignas(inotify_event) char events[4096];
    while (closes < 2) {
        pollfd ready{watch, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, kHangMs), 1) << "the model was not read twice: " << shot.err();
        const ssize_t got = read(watch, events, sizeof events);
        ASSERT_GT(got, 0);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->mask & IN_CLOSE_NOWRITE) ++closes;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ASSERT_EQ(unlink(model.c_str()), 0);
    close(watch);
    const int status = shot.wait(kHangMs);
    ASSERT_NE(status, -1) << "headview-shot hung";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << shot.err();
    EXPECT_FALSE(readWholeFile(folder.file("shot.png")).empty());
}

}  // namespace
