// Model files built byte by byte: every record image field by field at its
// offsets, every record size stated here and checked as the image is built.
// The sizes are written out on purpose instead of taken from model/, so that
// a reader fault cannot hide behind a constant it shares with its tests.
//
// Three layers: record images from explicit fields (`*Image`); records whose
// every field gets a value of its own, derived from a tag (`attribute(tag)`,
// `face(version, tag, ...)`, ...), so a field read from the wrong place or
// with the wrong width shows as a wrong value; and whole files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace fixture {

// ---- Versions and record sizes ----

constexpr uint32_t kNarrow = 65537;  // 84-byte faces, no label table
constexpr uint32_t kWide = 65538;    // 116-byte faces, label table

constexpr size_t kHeaderBytes = 73;  // version at 0, magic at 4 (5 bytes), name at 9
constexpr size_t kCountBytes = 4;
constexpr size_t kAttributeSetFixedBytes = 83;  // then the attribute table
constexpr size_t kAttributeBytes = 324;
constexpr size_t kNodeFixedBytes = 155;  // then the named-block, child and key-set tables
constexpr size_t kNamedBlockBytes = 128;
constexpr size_t kKeyBytes = 16;  // KeyA, KeyB and KeyC alike
constexpr size_t kWideFaceBytes = 116;
constexpr size_t kNarrowFaceBytes = 84;
constexpr size_t kVertexBytes = 30;
constexpr size_t kTextureEntryBytes = 1094;
constexpr size_t kValueEntryBytes = 70;
constexpr size_t kListEntryFixedBytes = 94;  // then the item table
constexpr size_t kListItemBytes = 4;
constexpr size_t kLabelEntryBytes = 66;

// ---- Blocks and tables ----

// The bytes of an opaque block: `first`, then each `step` more (wrapping).
struct Block {
    uint8_t first = 0;
    uint8_t step = 0;
};
inline Block filled(uint8_t v) { return {v, 0}; }
inline Block ramp(uint8_t first) { return {first, 1}; }

inline Bytes& block(Bytes& b, size_t size, Block k) {
    for (size_t i = 0; i < size; ++i) b.u8(uint8_t(k.first + k.step * i));
    return b;
}

// A counted table: the 4-byte count, then the record images back to back;
// a broken file states a count other than the number of records.
inline Bytes table(const std::vector<Bytes>& records, int32_t count) {
    Bytes b;
    b.i32(count);
    for (const Bytes& record : records) b.append(record);
    return b;
}
inline Bytes table(const std::vector<Bytes>& records) { return table(records, int32_t(records.size())); }

inline Bytes modelHeader(uint32_t version, const std::string& magic = "arg00", const std::string& name = "head") {
    Bytes b;
    b.at(0).u32(version).at(4).text(magic, 5).at(9).name(name).at(kHeaderBytes);
    return b;
}

// ---- Record images from explicit fields ----

struct AttributeFields {
    std::string name;
    uint32_t value = 0;
    Block block;
};

inline Bytes attributeImage(const AttributeFields& f) {
    Bytes b;
    b.at(0).name(f.name).at(64).u32(f.value).at(68);
    return block(b, 256, f.block).at(kAttributeBytes);
}

struct AttributeSetFields {
    std::string name;
    uint16_t word = 0;
    uint32_t value = 0;
    uint8_t byteValue = 0;
    std::array<uint32_t, 3> values{};
};

// The fixed bytes of an attribute set, up to its attribute table.
inline Bytes attributeSetFixedImage(const AttributeSetFields& f) {
    Bytes b;
    b.at(0).name(f.name).at(64).u16(f.word).at(66).u32(f.value).at(70).u8(f.byteValue)
        .at(71).u32(f.values[0]).at(75).u32(f.values[1]).at(79).u32(f.values[2])
        .at(kAttributeSetFixedBytes);
    return b;
}

inline Bytes namedBlockImage(const std::string& name, Block data) {
    Bytes b;
    b.at(0).name(name).at(64);
    return block(b, 64, data).at(kNamedBlockBytes);
}

inline Bytes keyImage(uint32_t key, Block data) {
    Bytes b;
    b.at(0).u32(key).at(4);
    return block(b, 12, data).at(kKeyBytes);
}

struct NodeFields {
    std::string name;
    uint8_t byteValue = 0;
    Block block;  // 64 bytes
    uint16_t word = 0;
    Block blockA, blockB, blockC;  // 8 bytes each
};

// The fixed bytes of a node, up to its named-block count.
inline Bytes nodeFixedImage(const NodeFields& f) {
    Bytes b;
    b.at(0).name(f.name).at(64).u8(f.byteValue).at(65);
    block(b, 64, f.block).at(129).u16(f.word).at(131);
    block(b, 8, f.blockA).at(139);
    block(b, 8, f.blockB).at(147);
    return block(b, 8, f.blockC).at(kNodeFixedBytes);
}

struct FaceFields {
    uint16_t wordA = 0;
    int16_t materialIndex = 0;
    uint16_t wordB = 0xFFFF;  // newer layout only
    uint16_t wordC = 0xFFFF;
    std::array<uint16_t, 3> corners{0, 1, 2};  // vertex indices
    std::array<float, 9> normals{0, 0, 1, 0, 0, 1, 0, 0, 1};  // facing the fixed camera
    std::array<float, 6> texCoords{0, 0, 1, 0, 0, 1};
    Block blockA, blockB, blockC, blockD;  // 12, 12, 12 and 6 bytes; B, C, D newer layout only
};

// 116 bytes from version 65538 on, 84 below (no wordB, blockB, blockC, blockD).
inline Bytes faceImage(uint32_t version, const FaceFields& f) {
    const bool wide = version >= kWide;
    Bytes b;
    b.at(0).u16(f.wordA).at(2).i16(f.materialIndex);
    if (wide) b.at(4).u16(f.wordB);
    b.at(wide ? 6 : 4).u16(f.wordC);
    b.at(wide ? 8 : 6);
    for (uint16_t c : f.corners) b.u16(c);
    b.at(wide ? 14 : 12);
    for (float n : f.normals) b.f32(n);
    b.at(wide ? 50 : 48);
    for (float t : f.texCoords) b.f32(t);
    b.at(wide ? 74 : 72);
    block(b, 12, f.blockA);
    if (wide) {
        block(b.at(86), 12, f.blockB);
        block(b.at(98), 12, f.blockC);
        block(b.at(110), 6, f.blockD);
    }
    return b.at(wide ? kWideFaceBytes : kNarrowFaceBytes);
}

struct VertexFields {
    float x = 0, y = 0, z = 0;
    std::array<uint32_t, 3> values{};
    Block block;  // 4 bytes
    uint16_t word = 0;
};

inline Bytes vertexImage(const VertexFields& f) {
    Bytes b;
    b.at(0).f32(f.x).at(4).f32(f.y).at(8).f32(f.z)
        .at(12).u32(f.values[0]).at(16).u32(f.values[1]).at(20).u32(f.values[2]).at(24);
    return block(b, 4, f.block).at(28).u16(f.word).at(kVertexBytes);
}

struct TextureEntryFields {
    std::string name;
    uint16_t word = 0;
    uint32_t discarded = 0;  // read and dropped
    Block block;             // 1024 bytes
};

inline Bytes textureEntryImage(const TextureEntryFields& f) {
    Bytes b;
    b.at(0).name(f.name).at(64).u16(f.word).at(66).u32(f.discarded).at(70);
    return block(b, 1024, f.block).at(kTextureEntryBytes);
}

inline Bytes valueEntryImage(const std::string& name, uint16_t word, uint32_t value) {
    Bytes b;
    b.at(0).name(name).at(64).u16(word).at(66).u32(value).at(kValueEntryBytes);
    return b;
}

inline Bytes labelEntryImage(const std::string& name, uint16_t word) {
    Bytes b;
    b.at(0).name(name).at(64).u16(word).at(kLabelEntryBytes);
    return b;
}

inline Bytes listItemImage(uint16_t wordA, uint16_t wordB) {
    Bytes b;
    b.at(0).u16(wordA).at(2).u16(wordB).at(kListItemBytes);
    return b;
}

struct ListEntryFields {
    std::string name;
    uint16_t word = 0;
    std::array<uint32_t, 6> values{};
    uint32_t discarded = 0;  // read and dropped
};

// The fixed bytes of a list entry, up to its item table.
inline Bytes listEntryFixedImage(const ListEntryFields& f) {
    Bytes b;
    b.at(0).name(f.name).at(64).u16(f.word);
    for (size_t i = 0; i < 6; ++i) b.at(66 + 4 * i).u32(f.values[i]);
    b.at(90).u32(f.discarded).at(kListEntryFixedBytes);
    return b;
}

struct MeshTables {
    std::vector<Bytes> faces, vertices, textureEntries, valueEntries, listEntries, labelEntries;
};

// The mesh section in file order; the label table only from version 65538 on.
inline Bytes meshSection(uint32_t version, const MeshTables& t) {
    Bytes b;
    b.append(table(t.faces)).append(table(t.vertices)).append(table(t.textureEntries))
        .append(table(t.valueEntries)).append(table(t.listEntries));
    if (version >= kWide) b.append(table(t.labelEntries));
    return b;
}

inline Bytes emptyMesh(uint32_t version) { return meshSection(version, {}); }

// Everything after the header of the smallest file: no attribute sets, no
// nodes, an empty mesh.
inline Bytes emptySections(uint32_t version) { return table({}).append(table({})).append(emptyMesh(version)); }

// ---- Records with a value of their own in every field ----

inline uint16_t word(uint8_t tag, uint8_t field) { return uint16_t(field << 12 | 0x0A00 | tag); }
inline uint32_t value(uint8_t tag, uint8_t field) { return uint32_t(field) << 24 | uint32_t(tag) << 16 | 0xC0DEu; }
inline uint8_t byteValue(uint8_t tag) { return uint8_t(0x80 | tag); }
inline uint8_t blockStart(uint8_t tag, uint8_t field) { return uint8_t(tag * 7 + field * 31); }
inline float number(uint8_t tag, int field) { return float(tag) + float(field) / 16.0f; }
inline std::string nameOf(const char* kind, uint8_t tag) { return std::string(kind) + " " + std::to_string(tag); }

inline std::vector<uint8_t> nameBytes(const std::string& text) { return Bytes().name(text).data(); }
inline std::vector<uint8_t> rampBytes(size_t count, uint8_t first) { return Bytes().ramp(count, first).data(); }

inline Bytes attribute(uint8_t tag) {
    return attributeImage({nameOf("attribute", tag), value(tag, 1), ramp(blockStart(tag, 1))});
}

// Fixed bytes, then the attribute table.
inline Bytes attributeSet(uint8_t tag, const std::vector<Bytes>& attributes = {}) {
    return attributeSetFixedImage({nameOf("set", tag), word(tag, 1), value(tag, 1), byteValue(tag),
                                   {value(tag, 2), value(tag, 3), value(tag, 4)}})
        .append(table(attributes));
}

inline Bytes namedBlock(uint8_t tag) { return namedBlockImage(nameOf("block", tag), ramp(blockStart(tag, 1))); }

inline Bytes key(uint8_t tag) { return keyImage(value(tag, 1), ramp(blockStart(tag, 1))); }

// The word, then the KeyA, KeyB and KeyC tables.
inline Bytes keySet(uint16_t setWord, const std::vector<Bytes>& a, const std::vector<Bytes>& b,
                    const std::vector<Bytes>& c) {
    Bytes out;
    out.at(0).u16(setWord).at(2).append(table(a)).append(table(b)).append(table(c));
    return out;
}

inline NodeFields nodeFields(uint8_t tag) {
    return {nameOf("node", tag), byteValue(tag), ramp(blockStart(tag, 1)), word(tag, 1),
            ramp(blockStart(tag, 2)), ramp(blockStart(tag, 3)), ramp(blockStart(tag, 4))};
}

inline Bytes nodeFixed(uint8_t tag) { return nodeFixedImage(nodeFields(tag)); }

// Fixed bytes, then named blocks, children (complete subtrees) and key sets,
// each as a counted table.
inline Bytes node(uint8_t tag, const std::vector<Bytes>& namedBlocks = {}, const std::vector<Bytes>& children = {},
                  const std::vector<Bytes>& keySets = {}) {
    return nodeFixed(tag).append(table(namedBlocks)).append(table(children)).append(table(keySets));
}

inline Bytes face(uint32_t version, uint8_t tag, int16_t materialIndex, uint16_t v0, uint16_t v1, uint16_t v2) {
    FaceFields f;
    f.wordA = word(tag, 1);
    f.materialIndex = materialIndex;
    f.wordB = word(tag, 2);
    f.wordC = word(tag, 3);
    f.corners = {v0, v1, v2};
    for (int i = 0; i < 9; ++i) f.normals[size_t(i)] = number(tag, i);
    for (int i = 0; i < 6; ++i) f.texCoords[size_t(i)] = -number(tag, i);
    f.blockA = ramp(blockStart(tag, 1));
    f.blockB = ramp(blockStart(tag, 2));
    f.blockC = ramp(blockStart(tag, 3));
    f.blockD = ramp(blockStart(tag, 4));
    return faceImage(version, f);
}

inline Bytes vertex(uint8_t tag) {
    return vertexImage({number(tag, 1), number(tag, 2), number(tag, 3), {value(tag, 1), value(tag, 2), value(tag, 3)},
                        ramp(blockStart(tag, 1)), word(tag, 1)});
}

inline Bytes textureEntry(uint8_t tag, uint32_t discarded = 0xD15CA4D0) {
    return textureEntryImage({nameOf("texture", tag), word(tag, 1), discarded, ramp(blockStart(tag, 1))});
}

inline Bytes valueEntry(uint8_t tag) { return valueEntryImage(nameOf("value", tag), word(tag, 1), value(tag, 1)); }

inline Bytes labelEntry(uint8_t tag) { return labelEntryImage(nameOf("label", tag), word(tag, 1)); }

inline Bytes listItem(uint8_t tag) { return listItemImage(word(tag, 1), word(tag, 2)); }

inline Bytes listEntry(uint8_t tag, const std::vector<Bytes>& items = {}, uint32_t discarded = 0x0BADF00D) {
    ListEntryFields f{nameOf("list", tag), word(tag, 1), {}, discarded};
    for (size_t i = 0; i < 6; ++i) f.values[i] = value(tag, uint8_t(i + 1));
    return listEntryFixedImage(f).append(table(items));
}

// ---- Whole files ----

// Every table of the file filled, each record tagged:
// attribute sets: set 1 (attributes 11, 12), set 2 (none), set 3 (attribute 31)
// nodes:  node 1 "head": named blocks 1, 2
//            node 10 "jaw": named block 10; child node 100 with key set (KeyA 1, KeyB 2, KeyC 1)
//            node 20 "eye": key set (KeyB 1 only)
//          key sets: (KeyA 2, KeyB 1, KeyC 3) and one with three empty tables
//         node 2: nothing
// mesh:   faces 1 to 3, vertices 1 to 4, texture entries 1 and 2, value entries 1 and 2,
//         list entries 1 (items 1 to 3) and 2 (no items), label entries 1 and 2 (65538 only)
inline Bytes completeFile(uint32_t version) {
    Bytes file = modelHeader(version, "arg00", "complete head");
    file.append(table({attributeSet(1, {attribute(11), attribute(12)}), attributeSet(2),
                       attributeSet(3, {attribute(31)})}));
    Bytes grandchild = node(100, {}, {}, {keySet(0x1001, {key(101)}, {key(102), key(103)}, {key(104)})});
    Bytes jaw = node(10, {namedBlock(10)}, {grandchild});
    Bytes eye = node(20, {}, {}, {keySet(0x2001, {}, {key(201)}, {})});
    Bytes head = node(1, {namedBlock(1), namedBlock(2)}, {jaw, eye},
                      {keySet(0x0101, {key(1), key(2)}, {key(3)}, {key(4), key(5), key(6)}),
                       keySet(0xFFFF, {}, {}, {})});
    file.append(table({head, node(2)}));
    MeshTables mesh;
    mesh.faces = {face(version, 1, 0, 0, 1, 2), face(version, 2, 1, 1, 2, 3), face(version, 3, -1, 3, 2, 0)};
    mesh.vertices = {vertex(1), vertex(2), vertex(3), vertex(4)};
    mesh.textureEntries = {textureEntry(1), textureEntry(2, 0xFFFFFFFF)};
    mesh.valueEntries = {valueEntry(1), valueEntry(2)};
    mesh.listEntries = {listEntry(1, {listItem(1), listItem(2), listItem(3)}), listEntry(2)};
    mesh.labelEntries = {labelEntry(1), labelEntry(2)};
    file.append(meshSection(version, mesh));
    return file;
}

// A face of the whole files below: normals towards the camera, and the
// middle of its texture at every corner unless stated.
inline FaceFields meshFace(int16_t materialIndex, std::array<uint16_t, 3> corners,
                           std::array<float, 6> texCoords = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}) {
    FaceFields f;
    f.materialIndex = materialIndex;
    f.corners = corners;
    f.texCoords = texCoords;
    return f;
}

// Every counted table of the file, in the order the file holds them.
enum class CountAt {
    none,
    attributeSets,
    attributes,
    nodes,
    namedBlocks,
    children,
    keySets,
    keysA,
    keysB,
    keysC,
    faces,
    vertices,
    textureEntries,
    valueEntries,
    listEntries,
    items,
    labelEntries,
};

struct HeadRecipe {
    uint32_t version = kWide;
    std::string magic = "arg00";
    // One count written as `brokenCount` instead of its true value; the
    // records after it stay as in the valid file.
    CountAt broken = CountAt::none;
    int32_t brokenCount = 0;
    // Corner 2 of the first face names this vertex (the table holds 4).
    uint16_t lastCornerOfFirstFace = 2;
    // Vertex 1; its y and z are -60 and 0 in the valid file.
    std::array<float, 3> vertex1{60, -60, 0};
};

// The fixture head: every table non-empty, small enough to cut at every
// byte. 2 attribute sets (1 and 0 attributes), 1 node with 1 named block,
// 1 child and 1 key set (1 key in each table), 2 faces over 4 vertices,
// 3 texture entries, 1 value entry, 1 list entry with 2 items and, from
// version 65538, 1 label entry. The faces are two large triangles in front
// of the fixed camera, drawn with texture entries 2 and 0. The fuzzers start
// from it and the stored broken files are made from it.
inline Bytes headModelFile(const HeadRecipe& r = {}) {
    auto counted = [&r](CountAt at, const std::vector<Bytes>& records) {
        return table(records, at == r.broken ? r.brokenCount : int32_t(records.size()));
    };
    const AttributeSetFields set0{"set 0", 0x0102, 7, 9, {1, 2, 3}}, set1{"set 1", 3, 4, 5, {6, 7, 8}};
    const NodeFields root{"root", 1, filled(0x11), 2, filled(3), filled(4), filled(5)};
    const NodeFields child{"child", 6, filled(0x33), 7, filled(8), filled(8), filled(8)};
    auto keys = [&](CountAt at, uint32_t key, uint8_t fill) { return counted(at, {keyImage(key, filled(fill))}); };
    auto face = [&](int16_t material, std::array<uint16_t, 3> corners) {
        return faceImage(r.version, meshFace(material, corners, {0, 0, 1, 0, 1, 1}));
    };
    auto corner = [](std::array<float, 3> p) { return vertexImage({p[0], p[1], p[2], {}, {}, 0}); };
    std::vector<Bytes> textureEntries;
    for (uint8_t i = 0; i < 3; ++i)
        textureEntries.push_back(textureEntryImage({"texture " + std::to_string(i), i, 0xDEADBEEF, filled(i)}));

    Bytes b = modelHeader(r.version, r.magic, "fixture head");
    b.append(counted(CountAt::attributeSets,
                     {attributeSetFixedImage(set0).append(
                          counted(CountAt::attributes, {attributeImage({"attribute 0", 11, filled(0x5A)})})),
                      attributeSetFixedImage(set1).append(table({}))}));
    const Bytes keySetOfRoot = Bytes().u16(0x0A0B).append(keys(CountAt::keysA, 100, 0xA1))
                                   .append(keys(CountAt::keysB, 200, 0xB2)).append(keys(CountAt::keysC, 300, 0xC3));
    const Bytes childNode = nodeFixedImage(child).append(table({})).append(table({})).append(table({}));
    b.append(counted(CountAt::nodes,
                     {nodeFixedImage(root)
                          .append(counted(CountAt::namedBlocks, {namedBlockImage("named block", filled(0x22))}))
                          .append(counted(CountAt::children, {childNode}))
                          .append(counted(CountAt::keySets, {keySetOfRoot}))}));
    b.append(counted(CountAt::faces, {face(2, {0, 1, r.lastCornerOfFirstFace}), face(0, {1, 3, 2})}));
    b.append(counted(CountAt::vertices, {corner({-60, -60, 0}), corner(r.vertex1), corner({-60, 60, 0}),
                                         corner({60, 60, 0})}));
    b.append(counted(CountAt::textureEntries, textureEntries));
    b.append(counted(CountAt::valueEntries, {valueEntryImage("value", 1, 2)}));
    b.append(counted(CountAt::listEntries, {listEntryFixedImage({"list", 1, {1, 2, 3, 4, 5, 6}, 0xFFFFFFFF})
                                                .append(counted(CountAt::items, {listItemImage(1, 2), listItemImage(3, 4)}))}));
    if (r.version >= kWide) b.append(counted(CountAt::labelEntries, {labelEntryImage("label", 9)}));
    return b;
}

struct MeshFile {
    uint32_t version = kWide;
    std::string magic = "arg00";
    std::string name = "fixture";
    std::vector<FaceFields> faces;
    std::vector<std::array<float, 3>> vertices;
    int textureEntries = 0;  // named "entry 0", "entry 1", ...
    // A vertex count of -1 in place of the vertex table: the load fails
    // after the face table has been read.
    bool badVertexCount = false;
};

// A file without attribute sets and nodes: the mesh section only, its value,
// list and label tables empty.
inline Bytes meshFile(const MeshFile& m) {
    MeshTables mesh;
    for (const FaceFields& f : m.faces) mesh.faces.push_back(faceImage(m.version, f));
    for (const auto& p : m.vertices) mesh.vertices.push_back(vertexImage({p[0], p[1], p[2], {}, {}, 0}));
    for (int i = 0; i < m.textureEntries; ++i)
        mesh.textureEntries.push_back(textureEntryImage({"entry " + std::to_string(i), 0, 0xDEADBEEF, {}}));
    Bytes b = modelHeader(m.version, m.magic, m.name).append(table({})).append(table({}));
    if (m.badVertexCount) return b.append(table(mesh.faces)).i32(-1);
    return b.append(meshSection(m.version, mesh));
}

// `chains` chains of nodes side by side, each `levels` deep: every node the
// only child of the one above it. The deepest node ends its chain with a
// child count 0, and the key-set counts of every level follow it, deepest
// first. No attribute sets; an empty mesh.
inline Bytes chainFile(int levels, int chains = 1) {
    const Bytes inner = nodeFixed(7).append(table({})).i32(1);  // no named blocks, one child
    const Bytes deepest = nodeFixed(7).append(table({})).append(table({}));
    Bytes file = modelHeader(kWide);
    file.append(table({})).i32(chains);
    for (int c = 0; c < chains; ++c) {
        for (int level = 1; level < levels; ++level) file.append(inner);
        file.append(deepest).fill(kCountBytes * size_t(levels));
    }
    return file.append(emptyMesh(kWide));
}

// A tiny file of nested node tables (407 bytes): no attribute sets, one
// root node with `children` children, the first of which has `children` of
// its own; the file ends at that second count. Each table may stay under
// the reader's table ceiling while the two together pass one load's budget.
inline Bytes nestedNodesFile(int32_t children) {
    Bytes file = modelHeader(kWide);
    file.i32(0).i32(1);                                // counts at 73 and 77: no attribute sets, one node
    file.fill(kNodeFixedBytes).i32(0).i32(children);  // the root at 81; its child count at 240
    file.fill(kNodeFixedBytes).i32(0).i32(children);  // its first child at 244; its child count at 403
    return file;
}

}  // namespace fixture
