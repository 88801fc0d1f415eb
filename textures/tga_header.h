// The TGA header fields that the texture loader reads, and its rules for
// them, in one place: the loader applies them, and the tools use them to tell
// a user why a texture file would be refused.
#pragma once

#include <cstdint>
#include <string>

constexpr int kTgaStartSize = 3;  // image-ID length, colour-map type, image type at offset 0
constexpr long kTgaGeometryOffset = 12;
constexpr int kTgaGeometrySize = 6;  // width, height, depth, descriptor
constexpr long kTgaPixelOffset = 18;

// The texture loader's results besides a texture name.
constexpr int kTextureUnreadable = -1;  // cannot open, bad header or depth, too large
constexpr int kTexturePixelsMissing = -2;  // pixel data short (or no memory for it)
// The line the viewer prints on standard output for each texture that the
// loader refuses (kTextureUnreadable), and the tools quote.
constexpr const char* kRefusedTextureLine = "bad tga";

// The texture loader's limits. The refusals below are worded from these
// constants, so a limit changes in one place.
//
// The most bytes of pixels a texture may need, as much as one model table
// may: a header of a few bytes (or a sparse file) cannot make the loader
// hold gigabytes. A larger image is refused by its header alone, before
// anything is allocated, like an unsupported one.
constexpr uint64_t kMaxTexturePixelBytes = uint64_t(256) << 20;
// The largest texture side OpenGL contexts commonly take (Mesa's software
// renderers among them). The loader asks its own context; this is for a
// judge of texture files that has none to ask.
constexpr int kCommonMaxTextureSide = 16384;
// The most pixels a folder's slot textures may declare together for the
// tools that decode them all (arg-export, headview-shot), judged from their
// headers before any is decoded: eight 4096 by 4096 textures. The viewer
// keeps its own rules.
constexpr int64_t kMaxFolderTexturePixels = int64_t(8) * 4096 * 4096;

// Why textures declaring `pixels` together are refused ("its textures declare
// 150994944 pixels together, more than the 134217728 ..."); empty within the budget.
inline std::string folderTexturesFault(int64_t pixels) {
    if (pixels <= kMaxFolderTexturePixels) return {};
    return "its textures declare " + std::to_string(pixels) + " pixels together, more than the " +
           std::to_string(kMaxFolderTexturePixels) + " that one folder's textures may have";
}

// The descriptor's origin bit: set, the file stores its top row first. The
// loader ignores it and takes the first stored row for t = 0.
constexpr uint8_t kTgaTopToBottom = 0x20;

// The image types the loader takes (uncompressed, without a colour map),
// and the run-length encoded ones it names when it refuses them.
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaGrey = 3;
constexpr uint8_t kTgaRunLengthTrueColour = 10;
constexpr uint8_t kTgaRunLengthGrey = 11;
// The pixel depths it takes, in bits: grey, then true colour without and with alpha.
constexpr uint8_t kTgaDepths[] = {8, 24, 32};

struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 0;
    uint8_t descriptor = 0;
};

inline TgaHeader decodeTgaHeader(const uint8_t (&start)[kTgaStartSize],
                                 const uint8_t (&geometry)[kTgaGeometrySize]) {
    TgaHeader header;
    header.idLength = start[0];
    header.colourMapType = start[1];
    header.imageType = start[2];
    header.width = uint16_t(geometry[0] + 256 * geometry[1]);
    header.height = uint16_t(geometry[2] + 256 * geometry[3]);
    header.depth = geometry[4];
    header.descriptor = geometry[5];
    return header;
}

inline bool isSupportedTgaDepth(uint8_t depth) {
    for (uint8_t each : kTgaDepths)
        if (depth == each) return true;
    return false;
}

// Bytes of pixel data the loader reads behind the header; 0 for an unsupported depth.
inline uint64_t tgaPixelBytes(const TgaHeader& header) {
    if (!isSupportedTgaDepth(header.depth)) return 0;
    return uint64_t(header.width) * header.height * (header.depth / 8u);
}

// Why the loader refuses the header ("pixel depth is not 8, 24 or 32
// bits", ...), or empty when it accepts it.
std::string tgaHeaderFault(const TgaHeader& header);
