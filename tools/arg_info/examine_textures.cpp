// The texture check: what the viewer's texture loader makes of a file, read
// by the loader's own rules (textures/tga_image.h).
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "model/head_folder.h"
#include "textures/tga_image.h"
#include "tools/arg_info/examine_parts.h"

namespace {

bool isPowerOfTwo(unsigned value) { return value != 0 && (value & (value - 1)) == 0; }

// The alpha test compares at the 8-bit precision of the colour buffer, where
// the cut-off 0.1 becomes 26/255: alpha 26 is dropped as well as 25.
const int kAlphaCutoffByte = int(std::lround(kAlphaCutoff * 255));

// Share of the pixels of a 32-bit image that the alpha test drops.
double shareTransparent(const TgaImage& image) {
    const size_t pixels = image.pixels.size() / 4;
    if (pixels == 0) return 0;
    size_t dropped = 0;
    for (size_t i = 0; i < pixels; ++i)
        if (image.pixels[i * 4 + 3] <= kAlphaCutoffByte) ++dropped;
    return double(dropped) / double(pixels);
}

}  // namespace

TextureFile examineTexture(const std::string& path) {
    TextureFile texture;
    texture.loaderResult = kTextureUnreadable;
    struct stat info {};
    texture.present = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (!texture.present) {
        texture.reason = "the file is missing";
        return texture;
    }
    texture.fileSize = int64_t(info.st_size);
    TgaImage image;
    const int result = readTgaImage(path, image);
    texture.opened = image.openError == 0;
    texture.headerComplete = image.headerComplete;
    texture.header = image.header;
    const TgaHeader& h = texture.header;
    const int64_t pixelBytes = texture.fileSize - kTgaPixelOffset;
    if (!texture.opened) {
        texture.openError = std::strerror(image.openError);
        texture.reason = "cannot open: " + texture.openError;
    } else if (!texture.headerComplete) {
        texture.reason = "shorter than the " + std::to_string(kTgaPixelOffset) + "-byte TGA header (" +
                         plural(texture.fileSize, "byte", "bytes") + ")";
    } else if (result == kTextureUnreadable) {
        texture.reason = tgaHeaderFault(h);
    } else if (result == kTexturePixelsMissing) {
        texture.loaderResult = kTexturePixelsMissing;
        if (uint64_t(pixelBytes) < tgaPixelBytes(h))
            texture.reason = "pixel data short: " + std::to_string(h.width) + "x" + std::to_string(h.height) + " at " +
                             std::to_string(h.depth) + " bits needs " + std::to_string(tgaPixelBytes(h)) +
                             " bytes after the header, the file has " + std::to_string(pixelBytes);
        else
            texture.reason = "the pixel data (" + std::to_string(tgaPixelBytes(h)) + " bytes) cannot be held in memory";
    } else if (h.width == 0 || h.height == 0) {
        texture.loaderResult = 1;
        texture.reason = "the image is empty (" + std::to_string(h.width) + "x" + std::to_string(h.height) + ")";
    } else {
        texture.loaderResult = 1;
        texture.accepted = true;
        if (!isPowerOfTwo(h.width) || !isPowerOfTwo(h.height))
            texture.notes.push_back("its size is not a power of two, which OpenGL 1.1 drivers refuse");
        if (h.idLength != 0)
            texture.notes.push_back("its " + plural(h.idLength, "image-ID byte is", "image-ID bytes are") +
                                    " read as pixels: the viewer reads pixels from offset " +
                                    std::to_string(kTgaPixelOffset));
        if (h.descriptor & 0x20)
            texture.notes.push_back("its top-left origin flag is ignored: the first stored row is t = 0");
        if (h.depth == 32) {
            const double share = shareTransparent(image);
            char cutoff[16];
            std::snprintf(cutoff, sizeof cutoff, "%g", double(kAlphaCutoff));
            if (share > 0)
                texture.notes.push_back(std::to_string(int(std::lround(share * 100))) + "% of its pixels have alpha of " +
                                        std::to_string(kAlphaCutoffByte) + "/255 or less (the cut-off " + cutoff +
                                        " at 8 bits) and are not drawn");
        }
    }
    return texture;
}
