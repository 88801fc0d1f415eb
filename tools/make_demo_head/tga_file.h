// Uncompressed TGA images as the viewer's texture loader reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pixels row by row from texture row t = 0, channels in red, green, blue,
// alpha order (one grey channel for 8-bit images).
struct Image {
    Image(int width, int height, int channels)
        : width(width), height(height), channels(channels), pixels(size_t(width) * size_t(height) * size_t(channels)) {}

    uint8_t* at(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)]; }
    const uint8_t* at(int x, int y) const {
        return &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)];
    }

    int width, height, channels;
    std::vector<uint8_t> pixels;
};

// The file image: type 2 (true colour, 24 or 32 bits, stored blue first) or
// type 3 (grey, 8 bits), bottom-left origin, so the first row is t = 0.
std::vector<uint8_t> encodeTga(const Image& image);
bool writeTgaFile(const Image& image, const std::string& path);
