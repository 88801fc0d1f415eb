// The model writer, checked two ways: against files built byte by byte from
// explicit offsets, and by reading its output back through the viewer's reader.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "io/file_stream.h"
#include "model/model.h"
#include "tests/support/model_bytes.h"
#include "tests/support/temp_dir.h"
#include "model/model_writer.h"

namespace {

using fixture::emptySections;
using fixture::modelHeader;

// Reads through the viewer's own stream and reader and returns the result of the load, which the
// callers expect to be 0. The open is checked with EXPECT because an ASSERT cannot be used in a
// function that returns a value.
int loadFile(Model& model, const std::string& path) {
    InputFileStream in(path.c_str());
    EXPECT_TRUE(in.isOpen());
    return model.load(in);
}

// ---- Byte for byte against a hand-built file ----

// One record of every type, each field holding a value of its own.
void buildSmallModel(Model& m, uint32_t version) {
    // The version does not change what is filled in below. For 65537 the model still holds wordB,
    // blockB to blockD and a label, and the writer has to leave them out by itself.
    m.version = version;
    setName(m.name, "small");

    // allocateTable gets both the count and the table member, so the two are set together, and it
    // returns the first record. Fields not set here keep their defaults, and smallModelBytes
    // spells those out too.
    AttributeSet& set = *allocateTable(m.numAttributeSets, m.attributeSets, 1);
    setName(set.name, "set");
    // The two bytes differ, so swapped byte order would show in the file. The same goes for the
    // wider values that follow.
    set.word = 0x0102;
    set.value = 0x03040506;
    set.byteValue = 0x07;
    set.values[0] = 0x11;
    set.values[1] = 0x12;
    set.values[2] = 0x13;
    Attribute& attribute = *allocateTable(set.numAttributes, set.attributes, 1);
    setName(attribute.name, "attr");
    attribute.value = 0xA1A2A3A4;
    // Marking the first and the last byte pins down both the start and the length of the block.
    attribute.block[0] = 0xB0;
    attribute.block[255] = 0xBF;

    Node& root = *allocateTable(m.nodeList.numNodes, m.nodeList.nodes, 1);
    setName(root.name, "root");
    root.byteValue = 0x21;
    root.block[63] = 0x22;
    root.word = 0x2324;
    root.blockA[0] = 0x25;
    root.blockB[7] = 0x26;
    root.blockC[3] = 0x27;
    NamedBlock& named = *allocateTable(root.numNamedBlocks, root.namedBlocks, 1);
    setName(named.name, "nb");
    named.block[1] = 0x28;
    // Only a name: this node is a leaf, so its file record ends in three zero counts.
    Node& child = *allocateTable(root.numChildren, root.children, 1);
    setName(child.name, "child");
    KeySet& keys = *allocateTable(root.numKeySets, root.keySets, 1);
    keys.word = 0x3132;
    // The three key tables are marked in different places (key, last byte of the block, key), so
    // tables written in the wrong order would show.
    allocateTable(keys.numKeysA, keys.keysA, 1)->key = 0x41;
    allocateTable(keys.numKeysB, keys.keysB, 1)->block[11] = 0x42;
    allocateTable(keys.numKeysC, keys.keysC, 1)->key = 0x43;

    Mesh& mesh = m.mesh;
    Face& face = *allocateTable(mesh.geometry.numFaces, mesh.geometry.faces, 1);
    face.wordA = 0x5152;
    // A negative index shows that the field is signed and must come back as -1, not as 65535.
    face.materialIndex = -1;
    face.wordB = 0x5354;
    face.wordC = 0x5556;
    face.vertexIndices[0] = 0;
    // The largest index there is, in a mesh with a single vertex. Writer and reader must both pass
    // indices through without holding them against the vertex count.
    face.vertexIndices[1] = 0xFFFF;
    face.vertexIndices[2] = 2;
    // The first and the last of the nine normal floats, with 28 bytes of zeros between them in the
    // file.
    face.cornerNormals[0][0] = 1.0f;
    face.cornerNormals[2][2] = -0.5f;
    // Corner 1, second coordinate, is the fourth of six floats, so 12 bytes come before it and 8
    // after.
    face.cornerTexCoords[1][1] = 0.25f;
    face.blockA[0] = 0x57;
    face.blockB[11] = 0x58;
    face.blockC[5] = 0x59;
    face.blockD[5] = 0x5A;
    Vertex& vertex = *allocateTable(mesh.geometry.numVertices, mesh.geometry.vertices, 1);
    vertex.x = 1.5f;
    vertex.y = -2.0f;
    vertex.z = 3.0f;
    vertex.values[1] = 0x61;
    vertex.block[3] = 0x62;
    vertex.word = 0x6364;
    TextureEntry& texture = *allocateTable(mesh.numTextureEntries, mesh.textureEntries, 1);
    setName(texture.name, "tex");
    texture.word = 0x7172;
    texture.block[1023] = 0x73;
    ValueEntry& value = *allocateTable(mesh.numValueEntries, mesh.valueEntries, 1);
    setName(value.name, "val");
    value.word = 0x7475;
    value.value = 0x76777879;
    ListEntry& list = *allocateTable(mesh.numListEntries, mesh.listEntries, 1);
    setName(list.name, "list");
    list.word = 0x8182;
    list.values[5] = 0x83;
    // One word is set in each item. The other two show an item's defaults in the file: 0xFFFF for
    // wordB of the first and 0 for wordA of the second.
    ListItem* items = allocateTable(list.numItems, list.items, 2);
    items[0].wordA = 0x84;
    items[1].wordB = 0x85;
    LabelEntry& label = *allocateTable(mesh.numLabelEntries, mesh.labelEntries, 1);
    setName(label.name, "label");
    label.word = 0x8687;
}

// The same model as file bytes; offsets in the comments are from the record's start.
Bytes smallModelBytes(uint32_t version) {
    // The newer layout adds 32 bytes to each face (wordB, blockB, blockC and blockD) and a label
    // table at the end of the file. Anything below 65538 has the older one.
    bool wide = version >= 65538;
    Bytes b = modelHeader(version, "arg00", "small");
    // Each table is a 32-bit count followed by its records. A count is there even for an empty
    // table, as the leaf node below shows.
    b.i32(1);                                          // attribute sets
    b.name("set").u16(0x0102).u32(0x03040506);         // 0 name, 64 word, 66 value
    b.u8(0x07).u32(0x11).u32(0x12).u32(0x13);          // 70 byteValue, 71/75/79 values
    b.i32(1);                                          // 83 attribute count
    // 64 bytes of name, 4 of value and 256 of block make 324.
    b.name("attr").u32(0xA1A2A3A4);                    // 0 name, 64 value
    b.u8(0xB0).fill(254).u8(0xBF);                     // 68 block
    b.i32(1);                                          // top-level nodes
    b.name("root").u8(0x21).fill(63).u8(0x22);         // 0 name, 64 byteValue, 65 block
    b.u16(0x2324);                                     // 129 word
    b.u8(0x25).fill(7);                                // 131 blockA
    b.fill(7).u8(0x26);                                // 139 blockB
    b.fill(3).u8(0x27).fill(4);                        // 147 blockC
    // The count follows the 155 fixed bytes of the node. Each named block takes 128 bytes, 64 of
    // name and 64 of block.
    b.i32(1).name("nb").fill(1).u8(0x28).fill(62);     // 155 named blocks
    b.i32(1);                                          // children
    // The child is written whole, with its own three tables, before its parent goes on. Its 91
    // bytes after the name are 1 + 64 + 2 + 3 * 8.
    b.name("child").fill(91).i32(0).i32(0).i32(0);     // 167-byte leaf node
    b.i32(1);                                          // key sets, after the children
    // One word and three tables of one key each: 2 + 3 * (4 + 16) = 62 bytes, a key being 4 bytes
    // of key and 12 of block.
    b.u16(0x3132);                                     // 0 word
    b.i32(1).u32(0x41).fill(12);                       // 2 keysA
    b.i32(1).u32(0).fill(11).u8(0x42);                 // keysB
    b.i32(1).u32(0x43).fill(12);                       // keysC
    b.i32(1);                                          // faces
    b.u16(0x5152).i16(-1);                             // 0 wordA, 2 materialIndex
    if (wide) b.u16(0x5354);                           // 4 wordB, newer layout only
    b.u16(0x5556);                                     // wordC
    b.u16(0).u16(0xFFFF).u16(2);                       // vertexIndices
    b.f32(1.0f).fill(28).f32(-0.5f);                   // cornerNormals
    b.fill(12).f32(0.25f).fill(8);                     // cornerTexCoords
    b.u8(0x57).fill(11);                               // blockA
    // blockB and blockC take 12 bytes each and blockD 6. The marks sit at byte 11, byte 5 and byte
    // 5.
    if (wide) b.fill(11).u8(0x58).fill(5).u8(0x59).fill(6).fill(5).u8(0x5A);  // blockB, C, D
    b.i32(1);                                          // vertices
    b.f32(1.5f).f32(-2.0f).f32(3.0f);                  // 0 x, 4 y, 8 z
    b.u32(0).u32(0x61).u32(0);                         // 12 values
    b.fill(3).u8(0x62).u16(0x6364);                    // 24 block, 28 word
    b.i32(1);                                          // texture entries
    // The four bytes at 66 have no field in the model. The writer must put zeros there, or the
    // block after them would start too early.
    b.name("tex").u16(0x7172).u32(0);                  // 0 name, 64 word, 66 discarded
    b.fill(1023).u8(0x73);                             // 70 block
    b.i32(1).name("val").u16(0x7475).u32(0x76777879);  // value entries
    b.i32(1);                                          // list entries
    b.name("list").u16(0x8182);                        // 0 name, 64 word
    b.fill(20).u32(0x83);                              // 66 values
    // Another four bytes without a field, between the six values and the item count.
    b.u32(0);                                          // 90 discarded
    b.i32(2).u16(0x84).u16(0xFFFF).u16(0).u16(0x85);   // 94 item count, items
    // The older layout ends after the list entries, without even a zero count for the labels.
    if (wide) b.i32(1).name("label").u16(0x8687);      // label entries
    return b;
}

// Runs the same model through both layouts, so the version alone decides which fields reach the
// file.
TEST(ModelWriter, WritesTheHandBuiltFileByteForByte) {
    for (uint32_t version : {65538u, 65537u}) {
        SCOPED_TRACE(version);
        Model model;
        buildSmallModel(model, version);
        Bytes expected = smallModelBytes(version);
        // Sizes from the record layouts, so the fixture itself is checked too.
        size_t faceSize = version >= 65538 ? 116 : 84;
        // A 4-byte count and one record of 64 + 2 bytes.
        size_t labels = version >= 65538 ? 4 + 66 : 0;
        // The terms follow the order of the file: header, attribute set, node tree, then the mesh
        // tables. They come to 2522 bytes for the newer layout and 2420 for the older, the
        // difference being 32 bytes of face and 70 of labels.
        EXPECT_EQ(expected.size(), 73 + 4 + 87 + 324 + 4 + 155 + 4 + 128 + 4 + 167 + 4 + 62 + 4 + faceSize +
                                       4 + 30 + 4 + 1094 + 4 + 70 + 4 + 98 + 8 + labels);
        EXPECT_EQ(serializeModel(model), expected.data());
    }
}

TEST(ModelWriter, EmptyModelIsTheSmallestFile) {
    // Version 0 is here to show that any number below 65538 takes the older layout, not just
    // 65537.
    for (uint32_t version : {65538u, 65537u, 0u}) {
        SCOPED_TRACE(version);
        Model model;
        model.version = version;
        Bytes expected = modelHeader(version, "arg00", "").append(emptySections(version));
        EXPECT_EQ(serializeModel(model), expected.data());
    }
}

// A table whose records are missing is written as an empty one, so the file
// never promises records it does not hold.
TEST(ModelWriter, NullTableIsWrittenEmptyWhateverItsCount) {
    // The version is left alone, and the expected header shows that a new model starts out as
    // 65538.
    Model model;
    model.numAttributeSets = 3;  // no table behind it
    // A negative count must not reach the file either; a reader would take it for a table size.
    model.nodeList.numNodes = -2;
    model.mesh.geometry.numFaces = 5;
    Bytes expected = modelHeader(65538, "arg00", "").append(emptySections(65538));
    EXPECT_EQ(serializeModel(model), expected.data());
}

// ---- Written, then read back by the viewer's reader ----

// Gives every byte of a record a value that depends on a running counter, so
// a field written in the wrong place or with the wrong width reads differently.
class Filler {
public:
    // Takes N from the array itself, so a block or name of whatever size is filled to its last
    // byte. Names therefore have no closing zero, and the reader must keep all their bytes.
    template <size_t N>
    void fill(uint8_t (&block)[N]) {
        for (uint8_t& b : block) b = uint8_t(next());
    }
    // 257 is 0x0101, so a small counter value lands in both bytes: 5 gives 0x0505.
    void fill(uint16_t& v) { v = uint16_t(next() * 257u); }
    // From 251 on the product passes 32767 and wraps, so negative numbers turn up as well: 251 *
    // 131 = 32881 becomes -32655.
    void fill(int16_t& v) { v = int16_t(next() * 131u); }
    // The added constant makes one byte unlike the others, so a reversed word shows: 5 gives
    // 0x05050505 + 0x00F00000 = 0x05F50505.
    void fill(uint32_t& v) { v = next() * 0x01010101u + 0x00F00000u; }
    // Counter values of this size give exact quarters, 5 giving -4.75, so the floats can be
    // compared with plain equality. The first 14 steps come out negative.
    void fill(float& v) { v = float(next()) * 0.5f - 7.25f; }
    void fill(uint8_t& v) { v = uint8_t(next()); }

private:
    // Steps before it returns, so the first value is 1 and differs from a field left at zero.
    uint32_t next() { return ++counter_; }
    uint32_t counter_ = 0;
};

// depth sets both how many levels follow and how many children a node gets. Depth 2 gives two
// children with one leaf each, five nodes in all; depth 0 gives a leaf.
void fillNode(Filler& f, Node& node, int depth) {
    f.fill(node.name);
    f.fill(node.byteValue);
    f.fill(node.block);
    f.fill(node.word);
    f.fill(node.blockA);
    f.fill(node.blockB);
    f.fill(node.blockC);
    NamedBlock* named = allocateTable(node.numNamedBlocks, node.namedBlocks, 2);
    for (int i = 0; i < 2; ++i) {
        f.fill(named[i].name);
        f.fill(named[i].block);
    }
    // A leaf allocates no child table, so it also covers a node whose count stays at zero.
    if (depth > 0) {
        Node* children = allocateTable(node.numChildren, node.children, depth);
        for (int i = 0; i < depth; ++i) fillNode(f, children[i], depth - 1);
    }
    KeySet* sets = allocateTable(node.numKeySets, node.keySets, 2);
    for (int i = 0; i < 2; ++i) {
        f.fill(sets[i].word);
        // The tables get 1, 2 and 2 keys in the first set and 2, 2 and 1 in the second, so reading
        // a count from the wrong table would show.
        KeyA* a = allocateTable(sets[i].numKeysA, sets[i].keysA, 1 + i);
        for (int k = 0; k < 1 + i; ++k) f.fill(a[k].key), f.fill(a[k].block);
        KeyB* b = allocateTable(sets[i].numKeysB, sets[i].keysB, 2);
        for (int k = 0; k < 2; ++k) f.fill(b[k].key), f.fill(b[k].block);
        KeyC* c = allocateTable(sets[i].numKeysC, sets[i].keysC, 2 - i);
        for (int k = 0; k < 2 - i; ++k) f.fill(c[k].key), f.fill(c[k].block);
    }
}

// One Filler runs through the whole model, so records of the same type hold different values and
// two of them swapped would show. The version changes nothing in what is filled.
void buildFullModel(Model& m, uint32_t version) {
    Filler f;
    m.version = version;
    f.fill(m.name);
    AttributeSet* sets = allocateTable(m.numAttributeSets, m.attributeSets, 2);
    for (int i = 0; i < 2; ++i) {
        AttributeSet& s = sets[i];
        f.fill(s.name);
        f.fill(s.word);
        f.fill(s.value);
        f.fill(s.byteValue);
        for (uint32_t& v : s.values) f.fill(v);
        // Two attributes in the first set and three in the second, so the second set is found only
        // if the first was read to its exact end.
        Attribute* attributes = allocateTable(s.numAttributes, s.attributes, 2 + i);
        for (int k = 0; k < 2 + i; ++k) {
            f.fill(attributes[k].name);
            f.fill(attributes[k].value);
            f.fill(attributes[k].block);
        }
    }
    Node* nodes = allocateTable(m.nodeList.numNodes, m.nodeList.nodes, 2);
    // A tree of five nodes followed by a lone leaf: the reader has to come back out of the nesting
    // at the right byte to find the second node.
    fillNode(f, nodes[0], 2);
    fillNode(f, nodes[1], 0);

    Mesh& mesh = m.mesh;
    Face* faces = allocateTable(mesh.geometry.numFaces, mesh.geometry.faces, 3);
    for (int i = 0; i < 3; ++i) {
        Face& face = faces[i];
        f.fill(face.wordA);
        f.fill(face.materialIndex);
        f.fill(face.wordB);
        f.fill(face.wordC);
        // These come out far above the four vertices made below, so this model too relies on
        // indices being passed through unchecked.
        for (uint16_t& v : face.vertexIndices) f.fill(v);
        for (auto& n : face.cornerNormals)
            for (float& v : n) f.fill(v);
        for (auto& t : face.cornerTexCoords)
            for (float& v : t) f.fill(v);
        f.fill(face.blockA);
        f.fill(face.blockB);
        f.fill(face.blockC);
        f.fill(face.blockD);
    }
    Vertex* vertices = allocateTable(mesh.geometry.numVertices, mesh.geometry.vertices, 4);
    for (int i = 0; i < 4; ++i) {
        f.fill(vertices[i].x);
        f.fill(vertices[i].y);
        f.fill(vertices[i].z);
        for (uint32_t& v : vertices[i].values) f.fill(v);
        f.fill(vertices[i].block);
        f.fill(vertices[i].word);
    }
    TextureEntry* textures = allocateTable(mesh.numTextureEntries, mesh.textureEntries, 2);
    for (int i = 0; i < 2; ++i) {
        f.fill(textures[i].name);
        f.fill(textures[i].word);
        f.fill(textures[i].block);
    }
    ValueEntry* values = allocateTable(mesh.numValueEntries, mesh.valueEntries, 2);
    for (int i = 0; i < 2; ++i) {
        f.fill(values[i].name);
        f.fill(values[i].word);
        f.fill(values[i].value);
    }
    ListEntry* lists = allocateTable(mesh.numListEntries, mesh.listEntries, 3);
    for (int i = 0; i < 3; ++i) {
        f.fill(lists[i].name);
        f.fill(lists[i].word);
        for (uint32_t& v : lists[i].values) f.fill(v);
        // The lists get 0, 1 and 2 items, which puts an empty table in front of filled ones.
        ListItem* items = allocateTable(lists[i].numItems, lists[i].items, i);  // the first has none
        for (int k = 0; k < i; ++k) f.fill(items[k].wordA), f.fill(items[k].wordB);
    }
    // Made for the older version as well, where expectSameModel wants no labels back.
    LabelEntry* labels = allocateTable(mesh.numLabelEntries, mesh.labelEntries, 2);
    for (int i = 0; i < 2; ++i) {
        f.fill(labels[i].name);
        f.fill(labels[i].word);
    }
}

template <size_t N>
void expectSameBytes(const uint8_t (&a)[N], const uint8_t (&b)[N], const char* what) {
    // Both arrays must have the same N to compile, so the lengths cannot differ. A mismatch names
    // the field but does not show the bytes.
    EXPECT_EQ(std::memcmp(a, b, N), 0) << what;
}

template <class Key>
void expectSameKeys(int32_t count, const Key* a, int32_t readCount, const Key* b) {
    // Leaves this function before the loop could run past the end of a shorter table. It does not
    // stop the caller, which goes on with its next table.
    ASSERT_EQ(readCount, count);
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(b[i].key, a[i].key);
        expectSameBytes(a[i].block, b[i].block, "key block");
    }
}

// a is what was written and b what was read. Values are checked with EXPECT so that the rest still
// runs, and counts with ASSERT because the loops after them index both tables by a's count.
void expectSameNode(const Node& a, const Node& b) {
    expectSameBytes(a.name, b.name, "node name");
    EXPECT_EQ(b.byteValue, a.byteValue);
    expectSameBytes(a.block, b.block, "node block");
    EXPECT_EQ(b.word, a.word);
    expectSameBytes(a.blockA, b.blockA, "node blockA");
    expectSameBytes(a.blockB, b.blockB, "node blockB");
    expectSameBytes(a.blockC, b.blockC, "node blockC");
    ASSERT_EQ(b.numNamedBlocks, a.numNamedBlocks);
    for (int32_t i = 0; i < a.numNamedBlocks; ++i) {
        expectSameBytes(a.namedBlocks[i].name, b.namedBlocks[i].name, "named block name");
        expectSameBytes(a.namedBlocks[i].block, b.namedBlocks[i].block, "named block");
    }
    ASSERT_EQ(b.numChildren, a.numChildren);
    // Goes down the tree in step. A count that differs in one child ends only that call, and its
    // siblings are still compared.
    for (int32_t i = 0; i < a.numChildren; ++i) expectSameNode(a.children[i], b.children[i]);
    ASSERT_EQ(b.numKeySets, a.numKeySets);
    for (int32_t i = 0; i < a.numKeySets; ++i) {
        const KeySet& x = a.keySets[i];
        const KeySet& y = b.keySets[i];
        EXPECT_EQ(y.word, x.word);
        expectSameKeys(x.numKeysA, x.keysA, y.numKeysA, y.keysA);
        expectSameKeys(x.numKeysB, x.keysB, y.numKeysB, y.keysB);
        expectSameKeys(x.numKeysC, x.keysC, y.numKeysC, y.keysC);
    }
}

// Compares what was read with what was written; an older file keeps the
// defaults of the fields and the table that its layout does not hold.
void expectSameModel(const Model& a, const Model& b) {
    // Decided by the written model, so a version that is read back wrong cannot change what is
    // expected of the other fields.
    bool wide = a.version >= 65538;
    EXPECT_EQ(b.version, a.version);
    expectSameBytes(a.name, b.name, "model name");

    ASSERT_EQ(b.numAttributeSets, a.numAttributeSets);
    for (int32_t i = 0; i < a.numAttributeSets; ++i) {
        const AttributeSet& x = a.attributeSets[i];
        const AttributeSet& y = b.attributeSets[i];
        expectSameBytes(x.name, y.name, "set name");
        EXPECT_EQ(y.word, x.word);
        EXPECT_EQ(y.value, x.value);
        EXPECT_EQ(y.byteValue, x.byteValue);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(y.values[k], x.values[k]);
        ASSERT_EQ(y.numAttributes, x.numAttributes);
        for (int32_t k = 0; k < x.numAttributes; ++k) {
            expectSameBytes(x.attributes[k].name, y.attributes[k].name, "attribute name");
            EXPECT_EQ(y.attributes[k].value, x.attributes[k].value);
            expectSameBytes(x.attributes[k].block, y.attributes[k].block, "attribute block");
        }
    }

    ASSERT_EQ(b.nodeList.numNodes, a.nodeList.numNodes);
    for (int32_t i = 0; i < a.nodeList.numNodes; ++i) expectSameNode(a.nodeList.nodes[i], b.nodeList.nodes[i]);

    const MeshGeometry& ga = a.mesh.geometry;
    const MeshGeometry& gb = b.mesh.geometry;
    ASSERT_EQ(gb.numFaces, ga.numFaces);
    // What a face holds before it is read into. The older layout has no wordB, blockB, blockC or
    // blockD, so those must come back like this and not with the written values.
    const Face defaults;
    for (int32_t i = 0; i < ga.numFaces; ++i) {
        const Face& x = ga.faces[i];
        const Face& y = gb.faces[i];
        EXPECT_EQ(y.wordA, x.wordA);
        EXPECT_EQ(y.materialIndex, x.materialIndex);
        EXPECT_EQ(y.wordB, wide ? x.wordB : defaults.wordB);
        EXPECT_EQ(y.wordC, x.wordC);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(y.vertexIndices[k], x.vertexIndices[k]);
            // Plain equality is right here: the floats are stored as they are, without rounding,
            // and the fixtures hold no NaN.
            for (int c = 0; c < 3; ++c) EXPECT_EQ(y.cornerNormals[k][c], x.cornerNormals[k][c]);
            for (int c = 0; c < 2; ++c) EXPECT_EQ(y.cornerTexCoords[k][c], x.cornerTexCoords[k][c]);
        }
        expectSameBytes(x.blockA, y.blockA, "face blockA");
        // Both sides of the conditional are arrays of one type, so the result is still an array
        // and expectSameBytes can take its size.
        expectSameBytes(wide ? x.blockB : defaults.blockB, y.blockB, "face blockB");
        expectSameBytes(wide ? x.blockC : defaults.blockC, y.blockC, "face blockC");
        expectSameBytes(wide ? x.blockD : defaults.blockD, y.blockD, "face blockD");
    }
    ASSERT_EQ(gb.numVertices, ga.numVertices);
    for (int32_t i = 0; i < ga.numVertices; ++i) {
        const Vertex& x = ga.vertices[i];
        const Vertex& y = gb.vertices[i];
        EXPECT_EQ(y.x, x.x);
        EXPECT_EQ(y.y, x.y);
        EXPECT_EQ(y.z, x.z);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(y.values[k], x.values[k]);
        expectSameBytes(x.block, y.block, "vertex block");
        EXPECT_EQ(y.word, x.word);
    }

    const Mesh& ma = a.mesh;
    const Mesh& mb = b.mesh;
    ASSERT_EQ(mb.numTextureEntries, ma.numTextureEntries);
    for (int32_t i = 0; i < ma.numTextureEntries; ++i) {
        expectSameBytes(ma.textureEntries[i].name, mb.textureEntries[i].name, "texture name");
        EXPECT_EQ(mb.textureEntries[i].word, ma.textureEntries[i].word);
        expectSameBytes(ma.textureEntries[i].block, mb.textureEntries[i].block, "texture block");
    }
    ASSERT_EQ(mb.numValueEntries, ma.numValueEntries);
    for (int32_t i = 0; i < ma.numValueEntries; ++i) {
        expectSameBytes(ma.valueEntries[i].name, mb.valueEntries[i].name, "value name");
        EXPECT_EQ(mb.valueEntries[i].word, ma.valueEntries[i].word);
        EXPECT_EQ(mb.valueEntries[i].value, ma.valueEntries[i].value);
    }
    ASSERT_EQ(mb.numListEntries, ma.numListEntries);
    for (int32_t i = 0; i < ma.numListEntries; ++i) {
        const ListEntry& x = ma.listEntries[i];
        const ListEntry& y = mb.listEntries[i];
        expectSameBytes(x.name, y.name, "list name");
        EXPECT_EQ(y.word, x.word);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(y.values[k], x.values[k]);
        ASSERT_EQ(y.numItems, x.numItems);
        // An empty list must come back with its table pointer in the same state as the written
        // one, null or not.
        EXPECT_EQ(y.items == nullptr, x.items == nullptr);
        for (int32_t k = 0; k < x.numItems; ++k) {
            EXPECT_EQ(y.items[k].wordA, x.items[k].wordA);
            EXPECT_EQ(y.items[k].wordB, x.items[k].wordB);
        }
    }
    // The written model does hold labels here, so it cannot serve as the measure. The reader must
    // leave a zero count and a null table, and the return skips the comparison below.
    if (!wide) {
        EXPECT_EQ(mb.numLabelEntries, 0);
        EXPECT_EQ(mb.labelEntries, nullptr);
        return;
    }
    ASSERT_EQ(mb.numLabelEntries, ma.numLabelEntries);
    for (int32_t i = 0; i < ma.numLabelEntries; ++i) {
        expectSameBytes(ma.labelEntries[i].name, mb.labelEntries[i].name, "label name");
        EXPECT_EQ(mb.labelEntries[i].word, ma.labelEntries[i].word);
    }
}

TEST(ModelWriter, EveryRecordReadsBackFieldByField) {
    for (uint32_t version : {65538u, 65537u}) {
        SCOPED_TRACE(version);
        Model written;
        buildFullModel(written, version);
        TempDir dir;
        std::string path = dir.file("head7.arg");
        ASSERT_TRUE(writeModelFile(written, path));
        // Ties the two ways of writing together: what the byte tests show for serializeModel then
        // holds for the file on disk too.
        EXPECT_EQ(readWholeFile(path), serializeModel(written));

        // A fresh model, so a field that the reader skips shows its default and not what was
        // written.
        Model read;
        ASSERT_EQ(loadFile(read, path), 0);
        expectSameModel(written, read);
    }
}

// Leaves the writer out altogether. A mistake made alike in writer and reader would cancel out in
// the round trip above, but not against bytes laid out by hand.
TEST(ModelWriter, HandBuiltFileReadsAsTheModelItWasBuiltFrom) {
    for (uint32_t version : {65538u, 65537u}) {
        SCOPED_TRACE(version);
        Model built;
        buildSmallModel(built, version);
        TempDir dir;
        Model read;
        ASSERT_EQ(loadFile(read, dir.write("head7.arg", smallModelBytes(version).data())), 0);
        expectSameModel(built, read);
    }
}

// Covers two ways to fail: a parent folder that does not exist and a path that is itself a folder.
// Both must come back as false.
TEST(ModelWriter, UnwritablePathIsReported) {
    Model model;
    TempDir dir;
    EXPECT_FALSE(writeModelFile(model, dir.file("no-such-folder/head7.arg")));
    EXPECT_FALSE(writeModelFile(model, dir.path()));  // a folder, not a file
}

TEST(ModelWriter, NameIsZeroPaddedAndCut) {
    Name name;
    // Filled with a nonzero byte first, so the zeros checked below can only come from setName.
    std::memset(name, 0xEE, sizeof name);
    setName(name, "ab");
    EXPECT_EQ(name[0], 'a');
    EXPECT_EQ(name[1], 'b');
    for (int i = 2; i < kNameSize; ++i) EXPECT_EQ(name[i], 0) << i;
    // 100 characters are cut to kNameSize and leave no room for a closing zero, so a full name
    // must not be treated as a C string.
    setName(name, std::string(100, 'x'));
    for (int i = 0; i < kNameSize; ++i) EXPECT_EQ(name[i], 'x') << i;
}

}  // namespace
