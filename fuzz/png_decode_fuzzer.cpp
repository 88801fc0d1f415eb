// Fuzzes the converter's own decoding of the common PNG against the general
// decoder: whatever it decodes, the general decoder must decode too, to the
// same pixels; whatever it leaves, it leaves untouched. Neither may crash,
// read out of bounds or leak.
#include <stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/arg_convert/png_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Image image;
    if (!decodeCommonPng(data, size, image)) {
        if (!image.pixels.empty() || image.width != 0) std::abort();
        return 0;
    }
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(data, int(size), &width, &height, &channels, 0);
    if (!pixels) std::abort();
    const bool same = width == image.width && height == image.height && channels == image.channels &&
                      std::memcmp(pixels, image.pixels.data(), image.pixels.size()) == 0 &&
                      image.pixels.size() == size_t(width) * size_t(height) * size_t(channels);
    stbi_image_free(pixels);
    if (!same) std::abort();
    return 0;
}
