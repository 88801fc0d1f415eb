// The in-memory model tree of a head model file and its readers.
//
// Every record fills itself from the stream with readFrom(stream, version,
// load), which returns 0 or the first non-zero result of what it reads. Tables are
// counted arrays owned by the record that holds them and released with it.
//
// Each field is read with its own width, so a member's type is its width in
// the file, and a record's layout in memory (padding, the table of virtual
// functions) never meets the file; the units check the widths against
// file_layout.h. The records' sizes in memory matter all the same: a table's
// ceiling and the load's budget are counted in them (count times the
// record's size), and so is the largest mesh arg-convert writes. A member
// added or widened changes which files load.
#pragma once

#include <cstdint>

class FileStream;
struct LoadContext;

constexpr uint32_t kNewestVersion = 65538;
// From this version on faces use the wide layout (wordB and blocks B to D)
// and the mesh ends with the label-entry table.
constexpr uint32_t kVersionWithWideFaces = 65538;
constexpr int kNameSize = 64;

using Name = uint8_t[kNameSize];

// ---- Attribute set section ----

class Attribute {
public:
    Attribute() = default;
    virtual ~Attribute() = default;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    Name name = {};
    uint32_t value = 0;
    uint8_t block[256] = {};
};

class AttributeSet {
public:
    AttributeSet() = default;
    virtual ~AttributeSet();
    AttributeSet(const AttributeSet&) = delete;
    AttributeSet& operator=(const AttributeSet&) = delete;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    Name name = {};
    uint16_t word = 0;
    uint32_t value = 0;
    uint8_t byteValue = 0;
    uint32_t values[3] = {};
    int32_t numAttributes = 0;
    Attribute* attributes = nullptr;
};

// ---- Node tree section ----

class NamedBlock {
public:
    NamedBlock() = default;
    virtual ~NamedBlock() = default;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    Name name = {};
    uint8_t block[64] = {};
};

// The three key types share one layout but live in tables of their own.
class KeyA {
public:
    KeyA() = default;
    virtual ~KeyA() = default;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    uint32_t key = 0;
    uint8_t block[12] = {};
};

class KeyB {
public:
    KeyB() = default;
    virtual ~KeyB() = default;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    uint32_t key = 0;
    uint8_t block[12] = {};
};

class KeyC {
public:
    KeyC() = default;
    virtual ~KeyC() = default;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    uint32_t key = 0;
    uint8_t block[12] = {};
};

class KeySet {
public:
    KeySet() = default;
    virtual ~KeySet();
    KeySet(const KeySet&) = delete;
    KeySet& operator=(const KeySet&) = delete;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    uint16_t word = 0xFFFF;
    int32_t numKeysA = 0;
    KeyA* keysA = nullptr;
    int32_t numKeysB = 0;
    KeyB* keysB = nullptr;
    int32_t numKeysC = 0;
    KeyC* keysC = nullptr;
};

class Node {
public:
    Node() = default;
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    Name name = {};
    uint8_t byteValue = 0;
    uint8_t block[64] = {};
    uint16_t word = 0;
    uint8_t blockA[8] = {};
    uint8_t blockB[8] = {};
    uint8_t blockC[8] = {};
    int32_t numNamedBlocks = 0;
    NamedBlock* namedBlocks = nullptr;
    int32_t numChildren = 0;
    Node* children = nullptr;
    int32_t numKeySets = 0;
    KeySet* keySets = nullptr;
};

class NodeList {
public:
    NodeList() = default;
    virtual ~NodeList();
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    int32_t numNodes = 0;
    Node* nodes = nullptr;
};

// ---- Mesh section ----

// One triangle. Plain record: no virtual operations, owns nothing.
struct Face {
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    uint16_t wordA = 0;
    int16_t materialIndex = -1;
    uint16_t wordB = 0xFFFF;
    uint16_t wordC = 0xFFFF;
    uint16_t vertexIndices[3] = {};
    float cornerNormals[3][3] = {};
    float cornerTexCoords[3][2] = {};
    uint8_t blockA[12] = {};
    uint8_t blockB[12] = {};
    uint8_t blockC[12] = {};
    uint8_t blockD[6] = {};
};

struct Vertex {
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    float x = 0;
    float y = 0;
    float z = 0;
    uint32_t values[3] = {};
    uint8_t block[4] = {};
    uint16_t word = 0;
};

class TextureEntry {
public:
    TextureEntry() = default;
    virtual ~TextureEntry() = default;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    Name name = {};
    uint16_t word = 0;
    uint8_t block[1024] = {};
};

class ValueEntry {
public:
    ValueEntry() = default;
    virtual ~ValueEntry() = default;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    Name name = {};
    uint16_t word = 0;
    uint32_t value = 0;
};

class LabelEntry {
public:
    LabelEntry() = default;
    virtual ~LabelEntry() = default;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    Name name = {};
    uint16_t word = 0;
};

class ListItem {
public:
    ListItem() = default;
    virtual ~ListItem() = default;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    uint16_t wordA = 0;
    uint16_t wordB = 0xFFFF;
};

class ListEntry {
public:
    ListEntry() = default;
    virtual ~ListEntry();
    ListEntry(const ListEntry&) = delete;
    ListEntry& operator=(const ListEntry&) = delete;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    Name name = {};
    uint16_t word = 0;
    uint32_t values[6] = {};
    int32_t numItems = 0;
    ListItem* items = nullptr;
};

class MeshGeometry {
public:
    MeshGeometry() = default;
    virtual ~MeshGeometry();
    MeshGeometry(const MeshGeometry&) = delete;
    MeshGeometry& operator=(const MeshGeometry&) = delete;
    // Reads the face table, then the vertex table (file order).
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    // True when all three corners of the face name a vertex of the table.
    bool hasVertices(const Face& face) const;

    int32_t numVertices = 0;
    Vertex* vertices = nullptr;
    int32_t numFaces = 0;
    Face* faces = nullptr;
};

class Mesh {
public:
    Mesh() = default;
    virtual ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    int readFrom(FileStream& in, uint32_t version, LoadContext& load);

    MeshGeometry geometry;
    int32_t numTextureEntries = 0;
    TextureEntry* textureEntries = nullptr;
    int32_t numValueEntries = 0;
    ValueEntry* valueEntries = nullptr;
    int32_t numLabelEntries = 0;
    LabelEntry* labelEntries = nullptr;
    int32_t numListEntries = 0;
    ListEntry* listEntries = nullptr;
};

// ---- The model ----

class Model {
public:
    Model() = default;
    virtual ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Reads the header and the three sections; 0 on success, 1 when the
    // header is rejected or a table cannot be had.
    int load(FileStream& in);
    // The same with a fresh `load` of the caller's, which keeps why the
    // load gave result 1 (LoadContext::stop).
    int load(FileStream& in, LoadContext& load);

    uint32_t version = kNewestVersion;
    Name name = {};
    int32_t numAttributeSets = 0;
    AttributeSet* attributeSets = nullptr;
    NodeList nodeList;
    Mesh mesh;
};
