#include "tools/arg_export/textures.h"

#include <stb_image_write.h>

#include <cstring>
#include <string>
#include <utility>

#include "model/head_folder.h"
#include "textures/tga_image.h"

namespace {

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

SlotImage readSlotImage(const std::string& path) {
    SlotImage image;
    TgaImage tga;
    const int result = readTgaImage(path, tga);
    if (tga.openError != 0) {
        image.fault = std::string("cannot be opened: ") + std::strerror(tga.openError);
    } else if (!tga.headerComplete) {
        image.fault = "shorter than the " + std::to_string(kTgaPixelOffset) + "-byte TGA header";
    } else if (result == kTextureUnreadable) {
        const char* fault = tgaHeaderFault(tga.header);
        image.fault = fault ? fault : "refused by the texture loader";
    } else if (result == kTexturePixelsMissing) {
        image.fault = "its pixel data is shorter than its header says, or too large to hold";
    } else if (tga.header.width == 0 || tga.header.height == 0) {
        image.fault = "it is 0 pixels wide or high, which leaves the texture without an image";
    } else {
        image.width = tga.header.width;
        image.height = tga.header.height;
        image.channels = tga.header.depth / 8;
        image.pixels = std::move(tga.pixels);
        image.loaded = true;
    }
    return image;
}

SlotImage slotImageFor(const Model& model, const std::string& folder, int16_t materialIndex, int textureName) {
    SlotImage image;
    const int slot = textureName - 1;
    const int entries = model.mesh.numTextureEntries;
    const std::string what = "faces of material index " + std::to_string(materialIndex) + " bind texture name " +
                             std::to_string(textureName);
    if (slot < 0 || slot >= kTextureSlots) {
        image.fault = what + ", which no texture slot fills";
    } else if (slot >= entries) {
        image.fault = what + ", but the model has " + std::to_string(entries) +
                      (entries == 1 ? " texture entry" : " texture entries") + ", so the viewer does not load " +
                      textureFileNames[slot];
    } else {
        image = readSlotImage(folder + "/" + textureFileNames[slot]);
        if (!image.loaded) image.fault = std::string(textureFileNames[slot]) + ": " + image.fault;
    }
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
