/*
 * Turns raw pixels into the bytes of a TGA image and, on request, puts them in a file. encodeTga
 * starts from a zeroed header, sets type, size and depth, then copies the rows in file order,
 * swapping red and blue where there is colour. writeTgaFile encodes the whole image in memory
 * before it opens the path. The caller answers for the arguments: `pixels` must hold width x
 * height x channels bytes.
 */
#include "textures/tga_writer.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "textures/tga_header.h"

namespace {

constexpr uint8_t kAlphaBits = 8;  // descriptor bits 0-3 of a 32-bit image

}  // namespace

std::vector<uint8_t> encodeTga(int width, int height, int channels, const uint8_t* pixels, TgaRows rows) {
    std::vector<uint8_t> out(size_t(kTgaPixelOffset), 0);
    out[2] = channels == 1 ? kTgaGrey : kTgaTrueColour;
    const size_t geometry = size_t(kTgaGeometryOffset);
    // Low byte first: a width of 300 is stored as 44, then 1.
    out[geometry] = uint8_t(width);
    out[geometry + 1] = uint8_t(width >> 8);
    out[geometry + 2] = uint8_t(height);
    out[geometry + 3] = uint8_t(height >> 8);
    out[geometry + 4] = uint8_t(channels * 8);
    out[geometry + 5] = channels == 4 ? kAlphaBits : 0;  // and origin bottom left
    const size_t rowBytes = size_t(width) * size_t(channels);
    // Sized once and filled in place: a texture of a million pixels or more
    // is written byte by byte otherwise.
    out.resize(out.size() + rowBytes * size_t(height));
    uint8_t* to = out.data() + size_t(kTgaPixelOffset);
    for (int y = 0; y < height; ++y) {
        // With a height of 4 and rows given top first, y = 0 reads row 3.
        const int from = rows == TgaRows::bottomFirst ? y : height - 1 - y;
        const uint8_t* row = pixels + size_t(from) * rowBytes;
        if (channels == 1) {
            std::memcpy(to, row, rowBytes);
        } else if (channels == 3) {
            for (size_t x = 0; x < rowBytes; x += 3) {
                to[x] = row[x + 2];
                to[x + 1] = row[x + 1];
                to[x + 2] = row[x];
            }
        } else {
            for (size_t x = 0; x < rowBytes; x += 4) {
                to[x] = row[x + 2];
                to[x + 1] = row[x + 1];
                to[x + 2] = row[x];
                to[x + 3] = row[x + 3];
            }
        }
        to += rowBytes;
    }
    return out;
}

bool writeTgaFile(const std::string& path, int width, int height, int channels, const uint8_t* pixels,
                  TgaRows rows) {
    const std::vector<uint8_t> bytes = encodeTga(width, height, channels, pixels, rows);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // fclose flushes what is still buffered, so its result counts too. It stands before `written`
    // so that a short write closes the file as well, and release keeps the deleter from closing it
    // twice.
    return std::fclose(file.release()) == 0 && written;
}
