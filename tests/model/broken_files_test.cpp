// Broken model files through the viewer's own reader: the stored corpus with
// its table, the cases too large to store, the complete head cut at every
// byte, and every input the fuzzer ever tripped on.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "io/file_stream.h"
#include "model/model.h"
#include "model/read_table.h"
#include "tests/data/broken/corpus_table.h"
#include "tests/model/load_bytes.h"
#include "tests/support/model_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace fixture;

// One count of the model and the table beside it, reached through the
// records of the fixture head that own it (the first of each table).
struct CountField {
    // Which count a recipe breaks; its numeric value is also compared in expectRefusedCount to
    // tell which counts come later in the file.
    CountAt at;
    // Bytes of one record in memory, not in the file, because the table ceiling limits the memory
    // a count asks for.
    size_t recordSize;
    // Has to hold before count or table is called, since both go through the owner's pointers
    // without checking them.
    std::function<bool(const Model&)> ownerRead;  // the record holding the count exists
    std::function<int32_t(const Model&)> count;
    std::function<const void*(const Model&)> table;
};

const Node& root(const Model& m) { return m.nodeList.nodes[0]; }
const KeySet& keySet(const Model& m) { return root(m).keySets[0]; }

// The keys double as the field part of the stored count files' names, so renaming one breaks the
// lookup for its files. The map is built on the first call and shared by later ones.
const std::map<std::string, CountField>& countFields() {
    // For counts held by the model itself, which exist whether or not anything was read.
    auto always = [](const Model&) { return true; };
    static const std::map<std::string, CountField> fields = {
        {"numAttributeSets", {CountAt::attributeSets, sizeof(AttributeSet), always,
                              [](const Model& m) { return m.numAttributeSets; },
                              [](const Model& m) -> const void* { return m.attributeSets; }}},
        {"numAttributes", {CountAt::attributes, sizeof(Attribute),
                           [](const Model& m) { return m.attributeSets != nullptr; },
                           [](const Model& m) { return m.attributeSets[0].numAttributes; },
                           [](const Model& m) -> const void* { return m.attributeSets[0].attributes; }}},
        {"numNodes", {CountAt::nodes, sizeof(Node), always, [](const Model& m) { return m.nodeList.numNodes; },
                      [](const Model& m) -> const void* { return m.nodeList.nodes; }}},
        {"numNamedBlocks", {CountAt::namedBlocks, sizeof(NamedBlock),
                            [](const Model& m) { return m.nodeList.nodes != nullptr; },
                            [](const Model& m) { return root(m).numNamedBlocks; },
                            [](const Model& m) -> const void* { return root(m).namedBlocks; }}},
        {"numChildren", {CountAt::children, sizeof(Node), [](const Model& m) { return m.nodeList.nodes != nullptr; },
                         [](const Model& m) { return root(m).numChildren; },
                         [](const Model& m) -> const void* { return root(m).children; }}},
        {"numKeySets", {CountAt::keySets, sizeof(KeySet), [](const Model& m) { return m.nodeList.nodes != nullptr; },
                        [](const Model& m) { return root(m).numKeySets; },
                        [](const Model& m) -> const void* { return root(m).keySets; }}},
        {"numKeysA", {CountAt::keysA, sizeof(KeyA), [](const Model& m) { return m.nodeList.nodes && root(m).keySets; },
                      [](const Model& m) { return keySet(m).numKeysA; },
                      [](const Model& m) -> const void* { return keySet(m).keysA; }}},
        {"numKeysB", {CountAt::keysB, sizeof(KeyB), [](const Model& m) { return m.nodeList.nodes && root(m).keySets; },
                      [](const Model& m) { return keySet(m).numKeysB; },
                      [](const Model& m) -> const void* { return keySet(m).keysB; }}},
        {"numKeysC", {CountAt::keysC, sizeof(KeyC), [](const Model& m) { return m.nodeList.nodes && root(m).keySets; },
                      [](const Model& m) { return keySet(m).numKeysC; },
                      [](const Model& m) -> const void* { return keySet(m).keysC; }}},
        {"numFaces", {CountAt::faces, sizeof(Face), always, [](const Model& m) { return m.mesh.geometry.numFaces; },
                      [](const Model& m) -> const void* { return m.mesh.geometry.faces; }}},
        {"numVertices", {CountAt::vertices, sizeof(Vertex), always,
                         [](const Model& m) { return m.mesh.geometry.numVertices; },
                         [](const Model& m) -> const void* { return m.mesh.geometry.vertices; }}},
        {"numTextureEntries", {CountAt::textureEntries, sizeof(TextureEntry), always,
                               [](const Model& m) { return m.mesh.numTextureEntries; },
                               [](const Model& m) -> const void* { return m.mesh.textureEntries; }}},
        {"numValueEntries", {CountAt::valueEntries, sizeof(ValueEntry), always,
                             [](const Model& m) { return m.mesh.numValueEntries; },
                             [](const Model& m) -> const void* { return m.mesh.valueEntries; }}},
        {"numListEntries", {CountAt::listEntries, sizeof(ListEntry), always,
                            [](const Model& m) { return m.mesh.numListEntries; },
                            [](const Model& m) -> const void* { return m.mesh.listEntries; }}},
        {"numItems", {CountAt::items, sizeof(ListItem), [](const Model& m) { return m.mesh.listEntries != nullptr; },
                      [](const Model& m) { return m.mesh.listEntries[0].numItems; },
                      [](const Model& m) -> const void* { return m.mesh.listEntries[0].items; }}},
        {"numLabelEntries", {CountAt::labelEntries, sizeof(LabelEntry), always,
                             [](const Model& m) { return m.mesh.numLabelEntries; },
                             [](const Model& m) -> const void* { return m.mesh.labelEntries; }}},
    };
    return fields;
}

// The tables of the model root and mesh in file order: a failure in one
// leaves every later one unread.
const char* const kTopLevelCounts[] = {"numAttributeSets", "numNodes", "numFaces", "numVertices",
                                       "numTextureEntries", "numValueEntries", "numListEntries",
                                       "numLabelEntries"};

// A refused count: result 1, the count kept as read, its table null, and no
// table after it in the file read.
void expectRefusedCount(const Model& model, const std::string& fieldName, int32_t value) {
    const CountField& field = countFields().at(fieldName);
    // Fatal because count and table below would go through a null pointer. It ends only this
    // helper, and the calling test goes on.
    ASSERT_TRUE(field.ownerRead(model)) << "the record holding " << fieldName << " was not read";
    EXPECT_EQ(field.count(model), value);
    EXPECT_EQ(field.table(model), nullptr);
    for (const char* later : kTopLevelCounts) {
        const CountField& next = countFields().at(later);
        // Skips the refused field itself and the tables before it. This needs CountAt to number
        // the counts in file order: with numNodes refused, numFaces and the tables after it must
        // be empty, while numAttributeSets is left alone.
        if (int(next.at) <= int(field.at)) continue;
        EXPECT_EQ(next.count(model), 0) << later << " was read after the failure";
        EXPECT_EQ(next.table(model), nullptr) << later;
    }
}

// Matches the folder and the table in both directions: each row takes its file out of the set of
// files on disk, and names left over at the end have no row.
TEST(BrokenModelFiles, EveryStoredFileGivesTheResultOfItsTableRow) {
    const std::string folder = brokenCorpusFolder() + "/model";
    std::vector<CorpusRow> rows = corpusRows("Model files");
    // Fatal, so that a table that could not be read is reported as such and not as a folder full
    // of unlisted files.
    ASSERT_GE(rows.size(), 40u) << "the table in tests/data/broken/README.md was not found";
    std::set<std::string> unlisted = filesIn(folder);
    for (const CorpusRow& row : rows) {
        SCOPED_TRACE(row.file + ": " + row.what);
        // erase() returns 0 when the file is missing from the folder and also when an earlier row
        // already named it.
        ASSERT_EQ(unlisted.erase(row.file), 1u) << "listed but not in " << folder;
        ASSERT_TRUE(row.result == "0" || row.result == "1") << row.result;
        Model model;
        EXPECT_EQ(loadFile(model, folder + "/" + row.file).result, std::stoi(row.result));

        // count-<field>-<value>.arg: the named count must be the one refused.
        if (row.file.rfind("count-", 0) == 0) {
            // For count-numFaces-minus1.arg the search from 6 finds the dash at 14, so the field
            // is the 8 characters from 6. The value starts at 15 and is 25 - 14 - 5 = 6 characters
            // long, where 5 covers the dash and the four characters of .arg.
            size_t dash = row.file.find('-', 6);
            std::string field = row.file.substr(6, dash - 6);
            std::string value = row.file.substr(dash + 1, row.file.size() - dash - 5);
            const std::map<std::string, int32_t> values = {
                {"minus1", -1}, {"int32min", INT32_MIN}, {"int32max", INT32_MAX}};
            // Both lookups below use at(), so an unknown field or value is reported here instead
            // of thrown.
            ASSERT_EQ(countFields().count(field), 1u) << field;
            ASSERT_EQ(values.count(value), 1u) << value;
            expectRefusedCount(model, field, values.at(value));
        }
    }
    // The message is evaluated only when the check fails, so begin() is never read from an empty
    // set.
    EXPECT_TRUE(unlisted.empty()) << "a file without a row in the table: " << *unlisted.begin();
}

TEST(BrokenModelFiles, EveryCountJustOverTheTableCeilingIsRefused) {
    for (const auto& [name, field] : countFields()) {
        SCOPED_TRACE(name);
        // The smallest count whose table no longer fits: with a ceiling of, say, 100 bytes and
        // records of 30, 100 / 30 + 1 = 4 records need 120 bytes while 3 need 90.
        const int32_t count = int32_t(kMaxTableBytes / field.recordSize + 1);
        HeadRecipe recipe;
        recipe.broken = field.at;
        recipe.brokenCount = count;
        Model model;
        EXPECT_EQ(loadBytes(model, headModelFile(recipe).data()).result, 1);
        expectRefusedCount(model, name, count);
    }
}

TEST(BrokenModelFiles, NodeChainDeeperThanTheLimitIsRefused) {
    Model deepest;
    // The limit itself is allowed: a chain of exactly kMaxNodeDepth nodes loads, one more is
    // refused.
    ASSERT_EQ(loadBytes(deepest, chainFile(kMaxNodeDepth).data()).result, 0);
    const Node* node = deepest.nodeList.nodes;
    // The first node is level 1 and each step down to an only child adds one; the last node has no
    // children and ends the walk.
    int depth = 1;
    for (; node->numChildren == 1; node = node->children) ++depth;
    EXPECT_EQ(depth, kMaxNodeDepth);

    Model tooDeep;
    EXPECT_EQ(loadBytes(tooDeep, chainFile(kMaxNodeDepth + 1).data()).result, 1);
    // Faces and texture entries come after the nodes in the file, so the refusal leaves them
    // unread.
    EXPECT_EQ(tooDeep.mesh.geometry.faces, nullptr);
    EXPECT_EQ(tooDeep.mesh.numTextureEntries, 0);
}

// A tiny file whose nested tables each stay under the table ceiling but
// together would pass the budget of one load: the root's children take one
// ceiling, the first child's children another, plus the root itself.
TEST(BrokenModelFiles, NestedTablesPastTheLoadBudgetAreRefused) {
    // Rounded down, so each table alone passes the per-table check and only their sum can fail.
    const int32_t ceiling = int32_t(kMaxTableBytes / sizeof(Node));
    // Guards the premise: if the limits changed so that both tables fit the budget, the test would
    // no longer show anything.
    ASSERT_GT(2 * size_t(ceiling) * sizeof(Node) + sizeof(Node), kMaxModelBytes);
    const Bytes file = nestedNodesFile(ceiling);
    // A table is allocated from its count before its records are read, so a file this small can
    // ask for two tables at the ceiling.
    ASSERT_EQ(file.size(), 407u);

    // Twice: a refused load must not use up the budget of the next one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Model model;
        EXPECT_EQ(loadBytes(model, file.data()).result, 1);
        // The first table of children was within the budget and stays in the model with its count;
        // the second keeps its count but has no table. The asserts are fatal because the lines
        // after them index into these tables.
        ASSERT_NE(model.nodeList.nodes, nullptr);
        EXPECT_EQ(root(model).numChildren, ceiling);
        ASSERT_NE(root(model).children, nullptr);
        EXPECT_EQ(root(model).children[0].numChildren, ceiling);
        EXPECT_EQ(root(model).children[0].children, nullptr);
    }
}

TEST(BrokenModelFiles, OneTableAtTheCeilingStillLoadsEveryTime) {
    // The texture-entry count is the last four bytes: every entry keeps its defaults.
    const int32_t ceiling = int32_t(kMaxTableBytes / sizeof(TextureEntry));
    Bytes file = modelHeader(65538);
    // The zeros are attribute sets, nodes, faces and vertices. The file ends after the last count,
    // and running out of bytes is no failure here, so the result is 0.
    file.i32(0).i32(0).i32(0).i32(0).i32(ceiling);
    // A budget that carried over from load to load would run out within these rounds, since it
    // holds no more than about two tables at the ceiling.
    for (int round = 0; round < 3; ++round) {
        Model model;
        EXPECT_EQ(loadBytes(model, file.data()).result, 0);
        EXPECT_EQ(model.mesh.numTextureEntries, ceiling);
        EXPECT_NE(model.mesh.textureEntries, nullptr);
    }
}

// Every table of the tree is null exactly when its count is 0, and never
// longer than in the complete file; returns the number of records seen.
template <class Record>
size_t checkTable(int32_t count, const Record* table, int32_t fullCount, const char* what) {
    EXPECT_GE(count, 0) << what;
    EXPECT_LE(count, fullCount) << what;
    EXPECT_EQ(table != nullptr, count > 0) << what;
    // The checks above do not stop the walk, so a table is counted only when it is there; a
    // negative count with no table adds 0.
    return table ? size_t(count) : 0;
}

// Walks the tables from the root down and adds up their records. The limits passed are the counts
// of the fixture head, so this serves files cut from that head and no others.
size_t checkTree(const Model& m) {
    size_t records = checkTable(m.numAttributeSets, m.attributeSets, 2, "attribute sets");
    // Loop guards test the table pointer as well as the count: a failed check only reports, and
    // the walk goes on.
    for (int32_t i = 0; m.attributeSets && i < m.numAttributeSets; ++i)
        records += checkTable(m.attributeSets[i].numAttributes, m.attributeSets[i].attributes, 1, "attributes");
    records += checkTable(m.nodeList.numNodes, m.nodeList.nodes, 1, "nodes");
    // A std::function rather than auto, because the lambda calls itself by name.
    std::function<void(const Node&)> node = [&](const Node& n) {
        records += checkTable(n.numNamedBlocks, n.namedBlocks, 1, "named blocks");
        records += checkTable(n.numChildren, n.children, 1, "children");
        records += checkTable(n.numKeySets, n.keySets, 1, "key sets");
        for (int32_t i = 0; n.children && i < n.numChildren; ++i) node(n.children[i]);
        for (int32_t i = 0; n.keySets && i < n.numKeySets; ++i) {
            records += checkTable(n.keySets[i].numKeysA, n.keySets[i].keysA, 1, "keys A");
            records += checkTable(n.keySets[i].numKeysB, n.keySets[i].keysB, 1, "keys B");
            records += checkTable(n.keySets[i].numKeysC, n.keySets[i].keysC, 1, "keys C");
        }
    };
    for (int32_t i = 0; m.nodeList.nodes && i < m.nodeList.numNodes; ++i) node(m.nodeList.nodes[i]);
    const Mesh& mesh = m.mesh;
    records += checkTable(mesh.geometry.numFaces, mesh.geometry.faces, 2, "faces");
    records += checkTable(mesh.geometry.numVertices, mesh.geometry.vertices, 4, "vertices");
    records += checkTable(mesh.numTextureEntries, mesh.textureEntries, 3, "texture entries");
    records += checkTable(mesh.numValueEntries, mesh.valueEntries, 1, "value entries");
    records += checkTable(mesh.numListEntries, mesh.listEntries, 1, "list entries");
    for (int32_t i = 0; mesh.listEntries && i < mesh.numListEntries; ++i)
        records += checkTable(mesh.listEntries[i].numItems, mesh.listEntries[i].items, 2, "items");
    records += checkTable(mesh.numLabelEntries, mesh.labelEntries, 1, "label entries");
    return records;
}

TEST(BrokenModelFiles, CompleteHeadCutAtEveryByteLoadsAsFarAsItGoes) {
    TempDir dir;
    for (uint32_t version : {65537u, 65538u}) {
        HeadRecipe recipe;
        recipe.version = version;
        const Bytes file = headModelFile(recipe);
        // 2 + 1 + 1 + 1 + 1 + 1 + 3 keys, 2 faces, 4 vertices, 3 + 1 + 1 + 2 items (+ 1 label)
        const size_t fullRecords = version >= 65538 ? 24 : 23;
        size_t previous = 0;
        for (size_t cut = 0; cut <= file.size(); ++cut) {
            SCOPED_TRACE("version " + std::to_string(version) + " cut at " + std::to_string(cut));
            Model model;
            const int result = loadFile(model, dir.write("head7.arg", file.prefix(cut))).result;
            // Rejected only while the magic is incomplete.
            ASSERT_EQ(result, cut < 9 ? 1 : 0);
            // A table counts in full from the first byte of its count on: the fixture's counts are
            // below 256, stored low byte first, and bytes missing at the end read as zero. So the
            // total climbs in steps and must not drop.
            size_t records = checkTree(model);
            // Cutting later never loses a record.
            EXPECT_GE(records, previous);
            previous = records;
            if (cut == file.size()) {
                EXPECT_EQ(records, fullRecords);
            }
            // One bad cut would likely be followed by failures at many later ones, so the first
            // ends the test.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// A folder opens for reading but yields no bytes: an empty file to the reader.
TEST(BrokenModelFiles, FolderNamedLikeTheModelIsRejected) {
    TempDir dir;
    InputFileStream in(dir.path().c_str());
    Model model;
    // Where the system refuses to open a folder, that counts as the same rejection, so the test
    // holds either way.
    EXPECT_EQ(in.isOpen() ? model.load(in) : 1, 1);
    EXPECT_EQ(model.attributeSets, nullptr);
}

TEST(BrokenModelFiles, EveryFuzzerRegressionLoadsWithZeroOrOne) {
    const std::string folder = std::string(HEADVIEW_SOURCE_DIR) + "/fuzz/regressions/model";
    for (const std::string& name : filesIn(folder)) {
        SCOPED_TRACE(name);
        Model model;
        int result = loadFile(model, folder + "/" + name).result;
        // The result may be either; what counts is that the load comes back at all.
        EXPECT_TRUE(result == 0 || result == 1) << result;
    }
}

}  // namespace
