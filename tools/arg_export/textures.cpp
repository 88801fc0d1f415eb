/*
 * Finds and decodes the image behind a texture name, or words the reason there is none.
 * slotImageFor maps the name to a slot and has readSlotImage load its file; encodePng takes the
 * result. slotTexturesFault goes by declared sizes alone, so runArgExport can ask it before
 * decoding.
 */
#include "tools/arg_export/textures.h"

#include <string>
#include <utility>

#include "io/platform.h"
#include "model/head_folder.h"
#include "textures/tga_image.h"
#include "tools/common/png.h"

SlotImage readSlotImage(const std::string& path) {
    SlotImage image;
    TgaImage tga;
    const int result = readTgaImage(path, tga);
    // The refusal text decides: empty means the image is accepted, else `loaded` stays false and
    // the sizes 0.
    image.fault = tgaRefusal(path, tga, result);
    if (!image.fault.empty()) return image;
    image.width = tga.header.width;
    image.height = tga.header.height;
    // Bits to bytes per pixel: 32 gives 4, 24 gives 3, 8 gives 1.
    image.channels = tga.header.depth / 8;
    image.pixels = std::move(tga.pixels);
    image.loaded = true;
    return image;
}

SlotImage slotImageFor(const Model& model, const std::string& folder, int16_t materialIndex, int textureName) {
    SlotImage image;
    // Texture names count from 1, so name 1 is slot 0 and name 0 becomes -1, which the range check
    // catches before textureFileNames is indexed.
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
        image = readSlotImage(platform::joinPath(folder, textureFileNames[slot]));
        if (!image.loaded) image.fault = std::string(textureFileNames[slot]) + ": " + image.fault;
    }
    return image;
}

std::string slotTexturesFault(const Model& model, const std::string& folder) {
    std::vector<std::string> slots;
    // Stops at the smaller of the two counts, as entries beyond the slots have no file name.
    for (int slot = 0; slot < kTextureSlots && slot < model.mesh.numTextureEntries; ++slot)
        slots.push_back(platform::joinPath(folder, textureFileNames[slot]));
    return folderTexturesFault(declaredTgaPixels(slots));
}

std::vector<uint8_t> encodePng(const SlotImage& image) {
    // No image gives no bytes; otherwise the overload that takes sizes and pixels does the
    // encoding.
    if (!image.loaded) return {};
    return encodePng(image.width, image.height, image.channels, image.pixels);
}
