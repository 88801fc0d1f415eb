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

#include "tests/support/png_bytes.h"
#include "tools/arg_convert/images.h"
#include "tools/arg_convert/png_decode.h"

namespace {

using png_bytes::Bytes;
using png_bytes::makePng;
using png_bytes::PngRecipe;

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
        PngRecipe recipe;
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
        const Bytes png = makePng(c.recipe);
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
        PngRecipe recipe{6, 5, 8, 2, 0, {0, 1, 2, 3, 4}};
        change(recipe);
        return recipe;
    };
    const struct {
        const char* name;
        PngRecipe recipe;
    } cases[] = {
        {"grey", with([](PngRecipe& s) { s.colour = 0; })},
        {"grey and alpha", with([](PngRecipe& s) { s.colour = 4; })},
        {"16 bits a channel", with([](PngRecipe& s) { s.depth = 16; })},
        {"a palette", with([](PngRecipe& s) { s.colour = 3; })},
        {"interlaced", with([](PngRecipe& s) { s.interlace = 1; })},
        {"a transparent colour", with([](PngRecipe& s) { s.transparency = true; })},
        {"a filter that does not exist", with([](PngRecipe& s) { s.filters = {0, 5}; })},
        {"more data than the image", with([](PngRecipe& s) { s.extraRows = 1; })},
        {"less data than the image", with([](PngRecipe& s) { s.extraRows = -1; })},
        {"a wrong checksum of the data", with([](PngRecipe& s) { s.rightChecksum = false; })},
        {"a critical chunk of no known type", with([](PngRecipe& s) { s.unknownCritical = true; })},
        {"no end chunk", with([](PngRecipe& s) { s.end = false; })},
        {"cut short in the data", with([](PngRecipe& s) { s.cutAt = 70; })},
        {"cut short in the header", with([](PngRecipe& s) { s.cutAt = 20; })},
        {"no width", with([](PngRecipe& s) { s.width = 0; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes png = makePng(c.recipe);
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
