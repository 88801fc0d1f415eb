// Writes what the texture loader reads: uncompressed TGA of image type 2
// (24 or 32 bits, stored blue first) or 3 (8-bit grey), origin bottom left,
// so the first row of the file is texture row t = 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which end of the picture the rows of `pixels` start at.
enum class TgaRows {
    bottomFirst,  // the first row is t = 0, as the file keeps it
    topFirst,     // as most images are held in memory; written in reverse
};

// `channels` bytes a pixel: 1 (grey), 3 (red, green, blue) or 4 (with alpha).
std::vector<uint8_t> encodeTga(int width, int height, int channels, const uint8_t* pixels, TgaRows rows);
bool writeTgaFile(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
                  TgaRows rows);
