// The one PNG encoder of the tools: pictures and textures alike are held
// with their bottom row first, as OpenGL reads and uploads them, and a PNG
// file starts with its top row.
#pragma once

#include <cstdint>
#include <vector>

// PNG bytes of `pixels` (`channels` bytes a pixel: 1 grey, 3 RGB, 4 RGBA;
// rows from the bottom, packed), top row first; empty when it cannot be
// encoded.
std::vector<uint8_t> encodePng(int width, int height, int channels, const std::vector<uint8_t>& pixels);
