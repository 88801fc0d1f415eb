// The picture file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes RGB pixels, rows from the bottom as OpenGL reads them, as a PNG
// picture with the top row first: whole, in place of any earlier file only
// once complete. False, with the file and the system's reason in `error`,
// when it cannot be written.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& bottomUpRgb,
              std::string& error);
