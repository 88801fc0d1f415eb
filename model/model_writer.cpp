#include "model/model_writer.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "model/file_layout.h"

namespace {

// Appends little-endian fields with their exact widths.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    }
    void i16(int16_t v) { u16(uint16_t(v)); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    template <size_t N>
    void bytes(const uint8_t (&block)[N]) {
        out_.insert(out_.end(), block, block + N);
    }
    void bytes(const char* data, size_t size) { out_.insert(out_.end(), data, data + size); }

private:
    std::vector<uint8_t>& out_;
};

void writeRecord(ByteWriter& out, const Attribute& r, uint32_t version);
void writeRecord(ByteWriter& out, const AttributeSet& r, uint32_t version);
void writeRecord(ByteWriter& out, const NamedBlock& r, uint32_t version);
void writeRecord(ByteWriter& out, const KeyA& r, uint32_t version);
void writeRecord(ByteWriter& out, const KeyB& r, uint32_t version);
void writeRecord(ByteWriter& out, const KeyC& r, uint32_t version);
void writeRecord(ByteWriter& out, const KeySet& r, uint32_t version);
void writeRecord(ByteWriter& out, const Node& r, uint32_t version);
void writeRecord(ByteWriter& out, const Face& r, uint32_t version);
void writeRecord(ByteWriter& out, const Vertex& r, uint32_t version);
void writeRecord(ByteWriter& out, const TextureEntry& r, uint32_t version);
void writeRecord(ByteWriter& out, const ValueEntry& r, uint32_t version);
void writeRecord(ByteWriter& out, const LabelEntry& r, uint32_t version);
void writeRecord(ByteWriter& out, const ListItem& r, uint32_t version);
void writeRecord(ByteWriter& out, const ListEntry& r, uint32_t version);

// The count is what the table holds, so the file always reads back as a
// complete table: a null table is empty whatever its count field says.
template <class Record>
void writeTable(ByteWriter& out, uint32_t version, int32_t count, const Record* table) {
    int32_t held = table && count > 0 ? count : 0;
    out.i32(held);
    for (int32_t i = 0; i < held; ++i) writeRecord(out, table[i], version);
}

void writeRecord(ByteWriter& out, const Attribute& r, uint32_t) {
    out.bytes(r.name);
    out.u32(r.value);
    out.bytes(r.block);
}

void writeRecord(ByteWriter& out, const AttributeSet& r, uint32_t version) {
    out.bytes(r.name);
    out.u16(r.word);
    out.u32(r.value);
    out.u8(r.byteValue);
    for (uint32_t v : r.values) out.u32(v);
    writeTable(out, version, r.numAttributes, r.attributes);
}

void writeRecord(ByteWriter& out, const NamedBlock& r, uint32_t) {
    out.bytes(r.name);
    out.bytes(r.block);
}

template <class Key>
void writeKey(ByteWriter& out, const Key& r) {
    out.u32(r.key);
    out.bytes(r.block);
}
void writeRecord(ByteWriter& out, const KeyA& r, uint32_t) { writeKey(out, r); }
void writeRecord(ByteWriter& out, const KeyB& r, uint32_t) { writeKey(out, r); }
void writeRecord(ByteWriter& out, const KeyC& r, uint32_t) { writeKey(out, r); }

void writeRecord(ByteWriter& out, const KeySet& r, uint32_t version) {
    out.u16(r.word);
    writeTable(out, version, r.numKeysA, r.keysA);
    writeTable(out, version, r.numKeysB, r.keysB);
    writeTable(out, version, r.numKeysC, r.keysC);
}

// A node's key sets follow all of its descendants, as the reader expects.
void writeRecord(ByteWriter& out, const Node& r, uint32_t version) {
    out.bytes(r.name);
    out.u8(r.byteValue);
    out.bytes(r.block);
    out.u16(r.word);
    out.bytes(r.blockA);
    out.bytes(r.blockB);
    out.bytes(r.blockC);
    writeTable(out, version, r.numNamedBlocks, r.namedBlocks);
    writeTable(out, version, r.numChildren, r.children);
    writeTable(out, version, r.numKeySets, r.keySets);
}

void writeRecord(ByteWriter& out, const Face& r, uint32_t version) {
    bool wide = version >= kVersionWithWideFaces;
    out.u16(r.wordA);
    out.i16(r.materialIndex);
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

void writeRecord(ByteWriter& out, const Vertex& r, uint32_t) {
    out.f32(r.x);
    out.f32(r.y);
    out.f32(r.z);
    for (uint32_t v : r.values) out.u32(v);
    out.bytes(r.block);
    out.u16(r.word);
}

void writeRecord(ByteWriter& out, const TextureEntry& r, uint32_t) {
    out.bytes(r.name);
    out.u16(r.word);
    out.u32(0);  // read and discarded by the reader
    out.bytes(r.block);
}

void writeRecord(ByteWriter& out, const ValueEntry& r, uint32_t) {
    out.bytes(r.name);
    out.u16(r.word);
    out.u32(r.value);
}

void writeRecord(ByteWriter& out, const LabelEntry& r, uint32_t) {
    out.bytes(r.name);
    out.u16(r.word);
}

void writeRecord(ByteWriter& out, const ListItem& r, uint32_t) {
    out.u16(r.wordA);
    out.u16(r.wordB);
}

void writeRecord(ByteWriter& out, const ListEntry& r, uint32_t version) {
    out.bytes(r.name);
    out.u16(r.word);
    for (uint32_t v : r.values) out.u32(v);
    out.u32(0);  // read and discarded; the item count follows it
    writeTable(out, version, r.numItems, r.items);
}

void writeMesh(ByteWriter& out, const Mesh& mesh, uint32_t version) {
    const MeshGeometry& geometry = mesh.geometry;
    writeTable(out, version, geometry.numFaces, geometry.faces);
    writeTable(out, version, geometry.numVertices, geometry.vertices);
    writeTable(out, version, mesh.numTextureEntries, mesh.textureEntries);
    writeTable(out, version, mesh.numValueEntries, mesh.valueEntries);
    writeTable(out, version, mesh.numListEntries, mesh.listEntries);
    if (version >= kVersionWithWideFaces)
        writeTable(out, version, mesh.numLabelEntries, mesh.labelEntries);
}

}  // namespace

std::vector<uint8_t> serializeModel(const Model& model) {
    std::vector<uint8_t> image;
    // The mesh's tables are nearly all of a large file: room for them at
    // once, not grown and copied as they fill.
    const MeshGeometry& geometry = model.mesh.geometry;
    const int64_t faceBytes = model.version >= kVersionWithWideFaces ? kWideFaceBytes : kNarrowFaceBytes;
    const int64_t faces = geometry.faces && geometry.numFaces > 0 ? geometry.numFaces : 0;
    const int64_t vertices = geometry.vertices && geometry.numVertices > 0 ? geometry.numVertices : 0;
    image.reserve(size_t(kHeaderBytes + faceBytes * faces + kVertexBytes * vertices + 4096));
    ByteWriter out(image);
    out.u32(model.version);
    out.bytes(kMagic, kMagicSize);
    out.bytes(model.name);
    writeTable(out, model.version, model.numAttributeSets, model.attributeSets);
    writeTable(out, model.version, model.nodeList.numNodes, model.nodeList.nodes);
    writeMesh(out, model.mesh, model.version);
    return image;
}

bool writeModelFile(const Model& model, const std::string& path) {
    std::vector<uint8_t> image = serializeModel(model);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return false;
    bool written = std::fwrite(image.data(), 1, image.size(), file.get()) == image.size();
    return std::fclose(file.release()) == 0 && written;
}

void setName(Name& name, const std::string& text) {
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text.data(), text.size() < sizeof name ? text.size() : sizeof name);
}
