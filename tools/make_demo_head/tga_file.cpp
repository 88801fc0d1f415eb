/*
 * Serialises an image into TGA bytes in memory, then writes them to disk in one call.
 */
#include "tools/make_demo_head/tga_file.h"

#include <cstdio>

std::vector<uint8_t> encodeTga(const Image& image) {
    std::vector<uint8_t> out(18, 0);
    out[2] = image.channels == 1 ? 3 : 2;
    // Sizes are stored low byte first in 16 bits, so a width of 1024 becomes 0, 4; sides must stay
    // below 65536.
    out[12] = uint8_t(image.width);
    out[13] = uint8_t(image.width >> 8);
    out[14] = uint8_t(image.height);
    out[15] = uint8_t(image.height >> 8);
    out[16] = uint8_t(image.channels * 8);
    out[17] = image.channels == 4 ? 8 : 0;  // alpha bits; origin bottom left
    out.reserve(out.size() + image.pixels.size());
    for (size_t i = 0; i < image.pixels.size(); i += size_t(image.channels)) {
        const uint8_t* p = &image.pixels[i];
        if (image.channels == 1) {
            out.push_back(p[0]);
            continue;
        }
        out.push_back(p[2]);
        out.push_back(p[1]);
        out.push_back(p[0]);
        if (image.channels == 4) out.push_back(p[3]);
    }
    return out;
}

bool writeTgaFile(const Image& image, const std::string& path) {
    std::vector<uint8_t> bytes = encodeTga(image);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and a failed final
    // flush also returns false.
    return std::fclose(file) == 0 && written;
}
