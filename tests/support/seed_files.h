// Complete, valid model files and textures built byte by byte: the starting
// points of the fuzzers and the base that the broken-file tests cut and damage.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/bytes.h"

// Every counted table of the model file, in the order the file holds them.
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
    uint32_t version = 65538;
    // One count written as `brokenCount` instead of its true value; the
    // records after it stay as in the valid file.
    CountAt broken = CountAt::none;
    int32_t brokenCount = 0;
    // Corner 2 of the first face names this vertex (the table holds 4).
    uint16_t lastCornerOfFirstFace = 2;
    // Written into x of vertex 1.
    float vertex1x = 60.0f;
};

// A head model with every table non-empty: 2 attribute sets (1 and 0
// attributes), 1 node with 1 named block, 1 child and 1 key set (1 key in
// each table), 2 faces over 4 vertices, 3 texture entries, 1 value entry,
// 1 list entry with 2 items and, from version 65538, 1 label entry.
// The faces are two large triangles in front of the fixed camera, drawn
// with texture entries 2 and 0.
inline Bytes headModelFile(const HeadRecipe& r = {}) {
    Bytes b;
    auto count = [&](CountAt at, int32_t real) { b.i32(at == r.broken ? r.brokenCount : real); };
    const bool wide = r.version >= 65538;

    b.u32(r.version).text("arg00", 5).name("fixture head");  // 0, 4, 9
    b.at(73);
    count(CountAt::attributeSets, 2);
    b.name("set 0").u16(0x0102).u32(7).u8(9).u32(1).u32(2).u32(3);  // 87 bytes with its count
    count(CountAt::attributes, 1);
    b.name("attribute 0").u32(11).fill(256, 0x5A);  // 324 bytes
    b.name("set 1").u16(3).u32(4).u8(5).u32(6).u32(7).u32(8);
    b.i32(0);
    b.at(73 + 4 + 87 + 324 + 87);

    count(CountAt::nodes, 1);
    b.name("root").u8(1).fill(64, 0x11).u16(2).fill(8, 3).fill(8, 4).fill(8, 5);  // 155 bytes
    count(CountAt::namedBlocks, 1);
    b.name("named block").fill(64, 0x22);  // 128 bytes
    count(CountAt::children, 1);
    b.name("child").u8(6).fill(64, 0x33).u16(7).fill(24, 8);
    b.i32(0).i32(0).i32(0);  // the child's three empty tables
    count(CountAt::keySets, 1);
    b.u16(0x0A0B);
    count(CountAt::keysA, 1);
    b.u32(100).fill(12, 0xA1);
    count(CountAt::keysB, 1);
    b.u32(200).fill(12, 0xB2);
    count(CountAt::keysC, 1);
    b.u32(300).fill(12, 0xC3);

    count(CountAt::faces, 2);
    auto face = [&](int16_t material, uint16_t a, uint16_t c1, uint16_t c2) {
        b.u16(0).i16(material);
        if (wide) b.u16(0xFFFF);
        b.u16(0xFFFF).u16(a).u16(c1).u16(c2);
        for (int k = 0; k < 3; ++k) b.f32(0).f32(0).f32(1);  // normals facing the camera
        b.f32(0).f32(0).f32(1).f32(0).f32(1).f32(1);           // texture coordinates
        b.fill(12);
        if (wide) b.fill(12).fill(12).fill(6);
    };
    face(2, 0, 1, r.lastCornerOfFirstFace);
    face(0, 1, 3, 2);
    count(CountAt::vertices, 4);
    auto vertex = [&](float x, float y, float z) { b.f32(x).f32(y).f32(z).u32(0).u32(0).u32(0).fill(4).u16(0); };
    vertex(-60, -60, 0);
    vertex(r.vertex1x, -60, 0);
    vertex(-60, 60, 0);
    vertex(60, 60, 0);

    count(CountAt::textureEntries, 3);
    for (int i = 0; i < 3; ++i) b.name("texture " + std::to_string(i)).u16(uint16_t(i)).u32(0xDEADBEEF).fill(1024, uint8_t(i));
    count(CountAt::valueEntries, 1);
    b.name("value").u16(1).u32(2);
    count(CountAt::listEntries, 1);
    b.name("list").u16(1).u32(1).u32(2).u32(3).u32(4).u32(5).u32(6).u32(0xFFFFFFFF);
    count(CountAt::items, 2);
    b.u16(1).u16(2).u16(3).u16(4);
    if (wide) {
        count(CountAt::labelEntries, 1);
        b.name("label").u16(9);
    }
    return b;
}

// An uncompressed TGA: the 18-byte header, then `pixelBytes` bytes counting
// up from 1 (so that the loader's reads are visible in the texture).
inline Bytes tgaFile(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth,
                     size_t pixelBytes, uint8_t idLength = 0, uint8_t colourMapType = 0) {
    Bytes b;
    b.u8(idLength).u8(colourMapType).u8(imageType).fill(9).u16(width).u16(height).u8(depth).u8(0);
    for (size_t i = 0; i < pixelBytes; ++i) b.u8(uint8_t(i + 1));
    return b;
}

// A complete image of the given type and depth.
inline Bytes tgaImage(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth) {
    return tgaFile(imageType, width, height, depth, size_t(width) * height * (depth / 8));
}
