// TGA texture files built byte by byte: the 18-byte header field by field at
// its offsets, then whatever pixel bytes a case appends. The image types are
// stated here for the tests, independently of textures/.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

constexpr uint8_t kImageTypeNone = 0;
constexpr uint8_t kImageTypeColourMapped = 1;
constexpr uint8_t kImageTypeTrueColour = 2;
constexpr uint8_t kImageTypeGrey = 3;
constexpr uint8_t kImageTypeRunLengthColourMapped = 9;
constexpr uint8_t kImageTypeRunLength = 10;  // true colour
constexpr uint8_t kImageTypeRunLengthGrey = 11;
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

inline TgaFields tgaFields(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth) {
    TgaFields h;
    h.imageType = imageType;
    h.width = width;
    h.height = height;
    h.depth = depth;
    return h;
}

inline Bytes tgaHeader(const TgaFields& h) {
    Bytes b;
    b.at(0).u8(h.idLength)
        .at(1).u8(h.colourMapType)
        .at(2).u8(h.imageType)
        .at(3).fill(9)  // colour-map fields, x and y origin
        .at(12).u16(h.width)
        .at(14).u16(h.height)
        .at(16).u8(h.depth)  // bits per pixel
        .at(17).u8(h.descriptor)
        .at(kTgaHeaderLength);
    return b;
}

inline Bytes tgaHeader(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth) {
    return tgaHeader(tgaFields(imageType, width, height, depth));
}

// The header, then `pixelBytes` bytes counting up from 1 (wrapping), so that
// the loader's reads are visible in the texture.
inline Bytes rampTga(const TgaFields& h, size_t pixelBytes) { return tgaHeader(h).ramp(pixelBytes, 1); }

// A complete image of the given type and depth, its bytes counting up.
inline Bytes tgaImage(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth) {
    return rampTga(tgaFields(imageType, width, height, depth), size_t(width) * height * (depth / 8));
}

// A true-colour image of one colour, stored blue, green, red (and an opaque
// alpha at 32 bits).
inline Bytes solidTga(uint16_t width, uint16_t height, uint8_t depth, uint8_t red, uint8_t green, uint8_t blue) {
    Bytes b = tgaHeader(kImageTypeTrueColour, width, height, depth);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        b.u8(blue).u8(green).u8(red);
        if (depth == 32) b.u8(255);
    }
    return b;
}

// A 1 by 1 24-bit image of one pixel.
inline Bytes tgaPixel(uint8_t red, uint8_t green, uint8_t blue) { return solidTga(1, 1, 24, red, green, blue); }

// The textures that the three entries of the fixture head (model_bytes.h)
// load, by file name: 24-bit, 32-bit and 8-bit grey.
inline std::map<std::string, std::vector<uint8_t>> headTextures() {
    return {{"3ds_tez1.tga", tgaImage(kImageTypeTrueColour, 2, 2, 24).data()},
            {"3ds_tez2.tga", tgaImage(kImageTypeTrueColour, 2, 2, 32).data()},
            {"3ds_tez3.tga", tgaImage(kImageTypeGrey, 4, 4, 8).data()}};
}
