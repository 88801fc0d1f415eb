// A table that cannot be had, deep in a file: the 1 it gives climbs to load,
// nothing after it is read, and destroying the model releases exactly the
// tables that were allocated, in the order the model's owners release them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>

#include "model/model.h"
#include "model/read_table.h"
#include "tests/model/counting_allocator.h"
#include "tests/model/load_bytes.h"
#include "tests/support/model_bytes.h"

namespace {

using namespace fixture;

// Loads through a real file; only the reader's work is watched.
Loaded loadWatched(Model& model, const Bytes& bytes) {
    TempDir dir;
    std::string path = dir.write("head7.arg", bytes.data());
    InputFileStream in(path.c_str());
    Loaded out;
    // Started only once the file is written and the stream is open, so the log holds nothing from
    // that set-up. The log stays as it is after stop(), for the caller to count and to match
    // against later releases.
    allocations::start();
    out.result = model.load(in);
    allocations::stop();
    out.position = in.tell();
    return out;
}

// Destroys the model and checks that every table allocated by its load was
// released once and nothing else was.
void expectReleasesExactlyWhatWasAllocated(Model* model) {
    // Not start(), which would set numAllocated back to 0 and leave the releases with no
    // allocations to be matched against.
    allocations::resume();
    delete model;
    allocations::stop();
    std::vector<int> order = allocations::releaseOrder();
    // Sorting drops the order, which the Release test covers, and leaves a plain set check: after
    // seven allocations the result must be 0 to 6. A missing table leaves a gap, and a released
    // block that is not in the log appears as -1 at the front.
    std::sort(order.begin(), order.end());
    std::vector<int> all(size_t(allocations::numAllocated));
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(order, all);
}

bool isZero(const uint8_t* bytes, size_t size) {
    return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

// A node whose table was allocated but whose own bytes were not reached. The zero counts and null
// pointers matter because the destructor still runs on such a record.
void expectUnreadNode(const Node& n) {
    EXPECT_TRUE(isZero(n.name, kNameSize));
    EXPECT_EQ(n.word, 0);
    EXPECT_EQ(n.numNamedBlocks, 0);
    EXPECT_EQ(n.numChildren, 0);
    EXPECT_EQ(n.numKeySets, 0);
    EXPECT_TRUE(!n.namedBlocks && !n.children && !n.keySets);
}

void expectUnreadMesh(const Mesh& mesh) {
    EXPECT_EQ(mesh.geometry.numFaces, 0);
    EXPECT_EQ(mesh.geometry.faces, nullptr);
    EXPECT_EQ(mesh.geometry.numVertices, 0);
    EXPECT_EQ(mesh.numTextureEntries, 0);
    EXPECT_EQ(mesh.numListEntries, 0);
    EXPECT_EQ(mesh.numLabelEntries, 0);
}

// One record in each table, with three vertices so that the face's corners 0, 1 and 2 exist. The
// tables are well formed, so a failure can come only from the count that a case spoils.
MeshTables smallMesh(uint32_t version) {
    MeshTables t;
    t.faces = {face(version, 1, 0, 0, 1, 2)};
    t.vertices = {vertex(1), vertex(2), vertex(3)};
    t.textureEntries = {textureEntry(1)};
    t.valueEntries = {valueEntry(1)};
    t.listEntries = {listEntry(1, {listItem(1)})};
    t.labelEntries = {labelEntry(1)};
    return t;
}

struct FailureCase {
    Bytes file;
    long stopsAfter;  // offset just past the bad count: nothing after it is read
    int tables;       // tables allocated before the failure
    // A plain function pointer, so the lambdas stored here cannot capture; the bad count therefore
    // arrives as an argument.
    void (*check)(const Model&, int32_t bad);
};

struct FailureMaker {
    const char* what;
    // Turns the byte ceiling into a record count, so that the test can ask for one record more
    // than fits.
    size_t recordSize;  // of the table that fails
    FailureCase (*make)(int32_t bad);
};

FailureCase keyBUnderChild(int32_t bad) {
    Bytes f = modelHeader(65538);
    f.append(table({attributeSet(1)}));
    f.i32(2);                                                           // two top-level nodes
    f.append(nodeFixed(1)).append(table({namedBlock(1)})).i32(1);       // the root: one child
    f.append(nodeFixed(10)).append(table({namedBlock(10)})).i32(0).i32(2);  // the child: two key sets
    f.u16(0x0A0A).append(table({key(1)})).i32(bad);                     // KeyA table, then KeyB's count
    // Taken before the rest is appended. What follows is well-formed data, so a reader that
    // carried on past the bad count would end at a larger offset instead of hitting the end of the
    // file here.
    long stop = long(f.size());
    f.append(table({key(3)}));                                          // KeyC table
    f.append(keySet(0x0B0B, {key(4)}, {}, {}));                         // the child's second key set
    f.append(table({keySet(0x0C0C, {}, {}, {})}));                      // the root's key sets
    f.append(node(2));
    f.append(meshSection(65538, smallMesh(65538)));
    auto check = [](const Model& m, int32_t badCount) {
        ASSERT_EQ(m.numAttributeSets, 1);
        ASSERT_TRUE(m.attributeSets && m.nodeList.nodes);
        EXPECT_EQ(m.nodeList.numNodes, 2);
        const Node& root = m.nodeList.nodes[0];
        EXPECT_EQ(root.numNamedBlocks, 1);
        ASSERT_EQ(root.numChildren, 1);
        ASSERT_NE(root.children, nullptr);
        const Node& child = root.children[0];
        ASSERT_EQ(child.numKeySets, 2);
        ASSERT_NE(child.keySets, nullptr);
        const KeySet& failed = child.keySets[0];
        EXPECT_EQ(failed.word, 0x0A0A);
        ASSERT_EQ(failed.numKeysA, 1);
        ASSERT_NE(failed.keysA, nullptr);
        EXPECT_EQ(failed.keysA[0].key, value(1, 1));
        // The bad count stays in the field although its table is null, so after a failed load a
        // count alone does not show that there are records to read.
        EXPECT_EQ(failed.numKeysB, badCount);
        EXPECT_EQ(failed.keysB, nullptr);
        EXPECT_EQ(failed.numKeysC, 0);
        EXPECT_EQ(failed.keysC, nullptr);
        const KeySet& later = child.keySets[1];
        // The file holds 0x0B0B for this key set; 0xFFFF is what the word of a key set holds
        // before it is read.
        EXPECT_EQ(later.word, 0xFFFF);
        EXPECT_EQ(later.numKeysA, 0);
        EXPECT_EQ(later.keysA, nullptr);
        // A node's key sets come after its children in the file, so a failure inside the child
        // leaves the root without its own.
        EXPECT_EQ(root.numKeySets, 0);
        EXPECT_EQ(root.keySets, nullptr);
        expectUnreadNode(m.nodeList.nodes[1]);
        expectUnreadMesh(m.mesh);
    };
    // attribute sets, nodes, root's named blocks and children, child's named blocks and key sets, KeyA
    return {f, stop, 7, check};
}

FailureCase secondOfThreeAttributeSets(int32_t bad) {
    Bytes f = modelHeader(65538);
    f.i32(3).append(attributeSet(1, {attribute(11)}));
    // The prefix ends just before the attribute count, and the bad count takes that place. The
    // set's fields ahead of it are intact, which is why values[2] can be checked below.
    f.raw(attributeSet(2).prefix(83)).i32(bad);
    long stop = long(f.size());
    f.append(attribute(21));
    f.append(attributeSet(3, {attribute(31)}));
    f.append(table({node(1)}));
    f.append(meshSection(65538, smallMesh(65538)));
    auto check = [](const Model& m, int32_t badCount) {
        ASSERT_EQ(m.numAttributeSets, 3);
        ASSERT_NE(m.attributeSets, nullptr);
        const AttributeSet& first = m.attributeSets[0];
        ASSERT_EQ(first.numAttributes, 1);
        ASSERT_NE(first.attributes, nullptr);
        EXPECT_EQ(first.attributes[0].value, value(11, 1));
        const AttributeSet& failed = m.attributeSets[1];
        EXPECT_EQ(failed.values[2], value(2, 4));
        EXPECT_EQ(failed.numAttributes, badCount);
        EXPECT_EQ(failed.attributes, nullptr);
        const AttributeSet& third = m.attributeSets[2];
        EXPECT_TRUE(isZero(third.name, kNameSize));
        EXPECT_EQ(third.word, 0);
        EXPECT_EQ(third.numAttributes, 0);
        EXPECT_EQ(third.attributes, nullptr);
        EXPECT_EQ(m.nodeList.numNodes, 0);
        EXPECT_EQ(m.nodeList.nodes, nullptr);
        expectUnreadMesh(m.mesh);
    };
    // The two tables are the array of three attribute sets and the attributes of the first set.
    return {f, stop, 2, check};
}

FailureCase itemTableOfAListEntry(int32_t bad) {
    Bytes f = modelHeader(65538);
    // The attribute-set count of 0 allocates no table, so the node table is the first one in the
    // log.
    f.i32(0).append(table({node(1)}));
    MeshTables t = smallMesh(65538);
    f.append(table(t.faces)).append(table(t.vertices)).append(table(t.textureEntries)).append(table(t.valueEntries));
    // Announces two list entries, then cuts the first off just before its item count. The array
    // for both is allocated by then, so the second entry exists but must still be in its unread
    // state.
    f.i32(2).raw(listEntry(1).prefix(94)).i32(bad);
    long stop = long(f.size());
    f.append(listItem(1)).append(listEntry(2, {listItem(2)}));
    f.append(table({labelEntry(1)}));
    auto check = [](const Model& m, int32_t badCount) {
        const Mesh& mesh = m.mesh;
        EXPECT_EQ(mesh.geometry.numFaces, 1);
        EXPECT_EQ(mesh.geometry.numVertices, 3);
        EXPECT_EQ(mesh.numTextureEntries, 1);
        EXPECT_EQ(mesh.numValueEntries, 1);
        ASSERT_EQ(mesh.numListEntries, 2);
        ASSERT_NE(mesh.listEntries, nullptr);
        EXPECT_EQ(mesh.listEntries[0].values[5], value(1, 6));
        EXPECT_EQ(mesh.listEntries[0].numItems, badCount);
        EXPECT_EQ(mesh.listEntries[0].items, nullptr);
        EXPECT_TRUE(isZero(mesh.listEntries[1].name, kNameSize));
        EXPECT_EQ(mesh.listEntries[1].numItems, 0);
        EXPECT_EQ(mesh.listEntries[1].items, nullptr);
        EXPECT_EQ(mesh.numLabelEntries, 0);
        EXPECT_EQ(mesh.labelEntries, nullptr);
    };
    // nodes, faces, vertices, texture entries, value entries, list entries
    return {f, stop, 6, check};
}

const FailureMaker kFailures[] = {
    {"KeyB table of a key set under a child node", sizeof(KeyB), keyBUnderChild},
    {"attribute table of the second of three attribute sets", sizeof(Attribute), secondOfThreeAttributeSets},
    {"item table of the first of two list entries", sizeof(ListItem), itemTableOfAListEntry},
};

TEST(FailingTable, GivesOneReadsNothingAfterAndReleasesWhatWasAllocated) {
    for (const FailureMaker& maker : kFailures) {
        // Two negative counts, then the smallest count whose table is over the ceiling: the
        // division rounds down to the most records that fit, and 1 is added.
        const int32_t badCounts[] = {-1, INT32_MIN, int32_t(kMaxTableBytes / maker.recordSize + 1)};
        for (int32_t bad : badCounts) {
            SCOPED_TRACE(std::string(maker.what) + ", count " + std::to_string(bad));
            FailureCase c = maker.make(bad);
            // On the heap so that its destruction can be timed:
            // expectReleasesExactlyWhatWasAllocated deletes it while the log is running.
            Model* model = new Model;
            Loaded loaded = loadWatched(*model, c.file);
            EXPECT_EQ(loaded.result, 1);
            EXPECT_EQ(loaded.position, c.stopsAfter);
            EXPECT_EQ(allocations::numAllocated, c.tables);
            // A failed ASSERT inside the check returns only from that lambda, so the model is
            // still destroyed on the next line.
            c.check(*model, bad);
            expectReleasesExactlyWhatWasAllocated(model);
        }
    }
}

// Each reason the reader gives up for, kept beside its result 1: which, at
// what offset of the file, and on what count.
struct RefusalCase {
    const char* what;
    Bytes file;
    LoadRefusal reason;
    // For a table this is where its count begins. The header takes 73 bytes, so the attribute-set
    // count is at 73, the node count at 77 and the face count at 81.
    int64_t offset;
    int32_t count;
    size_t recordBytes;  // 0 for a refusal that is not a table's
    size_t bytesLeft;    // of the load's budget at the refusal
    size_t refuseFrom;   // allocations of this many bytes fail; 0 for none
};

TEST(FailingTable, TheLoadRecordsWhyAndWhereItGaveUp) {
    // The largest node count that passes the table ceiling, so only the load's budget can refuse
    // it. In the nested file the one top-level node and its nodeCeiling children are paid for; the
    // next request is refused at the second node's child count, 81 + 163 + 159 = 403.
    const int32_t nodeCeiling = int32_t(kMaxTableBytes / sizeof(Node));
    const int32_t overFaces = int32_t(kMaxTableBytes / sizeof(Face) + 1);
    // The budget is charged for tables that were obtained: the face table refused by the system
    // leaves bytesLeft at its full value, while the chain has paid for kMaxNodeDepth + 1
    // single-node tables, the last holding the node that is too deep.
    const RefusalCase kCases[] = {
        {"version above the newest", modelHeader(65539), LoadRefusal::versionTooNew, 0, 0, 0, kMaxModelBytes, 0},
        {"wrong magic", modelHeader(65538, "arg01"), LoadRefusal::magicWrong, 4, 0, 0, kMaxModelBytes, 0},
        {"negative attribute-set count", modelHeader(65538).i32(-7), LoadRefusal::negativeCount, 73, -7,
         sizeof(AttributeSet), kMaxModelBytes, 0},
        {"face count over the table ceiling", modelHeader(65538).i32(0).i32(0).i32(overFaces),
         LoadRefusal::overTableCeiling, 81, overFaces, sizeof(Face), kMaxModelBytes, 0},
        {"nested node tables past the load budget", nestedNodesFile(nodeCeiling), LoadRefusal::overLoadBudget, 403,
         nodeCeiling, sizeof(Node), kMaxModelBytes - sizeof(Node) - size_t(nodeCeiling) * sizeof(Node), 0},
        {"face table the system does not give", modelHeader(65538).i32(0).i32(0).i32(1000),
         LoadRefusal::allocationFailed, 81, 1000, sizeof(Face), kMaxModelBytes, 1000 * sizeof(Face)},
        // Node n of the chain starts at 81 + (n - 1) * 163.
        {"node chain one level too deep", chainFile(kMaxNodeDepth + 1), LoadRefusal::nodeTooDeep,
         81 + int64_t(kMaxNodeDepth) * 163, 0, 0, kMaxModelBytes - size_t(kMaxNodeDepth + 1) * sizeof(Node), 0},
    };
    for (const RefusalCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.write("head7.arg", c.file.data());
        InputFileStream in(path.c_str());
        Model model;
        // A new context for each case, because the budget and the recorded refusal belong to one
        // load; bytesLeft is expected to start from kMaxModelBytes.
        LoadContext load;
        // The limit is inclusive, so 1000 * sizeof(Face) refuses a table of exactly 1000 faces. It
        // is a global and is cleared straight after the load, or large tables in later tests would
        // fail too.
        allocations::refuseFrom = c.refuseFrom;
        const int result = model.load(in, load);
        allocations::refuseFrom = 0;
        EXPECT_EQ(result, 1);
        EXPECT_EQ(load.stop.reason, c.reason);
        EXPECT_EQ(load.stop.offset, c.offset);
        EXPECT_EQ(load.stop.count, c.count);
        EXPECT_EQ(load.stop.recordBytes, c.recordBytes);
        EXPECT_EQ(load.stop.bytesLeft, c.bytesLeft);
    }
}

TEST(FailingTable, ALoadThatSucceedsRecordsNoRefusal) {
    TempDir dir;
    const std::string path = dir.write("head7.arg", completeFile(65538).data());
    InputFileStream in(path.c_str());
    Model model;
    LoadContext load;
    EXPECT_EQ(model.load(in, load), 0);
    EXPECT_EQ(load.stop.reason, LoadRefusal::none);
    // The offset of -1 cannot be mistaken for a place in the file, whereas 0 is a real one: a
    // version that is too new is refused there.
    EXPECT_EQ(load.stop.offset, -1);
}

TEST(Release, OwnersReleaseTheirTablesInTheirOrder) {
    // Tables of the complete file in the order the reader allocates them,
    // which is file order.
    const std::vector<std::string> allocated = {
        "attribute sets", "set 1 attributes", "set 3 attributes",
        "nodes", "head named blocks", "head children", "jaw named blocks", "jaw children",
        "node 100 key sets", "node 100 KeyA", "node 100 KeyB", "node 100 KeyC",
        "eye key sets", "eye KeyB",
        "head key sets", "head KeyA", "head KeyB", "head KeyC",
        "faces", "vertices", "texture entries", "value entries", "list entries", "list 1 items",
        "label entries",
    };
    // An array release destroys its records last to first, each releasing
    // its own tables, and then frees the array.
    const std::vector<std::string> released = {
        "set 3 attributes", "set 1 attributes", "attribute sets",
        "texture entries", "label entries", "value entries", "list 1 items", "list entries",
        "faces", "vertices",
        "eye KeyB", "eye key sets",
        "node 100 KeyA", "node 100 KeyB", "node 100 KeyC", "node 100 key sets", "jaw children",
        "jaw named blocks", "head children",
        "head KeyA", "head KeyB", "head KeyC", "head key sets", "head named blocks", "nodes",
    };
    Model* model = new Model;
    ASSERT_EQ(loadWatched(*model, completeFile(65538)).result, 0);
    // The allocation index is used below to look up a name, so the two lists must have the same
    // length before that is done.
    ASSERT_EQ(allocations::numAllocated, int(allocated.size()));
    allocations::resume();
    // The Model object itself goes through the non-array delete, which is not logged, so only its
    // tables appear in the release log.
    delete model;
    allocations::stop();
    std::vector<std::string> names;
    // Turns each release into the name at its allocation index. The releases begin with indices 2,
    // 1, 0: the third attribute set's table, the first set's, then the array that held the sets.
    // The second set has no table and leaves no entry.
    for (int index : allocations::releaseOrder()) names.push_back(index < 0 ? "not a table" : allocated[size_t(index)]);
    EXPECT_EQ(names, released);
}

TEST(Release, ModelWithNothingLoadedReleasesNothing) {
    allocations::start();
    delete new Model;
    allocations::stop();
    // Array deletes of null are not logged, so this says that no real block was released, not that
    // no delete was executed.
    EXPECT_EQ(allocations::numReleased, 0);
}

}  // namespace
