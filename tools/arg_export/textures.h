// A texture slot's file as the viewer's loader takes it, without OpenGL:
// the same header rules, the same pixel bytes, red first, rows in the order
// the loader uploads them (row 0 is texture coordinate t = 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"

struct SlotImage {
    bool loaded = false;
    std::string fault;  // why the loader leaves the slot without an image
    int width = 0;
    int height = 0;
    int channels = 0;  // 4 red, green, blue, alpha; 3 red, green, blue; 1 grey
    std::vector<uint8_t> pixels;
};

SlotImage readSlotImage(const std::string& path);

// The image the viewer's texture table gives the faces of `materialIndex`
// (texture name `textureName`) in the model folder: its slot's file when the
// model has a texture entry for that slot, else none, with the reason.
SlotImage slotImageFor(const Model& model, const std::string& folder, int16_t materialIndex, int textureName);

// Why the slots' files that the viewer loads for the model (one per texture
// entry, up to the slots) declare too many pixels together to be decoded,
// worded by the TGA rules; empty when they do not.
std::string slotTexturesFault(const Model& model, const std::string& folder);

// The image as PNG bytes, its top row the one at t = 1, as image files and
// the export formats lay out a texture.
std::vector<uint8_t> encodePng(const SlotImage& image);
