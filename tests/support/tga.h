// Builds TGA texture files byte by byte: the 18-byte header field by field at
// its offsets, then whatever pixel bytes a case appends.
#pragma once

#include <cstdint>

#include "tests/support/bytes.h"

constexpr uint8_t kImageTypeTrueColour = 2;
constexpr uint8_t kImageTypeGrey = 3;
constexpr uint8_t kImageTypeColourMapped = 1;
constexpr uint8_t kImageTypeRunLength = 10;
constexpr size_t kTgaHeaderLength = 18;

struct TgaFields {
    uint8_t imageType = kImageTypeTrueColour;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 24;
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t descriptor = 0;
};

inline Bytes tgaHeader(const TgaFields& h) {
    Bytes b;
    b.u8(h.idLength)       // 0: image-ID length
        .u8(h.colourMapType)  // 1: colour-map type
        .u8(h.imageType)      // 2: image type
        .fill(9)              // 3: colour-map fields, x and y origin
        .u16(h.width)         // 12
        .u16(h.height)        // 14
        .u8(h.depth)          // 16: bits per pixel
        .u8(h.descriptor);    // 17
    return b;
}

inline Bytes tgaHeader(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth) {
    TgaFields h;
    h.imageType = imageType;
    h.width = width;
    h.height = height;
    h.depth = depth;
    return tgaHeader(h);
}

// A 1 by 1 24-bit true-colour file holding one pixel stored blue, green, red.
inline Bytes tgaPixel(uint8_t red, uint8_t green, uint8_t blue) {
    return tgaHeader(kImageTypeTrueColour, 1, 1, 24).u8(blue).u8(green).u8(red);
}
