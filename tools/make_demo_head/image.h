// A picture the demo paints, held as the texture file keeps it.
#pragma once

#include <cstdint>
#include <vector>

// Pixels row by row from texture row t = 0, channels in red, green, blue,
// alpha order (one grey channel for 8-bit images).
struct Image {
    Image(int columns, int rows, int channelCount)
        : width(columns),
          height(rows),
          channels(channelCount),
          pixels(size_t(columns) * size_t(rows) * size_t(channelCount)) {}

    uint8_t* at(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)]; }
    const uint8_t* at(int x, int y) const {
        return &pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)];
    }

    int width, height, channels;
    std::vector<uint8_t> pixels;
};
