// Whole head model files of version 65538 for the viewer's tests, built byte
// by byte: each record image field by field at its offsets, the sections in
// file order. Every face faces the viewer (normals (0, 0, 1)) and samples
// the middle of its texture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

struct FilePoint {
    float x, y, z;
};

struct FileFace {
    int16_t materialIndex;
    uint16_t a, b, c;  // vertex indices
};

// Face image of version 65538, 116 bytes.
inline Bytes faceImage(const FileFace& face) {
    Bytes f;
    f.at(0).u16(0)                 // wordA
        .at(2).i16(face.materialIndex)
        .at(4).u16(0xFFFF)         // wordB
        .at(6).u16(0xFFFF)         // wordC
        .at(8).u16(face.a).u16(face.b).u16(face.c);
    f.at(14);
    for (int k = 0; k < 3; ++k) f.f32(0).f32(0).f32(1);  // cornerNormals
    f.at(50);
    for (int k = 0; k < 3; ++k) f.f32(0.5f).f32(0.5f);   // cornerTexCoords
    f.at(74).fill(12)              // blockA
        .at(86).fill(12)           // blockB
        .at(98).fill(12)           // blockC
        .at(110).fill(6)           // blockD
        .at(116);
    return f;
}

// Vertex image, 30 bytes.
inline Bytes vertexImage(FilePoint p) {
    Bytes v;
    v.at(0).f32(p.x).at(4).f32(p.y).at(8).f32(p.z)
        .at(12).fill(12)  // values
        .at(24).fill(4)   // block
        .at(28).u16(0)    // word
        .at(30);
    return v;
}

// TextureEntry image, 1094 bytes.
inline Bytes textureEntryImage(const std::string& name) {
    Bytes t;
    t.at(0).name(name).at(64).u16(0).at(66).fill(4).at(70).fill(1024).at(1094);
    return t;
}

struct HeadFile {
    std::vector<FileFace> faces;
    std::vector<FilePoint> vertices;
    int textureEntries = 0;
    std::string magic = "arg00";
    // A vertex count of -1 in place of the vertex table: the load fails
    // after the face table has been read.
    bool badVertexCount = false;
};

// Header, empty attribute-set and node sections, then the mesh section:
// faces, vertices, texture entries, and empty value, list and label tables.
inline Bytes headFileBytes(const HeadFile& file) {
    Bytes b = modelHeader(65538, file.magic);
    b.at(73).i32(0)   // attribute sets
        .at(77).i32(0)  // nodes
        .at(81).i32(int32_t(file.faces.size()));
    for (const FileFace& face : file.faces) b.append(faceImage(face));
    const size_t vertexTable = 85 + file.faces.size() * 116;
    if (file.badVertexCount) return b.at(vertexTable).i32(-1);
    b.at(vertexTable).i32(int32_t(file.vertices.size()));
    for (FilePoint p : file.vertices) b.append(vertexImage(p));
    const size_t textureTable = vertexTable + 4 + file.vertices.size() * 30;
    b.at(textureTable).i32(file.textureEntries);
    for (int i = 0; i < file.textureEntries; ++i)
        b.append(textureEntryImage("texture " + std::to_string(i)));
    b.at(textureTable + 4 + size_t(file.textureEntries) * 1094)
        .i32(0)   // value entries
        .i32(0)   // list entries
        .i32(0);  // label entries
    return b;
}
