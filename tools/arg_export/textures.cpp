#include "tools/arg_export/textures.h"

#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "textures/tga_header.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

SlotImage readSlotImage(const std::string& path) {
    SlotImage image;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        image.fault = std::string("cannot be opened: ") + std::strerror(errno);
        return image;
    }
    uint8_t start[kTgaStartSize] = {};
    uint8_t geometry[kTgaGeometrySize] = {};
    const size_t gotStart = std::fread(start, 1, sizeof start, file.get());
    size_t gotGeometry = 0;
    if (std::fseek(file.get(), kTgaGeometryOffset, SEEK_SET) == 0)
        gotGeometry = std::fread(geometry, 1, sizeof geometry, file.get());
    if (gotStart != sizeof start || gotGeometry != sizeof geometry) {
        image.fault = "shorter than the 18-byte TGA header";
        return image;
    }
    const TgaHeader header = decodeTgaHeader(start, geometry);
    if (const char* fault = tgaHeaderFault(header)) {
        image.fault = fault;
        return image;
    }
    // The loader reads the pixels straight behind the header, whatever the
    // image-ID length and the origin bits say.
    const uint64_t size = tgaPixelBytes(header);
    image.width = header.width;
    image.height = header.height;
    image.channels = header.depth / 8;
    image.pixels.resize(size_t(size));
    if (std::fread(image.pixels.data(), 1, image.pixels.size(), file.get()) != image.pixels.size()) {
        image.pixels.clear();
        image.fault = "its pixel data is shorter than its header says";
        return image;
    }
    if (size == 0) {
        image.fault = "it is 0 pixels wide or high, which leaves the texture without an image";
        return image;
    }
    if (image.channels >= 3)
        for (size_t i = 0; i + 2 < image.pixels.size(); i += size_t(image.channels)) std::swap(image.pixels[i], image.pixels[i + 2]);
    image.loaded = true;
    return image;
}

std::vector<uint8_t> encodePng(const SlotImage& image) {
    std::vector<uint8_t> png;
    if (!image.loaded) return png;
    // Last uploaded row first: a PNG's first row is the top of the picture.
    const size_t stride = size_t(image.width) * size_t(image.channels);
    std::vector<uint8_t> topFirst(image.pixels.size());
    for (int row = 0; row < image.height; ++row)
        std::memcpy(&topFirst[size_t(image.height - 1 - row) * stride], &image.pixels[size_t(row) * stride], stride);
    stbi_write_png_to_func(appendBytes, &png, image.width, image.height, image.channels, topFirst.data(), int(stride));
    return png;
}
