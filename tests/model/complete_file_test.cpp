// Whole model files read field by field, the size of every record image, and
// the mesh fields whose signedness or defaults matter to the renderer.
#include <gtest/gtest.h>

#include <cstring>

#include "model/model.h"
#include "tests/model/load_bytes.h"
#include "tests/support/model_bytes.h"

namespace {

using namespace fixture;

// Written right after the mesh; when the reader takes exactly the bytes of the model, the next
// four bytes read are these.
constexpr uint32_t kSentinel = 0x5E5E1A11;

// Compares all kNameSize bytes, so the filler after the text has to match too and no terminator is
// needed.
void expectName(const Name& name, const std::string& text) {
    EXPECT_EQ(0, std::memcmp(name, nameBytes(text).data(), kNameSize)) << "name " << text;
}

void expectRamp(const uint8_t* block, size_t size, uint8_t first) {
    EXPECT_EQ(0, std::memcmp(block, rampBytes(size, first).data(), size)) << "block from " << int(first);
}

void expectZero(const uint8_t* block, size_t size) {
    EXPECT_EQ(0, std::memcmp(block, std::vector<uint8_t>(size, 0).data(), size));
}

// The expected values of a record all follow from its tag, so a record that lands in the wrong
// slot or is read some bytes off shows up as a mismatch. The second argument tells fields of one
// kind apart: value(tag, 1) is the first value, value(tag, 2) the next.
void expectAttribute(const Attribute& a, uint8_t tag) {
    SCOPED_TRACE(nameOf("attribute", tag));
    expectName(a.name, nameOf("attribute", tag));
    EXPECT_EQ(a.value, value(tag, 1));
    expectRamp(a.block, 256, blockStart(tag, 1));
}

// The tag covers the fixed fields; the number of attributes is passed in because it varies from
// set to set. A set without attributes must have a null table, not an empty one.
void expectAttributeSet(const AttributeSet& s, uint8_t tag, int32_t numAttributes) {
    SCOPED_TRACE(nameOf("set", tag));
    expectName(s.name, nameOf("set", tag));
    EXPECT_EQ(s.word, word(tag, 1));
    EXPECT_EQ(s.value, value(tag, 1));
    EXPECT_EQ(s.byteValue, byteValue(tag));
    EXPECT_EQ(s.values[0], value(tag, 2));
    EXPECT_EQ(s.values[1], value(tag, 3));
    EXPECT_EQ(s.values[2], value(tag, 4));
    EXPECT_EQ(s.numAttributes, numAttributes);
    EXPECT_EQ(s.attributes == nullptr, numAttributes == 0);
}

void expectNamedBlock(const NamedBlock& b, uint8_t tag) {
    expectName(b.name, nameOf("block", tag));
    expectRamp(b.block, 64, blockStart(tag, 1));
}

// One template serves the three key types, which share the members key and block.
template <class Key>
void expectKey(const Key& k, uint8_t tag) {
    SCOPED_TRACE(int(tag));
    EXPECT_EQ(k.key, value(tag, 1));
    expectRamp(k.block, 12, blockStart(tag, 1));
}

// The node's fixed fields and the counts of its three tables.
void expectNode(const Node& n, uint8_t tag, int32_t namedBlocks, int32_t children, int32_t keySets) {
    SCOPED_TRACE(nameOf("node", tag));
    expectName(n.name, nameOf("node", tag));
    EXPECT_EQ(n.byteValue, byteValue(tag));
    expectRamp(n.block, 64, blockStart(tag, 1));
    EXPECT_EQ(n.word, word(tag, 1));
    expectRamp(n.blockA, 8, blockStart(tag, 2));
    expectRamp(n.blockB, 8, blockStart(tag, 3));
    expectRamp(n.blockC, 8, blockStart(tag, 4));
    EXPECT_EQ(n.numNamedBlocks, namedBlocks);
    EXPECT_EQ(n.namedBlocks == nullptr, namedBlocks == 0);
    EXPECT_EQ(n.numChildren, children);
    EXPECT_EQ(n.children == nullptr, children == 0);
    EXPECT_EQ(n.numKeySets, keySets);
    EXPECT_EQ(n.keySets == nullptr, keySets == 0);
}

// Tests the word, the counts and the null tables only; the keys themselves are compared one by one
// by the caller, which must first make sure that a table is there.
void expectKeySetCounts(const KeySet& k, uint16_t setWord, int32_t a, int32_t b, int32_t c) {
    EXPECT_EQ(k.word, setWord);
    EXPECT_EQ(k.numKeysA, a);
    EXPECT_EQ(k.keysA == nullptr, a == 0);
    EXPECT_EQ(k.numKeysB, b);
    EXPECT_EQ(k.keysB == nullptr, b == 0);
    EXPECT_EQ(k.numKeysC, c);
    EXPECT_EQ(k.keysC == nullptr, c == 0);
}

// Version 65538 adds wordB, blockB, blockC and blockD: 2 + 12 + 12 + 6 = 32 bytes a face. In a
// file of version 65537 they keep their defaults, 0xFFFF for the word and zeros for the blocks.
void expectFace(const Face& f, uint32_t version, uint8_t tag, int16_t material, uint16_t v0, uint16_t v1,
                uint16_t v2) {
    SCOPED_TRACE(nameOf("face", tag));
    bool wide = version >= 65538;
    EXPECT_EQ(f.wordA, word(tag, 1));
    EXPECT_EQ(f.materialIndex, material);
    EXPECT_EQ(f.wordB, wide ? word(tag, 2) : 0xFFFF);
    EXPECT_EQ(f.wordC, word(tag, 3));
    EXPECT_EQ(f.vertexIndices[0], v0);
    EXPECT_EQ(f.vertexIndices[1], v1);
    EXPECT_EQ(f.vertexIndices[2], v2);
    // Corner first, then component: i = 5 is corner 1, component 2.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f.cornerNormals[i / 3][i % 3], number(tag, i)) << i;
    // The sign sets texture coordinates apart from normals. There are two per corner, so i = 3 is
    // corner 1, component 1.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f.cornerTexCoords[i / 2][i % 2], -number(tag, i)) << i;
    expectRamp(f.blockA, 12, blockStart(tag, 1));
    if (wide) {
        expectRamp(f.blockB, 12, blockStart(tag, 2));
        expectRamp(f.blockC, 12, blockStart(tag, 3));
        expectRamp(f.blockD, 6, blockStart(tag, 4));
    } else {
        expectZero(f.blockB, 12);
        expectZero(f.blockC, 12);
        expectZero(f.blockD, 6);
    }
}

void expectVertex(const Vertex& v, uint8_t tag) {
    SCOPED_TRACE(nameOf("vertex", tag));
    EXPECT_EQ(v.x, number(tag, 1));
    EXPECT_EQ(v.y, number(tag, 2));
    EXPECT_EQ(v.z, number(tag, 3));
    EXPECT_EQ(v.values[0], value(tag, 1));
    EXPECT_EQ(v.values[1], value(tag, 2));
    EXPECT_EQ(v.values[2], value(tag, 3));
    expectRamp(v.block, 4, blockStart(tag, 1));
    EXPECT_EQ(v.word, word(tag, 1));
}

void expectTextureEntry(const TextureEntry& t, uint8_t tag) {
    SCOPED_TRACE(nameOf("texture", tag));
    expectName(t.name, nameOf("texture", tag));
    EXPECT_EQ(t.word, word(tag, 1));
    expectRamp(t.block, 1024, blockStart(tag, 1));
}

void expectListEntry(const ListEntry& l, uint8_t tag, int32_t numItems) {
    SCOPED_TRACE(nameOf("list", tag));
    expectName(l.name, nameOf("list", tag));
    EXPECT_EQ(l.word, word(tag, 1));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(l.values[i], value(tag, uint8_t(i + 1))) << i;
    EXPECT_EQ(l.numItems, numItems);
    EXPECT_EQ(l.items == nullptr, numItems == 0);
}

// The parameter is the format version, so the checks below run once per version.
class CompleteFile : public testing::TestWithParam<uint32_t> {};

// The tables are checked in file order, each with its count first. ASSERT stands where a later
// line would index into a table or go through a pointer, so a missing table ends the test instead
// of crashing it.
TEST_P(CompleteFile, ReadsEveryFieldAndStopsAtTheEndOfTheMesh) {
    const uint32_t version = GetParam();
    Bytes file = completeFile(version);
    const long meshEnd = long(file.size());
    file.u32(kSentinel);

    Model m;
    Loaded loaded = loadBytes(m, file);
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.position, meshEnd);
    EXPECT_EQ(loaded.next, kSentinel);

    EXPECT_EQ(m.version, version);
    expectName(m.name, "complete head");

    // Attribute sets.
    ASSERT_EQ(m.numAttributeSets, 3);
    ASSERT_NE(m.attributeSets, nullptr);
    expectAttributeSet(m.attributeSets[0], 1, 2);
    expectAttributeSet(m.attributeSets[1], 2, 0);
    expectAttributeSet(m.attributeSets[2], 3, 1);
    ASSERT_NE(m.attributeSets[0].attributes, nullptr);
    expectAttribute(m.attributeSets[0].attributes[0], 11);
    expectAttribute(m.attributeSets[0].attributes[1], 12);
    ASSERT_NE(m.attributeSets[2].attributes, nullptr);
    expectAttribute(m.attributeSets[2].attributes[0], 31);

    // Node tree.
    ASSERT_EQ(m.nodeList.numNodes, 2);
    ASSERT_NE(m.nodeList.nodes, nullptr);
    // Tags tell the nodes apart: 1 and 2 at the top, 10 and 20 below the first, 100 below 10. So a
    // child attached to the wrong parent fails in expectNode.
    const Node& head = m.nodeList.nodes[0];
    expectNode(head, 1, 2, 2, 2);
    expectNode(m.nodeList.nodes[1], 2, 0, 0, 0);
    ASSERT_TRUE(head.namedBlocks && head.children && head.keySets);
    expectNamedBlock(head.namedBlocks[0], 1);
    expectNamedBlock(head.namedBlocks[1], 2);

    const Node& jaw = head.children[0];
    expectNode(jaw, 10, 1, 1, 0);
    ASSERT_TRUE(jaw.namedBlocks && jaw.children);
    expectNamedBlock(jaw.namedBlocks[0], 10);
    const Node& grandchild = jaw.children[0];
    expectNode(grandchild, 100, 0, 0, 1);
    ASSERT_NE(grandchild.keySets, nullptr);
    const KeySet& deep = grandchild.keySets[0];
    expectKeySetCounts(deep, 0x1001, 1, 2, 1);
    ASSERT_TRUE(deep.keysA && deep.keysB && deep.keysC);
    expectKey(deep.keysA[0], 101);
    expectKey(deep.keysB[0], 102);
    expectKey(deep.keysB[1], 103);
    expectKey(deep.keysC[0], 104);

    const Node& eye = head.children[1];
    expectNode(eye, 20, 0, 0, 1);
    ASSERT_NE(eye.keySets, nullptr);
    // A zero count for keys A puts nothing in the file but the count, so key 201 must still be
    // found as the first of keys B.
    expectKeySetCounts(eye.keySets[0], 0x2001, 0, 1, 0);
    ASSERT_NE(eye.keySets[0].keysB, nullptr);
    expectKey(eye.keySets[0].keysB[0], 201);

    // The root's key sets come after all of its descendants.
    expectKeySetCounts(head.keySets[0], 0x0101, 2, 1, 3);
    ASSERT_TRUE(head.keySets[0].keysA && head.keySets[0].keysB && head.keySets[0].keysC);
    // Lengths 2, 1 and 3 differ, and the tags run on through the three tables, so swapped tables
    // or a wrong order cannot pass.
    expectKey(head.keySets[0].keysA[0], 1);
    expectKey(head.keySets[0].keysA[1], 2);
    expectKey(head.keySets[0].keysB[0], 3);
    expectKey(head.keySets[0].keysC[0], 4);
    expectKey(head.keySets[0].keysC[1], 5);
    expectKey(head.keySets[0].keysC[2], 6);
    expectKeySetCounts(head.keySets[1], 0xFFFF, 0, 0, 0);

    // Mesh: faces come before vertices in the file.
    const MeshGeometry& g = m.mesh.geometry;
    ASSERT_EQ(g.numFaces, 3);
    ASSERT_NE(g.faces, nullptr);
    expectFace(g.faces[0], version, 1, 0, 0, 1, 2);
    expectFace(g.faces[1], version, 2, 1, 1, 2, 3);
    // Material -1 needs a signed field; read as unsigned it would be 65535.
    expectFace(g.faces[2], version, 3, -1, 3, 2, 0);
    ASSERT_EQ(g.numVertices, 4);
    ASSERT_NE(g.vertices, nullptr);
    for (uint8_t i = 0; i < 4; ++i) expectVertex(g.vertices[i], uint8_t(i + 1));

    ASSERT_EQ(m.mesh.numTextureEntries, 2);
    ASSERT_NE(m.mesh.textureEntries, nullptr);
    expectTextureEntry(m.mesh.textureEntries[0], 1);
    expectTextureEntry(m.mesh.textureEntries[1], 2);

    ASSERT_EQ(m.mesh.numValueEntries, 2);
    ASSERT_NE(m.mesh.valueEntries, nullptr);
    for (uint8_t i = 0; i < 2; ++i) {
        const ValueEntry& v = m.mesh.valueEntries[i];
        expectName(v.name, nameOf("value", uint8_t(i + 1)));
        EXPECT_EQ(v.word, word(uint8_t(i + 1), 1));
        EXPECT_EQ(v.value, value(uint8_t(i + 1), 1));
    }

    ASSERT_EQ(m.mesh.numListEntries, 2);
    ASSERT_NE(m.mesh.listEntries, nullptr);
    expectListEntry(m.mesh.listEntries[0], 1, 3);
    expectListEntry(m.mesh.listEntries[1], 2, 0);
    ASSERT_NE(m.mesh.listEntries[0].items, nullptr);
    for (uint8_t i = 0; i < 3; ++i) {
        const ListItem& item = m.mesh.listEntries[0].items[i];
        EXPECT_EQ(item.wordA, word(uint8_t(i + 1), 1));
        EXPECT_EQ(item.wordB, word(uint8_t(i + 1), 2));
    }

    // Version 65537 ends the mesh with the list entries. The label table then stays empty, and the
    // position checked above shows that no label count was read.
    if (version >= 65538) {
        ASSERT_EQ(m.mesh.numLabelEntries, 2);
        ASSERT_NE(m.mesh.labelEntries, nullptr);
        for (uint8_t i = 0; i < 2; ++i) {
            expectName(m.mesh.labelEntries[i].name, nameOf("label", uint8_t(i + 1)));
            EXPECT_EQ(m.mesh.labelEntries[i].word, word(uint8_t(i + 1), 1));
        }
    } else {
        EXPECT_EQ(m.mesh.numLabelEntries, 0);
        EXPECT_EQ(m.mesh.labelEntries, nullptr);
    }
}

// Runs CompleteFile for both versions; the generator names them version65537 and version65538 in
// the output instead of by index.
INSTANTIATE_TEST_SUITE_P(Versions, CompleteFile, testing::Values(65537u, 65538u),
                         [](const testing::TestParamInfo<uint32_t>& version) {
                             return "version" + std::to_string(version.param);
                         });

TEST(BothVersions, OlderSectionsReadTheSame) {
    // Everything before the mesh is version independent: the same bytes read
    // under both versions give the same fields.
    Model older, newer;
    Bytes olderFile = completeFile(65537), newerFile = completeFile(65538);
    ASSERT_EQ(loadBytes(older, olderFile).result, 0);
    ASSERT_EQ(loadBytes(newer, newerFile).result, 0);
    ASSERT_TRUE(older.attributeSets && newer.attributeSets);
    // Looks at an attribute of the last set, which comes out right only if the sets before it were
    // read with the right lengths.
    EXPECT_EQ(0, std::memcmp(older.attributeSets[2].attributes[0].block,
                             newer.attributeSets[2].attributes[0].block, 256));
    ASSERT_TRUE(older.nodeList.nodes && newer.nodeList.nodes);
    // This key lies behind the whole subtree of the first node, so it is a check on everything in
    // between too.
    EXPECT_EQ(older.nodeList.nodes[0].keySets[0].keysC[2].key, newer.nodeList.nodes[0].keySets[0].keysC[2].key);
    // The files differ by 32 bytes per face and the 4 + 2 * 66 bytes of labels.
    EXPECT_EQ(newerFile.size() - olderFile.size(), 3 * 32u + 4 + 2 * 66u);
}

// ---- Sizes of the record images ----

constexpr int32_t kSentinelCount = -7;  // a count that stops the reader where it lands

// One measurement. The file is before, measured, after and the sentinel in that order; if the
// reader takes more or fewer bytes for the measured part than size, the sentinel does not land in
// the expected count.
struct SizeCase {
    const char* what;
    uint32_t version;
    Bytes before;    // header and everything up to the measured part
    Bytes measured;
    size_t size;     // the size the format gives for the measured part
    Bytes after;     // fields between the measured part and the sentinel count
    // The count field the sentinel must land in; null when the measured part
    // ends the mesh section, so the sentinel is the first byte not read.
    int32_t (*landed)(const Model&);
};

Bytes head(uint32_t version) { return modelHeader(version); }
// Count fields one after another in file order: after the header, counts({0, 0, 1}) means no
// attribute sets, no nodes and one face.
Bytes counts(std::initializer_list<int32_t> values) {
    Bytes b;
    for (int32_t v : values) b.i32(v);
    return b;
}

int32_t numNodes(const Model& m) { return m.nodeList.numNodes; }
int32_t numFaces(const Model& m) { return m.mesh.geometry.numFaces; }
int32_t numVertices(const Model& m) { return m.mesh.geometry.numVertices; }
int32_t numTextureEntries(const Model& m) { return m.mesh.numTextureEntries; }
int32_t numValueEntries(const Model& m) { return m.mesh.numValueEntries; }
int32_t numListEntries(const Model& m) { return m.mesh.numListEntries; }
int32_t numLabelEntries(const Model& m) { return m.mesh.numLabelEntries; }
// Gives 0 when there is no node, which cannot be taken for the sentinel, so a case fails without
// reading through a null pointer.
int32_t rootChildren(const Model& m) { return m.nodeList.nodes ? m.nodeList.nodes[0].numChildren : 0; }
// Also requires both key sets, because the second one is where the sentinel belongs and indexing
// it needs the table to be that long.
int32_t secondKeySetKeysA(const Model& m) {
    const Node* root = m.nodeList.nodes;
    return root && root->keySets && root->numKeySets == 2 ? root->keySets[1].numKeysA : 0;
}
int32_t secondListItems(const Model& m) {
    return m.mesh.listEntries && m.mesh.numListEntries == 2 ? m.mesh.listEntries[1].numItems : 0;
}

std::vector<SizeCase> sizeCases() {
    // No attribute sets, one node with its fixed fields, then no named blocks, no children and two
    // key sets. The measured key set is the first; the second takes the sentinel.
    const Bytes rootWithKeySets = Bytes(head(65538)).append(counts({0, 1})).append(nodeFixed(1)).append(counts({0, 0, 2}));
    const Bytes meshStart37 = Bytes(head(65537)).append(counts({0, 0}));
    const Bytes meshStart38 = Bytes(head(65538)).append(counts({0, 0}));
    // The next key set's word, then the sentinel lands in its KeyA count.
    const Bytes nextKeySetWord = Bytes().u16(0x5E5E);
    // The next list entry's fixed bytes, then the sentinel lands in its item count.
    const Bytes nextListFixed = Bytes().raw(listEntry(9).prefix(94));
    // Sizes with parts are sums: 822 is a set of 87 bytes with two attributes of 324 plus an empty
    // set of 87, 338 is a count of 4 and two nodes of 167, and 62 is the 14 of an empty key set
    // plus three keys of 16.
    return {
        {"empty attribute section", 65538, head(65538), counts({0}), 4, {}, numNodes},
        {"attribute set without attributes", 65538, Bytes(head(65538)).i32(1), attributeSet(1), 87, {}, numNodes},
        {"attribute sets with 2 and 0 attributes", 65538, Bytes(head(65538)).i32(2),
         Bytes(attributeSet(1, {attribute(1), attribute(2)})).append(attributeSet(2)), 822, {}, numNodes},
        {"attribute", 65538, Bytes(head(65538)).i32(1), attributeSet(1, {attribute(1)}), 87 + 324, {}, numNodes},
        {"empty node section", 65538, Bytes(head(65538)).i32(0), counts({0}), 4, {}, numFaces},
        {"node without tables", 65538, Bytes(head(65538)).append(counts({0, 1})), node(1), 167, {}, numFaces},
        {"node section of a parent with one child", 65538, Bytes(head(65538)).i32(0),
         table({node(1, {}, {node(2)})}), 338, {}, numFaces},
        {"named block", 65538, Bytes(head(65538)).append(counts({0, 1})).append(nodeFixed(1)).i32(1),
         namedBlock(1), 128, {}, rootChildren},
        {"key set with three empty tables", 65538, rootWithKeySets, keySet(0x1234, {}, {}, {}), 14,
         nextKeySetWord, secondKeySetKeysA},
        {"key set with 1, 0 and 2 keys", 65538, rootWithKeySets, keySet(0x1234, {key(1)}, {}, {key(2), key(3)}), 62,
         nextKeySetWord, secondKeySetKeysA},
        {"empty mesh section, version 65537", 65537, meshStart37, emptyMesh(65537), 20, {}, nullptr},
        {"empty mesh section, version 65538", 65538, meshStart38, emptyMesh(65538), 24, {}, nullptr},
        {"older face", 65537, Bytes(meshStart37).i32(1), face(65537, 1, 0, 0, 1, 2), 84, {}, numVertices},
        {"newer face", 65538, Bytes(meshStart38).i32(1), face(65538, 1, 0, 0, 1, 2), 116, {}, numVertices},
        {"vertex", 65538, Bytes(meshStart38).append(counts({0, 1})), vertex(1), 30, {}, numTextureEntries},
        {"texture entry", 65538, Bytes(meshStart38).append(counts({0, 0, 1})), textureEntry(1), 1094, {},
         numValueEntries},
        {"value entry", 65538, Bytes(meshStart38).append(counts({0, 0, 0, 1})), valueEntry(1), 70, {},
         numListEntries},
        {"list entry without items", 65538, Bytes(meshStart38).append(counts({0, 0, 0, 0, 1})), listEntry(1), 98,
         {}, numLabelEntries},
        {"list entry with two items", 65538, Bytes(meshStart38).append(counts({0, 0, 0, 0, 2})),
         listEntry(1, {listItem(1), listItem(2)}), 98 + 2 * 4, nextListFixed, secondListItems},
        {"list entries end the older mesh", 65537, Bytes(meshStart37).append(counts({0, 0, 0, 0, 1})),
         listEntry(1), 98, {}, nullptr},
        {"label entry", 65538, Bytes(meshStart38).append(counts({0, 0, 0, 0, 0, 1})), labelEntry(1), 66, {},
         nullptr},
    };
}

TEST(RecordSizes, SentinelLandsInTheFieldAfterTheMeasuredPart) {
    for (const SizeCase& c : sizeCases()) {
        SCOPED_TRACE(c.what);
        // First the fixture's writer is held to the format's size, then the reader, through where
        // the sentinel lands; a mistake that writer and reader share would otherwise go unseen.
        EXPECT_EQ(c.measured.size(), c.size);
        Bytes file = Bytes(c.before).append(c.measured).append(c.after);
        const long sentinelAt = long(file.size());
        file.i32(kSentinelCount);
        Model m;
        Loaded loaded = loadBytes(m, file);
        if (c.landed) {
            // The reader took the sentinel as a count and refused it: result 1, and the position
            // is just past its 4 bytes.
            EXPECT_EQ(loaded.result, 1);
            EXPECT_EQ(c.landed(m), kSentinelCount);
            EXPECT_EQ(loaded.position, sentinelAt + 4);
        } else {
            // Nothing in the mesh follows the measured part, so the load succeeds and the sentinel
            // is left unread. As unsigned, -7 is 4294967289.
            EXPECT_EQ(loaded.result, 0);
            EXPECT_EQ(loaded.position, sentinelAt);
            EXPECT_EQ(loaded.next, uint32_t(kSentinelCount));
        }
    }
}

// ---- Mesh fields that the renderer depends on ----

TEST(MeshFields, DefaultsOfRecordsTheFileDoesNotFill) {
    // A count cut by the end of the file: the whole table is allocated and
    // every record keeps its defaults.
    Bytes file = Bytes(modelHeader(65538)).append(counts({0, 0})).u8(2);
    Model m;
    ASSERT_EQ(loadBytes(m, file).result, 0);
    // Only the low byte of the count is in the file; the three missing bytes count as zero, which
    // gives 2.
    ASSERT_EQ(m.mesh.geometry.numFaces, 2);
    ASSERT_NE(m.mesh.geometry.faces, nullptr);
    const Face& f = m.mesh.geometry.faces[1];
    EXPECT_EQ(f.wordA, 0);
    EXPECT_EQ(f.materialIndex, -1);
    EXPECT_EQ(f.wordB, 0xFFFF);
    EXPECT_EQ(f.wordC, 0xFFFF);
    EXPECT_EQ(f.vertexIndices[0] | f.vertexIndices[1] | f.vertexIndices[2], 0);

    ListItem item;
    EXPECT_EQ(item.wordA, 0);
    EXPECT_EQ(item.wordB, 0xFFFF);
    KeySet keys;
    EXPECT_EQ(keys.word, 0xFFFF);
}

TEST(MeshFields, MaterialIndexIsSignedAndVertexIndicesUnsigned) {
    // All-ones bits for the material and the first index: the same two bytes must come out as -1
    // in the signed field and as 65535 in the unsigned one. 0x8000 and 0x7FFF lie on either side
    // of the sign bit.
    Bytes oneFace = face(65538, 1, -1, 0xFFFF, 0x8000, 0x7FFF);
    // materialIndex sits at 2, the vertex indices at 8.
    ASSERT_EQ(oneFace.data()[2], 0xFF);
    ASSERT_EQ(oneFace.data()[3], 0xFF);
    Model m;
    ASSERT_EQ(loadBytes(m, Bytes(modelHeader(65538)).append(counts({0, 0, 1})).append(oneFace)).result, 0);
    ASSERT_NE(m.mesh.geometry.faces, nullptr);
    const Face& f = m.mesh.geometry.faces[0];
    EXPECT_EQ(int(f.materialIndex), -1);
    EXPECT_EQ(int(f.vertexIndices[0]), 65535);
    EXPECT_EQ(int(f.vertexIndices[1]), 32768);
    EXPECT_EQ(int(f.vertexIndices[2]), 32767);
}

// Loading does not refuse a face whose vertex indices reach past the vertex table: the result is 0
// in these cases too. So hasVertices() has to be asked before the corners are used as indices.
TEST(MeshFields, HasVerticesWhenEveryCornerIsBelowTheVertexCount) {
    struct Case {
        const char* what;
        int32_t numVertices;
        uint16_t v0, v1, v2;
        bool has;
    };
    // With 4 vertices the valid indices are 0 to 3, so 4 is already outside. The last case needs a
    // comparison wider than 16 bits: 65536 cut to 16 bits is 0, and index 65535 would be turned
    // away.
    const Case cases[] = {
        {"all corners inside", 4, 0, 1, 3, true},
        {"first corner at the count", 4, 4, 1, 2, false},
        {"second corner at the count", 4, 0, 4, 2, false},
        {"last corner past the count", 4, 0, 1, 9, false},
        {"index 0xFFFF in a small table", 4, 0xFFFF, 1, 2, false},
        {"no vertex table", 0, 0, 0, 0, false},
        {"index 0xFFFF in a table of 65536", 65536, 0xFFFF, 0, 65534, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies of one vertex, since only their number matters here. The largest case makes
        // vertex records of 65536 * 30 = 1966080 bytes.
        std::vector<Bytes> vertices(size_t(c.numVertices), vertex(1));
        Model m;
        Bytes file = Bytes(modelHeader(65538)).append(counts({0, 0}))
                         .append(table({face(65538, 1, 0, c.v0, c.v1, c.v2)}))
                         .append(table(vertices));
        ASSERT_EQ(loadBytes(m, file).result, 0);
        const MeshGeometry& g = m.mesh.geometry;
        ASSERT_NE(g.faces, nullptr);
        EXPECT_EQ(g.vertices == nullptr, c.numVertices == 0);
        EXPECT_EQ(g.hasVertices(g.faces[0]), c.has);
    }
    // A null table with a count (a table that could not be allocated) holds no vertices.
    MeshGeometry g;
    g.numVertices = 5;
    // A default face has corners 0, 0, 0, all below 5, so only the null table can make the answer
    // false.
    EXPECT_FALSE(g.hasVertices(Face()));
}

}  // namespace
