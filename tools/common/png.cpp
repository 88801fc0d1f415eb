/*
 * Encodes packed, bottom-up pixels as a PNG in memory: the rows are reversed into a copy, and stb
 * hands its output to a callback that gathers it.
 */
#include "tools/common/png.h"

#include <stb_image_write.h>

#include <cstring>

namespace {

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> encodePng(int width, int height, int channels, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> png;
    const size_t stride = size_t(width) * size_t(channels);
    // A negative side wraps the size_t stride, so the sign tests must come before its first use.
    if (width <= 0 || height <= 0 || pixels.size() < stride * size_t(height)) return png;
    // The rows turned here rather than by stb's flag, which is global to the
    // process.
    std::vector<uint8_t> topFirst(stride * size_t(height));
    // With height 3, row 0 goes to row 2 and row 1 stays.
    for (int row = 0; row < height; ++row)
        std::memcpy(&topFirst[size_t(height - 1 - row) * stride], &pixels[size_t(row) * stride], stride);
    if (!stbi_write_png_to_func(appendBytes, &png, width, height, channels, topFirst.data(), int(stride)))
        png.clear();
    return png;
}
