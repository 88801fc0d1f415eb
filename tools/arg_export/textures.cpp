#include "tools/arg_export/textures.h"

#include <cstring>
#include <string>
#include <utility>

#include "textures/tga_image.h"
#include "tools/common/png.h"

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

std::vector<uint8_t> encodePng(const SlotImage& image) {
    if (!image.loaded) return {};
    return encodePng(image.width, image.height, image.channels, image.pixels);
}
