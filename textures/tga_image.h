// A TGA file read into memory by the texture loader's rules, without any
// OpenGL: the loader makes its textures from it, and arg-info judges files
// by it, so both accept and refuse the same files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "textures/tga_header.h"

struct TgaImage {
    int openError = 0;            // errno when the file cannot be opened, else 0
    bool headerComplete = false;  // the file holds the whole header
    TgaHeader header;             // as much of it as the file holds
    bool sideRefused = false;     // the rules' acceptSide refused its width or height
    // header.depth / 8 bytes a pixel, red first (or one grey byte), rows in
    // file order; empty unless the image is read.
    std::vector<uint8_t> pixels;
};

struct TgaReadRules {
    // The caller's own check of each side (the loader's: what its OpenGL
    // context takes), asked before any pixel is read; empty takes any side.
    std::function<bool(int32_t)> acceptSide;
    // False: the file is only checked to hold the pixels, which stay unread.
    bool readPixels = true;
};

// Reads the header and then the pixels: 0 when the image is read, else the
// loader's kTextureUnreadable (cannot open, not a regular file, short header,
// refused type or depth, pixels over kMaxTexturePixelBytes, a side the rules
// refuse) or kTexturePixelsMissing (pixel data short, or no memory for it).
// Nothing is allocated for a header that is refused.
int readTgaImage(const std::string& path, TgaImage& image, const TgaReadRules& rules = {});

// The pixels that the files at `paths` which the loader would take declare
// together, by their headers alone: nothing is decoded.
int64_t declaredTgaPixels(const std::vector<std::string>& paths);

// Why the loader leaves the texture of `path` without an image, after
// readTgaImage gave `result`: the one wording of each reason ("cannot be
// opened: it is a FIFO", "shorter than the 18-byte TGA header", a header
// fault, "the image is empty (0x2)", ...); empty when it gives an image.
std::string tgaRefusal(const std::string& path, const TgaImage& image, int result);

// Reads pixelCount pixels of bytesPerPixel bytes from the file's current
// position, turning stored blue-first colours red first. False, with nothing
// reserved, when the rest of the file cannot hold them or they would need
// more than kMaxTexturePixelBytes.
bool readTgaPixels(std::FILE* file, uint32_t pixelCount, unsigned bytesPerPixel, std::vector<uint8_t>& pixels);
