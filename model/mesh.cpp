/*
 * Reads the mesh section of a model file and releases its tables again. Mesh::readFrom runs the
 * geometry first and then the remaining tables, passing the same version and load context down to
 * each. Fields carry no tags, so the order of the reads is the format: it has to match the order
 * in model_writer.cpp. The assertions below tie the members' widths to the sizes in file_layout.h.
 */
#include "model/file_layout.h"
#include "model/model.h"
#include "model/read_table.h"

namespace {

// The fields that both face layouts read; the wide one adds wordB and blocks B to D.
constexpr int64_t kFaceCommonBytes = sizeof(Face::wordA) + sizeof(Face::materialIndex) + sizeof(Face::wordC) +
                                     sizeof(Face::vertexIndices) + sizeof(Face::cornerNormals) +
                                     sizeof(Face::cornerTexCoords) + sizeof(Face::blockA);
// 2 + 2 + 2 + 6 + 36 + 24 + 12 = 84 bytes; the wide layout adds 2 + 12 + 12 + 6 for 116.
static_assert(kNarrowFaceBytes == kFaceCommonBytes);
static_assert(kWideFaceBytes == kFaceCommonBytes + sizeof(Face::wordB) + sizeof(Face::blockB) +
                                    sizeof(Face::blockC) + sizeof(Face::blockD));
static_assert(kVertexBytes == sizeof(Vertex::x) + sizeof(Vertex::y) + sizeof(Vertex::z) + sizeof(Vertex::values) +
                                  sizeof(Vertex::block) + sizeof(Vertex::word));
// Texture and list entries carry a 32-bit field that the reader discards.
static_assert(kTextureEntryBytes ==
              sizeof(TextureEntry::name) + sizeof(TextureEntry::word) + sizeof(uint32_t) + sizeof(TextureEntry::block));
static_assert(kValueEntryBytes == sizeof(ValueEntry::name) + sizeof(ValueEntry::word) + sizeof(ValueEntry::value));
static_assert(kLabelEntryBytes == sizeof(LabelEntry::name) + sizeof(LabelEntry::word));
static_assert(kListEntryFixedBytes ==
              sizeof(ListEntry::name) + sizeof(ListEntry::word) + sizeof(ListEntry::values) + sizeof(uint32_t));
static_assert(kListItemBytes == sizeof(ListItem::wordA) + sizeof(ListItem::wordB));
// Vertex indices are 16 bits wide.
static_assert(kMaxIndexedVertices == int64_t(1) << (8 * sizeof(Face::vertexIndices[0])));

}  // namespace

Mesh::~Mesh() {
    releaseTable(textureEntries);
    releaseTable(labelEntries);
    releaseTable(valueEntries);
    releaseTable(listEntries);
}

// The first non-zero result ends the reading and is passed up; tables after that point keep their
// empty defaults.
int Mesh::readFrom(FileStream& in, uint32_t version, LoadContext& load) {
    if (int result = geometry.readFrom(in, version, load)) return result;
    if (int result = readTable(in, version, load, numTextureEntries, textureEntries)) return result;
    if (int result = readTable(in, version, load, numValueEntries, valueEntries)) return result;
    if (int result = readTable(in, version, load, numListEntries, listEntries)) return result;
    // Older files end after the list entries, so there the label table stays as constructed: count
    // 0 and a null pointer.
    if (version >= kVersionWithWideFaces)
        return readTable(in, version, load, numLabelEntries, labelEntries);
    return 0;
}

MeshGeometry::~MeshGeometry() {
    releaseTable(faces);
    releaseTable(vertices);
}

int MeshGeometry::readFrom(FileStream& in, uint32_t version, LoadContext& load) {
    if (int result = readTable(in, version, load, numFaces, faces)) return result;
    // Vertices come after the faces, so a face's indices cannot be checked while it is read;
    // hasVertices does that once both tables are in.
    return readTable(in, version, load, numVertices, vertices);
}

// With 3 vertices, indices 0 to 2 pass and 3 fails. Without a vertex table every face fails.
// Repeated indices are accepted, so a true result does not mean the triangle has an area.
bool MeshGeometry::hasVertices(const Face& face) const {
    if (!vertices) return false;
    for (uint16_t index : face.vertexIndices)
        if (int32_t(index) >= numVertices) return false;
    return true;
}

int Face::readFrom(FileStream& in, uint32_t version, LoadContext&) {
    readField(in, wordA);
    readField(in, materialIndex);
    // wordB lies between materialIndex and wordC, so it needs its own version test here, apart
    // from the blocks at the end. In a narrow face it keeps its default 0xFFFF.
    if (version >= kVersionWithWideFaces) readField(in, wordB);
    readField(in, wordC);
    readField(in, vertexIndices);
    readField(in, cornerNormals);
    readField(in, cornerTexCoords);
    readField(in, blockA);
    if (version >= kVersionWithWideFaces) {
        readField(in, blockB);
        readField(in, blockC);
        readField(in, blockD);
    }
    return 0;
}

int Vertex::readFrom(FileStream& in, uint32_t, LoadContext&) {
    readField(in, x);
    readField(in, y);
    readField(in, z);
    for (uint32_t& each : values) readField(in, each);
    readField(in, block);
    readField(in, word);
    return 0;
}

int TextureEntry::readFrom(FileStream& in, uint32_t, LoadContext&) {
    uint32_t discarded = 0;
    readField(in, name);
    readField(in, word);
    // Reading the field moves the stream on to the block; its value is not kept, and the writer
    // puts 0 in its place.
    readField(in, discarded);
    readField(in, block);
    return 0;
}

int ValueEntry::readFrom(FileStream& in, uint32_t, LoadContext&) {
    readField(in, name);
    readField(in, word);
    readField(in, value);
    return 0;
}

int LabelEntry::readFrom(FileStream& in, uint32_t, LoadContext&) {
    readField(in, name);
    readField(in, word);
    return 0;
}

ListEntry::~ListEntry() { releaseTable(items); }

int ListEntry::readFrom(FileStream& in, uint32_t version, LoadContext& load) {
    uint32_t discarded = 0;
    readField(in, name);
    readField(in, word);
    for (uint32_t& each : values) readField(in, each);
    // This field stands between the values and the item count; without this read, readTable would
    // take it for the count.
    readField(in, discarded);
    return readTable(in, version, load, numItems, items);
}

int ListItem::readFrom(FileStream& in, uint32_t, LoadContext&) {
    readField(in, wordA);
    readField(in, wordB);
    return 0;
}
