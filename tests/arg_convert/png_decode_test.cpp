// The common PNG's own decoding gives what the general decoder gives, byte
// for byte, and leaves every other PNG, and every fault, to it. The PNG
// files are built here byte by byte (stored deflate blocks, so that each
// filter byte and pixel is the test's own), and each is read by both.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/arg_convert/images.h"
#include "tools/arg_convert/png_decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint32_t adler32(const Bytes& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
    put32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, crc32(&png[start], png.size() - start));
}

// A zlib stream of stored blocks (at most 65,535 bytes each) holding `data`.
Bytes storedZlib(const Bytes& data, bool rightChecksum = true) {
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

struct PngSpec {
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
Bytes filteredRows(const PngSpec& spec) {
    const int channels = spec.colour == 6 ? 4 : spec.colour == 2 ? 3 : spec.colour == 4 ? 2 : 1;
    const size_t row = size_t(spec.width) * size_t(channels) * (spec.depth / 8);
    Bytes out;
    for (uint32_t y = 0; y < spec.height + uint32_t(spec.extraRows); ++y) {
        out.push_back(spec.filters.empty() ? 0 : spec.filters[y % spec.filters.size()]);
        for (size_t x = 0; x < row; ++x) out.push_back(uint8_t(x * 37 + y * 101 + (x * y) % 13 + 250 * (x % 3)));
    }
    return out;
}

Bytes makePng(const PngSpec& spec) {
    Bytes png = {137, 'P', 'N', 'G', 13, 10, 26, 10};
    Bytes header;
    put32(header, spec.width);
    put32(header, spec.height);
    header.insert(header.end(), {spec.depth, spec.colour, 0, 0, spec.interlace});
    chunk(png, "IHDR", header);
    if (spec.ancillary) chunk(png, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    if (spec.transparency) chunk(png, "tRNS", {0, 1, 0, 2, 0, 3});
    if (spec.unknownCritical) chunk(png, "QXYZ", {1, 2, 3});
    const Bytes stream = storedZlib(filteredRows(spec), spec.rightChecksum);
    const size_t piece = stream.size() / size_t(spec.idatPieces) + 1;
    for (size_t at = 0; at < stream.size(); at += piece)
        chunk(png, "IDAT", Bytes(stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + piece))));
    if (spec.end) chunk(png, "IEND", {});
    if (spec.cutAt) png.resize(spec.cutAt);
    return png;
}

// The general decoder's reading, in the file's own channels.
struct General {
    bool ok = false;
    int width = 0, height = 0, channels = 0;
    Bytes pixels;
};

General generalDecoding(const Bytes& png) {
    General out;
    unsigned char* data = stbi_load_from_memory(png.data(), int(png.size()), &out.width, &out.height, &out.channels, 0);
    if (!data) return out;
    out.ok = true;
    out.pixels.assign(data, data + size_t(out.width) * size_t(out.height) * size_t(out.channels));
    stbi_image_free(data);
    return out;
}

}  // namespace

TEST(PngDecode, CommonPngsAreTheGeneralDecodersPixelsByteForByte) {
    const struct {
        const char* name;
        PngSpec spec;
    } cases[] = {
        {"RGBA, every filter by turns", {5, 7, 8, 6, 0, {0, 1, 2, 3, 4}}},
        {"RGB, every filter by turns", {5, 7, 8, 2, 0, {4, 3, 2, 1, 0}}},
        {"RGBA, Paeth alone", {33, 9, 8, 6, 0, {4}}},
        {"RGB, Paeth alone, an odd width", {17, 6, 8, 2, 0, {4}}},
        {"one pixel, Paeth", {1, 1, 8, 6, 0, {4}}},
        {"one column, average", {1, 9, 8, 2, 0, {3}}},
        {"one row, sub", {40, 1, 8, 6, 0, {1}}},
        {"the data in many IDAT chunks", {9, 8, 8, 6, 0, {2, 4}, 11}},
        {"wider than a stored block", {20000, 2, 8, 2, 0, {1, 4}, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes png = makePng(c.spec);
        const General general = generalDecoding(png);
        ASSERT_TRUE(general.ok) << stbi_failure_reason();
        Image image;
        ASSERT_TRUE(decodeCommonPng(png.data(), png.size(), image));
        EXPECT_EQ(image.width, general.width);
        EXPECT_EQ(image.height, general.height);
        EXPECT_EQ(image.channels, general.channels);
        EXPECT_TRUE(image.pixels == general.pixels);
        EXPECT_FALSE(image.grey);
    }
}

// What the general decoder reads otherwise (grey, a palette, 16 bits,
// interlaced rows, a transparent colour), or cannot read, or reads though
// the file is not quite right, is its to read: the image then is its
// reading, or its refusal in its own words.
TEST(PngDecode, EveryOtherPngAndEveryFaultIsTheGeneralDecoders) {
    auto with = [](auto change) {
        PngSpec spec{6, 5, 8, 2, 0, {0, 1, 2, 3, 4}};
        change(spec);
        return spec;
    };
    const struct {
        const char* name;
        PngSpec spec;
    } cases[] = {
        {"grey", with([](PngSpec& s) { s.colour = 0; })},
        {"grey and alpha", with([](PngSpec& s) { s.colour = 4; })},
        {"16 bits a channel", with([](PngSpec& s) { s.depth = 16; })},
        {"a palette", with([](PngSpec& s) { s.colour = 3; })},
        {"interlaced", with([](PngSpec& s) { s.interlace = 1; })},
        {"a transparent colour", with([](PngSpec& s) { s.transparency = true; })},
        {"a filter that does not exist", with([](PngSpec& s) { s.filters = {0, 5}; })},
        {"more data than the image", with([](PngSpec& s) { s.extraRows = 1; })},
        {"less data than the image", with([](PngSpec& s) { s.extraRows = -1; })},
        {"a wrong checksum of the data", with([](PngSpec& s) { s.rightChecksum = false; })},
        {"a critical chunk of no known type", with([](PngSpec& s) { s.unknownCritical = true; })},
        {"no end chunk", with([](PngSpec& s) { s.end = false; })},
        {"cut short in the data", with([](PngSpec& s) { s.cutAt = 70; })},
        {"cut short in the header", with([](PngSpec& s) { s.cutAt = 20; })},
        {"no width", with([](PngSpec& s) { s.width = 0; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes png = makePng(c.spec);
        Image untouched;
        EXPECT_FALSE(decodeCommonPng(png.data(), png.size(), untouched));
        EXPECT_TRUE(untouched.pixels.empty());
        const General general = generalDecoding(png);
        const std::string reason = general.ok ? "" : stbi_failure_reason();
        Image image;
        std::string error;
        ASSERT_EQ(decodeImageMemory(png.data(), png.size(), image, error), general.ok) << error;
        if (!general.ok) {
            EXPECT_NE(error.find(reason == "outofdata" ? "ends early" : reason), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(image.width, general.width);
        EXPECT_EQ(image.height, general.height);
        // Grey comes widened to three channels, and an alpha that is opaque
        // everywhere is dropped.
        if (general.channels < 3) continue;
        Bytes expected = general.pixels;
        if (general.channels == 4 && image.channels == 3) {
            expected.clear();
            for (size_t i = 0; i < general.pixels.size(); i += 4)
                expected.insert(expected.end(), general.pixels.begin() + long(i), general.pixels.begin() + long(i + 3));
        }
        EXPECT_TRUE(image.pixels == expected);
    }
}
