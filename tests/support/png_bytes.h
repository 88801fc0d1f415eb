// PNG files built byte by byte: chunks with their CRCs, the image data as a
// zlib stream of stored deflate blocks, so that each filter byte and pixel
// is the fixture's own, and the faults a test or fuzzer seed needs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace png_bytes {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

inline uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline uint32_t adler32(const Bytes& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

inline void chunk(Bytes& png, const char* type, const Bytes& data) {
    put32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, crc32(&png[start], png.size() - start));
}

// A zlib stream of stored blocks (at most 65,535 bytes each) holding `data`.
inline Bytes storedZlib(const Bytes& data, bool rightChecksum = true) {
    Bytes out = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65535, data.size() - at);
        out.push_back(at + n == data.size() ? 1 : 0);
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(~n));
        out.push_back(uint8_t(~n >> 8));
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
        at += n;
    } while (at < data.size());
    put32(out, adler32(data) ^ (rightChecksum ? 0u : 1u));
    return out;
}

struct PngRecipe {
    uint32_t width = 5, height = 4;
    uint8_t depth = 8, colour = 6, interlace = 0;
    std::vector<uint8_t> filters;  // one per row, cycled; 0 to 4 are PNG's own
    int idatPieces = 1;            // the zlib stream split into this many IDAT chunks
    int extraRows = 0;             // inflated data beyond the image's
    bool rightChecksum = true;
    bool transparency = false;     // a tRNS chunk
    bool unknownCritical = false;  // a critical chunk of a type no PNG has
    bool ancillary = true;         // a text chunk, to be skipped
    bool end = true;               // the IEND chunk
    size_t cutAt = 0;              // the file cut short to this many bytes
};

// The filtered rows: pixel bytes that vary across, down and by channel, so
// that each filter predicts something else.
inline Bytes filteredRows(const PngRecipe& recipe) {
    const int channels = recipe.colour == 6 ? 4 : recipe.colour == 2 ? 3 : recipe.colour == 4 ? 2 : 1;
    const size_t row = size_t(recipe.width) * size_t(channels) * (recipe.depth / 8);
    Bytes out;
    for (uint32_t y = 0; y < recipe.height + uint32_t(recipe.extraRows); ++y) {
        out.push_back(recipe.filters.empty() ? 0 : recipe.filters[y % recipe.filters.size()]);
        for (size_t x = 0; x < row; ++x) out.push_back(uint8_t(x * 37 + y * 101 + (x * y) % 13 + 250 * (x % 3)));
    }
    return out;
}

inline Bytes makePng(const PngRecipe& recipe) {
    Bytes png = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    Bytes header;
    put32(header, recipe.width);
    put32(header, recipe.height);
    header.insert(header.end(), {recipe.depth, recipe.colour, 0, 0, recipe.interlace});
    chunk(png, "IHDR", header);
    if (recipe.ancillary) chunk(png, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    if (recipe.transparency) chunk(png, "tRNS", {0, 1, 0, 2, 0, 3});
    if (recipe.unknownCritical) chunk(png, "QXYZ", {1, 2, 3});
    const Bytes stream = storedZlib(filteredRows(recipe), recipe.rightChecksum);
    const size_t piece = stream.size() / size_t(recipe.idatPieces) + 1;
    for (size_t at = 0; at < stream.size(); at += piece)
        chunk(png, "IDAT", Bytes(stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + piece))));
    if (recipe.end) chunk(png, "IEND", {});
    if (recipe.cutAt) png.resize(recipe.cutAt);
    return png;
}

}  // namespace png_bytes
