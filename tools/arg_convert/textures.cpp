// The textures: each slot's image from its material's texture (or diffuse
// colour), the shared slot's grid, or a placeholder, written as TGA.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tools/arg_convert/stages.h"
#include "tools/common/folder_writer.h"

namespace {

// Side of a solid-colour texture; sampled at its centre only.
constexpr int kSolidSide = 2;
constexpr int kPlaceholderSide = 2;
const float kPlaceholderColour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
// The grid image has this side however many materials share it, so more materials mean smaller
// cells, not a larger image.
constexpr int kAtlasSide = kMaxTextureSide;

// Clamps each channel to 0..1 before scaling, so the text stays within 0..255 and fits the buffer.
// A channel of 0.5 gives 127.5, which rounds to 128.
std::string describeColour(const float* c) {
    char text[64];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", int(std::lround(std::clamp(c[0], 0.0f, 1.0f) * 255)),
                  int(std::lround(std::clamp(c[1], 0.0f, 1.0f) * 255)), int(std::lround(std::clamp(c[2], 0.0f, 1.0f) * 255)));
    return text;
}

// The image a material is drawn with: its texture, or its diffuse colour
// when it has none that can be used.
Image materialImage(const SourceModel& source, int index, bool& solid, std::string& described,
                    std::vector<std::string>& warnings) {
    const SourceMaterial& m = source.materials[size_t(index)];
    // Every early return goes through the fallback and leaves this true; it is cleared only once a
    // usable image is in hand.
    solid = true;
    // An empty reason means the material names no texture, which is no fault, so the colour is
    // used without a warning.
    auto fallback = [&](const std::string& why) {
        if (!why.empty()) warnings.push_back("material " + inQuotes(m.name) + ": " + why + "; it is drawn in its diffuse colour " +
                                             describeColour(m.diffuse));
        described = "solid colour " + describeColour(m.diffuse) + " from its diffuse colour";
        return solidImage(kSolidSide, m.diffuse);
    };
    if (m.texture.empty()) return fallback("");
    if (!m.hasUvs) return fallback("texture " + m.texture + " but no texture coordinates");
    Image image;
    std::string error;
    if (m.embedded) {
        // A height of 0 marks the data as a whole image file to decode; otherwise it holds plain
        // texels, four bytes each.
        if (m.embeddedHeight == 0) {
            if (!decodeImageMemory(m.embeddedData.data(), m.embeddedData.size(), image, error))
                return fallback("embedded texture " + m.texture + " cannot be decoded: " + error);
        } else {
            image.width = int(m.embeddedWidth);
            image.height = int(m.embeddedHeight);
            image.channels = 4;
            image.pixels.resize(m.embeddedData.size());
            // The first and third bytes of each texel change places on the way: 10, 20, 30, 255
            // becomes 30, 20, 10, 255.
            for (size_t i = 0; i + 3 < m.embeddedData.size(); i += 4) {
                image.pixels[i] = m.embeddedData[i + 2];
                image.pixels[i + 1] = m.embeddedData[i + 1];
                image.pixels[i + 2] = m.embeddedData[i];
                image.pixels[i + 3] = m.embeddedData[i + 3];
            }
        }
        described = "embedded texture " + m.texture;
    } else {
        const std::string path = resolveTexturePath(m.texture, source.folder);
        if (path.empty()) return fallback("texture " + m.texture + " not found beside the model");
        if (!decodeImageFile(path, image, error)) return fallback(path + " cannot be decoded: " + error);
        described = "texture " + path;
    }
    // Plain texels have passed through no decoder that could refuse them, so this check stands
    // after all the branches.
    if (image.empty()) return fallback("texture " + m.texture + " is empty");
    described += " (" + std::to_string(image.width) + "x" + std::to_string(image.height) + ")";
    solid = false;
    return image;
}

// The shared slot: one cell per material, in a grid of power-of-two side.
Image buildAtlas(const SourceModel& source, const std::vector<int>& materials,
                 std::vector<MaterialPlacement>& placement, std::vector<std::string>& warnings) {
    // The smallest power of two whose square holds all the materials: five give 1, 2, then 4, so
    // 16 cells of a quarter of the side each.
    int grid = 1;
    while (grid * grid < int(materials.size())) grid *= 2;
    const int cell = kAtlasSide / grid;
    Image atlas;
    atlas.width = kAtlasSide;
    atlas.height = kAtlasSide;
    atlas.channels = 4;
    // Cells that no material fills stay opaque white.
    atlas.pixels.assign(size_t(kAtlasSide) * kAtlasSide * 4, 255);
    for (size_t i = 0; i < materials.size(); ++i) {
        bool solid = false;
        std::string described;
        Image image = materialImage(source, materials[i], solid, described, warnings);
        // The whole image is fitted to the square cell, whatever its proportions.
        Image scaled = resized(image, cell, cell);
        // Cells fill row by row: in a grid of 4, the material at index 5 lands in column 1, row 1.
        const int column = int(i) % grid, row = int(i) / grid;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                const uint8_t* from = &scaled.pixels[(size_t(y) * size_t(cell) + size_t(x)) * size_t(scaled.channels)];
                uint8_t* to = &atlas.pixels[((size_t(row) * cell + y) * kAtlasSide + size_t(column) * cell + x) * 4];
                for (int c = 0; c < 3; ++c) to[c] = from[c];
                to[3] = scaled.channels == 4 ? from[3] : 255;
            }
        MaterialPlacement& place = placement[size_t(materials[i])];
        place.slot = kSharedSlot;
        // False even for a material in its diffuse colour: its cell is filled with that colour, so
        // it is placed like any other cell.
        place.solid = false;
        place.cell = true;
        place.column = column;
        place.row = row;
        place.grid = grid;
        place.cellPixels = cell;
    }
    return atlas;
}

}  // namespace

// Makes and adds the images in slot order, completing the plan's placements on the way, so
// whatever turns texture coordinates into slot coordinates must run afterwards. It stops at the
// first file the folder does not take; warnings and summary lines gathered until then stay in the
// result.
bool writeTextures(const SourceModel& source, FolderWriter& folder, SlotPlan& plan, ConvertResult& result) {
    std::vector<Slot>& slots = plan.slots;
    std::vector<MaterialPlacement>& placement = plan.placement;
    for (size_t s = 0; s < slots.size(); ++s) {
        Slot& slot = slots[s];
        Image image;
        std::string described;
        // Tested first, as the last branch reads the first material: a slot that is no placeholder
        // must hold at least one.
        if (slot.placeholder) {
            image = solidImage(kPlaceholderSide, kPlaceholderColour);
            described = "placeholder (no face uses it)";
        } else if (slot.materials.size() > 1) {
            image = buildAtlas(source, slot.materials, placement, result.warnings);
            described = std::to_string(slot.materials.size()) + " materials in a grid:";
            // Only names are listed here, as the description of each cell's image is dropped; a
            // texture that could not be used still shows in the warnings.
            for (int index : slot.materials) described += " " + inQuotes(source.materials[size_t(index)].name);
        } else {
            const int index = slot.materials[0];
            bool solid = false;
            // This call also fills in solid and described, which the next two lines use.
            image = toPowerOfTwo(materialImage(source, index, solid, described, result.warnings));
            placement[size_t(index)].solid = solid;
            described = "material " + inQuotes(source.materials[size_t(index)].name) + ", " + described;
        }
        // The slot's index picks its file name, so the plan must not hold more slots than there
        // are names.
        if (!folder.add(textureFileNames[s], tgaBytes(image)))
            return failWith(result, ConvertFault::cannotWrite, folder.error());
        // The size given here is that of the image as written; the one in brackets within the
        // description is the texture's own, before any scaling.
        result.summary.push_back("slot " + std::to_string(s) + " " + textureFileNames[s] + " " +
                                 std::to_string(image.width) + "x" + std::to_string(image.height) + ": " + described +
                                 (s < 2 && !slot.placeholder ? " (eye)" : ""));
    }
    return true;
}
