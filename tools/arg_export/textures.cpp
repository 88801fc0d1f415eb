#include "tools/arg_export/textures.h"

#include <string>
#include <utility>

#include "textures/tga_image.h"
#include "tools/common/png.h"

SlotImage readSlotImage(const std::string& path) {
    SlotImage image;
    TgaImage tga;
    const int result = readTgaImage(path, tga);
    image.fault = tgaRefusal(path, tga, result);
    if (!image.fault.empty()) return image;
    image.width = tga.header.width;
    image.height = tga.header.height;
    image.channels = tga.header.depth / 8;
    image.pixels = std::move(tga.pixels);
    image.loaded = true;
    return image;
}

std::vector<uint8_t> encodePng(const SlotImage& image) {
    if (!image.loaded) return {};
    return encodePng(image.width, image.height, image.channels, image.pixels);
}
