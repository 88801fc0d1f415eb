/*
 * Turns a model tree into its file image and, on request, into a file on disk. serializeModel
 * walks the same model twice through writeModel, first with a counter that only adds up widths,
 * then with a putter that stores into a buffer of exactly that size. The writeRecord overloads
 * hold the field order of their records, and writeTable joins them by writing a count and then
 * calling the overload for each record, so nested tables recurse. The model must not change
 * between the two passes, because the second relies on the first one's size.
 */
#include "model/model_writer.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "model/file_layout.h"

namespace {

// Two passes over the model write the file: one counts its bytes, so that
// the buffer is sized once, and one puts each field at a cursor into it.
// Both run the same record writers, so the count is the bytes put.

// Counts little-endian fields with their exact widths.
class ByteCounter {
public:
    void u8(uint8_t) { size_ += 1; }
    void u16(uint16_t) { size_ += 2; }
    void u32(uint32_t) { size_ += 4; }
    void i16(int16_t) { size_ += 2; }
    void i32(int32_t) { size_ += 4; }
    void f32(float) { size_ += 4; }
    // N is deduced from the argument, so a block's size in the file follows its declaration in
    // model.h: a Name adds 64.
    template <size_t N>
    void bytes(const uint8_t (&)[N]) {
        size_ += N;
    }
    void bytes(const char*, size_t size) { size_ += size; }
    size_t size() const { return size_; }

private:
    size_t size_ = 0;
};

// Puts little-endian fields with their exact widths at a cursor into a
// buffer the counter sized; whole words at a time, not byte by byte.
class BytePutter {
public:
    // `at` must have room for all the bytes counted for the same model, as the putter keeps no end
    // of its own.
    explicit BytePutter(uint8_t* at) : at_(at) {}

    void u8(uint8_t v) { *at_++ = v; }
    void u16(uint16_t v) {
        at_[0] = uint8_t(v);
        at_[1] = uint8_t(v >> 8);
        at_ += 2;
    }
    // Shifts make the byte order independent of the host: version 65538 (0x00010002) is stored as
    // 02 00 01 00.
    void u32(uint32_t v) {
        at_[0] = uint8_t(v);
        at_[1] = uint8_t(v >> 8);
        at_[2] = uint8_t(v >> 16);
        at_[3] = uint8_t(v >> 24);
        at_ += 4;
    }
    // The cast keeps the bit pattern, so a material index of -1 is stored as FF FF.
    void i16(int16_t v) { u16(uint16_t(v)); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void f32(float v) {
        uint32_t bits;
        // Copies the float's bits instead of converting its value: 1.0f becomes 0x3F800000 and is
        // stored as 00 00 80 3F.
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    template <size_t N>
    void bytes(const uint8_t (&block)[N]) {
        std::memcpy(at_, block, N);
        at_ += N;
    }
    void bytes(const char* data, size_t size) {
        std::memcpy(at_, data, size);
        at_ += size;
    }
private:
    uint8_t* at_;
};

// writeTable picks one of these by the record's type, while the overloads of records with tables
// call writeTable in turn, so all are declared ahead of it.
template <class Out>
void writeRecord(Out& out, const Attribute& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const AttributeSet& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const NamedBlock& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const KeyA& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const KeyB& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const KeyC& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const KeySet& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const Node& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const Face& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const Vertex& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const TextureEntry& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const ValueEntry& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const LabelEntry& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const ListItem& r, uint32_t version);
template <class Out>
void writeRecord(Out& out, const ListEntry& r, uint32_t version);

// The count is what the table holds, so the file always reads back as a
// complete table: a null table is empty whatever its count field says.
template <class Out, class Record>
void writeTable(Out& out, uint32_t version, int32_t count, const Record* table) {
    // readTable refuses a count below 0, so a negative one must not reach the file.
    int32_t held = table && count > 0 ? count : 0;
    out.i32(held);
    for (int32_t i = 0; i < held; ++i) writeRecord(out, table[i], version);
}

// Takes 64 + 4 + 256 = 324 bytes in the file.
template <class Out>
void writeRecord(Out& out, const Attribute& r, uint32_t) {
    out.bytes(r.name);
    out.u32(r.value);
    out.bytes(r.block);
}

// Nothing is aligned in the file: value starts at offset 66, and the attribute count follows 83
// fixed bytes.
template <class Out>
void writeRecord(Out& out, const AttributeSet& r, uint32_t version) {
    out.bytes(r.name);
    out.u16(r.word);
    out.u32(r.value);
    out.u8(r.byteValue);
    for (uint32_t v : r.values) out.u32(v);
    writeTable(out, version, r.numAttributes, r.attributes);
}

template <class Out>
void writeRecord(Out& out, const NamedBlock& r, uint32_t) {
    out.bytes(r.name);
    out.bytes(r.block);
}

// The key types are unrelated classes with the same two fields; sharing this body keeps their
// 16-byte layouts equal.
template <class Out, class Key>
void writeKey(Out& out, const Key& r) {
    out.u32(r.key);
    out.bytes(r.block);
}
template <class Out>
void writeRecord(Out& out, const KeyA& r, uint32_t) { writeKey(out, r); }
template <class Out>
void writeRecord(Out& out, const KeyB& r, uint32_t) { writeKey(out, r); }
template <class Out>
void writeRecord(Out& out, const KeyC& r, uint32_t) { writeKey(out, r); }

// An empty table still writes its count, so a key set without keys takes 2 + 3 * 4 = 14 bytes.
template <class Out>
void writeRecord(Out& out, const KeySet& r, uint32_t version) {
    out.u16(r.word);
    writeTable(out, version, r.numKeysA, r.keysA);
    writeTable(out, version, r.numKeysB, r.keysB);
    writeTable(out, version, r.numKeysC, r.keysC);
}

// A node's key sets follow all of its descendants, as the reader expects.
template <class Out>
void writeRecord(Out& out, const Node& r, uint32_t version) {
    out.bytes(r.name);
    out.u8(r.byteValue);
    out.bytes(r.block);
    out.u16(r.word);
    out.bytes(r.blockA);
    out.bytes(r.blockB);
    out.bytes(r.blockC);
    writeTable(out, version, r.numNamedBlocks, r.namedBlocks);
    // Writes whole subtrees depth first: a child's own tables are finished before the next child
    // starts.
    writeTable(out, version, r.numChildren, r.children);
    writeTable(out, version, r.numKeySets, r.keySets);
}

template <class Out>
void writeRecord(Out& out, const Face& r, uint32_t version) {
    // A face takes 84 bytes in the narrow layout and 116 in the wide one, which adds wordB (2) and
    // blocks B to D (12 + 12 + 6).
    bool wide = version >= kVersionWithWideFaces;
    out.u16(r.wordA);
    out.i16(r.materialIndex);
    // Without wordB the fields after it move up: wordC is at offset 4 instead of 6.
    if (wide) out.u16(r.wordB);
    out.u16(r.wordC);
    for (uint16_t index : r.vertexIndices) out.u16(index);
    for (const auto& normal : r.cornerNormals)
        for (float v : normal) out.f32(v);
    for (const auto& texCoord : r.cornerTexCoords)
        for (float v : texCoord) out.f32(v);
    out.bytes(r.blockA);
    if (wide) {
        out.bytes(r.blockB);
        out.bytes(r.blockC);
        out.bytes(r.blockD);
    }
}

// Takes 30 bytes in the file, where the struct in memory is usually padded to 32; writing field by
// field keeps such padding out.
template <class Out>
void writeRecord(Out& out, const Vertex& r, uint32_t) {
    out.f32(r.x);
    out.f32(r.y);
    out.f32(r.z);
    for (uint32_t v : r.values) out.u32(v);
    out.bytes(r.block);
    out.u16(r.word);
}

template <class Out>
void writeRecord(Out& out, const TextureEntry& r, uint32_t) {
    out.bytes(r.name);
    out.u16(r.word);
    // TextureEntry has no member for these four bytes, but they must be there for the block to
    // start at offset 70.
    out.u32(0);  // read and discarded by the reader
    out.bytes(r.block);
}

template <class Out>
void writeRecord(Out& out, const ValueEntry& r, uint32_t) {
    out.bytes(r.name);
    out.u16(r.word);
    out.u32(r.value);
}

template <class Out>
void writeRecord(Out& out, const LabelEntry& r, uint32_t) {
    out.bytes(r.name);
    out.u16(r.word);
}

template <class Out>
void writeRecord(Out& out, const ListItem& r, uint32_t) {
    out.u16(r.wordA);
    out.u16(r.wordB);
}

template <class Out>
void writeRecord(Out& out, const ListEntry& r, uint32_t version) {
    out.bytes(r.name);
    out.u16(r.word);
    for (uint32_t v : r.values) out.u32(v);
    out.u32(0);  // read and discarded; the item count follows it
    writeTable(out, version, r.numItems, r.items);
}

template <class Out>
void writeMesh(Out& out, const Mesh& mesh, uint32_t version) {
    const MeshGeometry& geometry = mesh.geometry;
    // Faces come first although they refer to vertices by index, because MeshGeometry reads its
    // tables in this order.
    writeTable(out, version, geometry.numFaces, geometry.faces);
    writeTable(out, version, geometry.numVertices, geometry.vertices);
    writeTable(out, version, mesh.numTextureEntries, mesh.textureEntries);
    writeTable(out, version, mesh.numValueEntries, mesh.valueEntries);
    writeTable(out, version, mesh.numListEntries, mesh.listEntries);
    // The labels come last, after the list entries, although Mesh declares them the other way
    // round. Labels held by a model of an older version are left out.
    if (version >= kVersionWithWideFaces)
        writeTable(out, version, mesh.numLabelEntries, mesh.labelEntries);
}

template <class Out>
void writeModel(Out& out, const Model& model) {
    // The version precedes even the magic, and the same value selects the layout of the faces and
    // the mesh below.
    out.u32(model.version);
    out.bytes(kMagic, kMagicSize);
    out.bytes(model.name);
    writeTable(out, model.version, model.numAttributeSets, model.attributeSets);
    writeTable(out, model.version, model.nodeList.numNodes, model.nodeList.nodes);
    writeMesh(out, model.mesh, model.version);
}

}  // namespace

std::vector<uint8_t> serializeModel(const Model& model) {
    ByteCounter counter;
    writeModel(counter, model);
    // Sized once and never grown, so the putter's raw pointer stays valid throughout the second
    // pass.
    std::vector<uint8_t> image(counter.size());
    BytePutter out(image.data());
    writeModel(out, model);
    return image;
}

bool writeModelFile(const Model& model, const std::string& path) {
    std::vector<uint8_t> image = serializeModel(model);
    // Binary mode keeps the bytes untranslated, and an existing file is emptied. When opening
    // fails, unique_ptr does not call fclose on the null handle.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return false;
    bool written = std::fwrite(image.data(), 1, image.size(), file.get()) == image.size();
    // Buffered bytes may fail to reach the disk only at closing, so that result counts too. fclose
    // stands left of && so that the file is closed after a short write as well, and release()
    // keeps it from being closed twice.
    return std::fclose(file.release()) == 0 && written;
}

void setName(Name& name, const std::string& text) {
    std::memset(name, 0, sizeof name);
    // `name` is a reference to the array, so sizeof gives 64, not a pointer's size. Text of 64
    // bytes or more fills it with no terminating zero.
    std::memcpy(name, text.data(), text.size() < sizeof name ? text.size() : sizeof name);
}
