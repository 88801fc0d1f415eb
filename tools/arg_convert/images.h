// Texture images for the converter: decoding them, and writing what the
// viewer's loader reads (uncompressed TGA, power-of-two sides of at most
// kMaxTextureSide).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxTextureSide = 1024;

// Pixels top row first, `channels` (3 or 4) bytes a pixel.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> pixels;
    // Decoded from a grey image (its alpha, if any, opaque): the three
    // channels alike, written as 8-bit grey, as the image came.
    bool grey = false;

    bool empty() const { return width <= 0 || height <= 0; }
};

// Decodes JPEG, PNG, TGA, BMP and the other formats stb_image reads; keeps
// an alpha channel only where the image has one that is not all opaque.
// An image whose header declares more than kMaxDecodedPixels is refused unread.
bool decodeImageFile(const std::string& path, Image& image, std::string& error);
bool decodeImageMemory(const uint8_t* data, size_t size, Image& image, std::string& error);

// The power of two nearest to `side` (by ratio), at most kMaxTextureSide.
int powerOfTwoSide(int side);
// The image resized to power-of-two sides.
Image toPowerOfTwo(const Image& image);
Image resized(const Image& image, int width, int height);
Image solidImage(int side, const float rgba[4]);
// A colour channel of 0..1 as a texture holds it.
uint8_t colourByte(float channel);
// `repeats[0]` copies of the image across and `repeats[1]` up, every other
// one mirrored along an axis that mirrors; the first copy at the bottom left
// (texture coordinates 0, 0).
Image repeated(const Image& image, const int repeats[2], bool mirrorAcross, bool mirrorUp);

// An uncompressed TGA file's bytes (image type 2, 24 or 32 bits, or type 3,
// 8 bits, for a grey image; bottom row first, so that the image's bottom row
// is texture coordinate t = 0).
std::vector<uint8_t> tgaBytes(const Image& image);
