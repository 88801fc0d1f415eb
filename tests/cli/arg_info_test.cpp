// arg-info on fixture folders and files, as a user runs it, and its walk of
// the reader's tree checked in-process against every cut of a rich file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

#include "io/platform.h"
#include "tests/cli/cli_support.h"
#include "tools/arg_info/examine.h"

namespace {

using Json = nlohmann::json;
using namespace fixture;

// Tests that go through runTool start this program as a process of its own and see its exit status
// and output. The walk and texture tests call examine() and examineTexture() in-process instead,
// where single report fields can be compared.
const std::string kArgInfo = ARG_INFO_BINARY;

// A file with every table of the format filled, built record by record. The
// table named `poison` gets the count -1, and its offset is kept.
class RichFile {
public:
    // `poison` must be spelled as build() spells the table's path, for instance
    // "nodes[0].children[0].keySets[0].keysB". A path that build() never passes to count() leaves
    // the file whole and poisonOffset at -1, as does leaving the argument out.
    RichFile(uint32_t version, std::string poison = "") : version_(version), poison_(std::move(poison)) {}

    // Appends the tables in the order the reader takes them, each count directly before its
    // records. The two offset fields are set on the way, so they mean nothing until build() has
    // run.
    Bytes build() {
        Bytes b = modelHeader(version_, "ArG00", "rich");
        count(b, "attributeSets", 2);
        for (int set = 0; set < 2; ++set) {
            b.append(attributeSetFixedImage({"set", 1, 2, 3, {4, 5, 6}}));
            // The first set has two attributes and the second none, so a filled and an empty
            // nested table are both covered. The totals expected further down count 2 + 0 = 2
            // attributes; the list items below follow the same pattern.
            const int attributes = set == 0 ? 2 : 0;
            count(b, "attributeSets[" + std::to_string(set) + "].attributes", attributes);
            for (int a = 0; a < attributes; ++a) b.append(attributeImage({"attribute", 7, filled(8)}));
        }
        count(b, "nodes", 1);
        node(b, "nodes[0]", 2);
        const int faces = 2;
        count(b, "faces", faces);
        // Both faces use material index 2 and the vertices 0, 1 and 2. That is why three vertices
        // and three texture entries follow: with fewer, the uncut file would report problems of
        // its own.
        for (int f = 0; f < faces; ++f) b.append(faceImage(version_, meshFace(2, {0, 1, 2})));
        count(b, "vertices", 3);
        for (int v = 0; v < 3; ++v) b.append(vertexImage({float(v), 1, 2, {}, {}, 0}));
        count(b, "textureEntries", 3);
        for (int t = 0; t < 3; ++t) b.append(textureEntryImage({"entry", 0, 0xDEADBEEF, {}}));
        count(b, "valueEntries", 1);
        b.append(valueEntryImage("value", 1, 2));
        count(b, "listEntries", 2);
        for (int l = 0; l < 2; ++l) {
            b.append(listEntryFixedImage({"list", 1, {0, 1, 2, 3, 4, 5}, 0xFFFFFFFF}));
            const int items = l == 0 ? 2 : 0;
            count(b, "listEntries[" + std::to_string(l) + "].items", items);
            for (int i = 0; i < items; ++i) b.append(listItemImage(1, 2));
        }
        // Narrow files end after the list entries. A test that poisons "labelEntries" therefore
        // has to build with kWide, or the path never comes up.
        if (version_ >= kWide) {
            count(b, "labelEntries", 1);
            b.append(labelEntryImage("label", 1));
        }
        return b;
    }

    // Offset of the first byte of the poisoned count, not of the records behind it. It stays -1
    // when no table matched, which tests use to catch a misspelt path.
    int64_t poisonOffset = -1;
    // Where the texture entries' records start: past the parts the viewer draws from.
    int64_t drawnPartsEnd = -1;

private:
    // A node with one named block, `children` plain children of which the
    // first has a key set with 1, 2 and 0 keys, and one empty key set.
    void node(Bytes& b, const std::string& path, int children) {
        b.append(nodeFixedImage({"node", 1, filled(2), 3, filled(4), filled(5), filled(6)}));
        count(b, path + ".namedBlocks", 1);
        b.append(namedBlockImage("block", filled(7)));
        count(b, path + ".children", children);
        // The children are written between their count and this node's own key sets, so a node's
        // key sets come after its whole subtree. The recursion passes 0 children, which ends it
        // one level down: one root and two children, three nodes in all.
        for (int c = 0; c < children; ++c) node(b, path + ".children[" + std::to_string(c) + "]", 0);
        // Keys go to a single node, picked by its exact path. Renaming the path scheme above
        // without this string would silently drop all the keys from the file.
        const bool keys = path == "nodes[0].children[0]";
        count(b, path + ".keySets", 1);
        b.u16(0xFFFF);  // the key set's word
        count(b, path + ".keySets[0].keysA", keys ? 1 : 0);
        if (keys) b.append(keyImage(1, {}));
        count(b, path + ".keySets[0].keysB", keys ? 2 : 0);
        if (keys) b.append(keyImage(2, {})).append(keyImage(3, {}));
        count(b, path + ".keySets[0].keysC", 0);
    }

    // Every count of the file goes through here, which is what makes each table addressable by its
    // path. Only the number written changes for a poisoned table: the caller still appends the
    // real records, so the bytes after the bad count stay as they were.
    void count(Bytes& b, const std::string& path, int32_t n) {
        // The 4 covers the count itself, which the viewer needs as well as the faces and vertices.
        // A file that ends exactly here, with its count complete and no entry following, already
        // counts as drawn whole.
        if (path == "textureEntries") drawnPartsEnd = int64_t(b.size()) + 4;
        if (path == poison_) {
            poisonOffset = int64_t(b.size());
            n = -1;
        }
        b.i32(n);
    }

    uint32_t version_;
    std::string poison_;
};

// Tries each length from the empty file to the complete one, for both layouts, since faces and the
// closing label table depend on the version. Every cut must be reported with its exact offset, and
// as a note or a problem depending on whether it spares what is drawn.
TEST(ArgInfoWalk, EveryCutOfARichFileIsLocatedWhereTheReaderLeftIt) {
    TempDir dir;
    for (uint32_t version : {kNarrow, kWide}) {
        SCOPED_TRACE(version);
        RichFile rich(version);
        const Bytes full = rich.build();
        for (size_t length = 0; length <= full.size(); ++length) {
            SCOPED_TRACE(length);
            const std::string path = dir.write("cut.arg", full.prefix(length));
            const ModelReport report = examine(path);
            // Fatal checks guard the rest: once a file was not opened, or the walk disagrees with
            // the reader, the other fields would only produce follow-on failures for hundreds of
            // lengths.
            ASSERT_TRUE(report.opened);
            // The walk of the tree accounts for every byte the reader asked for.
            ASSERT_EQ(report.walkMismatch, "");
            // The version takes 4 bytes and the magic 5, so 9 bytes are the least that can be
            // recognised. Past that a short file still loads with result 0, and only the
            // truncation record tells that something is absent.
            EXPECT_EQ(report.loadResult, length >= 9 ? 0 : 1);
            EXPECT_EQ(report.bytesDelivered, int64_t(length));
            if (length == full.size()) {
                EXPECT_FALSE(report.truncation);
                EXPECT_TRUE(report.problems.empty());
                // For the whole file the reader asks for exactly its size. A larger sum would mean
                // that it reads past the last table, a smaller one that a table is left unread.
                EXPECT_EQ(report.bytesRequested, int64_t(full.size()));
            } else {
                // Has to be fatal, because the truncation is dereferenced right below.
                ASSERT_TRUE(report.truncation);
                // The cut lies inside the part that the report names.
                EXPECT_LE(report.truncation->offset, int64_t(length));
                const std::string cut = "ends at offset " + std::to_string(length);
                // Cut past what the viewer draws from, the file is drawn whole: a note, no problem.
                if (int64_t(length) >= rich.drawnPartsEnd) {
                    EXPECT_TRUE(report.problems.empty());
                    EXPECT_TRUE(std::any_of(report.notes.begin(), report.notes.end(), [&](const std::string& note) {
                        return contains(note, cut) && contains(note, "so it draws the whole model");
                    }));
                } else {
                    EXPECT_TRUE(std::any_of(report.problems.begin(), report.problems.end(),
                                            [&](const Problem& p) { return contains(p.text, cut); }));
                }
            }
        }
    }
}

// Checks the totals that examine() adds up over all the places where a table occurs, and the order
// in which it lists them.
TEST(ArgInfoWalk, CountsEveryTableOfTheRichFile) {
    TempDir dir;
    const ModelReport report = examine(dir.write("rich.arg", RichFile(kWide).build().data()));
    ASSERT_EQ(report.loadResult, 0);
    // Nested tables are summed over their parents. The root and its two children each have one
    // named block and one key set, which gives 3 and 3, while "nodes" counts just the one
    // top-level node. keysC is listed although it holds no record.
    const std::vector<std::pair<std::string, int64_t>> expected = {
        {"attributeSets", 2}, {"attributes", 2}, {"nodes", 1},       {"namedBlocks", 3},  {"children", 2},
        {"keySets", 3},       {"keysA", 1},      {"keysB", 2},       {"keysC", 0},        {"faces", 2},
        {"vertices", 3},      {"textureEntries", 3}, {"valueEntries", 1}, {"listEntries", 2}, {"items", 2},
        {"labelEntries", 1}};
    // Fatal, since the loop indexes report.tables by the length of the expected list.
    ASSERT_EQ(report.tables.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(report.tables[i].table, expected[i].first);
        EXPECT_EQ(report.tables[i].records, expected[i].second) << expected[i].first;
    }
    // Unlike the "nodes" table with its 1 record, this counts the whole tree: 1 root + 2 children
    // = 3, spread over two levels as {1, 2}.
    EXPECT_EQ(report.nodes, 3);
    EXPECT_EQ(report.nodeDepth, 2);
    EXPECT_EQ(report.nodesPerLevel, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(report.name, "rich");
    EXPECT_EQ(report.magic, "ArG00");
}

// A count of -1 is placed in one table at a time, and the failure must name that table by its full
// path with the offset of the count. The list mixes top-level, nested and normally empty tables,
// since a bad count has to be caught whether or not records follow.
TEST(ArgInfoWalk, NamesTheTableWhoseCountStoppedTheReader) {
    const char* const kTables[] = {
        "attributeSets",
        "attributeSets[1].attributes",
        "nodes[0].namedBlocks",
        "nodes[0].children[0].keySets[0].keysB",
        "nodes[0].children[1].keySets",
        "nodes[0].keySets[0].keysC",
        "faces",
        "vertices",
        "listEntries[0].items",
        "labelEntries",
    };
    TempDir dir;
    for (const char* table : kTables) {
        SCOPED_TRACE(table);
        RichFile file(kWide, table);
        const Bytes bytes = file.build();
        // Guards against a path that RichFile does not write. Without it the file would be whole,
        // and the failure would show up later as a puzzling load result.
        ASSERT_GE(file.poisonOffset, 0);
        const ModelReport report = examine(dir.write("poisoned.arg", bytes.data()));
        EXPECT_EQ(report.loadResult, 1);
        EXPECT_EQ(report.walkMismatch, "");
        ASSERT_TRUE(report.failure);
        EXPECT_EQ(report.failure->where.table, table);
        // -1 stands for the count of the table as opposed to one of its records, where the index
        // would start from 0.
        EXPECT_EQ(report.failure->where.record, -1);
        EXPECT_EQ(report.failure->where.offset, file.poisonOffset);
        EXPECT_TRUE(contains(report.failure->reason, "negative")) << report.failure->reason;
    }
}

// The renderer's alpha test compares in 8 bits, where its cut-off 0.1 is
// 26/255: arg-info counts the pixels it drops by the same measure.
TEST(ArgInfoTextures, CountsThePixelsThatTheAlphaTestDrops) {
    // The alphas sit on both sides of the cut-off. 26 itself is dropped and 27 is kept, so {0, 25,
    // 26, 27} loses three of four pixels, 75%, and {26, 27, 128, 255} loses one, 25%.
    const struct {
        std::vector<uint8_t> alphas;  // of a 2 by 2 32-bit image
        const char* note;             // empty: no note
    } kCases[] = {
        {{0, 25, 26, 27}, "75% of its pixels"},
        {{26, 27, 128, 255}, "25% of its pixels"},
        {{27, 27, 255, 255}, ""},
    };
    TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.note);
        Bytes file = tgaHeader(kImageTypeTrueColour, 2, 2, 32);
        // The alpha is the fourth byte of a pixel, after the three colour bytes. Those stay the
        // same throughout, so only the alpha can make a difference to the note.
        for (uint8_t alpha : c.alphas) file.u8(10).u8(20).u8(30).u8(alpha);
        const TextureFile texture = examineTexture(dir.write("alpha.tga", file.data()));
        ASSERT_TRUE(texture.accepted) << texture.reason;
        // With no pixel dropped there must be no note of any kind, not merely none about alpha.
        if (*c.note == '\0') {
            EXPECT_TRUE(texture.notes.empty());
        } else {
            ASSERT_EQ(texture.notes.size(), 1u);
            EXPECT_TRUE(contains(texture.notes[0], c.note)) << texture.notes[0];
        }
    }
}

// ---- The program ----

struct FolderCase {
    const char* what;
    std::function<void(const TempDir&)> change;  // applied to a complete square folder
    // 0 when everything is drawn, 1 when the report has problems, 3 when the model cannot be
    // opened. Status 2 is kept for bad usage and does not occur here.
    int status;
    // Fragments that must all appear on standard error, in any order. It stays empty for status 0,
    // where standard error has to be empty altogether.
    std::vector<std::string> stderrHas;
};

TEST(ArgInfo, ReportsTheFaultOfEachBrokenFolderWithItsStatus) {
    // The sums follow the layout of the square file: its face count lies at 81, then come 4 bytes
    // of count, two faces of 116 bytes, 4 bytes of count, four vertices of 30 bytes, and the count
    // of texture entries at 441. So 81 + 4 + 116 + 50 = 251 is 50 bytes into the second face,
    // record 1, and 441 + 2 = 443 is halfway through the last count.
    const FolderCase kCases[] = {
        {"a complete folder", [](const TempDir&) {}, 0, {}},
        {"no model file", [](const TempDir& d) { std::remove(d.file("head7.arg").c_str()); }, 3,
         {"head7.arg: cannot open"}},
        {"a model cut inside its second face",
         [](const TempDir& d) { d.write("head7.arg", squareFile().prefix(81 + 4 + 116 + 50)); }, 1,
         {"head7.arg", "ends at offset 251", "table faces, record 1"}},
        // Past the count of texture entries the viewer draws the whole square.
        {"a model cut inside its texture entries",
         [](const TempDir& d) { d.write("head7.arg", squareFile().prefix(81 + 4 + 2 * 116 + 4 + 4 * 30 + 4 + 1500)); },
         0, {}},
        {"a model cut inside its count of texture entries",
         [](const TempDir& d) { d.write("head7.arg", squareFile().prefix(81 + 4 + 2 * 116 + 4 + 4 * 30 + 2)); }, 1,
         {"head7.arg", "ends at offset 443", "table textureEntries"}},
        {"a vertex count of -1",
         [](const TempDir& d) {
             Bytes b = squareFile();
             std::vector<uint8_t> bytes = b.data();
             // 81 + 4 + 232 = 317, the first byte of the vertex count and the offset the message
             // must give. Four bytes of 0xFF make -1 in a 32-bit signed integer whatever the byte
             // order.
             const size_t at = 81 + 4 + 2 * 116;
             bytes[at] = bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0xFF;
             d.write("head7.arg", bytes);
         },
         1, {"did not load", "negative", "table vertices", "offset 317"}},
        {"a face count past the reader's limit",
         [](const TempDir& d) { d.write("head7.arg", modelHeader(kWide).i32(0).i32(0).i32(100000000).data()); }, 1,
         {"256 MiB", "table faces"}},
        {"a wrong magic", [](const TempDir& d) { d.write("head7.arg", modelHeader(kWide, "arg01").data()); }, 1,
         {"magic is \"arg01\""}},
        {"a version above the newest", [](const TempDir& d) { d.write("head7.arg", modelHeader(65539).data()); }, 1,
         {"version 65539"}},
        {"the texture of the faces missing", [](const TempDir& d) { std::remove(d.file("3ds_tez3.tga").c_str()); },
         1, {"3ds_tez3.tga: the file is missing", "bad tga", "2 faces are drawn without an image"}},
        {"a run-length encoded texture",
         [](const TempDir& d) { d.write("3ds_tez3.tga", tgaHeader(kImageTypeRunLength, 2, 2, 24).data()); }, 1,
         {"3ds_tez3.tga: run-length encoded"}},
        {"a 16-bit texture",
         [](const TempDir& d) { d.write("3ds_tez3.tga", tgaHeader(kImageTypeTrueColour, 2, 2, 16).fill(8).data()); },
         1, {"3ds_tez3.tga: pixel depth"}},
        {"a texture short of pixel bytes",
         [](const TempDir& d) { d.write("3ds_tez3.tga", solidTga(2, 2, 24, 255, 0, 0).prefix(kTgaHeaderLength + 11)); }, 1,
         {"3ds_tez3.tga: pixel data short", "needs 12 bytes", "says nothing"}},
        {"an eye texture missing that no face uses", [](const TempDir& d) { std::remove(d.file("3ds_tez1.tga").c_str()); },
         0, {}},
        {"a face naming a vertex past the table",
         [](const TempDir& d) {
             // Only the index 7 is wrong here: it lies past the three vertices 0 to 2. The three
             // texture entries keep material index 2 valid, so the message cannot come from the
             // material.
             MeshFile bad;
             bad.faces = {meshFace(2, {0, 1, 7})};
             bad.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
             bad.textureEntries = 3;
             d.write("head7.arg", meshFile(bad).data());
         },
         1, {"1 face names a vertex outside the vertex table"}},
        {"faces of a material without a texture entry", [](const TempDir& d) { d.write("head7.arg", squareFile(3, 5).data()); },
         1, {"material index 5 have no texture entry"}},
        {"a node tree past the reader's depth",
         [](const TempDir& d) { d.write("head7.arg", chainFile(1025).data()); },
         1, {"deeper than 1024 levels"}},
    };
    for (const FolderCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for every case, because the changes delete and overwrite files and would
        // otherwise add up from one case to the next.
        TempDir folder;
        writeSquareFolder(folder);
        c.change(folder);
        const ToolRun run = runTool(kArgInfo, {folder.path()});
        EXPECT_EQ(run.status, c.status) << run.err << run.out;
        for (const std::string& part : c.stderrHas) EXPECT_TRUE(contains(run.err, part)) << part << "\n" << run.err;
        // A good folder has to be quiet as well as successful: the verdict goes to standard output
        // and nothing goes to standard error.
        if (c.status == 0) {
            EXPECT_TRUE(contains(run.out, "verdict: the folder displays completely")) << run.out;
            EXPECT_EQ(run.err, "");
        }
    }
}

// One faulty texture in an otherwise good folder, so the JSON shows accepted and refused textures
// side by side and exactly one problem.
TEST(ArgInfo, JsonHoldsTheSameReport) {
    TempDir folder;
    writeSquareFolder(folder);
    folder.write("3ds_tez3.tga", tgaHeader(kImageTypeRunLength, 2, 2, 24).data());
    const ToolRun run = runTool(kArgInfo, {folder.path(), "--json"});
    EXPECT_EQ(run.status, 1);
    // parse() throws on anything before or after the JSON value, so this also proves that the
    // option leaves no report text on standard output.
    const Json j = Json::parse(run.out);
    // The model itself loads, although the exit status is 1: the status follows the problems of
    // the whole folder, not just the load result.
    EXPECT_EQ(j["loadResult"], 0);
    EXPECT_EQ(j["version"], 65538);
    EXPECT_EQ(j["name"], "fixture");
    EXPECT_EQ(j["mesh"]["faces"], 2);
    EXPECT_EQ(j["mesh"]["vertices"], 4);
    EXPECT_EQ(j["mesh"]["boundingBox"]["min"], Json::parse("[-100, -100, 0]"));
    EXPECT_EQ(j["mesh"]["boundingBox"]["max"], Json::parse("[100, 100, 0]"));
    ASSERT_EQ(j["mesh"]["materials"].size(), 1u);
    EXPECT_EQ(j["mesh"]["materials"][0]["materialIndex"], 2);
    EXPECT_EQ(j["mesh"]["materials"][0]["faces"], 2);
    EXPECT_EQ(j["mesh"]["materials"][0]["slot"], 2);
    EXPECT_EQ(j["mesh"]["materials"][0]["file"], "3ds_tez3.tga");
    EXPECT_EQ(j["mesh"]["materials"][0]["entryName"], "entry 2");
    EXPECT_EQ(j["mesh"]["facesOutOfRange"]["count"], 0);
    ASSERT_EQ(j["textures"].size(), 8u);
    EXPECT_EQ(j["textures"][7]["file"], "3ds_tez0.tga");
    EXPECT_EQ(j["textures"][0]["accepted"], true);
    // textures is indexed by slot, and slot 2 holds 3ds_tez3.tga, the file overwritten above. Its
    // header is reported even though the image is refused.
    EXPECT_EQ(j["textures"][2]["header"]["imageType"], 10);
    EXPECT_EQ(j["textures"][2]["accepted"], false);
    // A texture may be absent without being a problem when no face uses its slot. Both faces use
    // slot 2, so the problem list below still has a single entry.
    EXPECT_EQ(j["textures"][3]["present"], false);
    EXPECT_EQ(j["textures"][3]["loadedByViewer"], false);
    EXPECT_EQ(j["displaysCompletely"], false);
    ASSERT_EQ(j["problems"].size(), 1u);
    EXPECT_TRUE(contains(j["problems"][0]["file"], "3ds_tez3.tga"));
}

// The loader reads every image bottom row first, whatever the descriptor's
// origin bit says: a texture stored top-to-bottom shows upside down, and
// the report says so while the folder still displays completely.
TEST(ArgInfo, ATextureStoredTopToBottomIsSaidToShowUpsideDown) {
    TempDir folder;
    writeSquareFolder(folder);
    TgaFields fields = tgaFields(kImageTypeTrueColour, 2, 2, 24);
    // Sets just the origin bit. The pixel data stays complete, 2 * 2 pixels of 3 bytes = 12, so
    // the file is accepted and the orientation is all there is to remark on.
    fields.descriptor = 0x20;
    folder.write("3ds_tez3.tga", rampTga(fields, 12).data());
    const ToolRun run = runTool(kArgInfo, {folder.path()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "note: it is stored top-to-bottom (the origin bit 0x20 of its descriptor is set), "
                                  "but the viewer ignores the bit and takes the first stored row for the bottom "
                                  "(t = 0), so it shows the image upside down"))
        << run.out;
    // The same fact is told a second time from the model's side, with the slot and the number of
    // faces affected. The first note describes the file alone.
    EXPECT_TRUE(contains(run.out, "note: 3ds_tez3.tga (slot 2): stored top-to-bottom, so the viewer shows it upside "
                                  "down on 2 faces"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "verdict: the folder displays completely; 1 texture shows upside down (see the notes)"))
        << run.out;
    const Json j = Json::parse(runTool(kArgInfo, {folder.path(), "--json"}).out);
    EXPECT_EQ(j["textures"][2]["storedTopToBottom"], true);
    EXPECT_EQ(j["textures"][1]["storedTopToBottom"], false);
    EXPECT_EQ(j["texturesShownUpsideDown"], 1);
    EXPECT_EQ(j["displaysCompletely"], true);
}

// Names are bytes: the JSON keeps those that are UTF-8 as they are and
// replaces only the rest; the text report writes both as \xNN.
TEST(ArgInfo, JsonKeepsNamesThatAreUtf8AndReplacesOnlyOtherBytes) {
    TempDir folder;
    writeSquareFolder(folder);
    MeshFile square;
    // Holds a two-byte and a three-byte UTF-8 sequence, then 0xFF, which UTF-8 never contains. A
    // hex escape in C++ swallows every hex digit that follows it, so the character after each one
    // must not be such a digit: the p, the spaces and the exclamation mark serve for that.
    square.name = "K\xc3\xb6pfchen \xe2\x9c\x93 \xff!";
    square.faces = {meshFace(2, {0, 1, 2}, {0, 0, 1, 0, 1, 1}), meshFace(2, {0, 2, 3}, {0, 0, 1, 1, 0, 1})};
    square.vertices = {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}};
    square.textureEntries = 3;
    folder.write("head7.arg", meshFile(square).data());
    const ToolRun json = runTool(kArgInfo, {folder.path(), "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(contains(json.out, "\"name\": \"K\xc3\xb6pfchen \xe2\x9c\x93 \xef\xbf\xbd!\"")) << json.out;
    EXPECT_EQ(Json::parse(json.out)["name"], "K\xc3\xb6pfchen \xe2\x9c\x93 \xef\xbf\xbd!");
    const ToolRun text = runTool(kArgInfo, {folder.path()});
    // The doubled backslashes ask for literal \xNN text. Here even the valid sequences are escaped
    // byte by byte, so the original name can be recovered exactly, which the JSON does not allow.
    EXPECT_TRUE(contains(text.out, "name: \"K\\xc3\\xb6pfchen \\xe2\\x9c\\x93 \\xff!\"")) << text.out;
}

TEST(ArgInfo, AFileAloneIsReportedWithoutTextures) {
    TempDir dir;
    const std::string path = dir.write("other.arg", squareFile().data());
    const ToolRun run = runTool(kArgInfo, {path, "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    const Json j = Json::parse(run.out);
    // The folder key stays present as null, while the textures key is left out entirely. Readers
    // of the JSON have to test for the two differently.
    EXPECT_TRUE(j["folder"].is_null());
    EXPECT_FALSE(j.contains("textures"));
    EXPECT_EQ(j["displaysCompletely"], true);
}

// A file cut short, given alone: drawn whole when the cut spares the faces,
// the vertices and the count of texture entries, else a problem.
TEST(ArgInfo, SaysWhatTheViewerDrawsOfACutFile) {
    // The offsets work out as 445 + 1094 + 10 = 1549, 10 bytes into the second entry of 1094
    // bytes; 445, right behind the count of entries; and 321 + 3 * 30 + 7 = 418, inside vertex
    // record 3. The last cut gives two problems, since the count of texture entries is lost too
    // and the faces' material finds a mesh with 0 entries.
    const struct {
        const char* what;
        size_t length;
        int status;
        std::vector<std::string> outHas;
    } kCases[] = {
        {"cut inside the second texture entry", 81 + 4 + 2 * 116 + 4 + 4 * 30 + 4 + 1094 + 10, 0,
         {"note: the file ends at offset 1549, inside section mesh, table textureEntries, record 1",
          "past the faces, vertices and texture count that the viewer draws from, so it draws the whole model",
          "verdict: the model file is cut short, but every face can be drawn"}},
        {"cut just past the count of texture entries", 81 + 4 + 2 * 116 + 4 + 4 * 30 + 4, 0,
         {"note: the file ends at offset 445", "so it draws the whole model"}},
        {"cut inside the last vertex", 81 + 4 + 2 * 116 + 4 + 3 * 30 + 7, 1,
         {"problem: ", "the file ends at offset 418, inside section mesh, table vertices, record 3",
          "no texture entry (the mesh has 0)", "verdict: 2 problems"}},
    };
    TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("cut.arg", squareFile().prefix(c.length));
        const ToolRun run = runTool(kArgInfo, {path});
        EXPECT_EQ(run.status, c.status) << run.err << run.out;
        for (const std::string& part : c.outHas) EXPECT_TRUE(contains(run.out, part)) << part << "\n" << run.out;
        // Ties the three answers together: standard error is empty exactly when the status is 0,
        // and the JSON flag below must agree with both.
        EXPECT_EQ(run.err.empty(), c.status == 0) << run.err;
        EXPECT_EQ(Json::parse(runTool(kArgInfo, {path, "--json"}).out)["displaysCompletely"], c.status == 0);
    }
}

TEST(ArgInfo, AnswersHelpVersionAndBadUsage) {
    for (const char* option : {"--help", "--version"}) {
        const ToolRun run = runTool(kArgInfo, {option});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(contains(run.out, "arg-info"));
        EXPECT_EQ(run.err, "");
    }
    EXPECT_TRUE(contains(runTool(kArgInfo, {"--help"}).out, "Exit status"));
    // No path at all, an unknown option, and one path too many. Each must end with status 2 and
    // point the user to --help.
    const std::vector<std::vector<std::string>> kBad = {{}, {"--frobnicate", "x"}, {"a", "b"}};
    for (const auto& args : kBad) {
        const ToolRun run = runTool(kArgInfo, args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(contains(run.err, "--help"));
    }
    const ToolRun missing = runTool(kArgInfo, {"/nonexistent/folder"});
    // A path that cannot be opened is told apart from bad usage by its own status, 3 instead of 2.
    EXPECT_EQ(missing.status, 3);
    EXPECT_TRUE(contains(missing.err, "/nonexistent/folder: cannot open"));
}

// ---- The reader's own reason ----

struct RefusalCase {
    const char* what;
    Bytes file;
    LoadRefusal reason;
    std::string text;   // what arg-info says stopped the reader
    std::string where;  // and where
};

// Each reason the reader gives up for, said as the reader recorded it, in
// the report, on standard error and in the JSON alike. Above all a tiny
// file of nested node tables that passes the load's budget is said to pass
// it, not to have found no memory.
TEST(ArgInfo, SaysTheReadersOwnReasonForEachRefusal) {
    // The largest node count that a single table may have. Each table of this size passes the
    // per-table ceiling, so only the budget for the sum of all tables can refuse the file.
    const int32_t nodes = int32_t(kMaxTableBytes / sizeof(Node));
    // What remains of 512 MiB when the table that runs over is reached: the one root node and its
    // table of `nodes` children are already charged. The limits count sizeof(Node) in memory, not
    // the bytes a node takes in the file, so the expected numbers are computed and not written
    // out.
    const size_t nodesLeft = (size_t(512) << 20) - sizeof(Node) - size_t(nodes) * sizeof(Node);
    const int32_t faces = 100000000;
    const std::string nested = "the count " + std::to_string(nodes) + " needs " +
                               std::to_string(size_t(nodes) * sizeof(Node)) + " bytes, more than the " +
                               std::to_string(nodesLeft) + " bytes left of the 512 MiB the reader allows one " +
                               "load's tables together";
    // Offsets of the plain cases come from the header: version at 0, magic at 4, first count at
    // 73, face count at 81. In the node files a level takes 155 fixed bytes and two counts of 4,
    // 163 in all. The nested count thus lies at 81 + 163 + 159 = 403, and node 1025 of the chain
    // starts at 81 + 1024 * 163 = 166993.
    const RefusalCase kCases[] = {
        {"a version above the newest", modelHeader(65539), LoadRefusal::versionTooNew,
         "version 65539 is above the newest, 65538", "section header, field version, at offset 0"},
        {"a wrong magic", modelHeader(kWide, "arG01"), LoadRefusal::magicWrong,
         "the magic is \"arG01\", not \"arg00\" in any letter case", "section header, field magic, at offset 4"},
        {"a negative attribute-set count", modelHeader(kWide).i32(-3), LoadRefusal::negativeCount,
         "the count -3 is negative", "section attribute sets, table attributeSets, its count, at offset 73"},
        {"a face count over the table ceiling", modelHeader(kWide).i32(0).i32(0).i32(faces),
         LoadRefusal::overTableCeiling,
         "the count 100000000 needs " + std::to_string(size_t(faces) * sizeof(Face)) +
             " bytes, more than the 256 MiB the reader allows one table",
         "section mesh, table faces, its count, at offset 81"},
        {"nested node tables past the load's budget", nestedNodesFile(nodes), LoadRefusal::overLoadBudget, nested,
         "section node tree, table nodes[0].children[0].children, its count, at offset 403"},
        {"a node chain one level too deep", chainFile(1025), LoadRefusal::nodeTooDeep,
         "the node tree nests deeper than 1024 levels, the reader's limit", ", at offset 166993"},
    };
    TempDir dir;
    for (const RefusalCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("refused.arg", c.file.data());
        const ModelReport report = examine(path);
        EXPECT_EQ(report.loadResult, 1);
        EXPECT_EQ(report.readerStop.reason, c.reason);
        EXPECT_EQ(report.walkMismatch, "");
        // Fatal, because the failure is dereferenced in the lines that follow.
        ASSERT_TRUE(report.failure);
        EXPECT_EQ(report.failure->reason, c.text);
        EXPECT_TRUE(contains(describeLocation(report.failure->where), c.where)) << describeLocation(report.failure->where);

        const ToolRun run = runTool(kArgInfo, {path});
        EXPECT_EQ(run.status, 1);
        // The newline in the expected text pins the end of the reason, so nothing may be added
        // after it. On standard error the location follows in brackets instead.
        EXPECT_TRUE(contains(run.out, "reader stopped: " + c.text + "\n")) << run.out;
        EXPECT_TRUE(contains(run.err, "the model did not load (result 1): " + c.text + " (")) << run.err;
        const ToolRun json = runTool(kArgInfo, {path, "--json"});
        EXPECT_EQ(json.status, 1);
        EXPECT_EQ(Json::parse(json.out)["failure"]["reason"], c.text);
    }
}

// A table within every limit of the reader that the system will not give
// memory for: arg-info run with its address space held to 64 MiB, and a
// face table of 232 MB (2,000,000 faces of 116 bytes in the file).
TEST(ArgInfo, SaysATableTheSystemWouldNotGiveCouldNotBeAllocated) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
    const int32_t faces = 2000000;
    // A precondition of the test: above this ceiling the reader would refuse the count before it
    // asked the system for memory, and the reason would be a different one.
    ASSERT_LE(size_t(faces) * sizeof(Face), kMaxTableBytes);
    TempDir dir;
    // The file stops right after the face count, at 85 bytes. The failure expected is that of the
    // allocation, so the table has to be allocated before its first record is read.
    const std::string path = dir.write("huge.arg", modelHeader(kWide).i32(0).i32(0).i32(faces).data());
    const std::string text = "a table of 2000000 records could not be allocated";
    for (const char* format : {"--text", "--json"}) {
        SCOPED_TRACE(format);
        // ulimit -v counts in KiB, so 65536 is 64 MiB. With sh -c the first argument after the
        // script becomes $0, here the program, and the rest become "$@". exec puts the program in
        // the shell's place under the same limit, so the status seen is the program's own.
        std::vector<std::string> args = {"-c", "ulimit -v 65536 && exec \"$0\" \"$@\"", kArgInfo, path};
        // "--text" only labels the default run and is never passed on; the JSON option is the one
        // that is added.
        if (std::string(format) == "--json") args.push_back("--json");
        const ToolRun run = runTool("/bin/sh", args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, "the model did not load (result 1): " + text +
                                          " (section mesh, table faces, its count, at offset 81)"))
            << run.err;
        if (std::string(format) == "--json")
            EXPECT_EQ(Json::parse(run.out)["failure"]["reason"], text);
        else
            EXPECT_TRUE(contains(run.out, "reader stopped: " + text + "\n")) << run.out;
    }
#endif
}

// "--" ends the options of every tool: after it a name that begins with -
// is a folder or file, and the "--" itself is no unknown option.
TEST(ToolCommandLines, DoubleDashEndsTheOptions) {
    TempDir work;
    writeSquareFolder(work.file("-square"));
    // Each tool gets a name that begins with a dash, as input, as output or as both. The second
    // case shows that options are still taken when they stand before the "--".
    const struct {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        const char* written;  // what the run leaves in the folder, or nullptr
    } kCases[] = {
        {"arg-info", kArgInfo, {"--", "-square"}, nullptr},
        {"arg-info, options first", kArgInfo, {"--json", "--", "-square"}, nullptr},
        {"arg-export", ARG_EXPORT_BINARY, {"--", "-square", "-square.glb"}, "-square.glb"},
        {"make-demo-head", MAKE_DEMO_HEAD_BINARY, {"--", "-demo"}, "-demo/head7.arg"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The tools run inside the work folder so that the names can be relative. A full path
        // would begin with a slash, and the dash would never be put to the test.
        const ToolRun run = runTool(c.program, c.args, work.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(contains(run.err, "unknown option")) << run.err;
        if (c.written) {
            EXPECT_TRUE(platform::isRegularFile(work.file(c.written).c_str())) << c.written;
        }
    }
    // Without the "--" the name is an option.
    const ToolRun run = runTool(kArgInfo, {"-square"}, work.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err, "unknown option '-square'")) << run.err;
}

// Names that Windows keeps for devices, and names that end in a dot or a
// space, are ordinary names here: every tool that writes writes them.
TEST(ToolCommandLines, NamesWindowsKeepsAreOrdinaryNamesHere) {
    TempDir work;
    writeSquareFolder(work.file("square"));
    // The smallest useful scene, three vertices and one triangle, as input for the converter.
    writeText(work.file("scene.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // Covers a reserved name as an output file, with and without a foreign extension, as an output
    // folder, and as both levels of a nested folder that the tool has to create. `written` is
    // checked under the exact name, so a tool that altered or trimmed it, such as the dot of
    // "trail.", would fail.
    const struct {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        const char* written;
    } kCases[] = {
        {"arg-export, a device's name", ARG_EXPORT_BINARY, {"square", "aux.glb"}, "aux.glb"},
        {"arg-export, one with any extension", ARG_EXPORT_BINARY, {"square", "nul.txt", "--format", "stl"}, "nul.txt"},
        {"arg-convert, a device's name", ARG_CONVERT_BINARY, {"scene.obj", "LPT9"}, "LPT9/head7.arg"},
        {"arg-convert, a name that ends in a dot", ARG_CONVERT_BINARY, {"scene.obj", "trail."}, "trail./head7.arg"},
        {"make-demo-head, in a folder of a device's name", MAKE_DEMO_HEAD_BINARY, {"Com3/CON"}, "Com3/CON/head7.arg"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(c.program, c.args, work.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(platform::isRegularFile(work.file(c.written).c_str())) << c.written;
    }
}

}  // namespace
