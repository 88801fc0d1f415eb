// The tools on hostile inputs, as a user's files can be: meshes whose indices
// or numbers are broken, FIFOs and other non-files in place of a file, a
// texture that promises gigabytes, a folder name that is not UTF-8, a model
// that vanishes while it is drawn. No tool crashes, hangs or calls it success.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/cli/cli_support.h"
#include "tests/data/broken/corpus_table.h"
#include "tests/support/table_rows.h"

namespace {

using Json = nlohmann::json;

const std::string kConvert = ARG_CONVERT_BINARY;
const std::string kArgInfo = ARG_INFO_BINARY;
const std::string kShot = HEADVIEW_SHOT_BINARY;
const std::string kExport = ARG_EXPORT_BINARY;

// Generous: only a program blocked on a FIFO comes near it.
constexpr int kHangMs = 30000;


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

namespace {

const std::string kExportTool = ARG_EXPORT_BINARY;

// A glTF whose every level instances the next twice: 2^40 leaves from 1 KB.
std::string doublingGltf(int depth) {
    std::string nodes;
    for (int k = 0; k < depth; ++k)
        nodes += "{\"children\":[" + std::to_string(k + 1) + "," + std::to_string(k + 1) + "]},";
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[" + nodes +
           "{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
           "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
           "\"min\":[0,0,0],\"max\":[1,1,0]}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],"
           "\"buffers\":[{\"byteLength\":36,\"uri\":\"data:application/octet-stream;base64,"
           "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA\"}]}";
}

// The same shape in Collada, by instance_node.
std::string doublingCollada(int depth) {
    std::string nodes;
    for (int k = 0; k < depth; ++k) {
        const std::string next = "#n" + std::to_string(k + 1);
        nodes += "<node id=\"n" + std::to_string(k) + "\"><instance_node url=\"" + next + "\"/><instance_node url=\"" +
                 next + "\"/></node>";
    }
    nodes += "<node id=\"n" + std::to_string(depth) + "\"><instance_geometry url=\"#g\"/></node>";
    return "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">"
           "<library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"9\">"
           "0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\">"
           "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>"
           "</accessor></technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/>"
           "</vertices><triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p>"
           "</triangles></mesh></geometry></library_geometries><library_nodes>" + nodes +
           "</library_nodes><library_visual_scenes><visual_scene id=\"s\"><node id=\"root\"><instance_node "
           "url=\"#n0\"/></node></visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/>"
           "</scene></COLLADA>";
}

// A grid of 2 n^2 triangles: an honest mesh that takes the importer a while.
std::string gridObj(int n) {
    std::string obj;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 1, d = c + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + "\nf " +
                   std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
        }
    return obj;
}

// Tiny sources that would take gigabytes or minutes: the import's child is
// ended at its limit (lowered here, to spare the machine), and the refusal
// says which limit and how to raise it, well within the test's time.
struct ImportLimitRow : TableRow {
    const char* file;
    std::string (*text)();  // written when the row runs: some are large
    std::vector<std::string> limit;
    std::string message;
};
const ImportLimitRow kImportLimits[] = {
    {"an OFF declaring a billion vertices", "billion.off",
     [] { return std::string("OFF\n1000000000 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"); }, {"--memory-limit", "0.5"},
     "the source needs more than 0.5 GB of memory to import (--memory-limit raises it)"},
    {"a Collada file instancing each level twice", "doubling.dae", [] { return doublingCollada(40); },
     {"--memory-limit", "0.5"}, "the source needs more than 0.5 GB"},
    {"a mesh slower to import than its time limit", "grid.obj", [] { return gridObj(300); }, {"--time-limit", "0.02"},
     "the import took longer than 0.02 s (--time-limit raises it)"},
};

class SourcesThatPassTheImportLimits : public testing::TestWithParam<ImportLimitRow> {};

// glTF's nodes form trees: a node that is the child of two is refused as it
// is met, before it could instance 2^40 leaves.
TEST(HostileMeshes, AGltfInstancingEachLevelTwiceIsNoTree) {
    TempDir source, out;
    const ToolRun run = runTool(kConvert, {source.write("doubling.gltf", textBytes(doublingGltf(40))),
                                           out.file("converted"), "--memory-limit", "0.5"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "cannot import: node 40 stands in more than one place of the scene's tree (a child "
                                  "of two nodes, or of itself); glTF's nodes form trees"))
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(out.file("converted")));
}

TEST_P(SourcesThatPassTheImportLimits, AreRefusedAtThem) {
    const ImportLimitRow& c = GetParam();
    TempDir source, out;
    std::vector<std::string> args = {source.write(c.file, textBytes(c.text())), out.file("converted")};
    args.insert(args.end(), c.limit.begin(), c.limit.end());
    // A hang is what outlasts the default time budget, not a slow machine.
    ChildSetup setup;
    setup.timeoutMs = 90000;
    const auto started = std::chrono::steady_clock::now();
    const ToolRun run = runToEnd(kConvert, args, setup);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    // Within the default time budget, whatever the machine's load: the
    // memory limit, not the clock, ends these.
    EXPECT_LT(seconds, 60);
    EXPECT_LT(run.peakResidentKb, 800L * 1024) << "the tool and its importer's peak memory in KiB";
    EXPECT_FALSE(std::filesystem::exists(out.file("converted")));
}

INSTANTIATE_TEST_SUITE_P(HostileMeshes, SourcesThatPassTheImportLimits, testing::ValuesIn(kImportLimits),
                         RowNamedByWhat());

// The children of `pid`'s main thread, as the kernel lists them.
std::vector<pid_t> childrenOf(pid_t pid) {
    const std::string list = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    const std::vector<uint8_t> bytes = readWholeFile(list);
    std::vector<pid_t> out;
    pid_t child = 0;
    for (uint8_t byte : bytes) {
        if (byte >= '0' && byte <= '9') {
            child = child * 10 + (byte - '0');
        } else if (child > 0) {
            out.push_back(child);
            child = 0;
        }
    }
    return out;
}

// Whether the process still runs: it exists and is not a zombie waiting
// for whoever took it on.
bool stillRuns(pid_t pid) {
    const std::vector<uint8_t> stat = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string text(stat.begin(), stat.end());
    const size_t name = text.rfind(')');
    return name != std::string::npos && name + 2 < text.size() && text[name + 2] != 'Z' && text[name + 2] != 'X';
}

// One convex face of `corners` corners: a small file whose triangulation
// takes the importer seconds (32000 corners: some 7 s, 30 MB).
std::string polygonObj(int corners) {
    std::string obj, face = "f";
    for (int k = 0; k < corners; ++k) {
        const double angle = 2 * M_PI * k / corners;
        obj += "v " + std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0\n";
        face += " " + std::to_string(k + 1);
    }
    return obj + face + "\n";
}

// The importer's child dies with arg-convert, even when that is killed
// outright (no handler runs): a slow import does not go on alone.
TEST(HostileMeshes, TheImportersChildDiesWithItsParent) {
    TempDir source, out;
    const std::string mesh = source.write("polygon.obj", textBytes(polygonObj(32000)));
    ChildSetup setup;
    ChildProcess convert(kConvert, {mesh, out.file("converted"), "--time-limit", "600"}, setup);
    pid_t importer = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (importer == 0 && std::chrono::steady_clock::now() < deadline && convert.running()) {
        const std::vector<pid_t> children = childrenOf(convert.pid());
        if (!children.empty()) importer = children.front();
        else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GT(importer, 0) << "the import never started: " << convert.err();
    ASSERT_TRUE(stillRuns(importer));
    ASSERT_EQ(kill(convert.pid(), SIGKILL), 0);
    const int status = convert.wait(kHangMs);
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto killed = std::chrono::steady_clock::now();
    while (stillRuns(importer) && std::chrono::steady_clock::now() - killed < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(stillRuns(importer)) << "the importer's child outlived its parent by 2 s";
    if (stillRuns(importer)) kill(importer, SIGKILL);
    EXPECT_FALSE(std::filesystem::exists(out.file("converted")));
}

// A 74-byte PNG that declares 32768 by 32768 grey pixels: judged by its
// header, never decoded nor widened, and drawn in its material's colour.
TEST(HostileMeshes, ATextureThatDeclaresTooManyPixelsIsJudgedByItsHeader) {
    Bytes png;
    png.raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        uint32_t crc = 0xffffffffu;
        for (uint8_t byte : typed) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xffffffffu;
        auto be32 = [&](uint32_t v) { png.raw({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
        be32(uint32_t(data.size()));
        png.raw(typed);
        be32(crc);
    };
    chunk("IHDR", {0, 0, 0x80, 0, 0, 0, 0x80, 0, 8, 0, 0, 0, 0});  // 32768 x 32768, 8-bit grey
    chunk("IDAT", {0x78, 0x9c, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    chunk("IEND", {});
    TempDir source, out;
    source.write("huge.png", png.data());
    source.write("sq.mtl", textBytes("newmtl skin\nKd 1 0 0\nmap_Kd huge.png\n"));
    const std::string obj = source.write(
        "sq.obj", textBytes("mtllib sq.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl skin\n"
                            "f 1/1 2/2 3/3\n"));
    const ToolRun run = runBounded(kConvert, {obj, out.file("converted")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "its header declares 32768x32768 pixels, more than the 67108864 an image may have"))
        << run.err;
    EXPECT_LT(run.peakResidentKb, 200L * 1024);
}

// Three 8192 by 8192 32-bit textures held as sparse files (256 MiB each by
// their headers, 768 MiB together): each within the loader's ceiling, but
// together past the folder's budget, so the tools that decode every slot
// refuse the folder by the headers alone, before decoding any. A format
// that reads no texture still exports.
TEST(HostileFiles, TexturesPastTheFoldersCombinedBudgetAreRefusedByTheirHeaders) {
    TempDir folder;
    writeSquareFolder(folder);
    for (const char* slot : {"3ds_tez1.tga", "3ds_tez2.tga", "3ds_tez3.tga"}) {
        const std::string path = folder.write(slot, tgaHeader(kImageTypeTrueColour, 8192, 8192, 32).data());
        ASSERT_EQ(truncate(path.c_str(), off_t(kTgaHeaderLength) + off_t(8192) * 8192 * 4), 0);
    }
    const std::string refusal =
        ": its textures declare 201326592 pixels together, more than the 134217728 that one folder's textures may have";
    TempDir out;
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {"arg-export, glTF", kExport, {folder.path(), out.file("head.glb")}, 1},
        {"arg-export, the web page", kExport, {folder.path(), out.file("head.html")}, 1},
        {"headview-shot", kShot, {folder.path(), out.file("shot.png"), "--size", "32x32"}, 1},
        {"arg-export, STL without textures", kExport, {folder.path(), out.file("head.stl")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = runBounded(c.program, c.args);
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_LT(run.peakResidentKb, 200L * 1024) << "peak memory in KiB";
        if (c.status == 0) continue;
        EXPECT_TRUE(contains(run.err, folder.path() + refusal)) << run.err;
        EXPECT_FALSE(std::filesystem::exists(c.args[1]));
    }
}

// Files a source names outside its folder (a glTF buffer climbing past the
// root as "../../../etc/passwd" would, an OBJ's material library, one through
// a link): read and named in a warning, or with --no-outside-files (or its
// older name) refused; a buffer the mesh cannot do without fails the import.
TEST(HostileFiles, FilesASourceNamesOutsideItsFolderAreNamedOrRefused) {
    TempDir root;
    // Named as they are on disk, as the warnings name them.
    const std::string real = std::filesystem::canonical(root.path()).string();
    const std::string model = real + "/model", secret = real + "/secret";
    ASSERT_TRUE(std::filesystem::create_directories(model));
    ASSERT_TRUE(std::filesystem::create_directories(secret));
    Bytes positions;
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) positions.f32(v);
    const std::string buffer = secret + "/positions.bin";
    writeText(buffer, std::string(positions.data().begin(), positions.data().end()));
    writeText(secret + "/scene.mtl", "newmtl skin\nKd 1 0 0\n");
    // Up to the root, then down again.
    std::string climb;
    for (const auto& part : std::filesystem::path(model).relative_path()) {
        (void)part;
        climb += "../";
    }
    const std::string gltf =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],\"accessors\":[{\"bufferView\":0,"
        "\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]}],"
        "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"buffers\":[{\"byteLength\":36,\"uri\":\"" +
        climb + buffer.substr(1) + "\"}]}";
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nusemtl skin\nf 1/1 2/1 3/1\n";
    struct Case {
        const char* what;
        const char* file;
        std::string text;
        std::string outside;  // the file outside, as it is on disk
        int refusedStatus;
        std::string refusal;
    };
    const Case cases[] = {
        {"a glTF buffer", "scene.gltf", gltf, buffer, 1,
         "cannot import: it needs " + buffer + ", outside the source's folder, which --no-outside-files refuses"},
        {"an OBJ's material library", "scene.obj", "mtllib ../secret/scene.mtl\n" + triangle, secret + "/scene.mtl", 0,
         secret + "/scene.mtl lies outside the source's folder and was not read (--no-outside-files)"},
        {"a material library through a link", "linked.obj", "mtllib linked.mtl\n" + triangle, secret + "/scene.mtl",
         0, secret + "/scene.mtl lies outside the source's folder and was not read (--no-outside-files)"},
    };
    ASSERT_EQ(symlink((secret + "/scene.mtl").c_str(), (model + "/linked.mtl").c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = model + "/" + c.file;
        writeText(source, c.text);
        TempDir out;
        const ToolRun read = runBounded(kConvert, {source, out.file("read")});
        ASSERT_FALSE(read.hung);
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_TRUE(contains(read.err, "the import read " + c.outside +
                                           ", outside the source's folder (--no-outside-files refuses it)"))
            << read.err;
        for (const char* option : {"--no-outside-files", "--no-outside-textures"}) {
            SCOPED_TRACE(option);
            const std::string outdir = out.file(std::string("refused") + option);
            const ToolRun refused = runBounded(kConvert, {source, outdir, option});
            ASSERT_FALSE(refused.hung);
            EXPECT_EQ(refused.status, c.refusedStatus) << refused.err;
            EXPECT_TRUE(contains(refused.err, c.refusal)) << refused.err;
            EXPECT_FALSE(contains(refused.err, "the import read")) << refused.err;
            if (c.refusedStatus != 0) {
                EXPECT_FALSE(std::filesystem::exists(outdir));
                continue;
            }
            // The library's red never reached the skin's slot.
            EXPECT_NE(readWholeFile(outdir + "/3ds_tez3.tga"), readWholeFile(out.file("read/3ds_tez3.tga")));
        }
    }
}

// Outputs that would replace or remove what the tool reads, an empty output
// name, and a scale past the float range: usage errors, with nothing written.
TEST(HostileFiles, OutputsThatWouldDestroyTheirInputsAreRefusedBeforeAnythingIsWritten) {
    TempDir folder;
    writeSquareFolder(folder);
    // 4 units across: times 1e38, past the float range.
    folder.write("cube.obj", textBytes("mtllib cube.mtl\nv 0 0 0\nv 4 0 0\nv 0 4 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                       "usemtl skin\nf 1/1 2/2 3/3\n"));
    folder.write("cube.mtl", textBytes("newmtl skin\nKd 1 1 1\nmap_Kd 3ds_tez3.tga\n"));
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"an empty output folder", kConvert, {"cube.obj", ""}, "the output folder is an empty name"},
        {"the source's folder, whose texture bears a slot's name", kConvert, {"cube.obj", "."},
         "./3ds_tez3.tga is a file of the source, which the conversion would replace or remove"},
        {"a scale that overflows", kConvert, {"cube.obj", "scaled", "--scale", "1e38"},
         "--scale 1e38: the source's positions times it pass the largest number a position holds"},
        {"a scale that collapses the model", kConvert, {"cube.obj", "scaled", "--scale", "1e-45"},
         "--scale 1e-45: the source's size times it is 4e-45 units across, which collapses the model (at least "
         "0.001 needed)"},
        {"an export over its own model", kExportTool, {".", "head7.arg", "--format", "glb2"},
         "head7.arg is ./head7.arg, which the export reads"},
    };
    const auto before = folderBytes(folder.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildSetup setup;
        setup.cwd = folder.path();
        setup.timeoutMs = kHangMs;
        const ToolRun run = runToEnd(c.program, c.args, setup);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        EXPECT_EQ(folderBytes(folder.path()), before);
    }
}

// Files that a source is made of and that bear the names of a folder's own
// files (a material library, a glTF buffer, a texture): a conversion into
// the source's own folder would replace or remove them, so it is a usage
// error, with the folder left byte for byte as it was.
TEST(HostileFiles, SourceFilesBearingTheFoldersNamesAreNeverReplaced) {
    Bytes positions;
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) positions.f32(v);
    Bytes texture = tgaHeader(kImageTypeTrueColour, 2, 2, 24);
    for (int i = 0; i < 12; ++i) texture.u8(uint8_t(40 * (i % 4)));
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl skin\nf 1/1 2/2 3/3\n";
    const std::string gltf =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],\"accessors\":[{\"bufferView\":0,"
        "\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]}],"
        "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"buffers\":[{\"byteLength\":36,\"uri\":\"head7.arg\"}]}";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // the source first
        const char* inTheWay;
    };
    const Case cases[] = {
        {"an OBJ's material library",
         {{"scene.obj", textBytes("mtllib 3ds_tez7.tga\n" + triangle)},
          {"3ds_tez7.tga", textBytes("newmtl skin\nKd 1 0 0\n")}},
         "3ds_tez7.tga"},
        {"a glTF buffer", {{"scene.gltf", textBytes(gltf)}, {"head7.arg", positions.data()}}, "head7.arg"},
        {"a texture",
         {{"scene.obj", textBytes("mtllib scene.mtl\n" + triangle)},
          {"scene.mtl", textBytes("newmtl skin\nmap_Kd 3ds_tez2.tga\n")},
          {"3ds_tez2.tga", texture.data()}},
         "3ds_tez2.tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        for (const auto& [name, bytes] : c.files) folder.write(name, bytes);
        const auto before = folderBytes(folder.path());
        ChildSetup setup;
        setup.cwd = folder.path();
        setup.timeoutMs = kHangMs;
        const ToolRun run = runToEnd(kConvert, {c.files[0].first, "."}, setup);
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(contains(run.err, std::string("./") + c.inTheWay +
                                          " is a file of the source, which the conversion would replace or remove"))
            << run.err;
        EXPECT_EQ(folderBytes(folder.path()), before);
    }
}

// A material library outside the source's folder that the importer cannot
// read fails the import, and is named as every file read outside is.
TEST(HostileFiles, AMaterialLibraryOutsideThatFailsTheImportIsNamed) {
    TempDir root;
    const std::string real = std::filesystem::canonical(root.path()).string();
    writeText(real + "/secret/broken.mtl", "newmtl\n");
    writeText(real + "/model/scene.obj", "mtllib ../secret/broken.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const ToolRun run = runBounded(kConvert, {real + "/model/scene.obj", root.file("converted")});
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "cannot import")) << run.err;
    EXPECT_TRUE(contains(run.err, "the import read " + real +
                                      "/secret/broken.mtl, outside the source's folder (--no-outside-files refuses it)"))
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(root.file("converted")));
}

// Many materials sharing one texture: a path of two hundred "a/.." steps
// to a file that is not there (every shorter tail of it tried: searched for
// once, not once a material), and one 8192 by 8192 image (decoded once, not
// once a material). The time limit holds the whole conversion, so work
// per material would be refused at it rather than pass slowly.
TEST(HostileFiles, ManyMaterialsSharingOneTextureConvertWellWithinTheTimeLimit) {
    std::string steps;
    for (int i = 0; i < 200; ++i) steps += "a/../";
    struct Case {
        const char* what;
        int materials;
        std::string texture;
        const char* said;  // in the summary or a warning
    };
    const Case cases[] = {
        {"a path of two hundred steps to nothing", 1000, steps + "missing.tga", "missing.tga not found beside the model"},
        {"one 8192 by 8192 image", 100, "big.tga", "big.tga (8192x8192)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir source;
        ASSERT_TRUE(std::filesystem::create_directories(source.file("a")));
        const std::string big = source.write("big.tga", tgaHeader(kImageTypeTrueColour, 8192, 8192, 24).data());
        ASSERT_EQ(truncate(big.c_str(), off_t(kTgaHeaderLength) + off_t(8192) * 8192 * 3), 0);
        std::string obj = "mtllib scene.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n", mtl;
        for (int m = 0; m < c.materials; ++m) {
            // Colours of their own, so that no two are drawn alike.
            obj += "usemtl m" + std::to_string(m) + "\nf 1/1 2/2 3/3\n";
            mtl += "newmtl m" + std::to_string(m) + "\nKd " + std::to_string(double(m) / c.materials) +
                   " 0 0\nmap_Kd " + c.texture + "\n";
        }
        writeText(source.file("scene.obj"), obj);
        writeText(source.file("scene.mtl"), mtl);
        const ToolRun run = runBounded(kConvert, {source.file("scene.obj"), source.file("converted"),
                                                  "--merge-materials", "--time-limit", "20"});
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
        EXPECT_TRUE(contains(run.out + run.err, c.said)) << run.out.substr(0, 2000);
        EXPECT_LT(run.peakResidentKb, 1200L * 1024) << "peak memory in KiB";
    }
}

// Past the time limit after the import (eight images of 8192 by 8192 to
// decode, each alone taking longer than the limit allows them all): the
// conversion is refused in the import's words, and nothing is written.
TEST(HostileFiles, TheTimeLimitHoldsTheWholeConversion) {
    TempDir source;
    std::string obj = "mtllib scene.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n", mtl;
    for (int m = 0; m < 8; ++m) {
        const std::string image = "big" + std::to_string(m) + ".tga";
        const std::string path = source.write(image, tgaHeader(kImageTypeTrueColour, 8192, 8192, 24).data());
        ASSERT_EQ(truncate(path.c_str(), off_t(kTgaHeaderLength) + off_t(8192) * 8192 * 3), 0);
        obj += "usemtl m" + std::to_string(m) + "\nf 1/1 2/2 3/3\n";
        mtl += "newmtl m" + std::to_string(m) + "\nmap_Kd " + image + "\n";
    }
    writeText(source.file("scene.obj"), obj);
    writeText(source.file("scene.mtl"), mtl);
    const ToolRun run =
        runBounded(kConvert, {source.file("scene.obj"), source.file("converted"), "--merge-materials", "--time-limit", "1"});
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "scene.obj: the conversion took longer than 1 s (--time-limit raises it)")) << run.err;
    EXPECT_FALSE(contains(run.err, "cannot be decoded")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(source.file("converted")));
}

// Limits past what a clock or a memory size holds are no limit; numbers
// that are not limits at all are usage errors. None is a refusal at once.
TEST(HostileFiles, LimitsPastTheirRangeAreNoLimitNotARefusal) {
    TempDir source;
    const std::string obj = source.write("tri.obj", textBytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    const struct {
        const char* option;
        const char* value;
        int status;
    } cases[] = {
        {"--time-limit", "9e9", 0},  {"--time-limit", "1e10", 0},  {"--time-limit", "1e300", 0},
        {"--time-limit", "inf", 2},  {"--time-limit", "0", 2},     {"--memory-limit", "1e10", 0},
        {"--memory-limit", "1e300", 0}, {"--memory-limit", "inf", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        const std::string out = source.file(std::string("out") + c.option + c.value);
        const ToolRun run = runBounded(kConvert, {obj, out, c.option, c.value});
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_FALSE(contains(run.err, "took longer")) << run.err;
        EXPECT_FALSE(contains(run.err, "more than")) << run.err;
        EXPECT_EQ(std::filesystem::exists(out + "/head7.arg"), c.status == 0);
    }
}

// An X server that takes the connection and never answers: headview-shot
// gives up after a few seconds with a status of its own.
TEST(HostileFiles, HeadviewShotGivesUpOnAnXServerThatNeverAnswers) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int display = -1;
    for (int candidate = 50; candidate < 200 && display < 0; ++candidate) {
        address.sin_port = htons(uint16_t(6000 + candidate));
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) display = candidate;
    }
    ASSERT_GE(display, 0) << "no free X port";
    ASSERT_EQ(listen(listener, 8), 0);
    TempDir folder;
    writeSquareFolder(folder);
    ChildSetup setup;
    setup.timeoutMs = kHangMs;
    setup.env = {{"DISPLAY", "127.0.0.1:" + std::to_string(display)}};
    const auto started = std::chrono::steady_clock::now();
    const ToolRun run = runToEnd(kShot, {folder.path(), folder.file("shot.png"), "--size", "32x32"}, setup);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    close(listener);
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 6) << run.err;
    EXPECT_TRUE(contains(run.err, "the X display 127.0.0.1:" + std::to_string(display) + " did not answer within 5 s"))
        << run.err;
    EXPECT_LT(seconds, 15);
    EXPECT_FALSE(std::filesystem::exists(folder.file("shot.png")));
}

}  // namespace

namespace {

// ---- A journal left in a folder by someone else ----

const std::string kDemoHead = MAKE_DEMO_HEAD_BINARY;

const std::string kJournal = ".folder-writer.journal";
const std::string kPlanted = ".folder-writer.77-0.part";

// Where a planted journal lies: the folder handed over, and beside it a
// folder of the user's own that nothing may touch.
struct HandedFolder {
    std::string folder, home;
    void journal(const std::vector<std::string>& fields) const { write(kJournal, journalBytes(fields)); }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        writeText(folder + "/" + name, std::string(bytes.begin(), bytes.end()));
    }
    void link(const std::string& name, const std::string& target) const {
        ASSERT_EQ(symlink(target.c_str(), (folder + "/" + name).c_str()), 0) << name;
    }
};

struct PlantedJournal : TableRow {
    std::function<void(const HandedFolder&)> plant;
    std::string warning;  // after "PROGRAM: FOLDER/.folder-writer.journal: warning: "
};

std::string notOurs(const std::string& why) {
    return "not a journal this writer wrote (" + why + "); nothing of it was done, and it is removed";
}

const PlantedJournal kPlantedJournals[] = {
    {{"a rename onto a file above the folder"},
     [](const HandedFolder& f) {
         f.write(kPlanted, textBytes("planted"));
         f.journal({"R", kPlanted, "../home/.bashrc", "E"});
     },
     notOurs("record 1 renames onto a path, not a name in the folder")},
    {{"a removal of a file above the folder"},
     [](const HandedFolder& f) {
         f.write(kPlanted, textBytes("planted"));
         f.journal({"R", kPlanted, "3ds_tez1.tga", "D", "../home/victim.txt", "E"});
     },
     notOurs("record 2 removes a path, not a name in the folder")},
    {{"a rename onto an absolute path"},
     [](const HandedFolder& f) {
         f.write(kPlanted, textBytes("planted"));
         f.journal({"R", kPlanted, f.home + "/.bashrc", "E"});
     },
     notOurs("record 1 renames onto an absolute path")},
    {{"a removal of an absolute path"},
     [](const HandedFolder& f) { f.journal({"D", f.home + "/victim.txt", "E"}); },
     notOurs("record 1 removes an absolute path")},
    {{"a rename of a file outside the folder"},
     [](const HandedFolder& f) { f.journal({"R", "../home/victim.txt", "head7.arg", "E"}); },
     notOurs("record 1 renames a file that is no temporary file of a writer")},
    {{"a rename onto the folder above"},
     [](const HandedFolder& f) {
         f.write(kPlanted, textBytes("planted"));
         f.journal({"R", kPlanted, "..", "E"});
     },
     notOurs("record 1 renames onto the folder itself or the one above it")},
    {{"a temporary file that is a link to a file outside"},
     [](const HandedFolder& f) {
         f.link(kPlanted, f.home + "/victim.txt");
         f.write(".folder-writer.77-1.part", textBytes("planted"));
         f.journal({"R", kPlanted, "head7.arg", "R", ".folder-writer.77-1.part", "3ds_tez1.tga", "E"});
     },
     "record 1 was not done: its temporary file is a link, not a file of a writer"},
    {{"a target that is a link to a file outside"},
     [](const HandedFolder& f) {
         f.link("head7.arg", f.home + "/victim.txt");
         f.write(kPlanted, textBytes("planted"));
         f.journal({"R", kPlanted, "head7.arg", "E"});
     },
     "record 1 was not done: the file it puts in place would replace a link, not a file"},
    {{"a removal of a link to a file outside"},
     [](const HandedFolder& f) {
         f.link("3ds_tez0.tga", f.home + "/victim.txt");
         f.journal({"D", "3ds_tez0.tga", "E"});
     },
     "record 1 was not done: the file it removes is a link, not a file"},
    {{"a journal that is a link to one outside"},
     [](const HandedFolder& f) {
         f.write(kPlanted, textBytes("planted"));
         f.link(kJournal, f.home + "/elsewhere.journal");
     },
     notOurs("it is a link, not a file")},
    {{"a journal of another format"},
     [](const HandedFolder& f) {
         f.write(kJournal, textBytes("rename planted ../home/.bashrc\ndelete ../home/victim.txt\n"));
     },
     notOurs("it lacks the end mark that closes every journal, so it is cut short or no journal")},
    {{"a journal cut short"},
     [](const HandedFolder& f) {
         f.write(kPlanted, textBytes("planted"));
         f.journal({"R", kPlanted, "head7.arg", "R", ".folder-writer.77-1.part"});
     },
     notOurs("it lacks the end mark that closes every journal, so it is cut short or no journal")},
    {{"a record cut short"},
     [](const HandedFolder& f) {
         f.write(kPlanted, textBytes("planted"));
         f.journal({"R", kPlanted, "E"});
     },
     notOurs("record 1 is cut short")},
    {{"a record of no kind a journal holds"},
     [](const HandedFolder& f) { f.journal({"X", "../home/victim.txt", "E"}); },
     notOurs("record 1 is of no kind a journal holds")},
    {{"a removal of a file that is none of the folder's"},
     [](const HandedFolder& f) { f.journal({"D", "notes.txt", "E"}); },
     notOurs("record 1 removes a file that is none of a model folder's files")},
    {{"temporary files of two writers"},
     [](const HandedFolder& f) {
         f.write(kPlanted, textBytes("planted"));
         f.write(".folder-writer.78-0.part", textBytes("planted"));
         f.journal({"R", kPlanted, "head7.arg", "R", ".folder-writer.78-0.part", "3ds_tez1.tga", "E"});
     },
     notOurs("record 2 renames a temporary file of another writer")},
    {{"an earlier writer's temporary file onto another name"},
     [](const HandedFolder& f) {
         f.write(".head7.arg.77-0.part", textBytes("planted"));
         f.journal({"R", ".head7.arg.77-0.part", "notes.txt", "E"});
     },
     notOurs("record 1 renames a temporary file onto another name than the one it stands for")},
    {{"a rename onto the writer's own journal"},
     [](const HandedFolder& f) {
         f.write(kPlanted, textBytes("planted"));
         f.journal({"R", kPlanted, kJournal, "E"});
     },
     notOurs("record 1 renames onto a file of the writer's own")},
    {{"a journal larger than any a writer writes"},
     [](const HandedFolder& f) {
         std::vector<std::string> fields;
         for (int k = 0; k < 12000; ++k) fields.insert(fields.end(), {"D", "3ds_tez0.tga"});
         fields.push_back("E");
         f.journal(fields);
     },
     notOurs("it is larger than any journal")},
};

class PlantedJournals : public testing::TestWithParam<PlantedJournal> {};

// Each writer of a folder, into a folder handed over with a journal in it:
// nothing outside the folder changes (nor the owner's note inside it), the
// journal is gone, the writer says what it did not do and writes its files.
TEST_P(PlantedJournals, TouchNothingOutsideTheFolderAndAreToldOf) {
    const PlantedJournal& row = GetParam();
    TempDir sources;
    writeSquareFolder(sources);
    sources.write("triangle.obj", textBytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    // Each writes OUTPUT, a name in the handed folder (or the folder itself
    // when empty), after SOURCE and before MORE; `written` is a file it writes.
    struct Writer {
        const char* program;
        std::string binary;
        std::vector<std::string> source;
        std::string output;
        std::vector<std::string> more;
        std::string written;
    };
    const Writer writers[] = {
        {"arg-convert", kConvert, {sources.file("triangle.obj")}, "", {}, "head7.arg"},
        {"make-demo-head", kDemoHead, {}, "", {}, "head7.arg"},
        {"arg-export", kExport, {sources.path()}, "head.glb", {}, "head.glb"},
        {"headview-shot", kShot, {sources.path()}, "shot.png", {"--size", "32x32"}, "shot.png"},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.program);
        TempDir root;
        const HandedFolder handed{root.file("handed"), root.file("home")};
        writeText(handed.home + "/victim.txt", "the user's own file\n");
        writeText(handed.home + "/.bashrc", "echo the user's own settings\n");
        const std::vector<uint8_t> elsewhere = journalBytes({"R", kPlanted, "../home/victim.txt", "E"});
        writeText(handed.home + "/elsewhere.journal", std::string(elsewhere.begin(), elsewhere.end()));
        writeText(handed.folder + "/notes.txt", "the folder owner's note\n");
        row.plant(handed);
        const auto home = folderBytes(handed.home);
        const auto note = readWholeFile(handed.folder + "/notes.txt");

        std::vector<std::string> args = writer.source;
        args.push_back(writer.output.empty() ? handed.folder : handed.folder + "/" + writer.output);
        args.insert(args.end(), writer.more.begin(), writer.more.end());
        const ToolRun run = runBounded(writer.binary, args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.err, std::string(writer.program) + ": " + handed.folder + "/" + kJournal +
                                          ": warning: " + row.warning + "\n"))
            << run.err;
        EXPECT_EQ(folderBytes(handed.home), home);
        EXPECT_EQ(readWholeFile(handed.folder + "/notes.txt"), note);
        struct stat entry {};
        EXPECT_NE(lstat((handed.folder + "/" + kJournal).c_str(), &entry), 0) << "the journal is left";
        ASSERT_EQ(lstat((handed.folder + "/" + writer.written).c_str(), &entry), 0);
        EXPECT_TRUE(S_ISREG(entry.st_mode)) << "the writer's own file is not a file";
    }
}

INSTANTIATE_TEST_SUITE_P(HostileFiles, PlantedJournals, testing::ValuesIn(kPlantedJournals), RowNamedByWhat());

}  // namespace
