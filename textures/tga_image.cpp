/*
 * Takes a TGA file from its path to pixels in memory through checks that run from cheap to costly:
 * open, header, the caller's side check, bytes left, allocation, read. readTgaImage drives them
 * and notes in its TgaImage how far it came. tgaRefusal later turns those notes and the result
 * code into words, so the two have to change together. Both rely on tgaHeaderFault to judge a
 * header, and declaredTgaPixels runs the same path with pixel reading off.
 */
#include "textures/tga_image.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "io/regular_file.h"

namespace {

// Bytes from the current position to the end, or -1 when unknown.
int64_t bytesLeft(std::FILE* file) {
    // Measured by seeking to the end and back, because the pixel read starts from the current
    // position. At position 18 of a 30-byte file the answer is 12.
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
    return int64_t(end) - int64_t(here);
}

}  // namespace

// The first fault found is the one reported. A zero width or height is no fault here, as it needs
// 0 bytes; tgaRefusal reports it as an empty image.
std::string tgaHeaderFault(const TgaHeader& header) {
    if (header.colourMapType != 0) return "colour-mapped (colour-map type is not 0)";
    if (header.imageType != kTgaTrueColour && header.imageType != kTgaGrey) {
        if (header.imageType == kTgaRunLengthTrueColour || header.imageType == kTgaRunLengthGrey)
            return "run-length encoded (image type " + std::to_string(kTgaRunLengthTrueColour) + " or " +
                   std::to_string(kTgaRunLengthGrey) + "); save it uncompressed";
        return "image type is neither " + std::to_string(kTgaTrueColour) + " (true-colour) nor " +
               std::to_string(kTgaGrey) + " (grey)";
    }
    if (!isSupportedTgaDepth(header.depth)) {
        std::string depths;
        // The size in bytes is the count just because each depth is a single byte.
        const size_t n = sizeof kTgaDepths;
        for (size_t i = 0; i < n; ++i)
            depths += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + std::to_string(kTgaDepths[i]);
        return "pixel depth is not " + depths + " bits";
    }
    // Comes after the depth check, since tgaPixelBytes gives 0 for an unsupported depth. The limit
    // itself passes: 8192 by 8192 at 32 bits is exactly 256 MiB.
    if (tgaPixelBytes(header) > kMaxTexturePixelBytes)
        return "its pixels would need more than " + std::to_string(kMaxTexturePixelBytes >> 20) + " MiB";
    return "";
}

bool readTgaPixels(std::FILE* file, uint32_t pixelCount, unsigned bytesPerPixel, std::vector<uint8_t>& pixels) {
    pixels.clear();
    // Refused before the allocation when the file cannot hold the block, so
    // a tiny file cannot reserve gigabytes.
    const uint64_t size = uint64_t(pixelCount) * bytesPerPixel;
    // An unknown length (-1) skips this check and leaves the verdict to the fread count below.
    const int64_t left = bytesLeft(file);
    if (left >= 0 && uint64_t(left) < size) return false;
    if (size > kMaxTexturePixelBytes || size > SIZE_MAX) return false;
    try {
        pixels.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A short read leaves no half-filled pixels behind. For an empty image fread returns 0, which
    // equals the size, so it succeeds without pixels.
    if (std::fread(pixels.data(), 1, size_t(size), file) != size_t(size)) {
        pixels.clear();
        return false;
    }
    // Stored blue first; OpenGL wants red first.
    if (bytesPerPixel >= 3)
        for (size_t i = 0; i < size_t(size); i += bytesPerPixel) std::swap(pixels[i], pixels[i + 2]);
    return true;
}

int readTgaImage(const std::string& path, TgaImage& image, const TgaReadRules& rules) {
    image = TgaImage();
    // Read-only: a texture on a read-only file or folder must still load.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openRegularFile(path.c_str(), "rb"), std::fclose);
    if (!file) {
        // Saved at once, before another library call can change errno.
        image.openError = errno;
        return kTextureUnreadable;
    }
    uint8_t start[kTgaStartSize] = {};
    uint8_t geometry[kTgaGeometrySize] = {};
    const size_t gotStart = std::fread(start, 1, sizeof start, file.get());
    size_t gotGeometry = 0;
    // Skips bytes 3 to 11 and reads 12 to 17, which leaves the position at 18, where the pixel
    // steps below start without a seek of their own.
    if (std::fseek(file.get(), kTgaGeometryOffset, SEEK_SET) == 0)
        gotGeometry = std::fread(geometry, 1, sizeof geometry, file.get());
    image.headerComplete = gotStart == sizeof start && gotGeometry == sizeof geometry;
    image.header = decodeTgaHeader(start, geometry);
    if (!image.headerComplete || !tgaHeaderFault(image.header).empty()) return kTextureUnreadable;
    if (rules.acceptSide && (!rules.acceptSide(image.header.width) || !rules.acceptSide(image.header.height))) {
        image.sideRefused = true;
        return kTextureUnreadable;
    }
    // The pixels follow the header's last byte, whatever its image-ID length says.
    if (!rules.readPixels) {
        const int64_t left = bytesLeft(file.get());
        return left >= 0 && uint64_t(left) < tgaPixelBytes(image.header) ? kTexturePixelsMissing : 0;
    }
    // The cast keeps the product out of signed int, which large sides would overflow; 65535 by
    // 65535 is 4294836225 and still fits 32 unsigned bits.
    const uint32_t pixelCount = uint32_t(image.header.width) * image.header.height;
    if (!readTgaPixels(file.get(), pixelCount, image.header.depth / 8u, image.pixels)) return kTexturePixelsMissing;
    return 0;
}

int64_t declaredTgaPixels(const std::vector<std::string>& paths) {
    int64_t pixels = 0;
    for (const std::string& path : paths) {
        TgaImage image;
        TgaReadRules rules;
        rules.readPixels = false;
        // A file that is refused or too short for its pixels adds nothing, and a path listed twice
        // counts twice.
        if (readTgaImage(path, image, rules) == 0) pixels += int64_t(image.header.width) * image.header.height;
    }
    return pixels;
}

std::string tgaRefusal(const std::string& path, const TgaImage& image, int result) {
    // Asked first, because a file that was not opened also has headerComplete false.
    if (image.openError != 0) return "cannot be opened: " + whyNotOpened(path.c_str(), image.openError);
    if (!image.headerComplete) return "shorter than the " + std::to_string(kTgaPixelOffset) + "-byte TGA header";
    if (result == kTextureUnreadable) {
        const std::string fault = tgaHeaderFault(image.header);
        // With the open, the header's length and its fields ruled out, acceptSide's refusal is the
        // one cause left.
        return fault.empty() ? "a side is larger than OpenGL takes" : fault;
    }
    if (result == kTexturePixelsMissing) return "its pixel data is shorter than its header says, or too large to hold";
    if (image.header.width == 0 || image.header.height == 0)
        return "the image is empty (" + std::to_string(image.header.width) + "x" + std::to_string(image.header.height) +
               ")";
    return "";
}
