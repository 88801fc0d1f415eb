// Names from files and from the command line as the tools print them: a
// name that holds a terminal's commands (ESC ] 0; title BEL, ESC [2J, the
// 8-bit CSI) or bytes that are not UTF-8 reaches standard output and
// standard error escaped, \xNN for each byte, and UTF-8 names as they are.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/cli/cli_support.h"
#include "tests/support/table_rows.h"
#include "tools/common/printable.h"

namespace {

const std::string kConvert = ARG_CONVERT_BINARY;
const std::string kExport = ARG_EXPORT_BINARY;
const std::string kShot = HEADVIEW_SHOT_BINARY;
const std::string kInfo = ARG_INFO_BINARY;

// The first byte of `output` that a terminal takes for a command or that
// is not UTF-8, as "byte N: 0xXX"; empty when there is none. Line breaks are
// the tools' own. Written out here rather than by the escaping under test.
std::string rawByteIn(const std::string& output) {
    for (size_t i = 0; i < output.size(); ++i) {
        const auto byte = static_cast<uint8_t>(output[i]);
        const bool c0 = byte < 0x20 && byte != '\n';
        const bool c1 = byte == 0xc2 && i + 1 < output.size() && static_cast<uint8_t>(output[i + 1]) >= 0x80 &&
                        static_cast<uint8_t>(output[i + 1]) <= 0x9f;
        const bool neverUtf8 = byte == 0xc0 || byte == 0xc1 || byte >= 0xf5;
        if (c0 || byte == 0x7f || c1 || neverUtf8) {
            char text[32];
            std::snprintf(text, sizeof text, "byte %zu: 0x%02x", i, byte);
            return text;
        }
    }
    return "";
}

// ---- The escaping itself ----

TEST(PrintedNames, ControlCharactersAndBytesThatAreNotUtf8AreEscapedAndTheRestStays) {
    const struct {
        std::string bytes, text, ascii;
    } kCases[] = {
        {"skin", "skin", "skin"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07", "\\x1b]0;owned\\x07"},
        {"\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
        {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d", "a\\x0ab\\x0dc\\x09d"},
        {"\x7f", "\\x7f", "\\x7f"},
        // C1 controls as UTF-8 (U+009B is CSI) and as single bytes.
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m", "\\xc2\\x9b31m"},
        {"\x9b" "31m", "\\x9b31m", "\\x9b31m"},
        // UTF-8 text stays, as a terminal shows it.
        {"t\xc3\xaate \xe6\x97\xa5 \xf0\x9f\x98\x80", "t\xc3\xaate \xe6\x97\xa5 \xf0\x9f\x98\x80",
         "t\\xc3\\xaate \\xe6\\x97\\xa5 \\xf0\\x9f\\x98\\x80"},
        {"\xc2\xa0", "\xc2\xa0", "\\xc2\\xa0"},  // U+00A0, just past the C1 controls
        // Not UTF-8: a stray byte, an overlong '/', a surrogate, past U+10FFFF, a cut sequence.
        {"a\xff" "b", "a\\xffb", "a\\xffb"},
        {"\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
        {"x\xe6\x97", "x\\xe6\\x97", "x\\xe6\\x97"},
        // A backslash stays in text (Windows paths), and is escaped where the bytes must read back.
        {"C:\\maps\\skin.png", "C:\\maps\\skin.png", "C:\\x5cmaps\\x5cskin.png"},
        {std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(printable(c.bytes), c.text);
        EXPECT_EQ(printable(c.bytes, Printable::ascii), c.ascii);
        EXPECT_EQ(rawByteIn(printable(c.bytes)), "");
    }
    // A message's own lines stay lines; what is in them is escaped.
    EXPECT_EQ(printableLines("first \x1b[2J\n  second \xff\n"), "first \\x1b[2J\n  second \\xff\n");
    EXPECT_EQ(printableLines(""), "");

    const struct {
        std::string bytes;
        bool utf8;
    } kUtf8[] = {{"", true},           {"plain", true},        {"t\xc3\xaate", true},      {"\xf0\x9f\x98\x80", true},
                 {"\xff", false},      {"\xc0\xaf", false},    {"\xed\xa0\x80", false},    {"\xe6\x97", false},
                 {"\xf4\x90\x80\x80", false}, {"\x80", false}, {"\x1b[2J", true}};
    for (const auto& c : kUtf8) EXPECT_EQ(isUtf8(c.bytes), c.utf8) << printable(c.bytes);
}

// ---- Through each tool ----

struct HostileName {
    const char* what;
    const char* bytes;  // put after an ordinary name
    const char* shown;  // how the tools print those bytes
    // For arg-export to OUT named with them, as a .gltf: 0 when the URIs
    // carry them, percent-encoded as `inUri`; 2 when it refuses the name.
    int gltfStatus;
    const char* inUri;
};

const HostileName kHostileNames[] = {
    {"a title set by OSC", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07", 2, ""},
    {"a screen cleared by CSI", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H", 2, ""},
    {"the 8-bit CSI in UTF-8", "\xc2\x9b" "31m", "\\xc2\\x9b31m", 0, "%C2%9B31m"},
    {"bytes that are not UTF-8", "\xff\xfe", "\\xff\\xfe", 2, ""},
    {"a backspace and DEL", "\x08\x7f", "\\x08\\x7f", 2, ""},
};

class HostileNames : public testing::TestWithParam<HostileName> {};

// A square whose material, object and texture path are named with the
// bytes: the material and the path in the warning that its texture is
// missing, the material in the summary's slot line, and all the source's
// names in the list that an --eyes naming none of them gives.
TEST_P(HostileNames, ReachArgConvertsSummaryWarningsAndErrorsEscaped) {
    const HostileName& row = GetParam();
    const std::string material = std::string("skin") + row.bytes;
    const std::string mesh = std::string("part") + row.bytes;
    const std::string texture = std::string("lost") + row.bytes + ".png";
    TempDir source, out;
    writeText(source.file("scene.obj"), "mtllib scene.mtl\no " + mesh +
                                            "\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl " +
                                            material + "\nf 1/1 2/2 3/3 4/4\n");
    writeText(source.file("scene.mtl"), "newmtl " + material + "\nKd 1 1 1\nmap_Kd " + texture + "\n");

    const ToolRun run = runTool(kConvert, {source.file("scene.obj"), out.file("head")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(rawByteIn(run.out), "") << run.out;
    EXPECT_EQ(rawByteIn(run.err), "") << run.err;
    const std::string shownMaterial = std::string("material \"skin") + row.shown + "\"";
    EXPECT_TRUE(contains(run.err, shownMaterial + ": texture lost" + row.shown + ".png not found")) << run.err;
    EXPECT_TRUE(contains(run.out, "slot 2 3ds_tez3.tga 2x2: " + shownMaterial + ", solid colour")) << run.out;

    const ToolRun listed = runTool(kConvert, {source.file("scene.obj"), out.file("again"), "--eyes", "none,nothing"});
    EXPECT_EQ(listed.status, 2) << listed.err;
    EXPECT_EQ(rawByteIn(listed.err), "") << listed.err;
    EXPECT_TRUE(contains(listed.err, "\n  \"skin" + std::string(row.shown) + "\" (2 faces, texture lost" + row.shown +
                                         ".png)\n"))
        << listed.err;
    EXPECT_TRUE(contains(listed.err, "\n  the meshes: \"part" + std::string(row.shown) + "\"\n")) << listed.err;
}

// The folder's own path names the file in arg-info's report and in
// arg-export's and headview-shot's messages; an OUT of a format that names
// no file beside it is taken as it is, and named in the summary.
TEST_P(HostileNames, ReachArgInfoArgExportAndHeadviewShotEscapedInTheNamesOfFiles) {
    const HostileName& row = GetParam();
    TempDir dir;
    const std::string broken = dir.file(std::string("broken") + row.bytes);
    writeText(broken + "/head7.arg", "not arg");
    const std::string shownBroken = dir.file("broken") + row.shown;

    const ToolRun info = runTool(kInfo, {broken});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(rawByteIn(info.out), "") << info.out;
    EXPECT_EQ(rawByteIn(info.err), "") << info.err;
    EXPECT_TRUE(contains(info.out, "model file: " + shownBroken + "/head7.arg\n")) << info.out;

    const ToolRun exported = runTool(kExport, {broken, dir.file("a.glb")});
    EXPECT_EQ(exported.status, 1);
    EXPECT_EQ(rawByteIn(exported.err), "") << exported.err;
    EXPECT_TRUE(contains(exported.err, shownBroken + "/head7.arg: the model does not load")) << exported.err;

    const ToolRun shot = runTool(kShot, {broken, dir.file("a.png"), "--size", "32x32"});
    EXPECT_EQ(shot.status, 1);
    EXPECT_EQ(rawByteIn(shot.out), "") << shot.out;
    EXPECT_EQ(rawByteIn(shot.err), "") << shot.err;
    EXPECT_TRUE(contains(shot.err, shownBroken + "/head7.arg")) << shot.err;

    const std::string square = dir.file(std::string("square") + row.bytes);
    writeSquareFolder(square);
    const std::string out = dir.file(std::string("out") + row.bytes + ".stl");
    const ToolRun flat = runTool(kExport, {square, out});
    ASSERT_EQ(flat.status, 0) << flat.err;
    EXPECT_EQ(rawByteIn(flat.out), "") << flat.out;
    EXPECT_TRUE(contains(flat.out, dir.file("out") + row.shown + ".stl: stl, ")) << flat.out;
    EXPECT_TRUE(std::filesystem::exists(out));
    // In JSON the bytes are JSON's own escapes, or U+FFFD for those that are not UTF-8.
    const ToolRun json = runTool(kExport, {square, out, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(rawByteIn(json.out), "") << json.out;
    EXPECT_FALSE(nlohmann::json::parse(json.out, nullptr, false).is_discarded()) << json.out;

    // A name that the files written beside OUT cannot carry is refused, and
    // named escaped; one they can is carried percent-encoded.
    const ToolRun gltf = runTool(kExport, {square, dir.file(std::string("out") + row.bytes + ".gltf")});
    EXPECT_EQ(gltf.status, row.gltfStatus) << gltf.err;
    EXPECT_EQ(rawByteIn(gltf.out), "") << gltf.out;
    EXPECT_EQ(rawByteIn(gltf.err), "") << gltf.err;
    if (row.gltfStatus == 2) {
        EXPECT_TRUE(contains(gltf.err, "out" + std::string(row.shown) + ".gltf': its name holds ")) << gltf.err;
    } else {
        EXPECT_TRUE(contains(gltf.out, "out" + std::string(row.shown) + ".gltf: gltf2, ")) << gltf.out;
        const std::vector<uint8_t> written = readWholeFile(dir.file(std::string("out") + row.bytes + ".gltf"));
        const nlohmann::json document = nlohmann::json::parse(written.begin(), written.end(), nullptr, false);
        ASSERT_FALSE(document.is_discarded());
        EXPECT_EQ(document["buffers"][0]["uri"], std::string("out") + row.inUri + ".bin");
    }
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNames, testing::ValuesIn(kHostileNames), RowNamedByWhat());

}  // namespace
