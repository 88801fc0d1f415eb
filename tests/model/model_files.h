// Model-file fixtures for the reader tests, written field by field at the
// offsets of each record's file image, and a loader that reports where the
// reader left the stream.
//
// Every field gets a value of its own, derived from the record's tag and the
// field's number, so a field read from the wrong place or with the wrong
// width shows up as a wrong value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/file_stream.h"
#include "model/model.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

namespace fixture {

// ---- Field values ----

inline uint16_t word(uint8_t tag, uint8_t field) { return uint16_t(field << 12 | 0x0A00 | tag); }
inline uint32_t value(uint8_t tag, uint8_t field) { return uint32_t(field) << 24 | uint32_t(tag) << 16 | 0xC0DEu; }
inline uint8_t byteValue(uint8_t tag) { return uint8_t(0x80 | tag); }
inline uint8_t blockStart(uint8_t tag, uint8_t field) { return uint8_t(tag * 7 + field * 31); }
inline float number(uint8_t tag, int field) { return float(tag) + float(field) / 16.0f; }
inline std::string nameOf(const char* kind, uint8_t tag) { return std::string(kind) + " " + std::to_string(tag); }

inline std::vector<uint8_t> nameBytes(const std::string& text) { return Bytes().name(text).data(); }
inline std::vector<uint8_t> rampBytes(size_t count, uint8_t first) { return Bytes().ramp(count, first).data(); }

// A counted table: the 4-byte count, then the record images back to back.
inline Bytes table(const std::vector<Bytes>& records) {
    Bytes b;
    b.i32(int32_t(records.size()));
    for (const Bytes& record : records) b.append(record);
    return b;
}

// ---- Attribute set section ----

// Attribute image, 324 bytes.
inline Bytes attribute(uint8_t tag) {
    Bytes b;
    b.at(0).name(nameOf("attribute", tag))
        .at(64).u32(value(tag, 1))
        .at(68).ramp(256, blockStart(tag, 1))
        .at(324);
    return b;
}

// AttributeSet image: 83 fixed bytes, then the attribute table at 83.
inline Bytes attributeSet(uint8_t tag, const std::vector<Bytes>& attributes = {}) {
    Bytes b;
    b.at(0).name(nameOf("set", tag))
        .at(64).u16(word(tag, 1))
        .at(66).u32(value(tag, 1))
        .at(70).u8(byteValue(tag))
        .at(71).u32(value(tag, 2))
        .at(75).u32(value(tag, 3))
        .at(79).u32(value(tag, 4))
        .at(83).append(table(attributes));
    return b;
}

// ---- Node section ----

// NamedBlock image, 128 bytes.
inline Bytes namedBlock(uint8_t tag) {
    Bytes b;
    b.at(0).name(nameOf("block", tag)).at(64).ramp(64, blockStart(tag, 1)).at(128);
    return b;
}

// Key image (KeyA, KeyB and KeyC alike), 16 bytes.
inline Bytes key(uint8_t tag) {
    Bytes b;
    b.at(0).u32(value(tag, 1)).at(4).ramp(12, blockStart(tag, 1)).at(16);
    return b;
}

// KeySet image: the word, then the KeyA, KeyB and KeyC tables.
inline Bytes keySet(uint16_t setWord, const std::vector<Bytes>& a, const std::vector<Bytes>& b,
                    const std::vector<Bytes>& c) {
    Bytes out;
    out.at(0).u16(setWord).at(2).append(table(a)).append(table(b)).append(table(c));
    return out;
}

// The 155 fixed bytes of a Node image, up to its named-block count.
inline Bytes nodeFixed(uint8_t tag) {
    Bytes b;
    b.at(0).name(nameOf("node", tag))
        .at(64).u8(byteValue(tag))
        .at(65).ramp(64, blockStart(tag, 1))
        .at(129).u16(word(tag, 1))
        .at(131).ramp(8, blockStart(tag, 2))
        .at(139).ramp(8, blockStart(tag, 3))
        .at(147).ramp(8, blockStart(tag, 4))
        .at(155);
    return b;
}

// Node image: fixed bytes, then named blocks, children (complete subtrees)
// and key sets, each as a counted table.
inline Bytes node(uint8_t tag, const std::vector<Bytes>& namedBlocks = {},
                  const std::vector<Bytes>& children = {}, const std::vector<Bytes>& keySets = {}) {
    Bytes b = nodeFixed(tag);
    b.at(155).append(table(namedBlocks)).append(table(children)).append(table(keySets));
    return b;
}

// ---- Mesh section ----

// Face image: 116 bytes from version 65538 on, 84 bytes below (no wordB,
// blockB, blockC, blockD).
inline Bytes face(uint32_t version, uint8_t tag, int16_t materialIndex, uint16_t v0, uint16_t v1, uint16_t v2) {
    bool wide = version >= 65538;
    Bytes b;
    b.at(0).u16(word(tag, 1)).at(2).i16(materialIndex);
    if (wide) b.at(4).u16(word(tag, 2));
    b.at(wide ? 6 : 4).u16(word(tag, 3));
    b.at(wide ? 8 : 6).u16(v0).u16(v1).u16(v2);
    b.at(wide ? 14 : 12);
    for (int i = 0; i < 9; ++i) b.f32(number(tag, i));
    b.at(wide ? 50 : 48);
    for (int i = 0; i < 6; ++i) b.f32(-number(tag, i));
    b.at(wide ? 74 : 72).ramp(12, blockStart(tag, 1));
    if (wide) b.at(86).ramp(12, blockStart(tag, 2)).at(98).ramp(12, blockStart(tag, 3)).at(110).ramp(6, blockStart(tag, 4));
    b.at(wide ? 116 : 84);
    return b;
}

// Vertex image, 30 bytes.
inline Bytes vertex(uint8_t tag) {
    Bytes b;
    b.at(0).f32(number(tag, 1)).at(4).f32(number(tag, 2)).at(8).f32(number(tag, 3))
        .at(12).u32(value(tag, 1)).at(16).u32(value(tag, 2)).at(20).u32(value(tag, 3))
        .at(24).ramp(4, blockStart(tag, 1))
        .at(28).u16(word(tag, 1))
        .at(30);
    return b;
}

// TextureEntry image, 1094 bytes; the 4 bytes at 66 are read and dropped.
inline Bytes textureEntry(uint8_t tag, uint32_t discarded = 0xD15CA4D0) {
    Bytes b;
    b.at(0).name(nameOf("texture", tag)).at(64).u16(word(tag, 1)).at(66).u32(discarded)
        .at(70).ramp(1024, blockStart(tag, 1)).at(1094);
    return b;
}

// ValueEntry image, 70 bytes.
inline Bytes valueEntry(uint8_t tag) {
    Bytes b;
    b.at(0).name(nameOf("value", tag)).at(64).u16(word(tag, 1)).at(66).u32(value(tag, 1)).at(70);
    return b;
}

// LabelEntry image, 66 bytes.
inline Bytes labelEntry(uint8_t tag) {
    Bytes b;
    b.at(0).name(nameOf("label", tag)).at(64).u16(word(tag, 1)).at(66);
    return b;
}

// ListItem image, 4 bytes.
inline Bytes listItem(uint8_t tag) {
    Bytes b;
    b.at(0).u16(word(tag, 1)).at(2).u16(word(tag, 2)).at(4);
    return b;
}

// ListEntry image: 94 fixed bytes (4 dropped at 90), then the item table at 94.
inline Bytes listEntry(uint8_t tag, const std::vector<Bytes>& items = {}, uint32_t discarded = 0x0BADF00D) {
    Bytes b;
    b.at(0).name(nameOf("list", tag)).at(64).u16(word(tag, 1));
    for (int i = 0; i < 6; ++i) b.at(size_t(66 + 4 * i)).u32(value(tag, uint8_t(i + 1)));
    b.at(90).u32(discarded).at(94).append(table(items));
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
    if (version >= 65538) b.append(table(t.labelEntries));
    return b;
}

inline Bytes emptyMesh(uint32_t version) { return meshSection(version, {}); }

// ---- The realistic complete file ----
//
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

// ---- Loading ----

struct Loaded {
    int result = -1;
    long position = -1;   // where the reader left the stream
    uint32_t next = 0;    // the 4 bytes the stream delivers next (0 at the end)
};

// Loads the bytes through a real file and InputFileStream, as the viewer does.
inline Loaded load(Model& model, const std::vector<uint8_t>& bytes) {
    TempDir dir;
    std::string path = dir.write("head7.arg", bytes);
    InputFileStream in(path.c_str());
    Loaded out;
    if (!in.isOpen()) return out;
    out.result = model.load(in);
    out.position = in.tell();
    in.read(&out.next, 4);
    return out;
}

inline Loaded load(Model& model, const Bytes& bytes) { return load(model, bytes.data()); }

// A read-only stream over bytes in memory, for sweeps over thousands of
// files; reads still go through FileStream::read and C stdio.
class MemoryStream : public FileStream {
public:
    explicit MemoryStream(const std::vector<uint8_t>& bytes) : FileStream(nullptr, "rb"), storage_(bytes) {
        storage_.push_back(0);  // fmemopen wants a buffer even for an empty file
        handle = fmemopen(storage_.data(), bytes.size(), "rb");
    }
    ~MemoryStream() override { close(); }

private:
    std::vector<uint8_t> storage_;
};

}  // namespace fixture
