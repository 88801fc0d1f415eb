// What arg-info finds out about a model file and its folder: the viewer's own
// reader loads the file through a stream that counts every byte, and a walk
// of the tree it leaves behind, in file order, tells where the reader
// stopped or where the file ended (examine_layout.cpp). Each texture file is
// read by the loader's own rules (examine_textures.cpp); what it all means is
// said in words (examine_findings.cpp), as text or JSON (examine_output.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "model/read_table.h"
#include "textures/tga_header.h"

// A place in the file, in the reader's terms.
struct FileLocation {
    std::string section;  // "header", "attribute sets", "node tree", "mesh"
    std::string table;    // path of the table, e.g. "nodes[0].children"; empty in the header
    int64_t record = -1;  // index of the record in that table; -1 for the table's count
    std::string field;    // "count", "fixed fields", a header field
    int64_t offset = 0;   // where that part starts in the file
};

struct ReaderStop {
    FileLocation where;
    std::string reason;
};

struct TableCount {
    std::string table;   // name of the table field
    std::string holder;  // what holds tables of this kind
    int64_t tables = 0;  // how many such tables were read (counts included)
    int64_t records = 0;
};

struct MaterialUse {
    int materialIndex = 0;
    int64_t faces = 0;
    int textureName = 0;  // what the renderer binds: material index + 1, as 8 bits
    int slot = -1;        // texture-table slot of that name, -1 for name 0
    bool eye = false;     // drawn about an eye pivot
    bool hasEntry = false;  // the mesh has a texture entry for the slot
    std::string entryName;  // that entry's name, its bytes as the file holds them
    std::string file;       // the slot's texture file, empty past the eighth slot
};

struct BadFace {
    int64_t face = 0;
    std::array<int, 3> vertexIndices{};
};

struct TextureFile {
    int slot = 0;
    std::string file;
    bool loaded = false;  // the viewer tries to load it (slot below the texture-entry count)
    int64_t faces = 0;    // drawn faces that use it
    std::string kind;     // "a regular file", "missing", "a FIFO", "a dangling link", ...
    bool present = false; // a regular file is there
    bool opened = false;
    std::string openError;
    int64_t fileSize = 0;
    bool headerComplete = false;
    TgaHeader header;
    bool storedTopToBottom = false;  // the descriptor's origin bit: the viewer shows it upside down
    bool accepted = false;  // the loader would give it an image
    int loaderResult = 0;   // what the loader would return: 1 for a name, -1, -2
    std::string reason;     // why not, when not accepted
    std::vector<std::string> notes;
};

// Something that keeps the folder from showing completely, and the file it is in.
struct Problem {
    std::string file;
    std::string text;
};

struct ModelReport {
    std::string input;       // as given
    std::string modelPath;   // the model file read
    std::string folder;      // the folder whose textures were checked; empty for a file
    bool opened = false;
    std::string openError;  // the system's reason, or what the path names instead of a file
    int64_t fileSize = 0;

    int loadResult = 1;
    uint32_t version = 0;
    // Bytes as the file holds them (printable(bytes, Printable::ascii) for text): the name up to
    // its first zero byte, the magic whole.
    std::string name;
    std::string magic;
    LoadStop readerStop;                     // the reader's own account of why it returned 1
    std::optional<ReaderStop> failure;       // that account in words, where the walk found it
    std::optional<FileLocation> truncation;  // the first field that the end of the file cuts
    std::string truncationField;             // what that field is
    int64_t bytesRequested = 0;  // by the reader, delivered or not
    int64_t bytesDelivered = 0;
    int64_t trailingBytes = 0;   // after the mesh section, ignored
    // Where the parts the viewer draws from end (the faces, the vertices and
    // the count of texture entries); 0 when the reader stopped before them.
    int64_t drawnPartsEnd = 0;
    std::string walkMismatch;    // non-empty if the walk and the reader disagree

    std::vector<TableCount> tables;
    int64_t nodes = 0;
    int nodeDepth = 0;
    std::vector<int64_t> nodesPerLevel;

    int32_t numFaces = 0;
    int32_t numVertices = 0;
    int32_t numTextureEntries = 0;
    bool hasBounds = false;  // of the finite vertices, when there is one
    std::array<float, 3> boundsMin{};
    std::array<float, 3> boundsMax{};
    int64_t nonFiniteVertices = 0;  // with a coordinate that is inf or NaN
    int64_t firstNonFinite = -1;

    std::vector<MaterialUse> materials;
    int64_t badFaces = 0;
    std::vector<BadFace> badFaceExamples;  // the first few

    std::vector<TextureFile> textures;  // the eight slots, for a folder
    int texturesUpsideDown = 0;  // stored top-to-bottom and drawn on faces

    std::vector<Problem> problems;
    std::vector<std::string> notes;
};

// Reads the model (FOLDER/head7.arg, or the file itself) and, for a folder,
// checks its eight texture files. `input` that cannot be read leaves
// opened false with openError set.
ModelReport examine(const std::string& input);

// What the texture loader would make of one file.
TextureFile examineTexture(const std::string& path);


// "section mesh, table faces, record 1, at offset 251": the one wording of a place
// in the file, in findings and in the text report alike.
std::string describeLocation(const FileLocation& where);

void printReport(const ModelReport& report, std::FILE* out);
// The JSON report as text; bytes of names and paths that are not UTF-8 are
// replaced by U+FFFD, so any path can be reported, and no control
// character stands raw (printableJson).
std::string jsonText(const ModelReport& report);
