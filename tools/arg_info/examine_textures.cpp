// The texture check: what the viewer's texture loader makes of a file, read
// by the loader's own rules (textures/tga_image.h).
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "io/regular_file.h"

#include "model/view_pose.h"
#include "textures/tga_image.h"
#include "tools/arg_info/examine_parts.h"

namespace {

bool isPowerOfTwo(unsigned value) { return value != 0 && (value & (value - 1)) == 0; }

// The alpha test compares at the 8-bit precision of the colour buffer, where
// the cut-off 0.1 becomes 26/255: alpha 26 is dropped as well as 25.
const int kAlphaCutoffByte = int(std::lround(kAlphaCutoff * 255));

// Share of the pixels of a 32-bit image that the alpha test drops, read a
// block at a time: the image itself is never held.
double shareTransparent(const std::string& path, const TgaHeader& header) {
    const uint64_t pixels = uint64_t(header.width) * header.height;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openRegularFile(path.c_str(), "rb"), std::fclose);
    if (pixels == 0 || !file || std::fseek(file.get(), kTgaPixelOffset, SEEK_SET) != 0) return 0;
    std::vector<uint8_t> block(size_t(64) << 10);  // a whole number of pixels
    uint64_t seen = 0, dropped = 0;
    while (seen < pixels) {
        const size_t want = size_t(std::min<uint64_t>(block.size() / 4, pixels - seen)) * 4;
        const size_t got = std::fread(block.data(), 1, want, file.get()) / 4;
        if (got == 0) break;
        for (size_t i = 0; i < got; ++i)
            if (block[i * 4 + 3] <= kAlphaCutoffByte) ++dropped;
        seen += got;
    }
    return double(dropped) / double(pixels);
}

// What an accepted texture still does that a user may not expect.
void noteAccepted(TextureFile& texture, const std::string& path) {
    const TgaHeader& h = texture.header;
    if (!isPowerOfTwo(h.width) || !isPowerOfTwo(h.height))
        texture.notes.push_back("its size is not a power of two, which OpenGL 1.1 drivers refuse");
    if (h.idLength != 0)
        texture.notes.push_back("its " + plural(h.idLength, "image-ID byte is", "image-ID bytes are") +
                                " read as pixels: the viewer reads pixels from offset " +
                                std::to_string(kTgaPixelOffset));
    if (texture.storedTopToBottom)
        texture.notes.push_back("it is stored top-to-bottom (the origin bit 0x20 of its descriptor is set), but the "
                                "viewer ignores the bit and takes the first stored row for the bottom (t = 0), so it "
                                "shows the image upside down");
    if (h.depth == 32) {
        const double share = shareTransparent(path, h);
        char cutoff[16];
        std::snprintf(cutoff, sizeof cutoff, "%g", double(kAlphaCutoff));
        if (share > 0)
            texture.notes.push_back(std::to_string(int(std::lround(share * 100))) + "% of its pixels have alpha of " +
                                    std::to_string(kAlphaCutoffByte) + "/255 or less (the cut-off " + cutoff +
                                    " at 8 bits) and are not drawn");
    }
}

}  // namespace

TextureFile examineTexture(const std::string& path) {
    TextureFile texture;
    texture.loaderResult = kTextureUnreadable;
    int kindError = 0;
    const FileKind kind = fileKindOf(path.c_str(), kindError);
    texture.kind = describeFileKind(kind);
    struct stat info {};
    texture.present = kind == FileKind::regular && ::stat(path.c_str(), &info) == 0;
    if (kind == FileKind::missing) {
        texture.reason = "the file is missing";
        return texture;
    }
    if (kind == FileKind::unreachable) {
        texture.reason = std::string("cannot be reached: ") + std::strerror(kindError);
        return texture;
    }
    if (!texture.present) {
        // The loader opens it without waiting and refuses it, as a file it cannot open.
        texture.reason = "it is " + texture.kind + ", not a file";
        return texture;
    }
    texture.fileSize = int64_t(info.st_size);
    TgaImage image;
    // Only the alpha of a 32-bit image is needed past the header, and that
    // is counted as it streams by.
    TgaReadRules rules;
    rules.readPixels = false;
    const int result = readTgaImage(path, image, rules);
    texture.opened = image.openError == 0;
    texture.headerComplete = image.headerComplete;
    texture.header = image.header;
    texture.storedTopToBottom = texture.headerComplete && (image.header.descriptor & kTgaTopToBottom) != 0;
    const TgaHeader& h = texture.header;
    const int64_t pixelBytes = texture.fileSize - kTgaPixelOffset;
    if (!texture.opened) {
        texture.openError = std::strerror(image.openError);
        texture.reason = tgaRefusal(path, image, result);
    } else if (!texture.headerComplete) {
        texture.reason = tgaRefusal(path, image, result) + " (" + plural(texture.fileSize, "byte", "bytes") + ")";
    } else if (result == kTextureUnreadable) {
        texture.reason = tgaRefusal(path, image, result);
    } else if (std::max(h.width, h.height) > kCommonMaxTextureSide) {
        texture.reason = std::string("its ") + (h.width >= h.height ? "width " : "height ") +
                         std::to_string(std::max(h.width, h.height)) + " is over " +
                         std::to_string(kCommonMaxTextureSide) +
                         ", the largest side OpenGL contexts commonly take (GL_MAX_TEXTURE_SIZE); the viewer "
                         "refuses it where its context takes less";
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
        texture.reason = tgaRefusal(path, image, result);
    } else {
        texture.loaderResult = 1;
        texture.accepted = true;
        noteAccepted(texture, path);
    }
    return texture;
}
