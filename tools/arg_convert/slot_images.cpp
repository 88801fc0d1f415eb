// The slots' images: each from its material's texture (or diffuse colour),
// repeated as often as its faces' coordinates need, the shared slot's grid,
// or a placeholder, written as TGA.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "tools/arg_convert/atlas.h"
#include "tools/arg_convert/images.h"
#include "tools/arg_convert/materials.h"
#include "tools/arg_convert/names.h"
#include "tools/arg_convert/stages.h"

namespace {

constexpr int kPlaceholderSide = 2;
const float kPlaceholderColour[4] = {0.5f, 0.5f, 0.5f, 1.0f};


// At most this many repeats along an axis are baked in: four pixels each.
constexpr int kMaxRepeats = kMaxTextureSide / 4;

// How many repeats of its texture the faces drawn like material `index` need
// along each axis, once each face is moved by whole repeats towards 0..1.
void countRepeats(const SourceModel& source, const SlotPlan& plan, int index, int repeats[2]) {
    const SourceMaterial& m = source.materials[size_t(index)];
    float reach[2] = {1, 1};
    for (const SourceMesh& mesh : source.meshes) {
        if (plan.drawnAs[size_t(mesh.material)] != index || !mesh.hasUvs) continue;
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            for (int axis = 0; axis < 2; ++axis) {
                float low = std::numeric_limits<float>::infinity(), high = -low;
                for (int k = 0; k < 3; ++k) {
                    const float value = mesh.vertices[mesh.indices[t + size_t(k)]].uv[axis];
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
                if (std::isfinite(high - low)) reach[axis] = std::max(reach[axis], high - repeatShift(low, m.wrap[axis]));
            }
    }
    for (int axis = 0; axis < 2; ++axis) {
        // A hair past a whole repeat is rounding, not another repeat.
        const float whole = std::ceil(reach[axis] - 1e-4f);
        repeats[axis] = m.wrap[axis] == TextureWrap::clamp ? 1 : int(std::clamp(whole, 1.0f, float(kMaxRepeats)));
    }
}

// The material's image repeated (every other copy mirrored where its
// texture mirrors) as its faces need, within the largest texture side,
// with a warning where the repeats cost the image detail.
std::shared_ptr<const Image> withRepeats(const SourceModel& source, const SlotPlan& plan, int index,
                                         std::shared_ptr<const Image> decoded, int repeats[2], std::string& described,
                                         std::vector<std::string>& warnings) {
    const SourceMaterial& m = source.materials[size_t(index)];
    countRepeats(source, plan, index, repeats);
    if (repeats[0] == 1 && repeats[1] == 1) return decoded;
    const Image& image = *decoded;
    // The copies are made of an image small enough that the whole is at
    // most twice the largest side before it is resized to its power of two.
    Image tile = resized(image, std::min(image.width, std::max(1, 2 * kMaxTextureSide / repeats[0])),
                         std::min(image.height, std::max(1, 2 * kMaxTextureSide / repeats[1])));
    Image out = repeated(tile, repeats, m.wrap[0] == TextureWrap::mirror, m.wrap[1] == TextureWrap::mirror);
    // Repeats of a wide image pass the int range long before they pass the largest side.
    const auto side = [&](int axis, int length) {
        return powerOfTwoSide(int(std::min<int64_t>(int64_t(repeats[axis]) * length, kMaxTextureSide)));
    };
    out = resized(out, side(0, image.width), side(1, image.height));
    const std::string times = std::to_string(repeats[0]) + "x" + std::to_string(repeats[1]);
    described += ", repeated " + times;
    if (m.wrap[0] == TextureWrap::mirror || m.wrap[1] == TextureWrap::mirror) described += " (mirrored)";
    const int alone[2] = {powerOfTwoSide(image.width), powerOfTwoSide(image.height)};
    const int each[2] = {out.width / repeats[0], out.height / repeats[1]};
    if (each[0] < alone[0] || each[1] < alone[1])
        warnings.push_back("material " + inQuotes(m.name) + ": its texture repeats " + times +
                           " times, which fits the largest texture side of " + std::to_string(kMaxTextureSide) +
                           " only at " + std::to_string(each[0]) + "x" + std::to_string(each[1]) +
                           " pixels a repeat (the image has " + std::to_string(image.width) + "x" +
                           std::to_string(image.height) + "): it is reduced");
    for (int axis = 0; axis < 2; ++axis)
        if (repeats[axis] == kMaxRepeats)
            warnings.push_back("material " + inQuotes(m.name) + ": its texture coordinates reach past " +
                               std::to_string(kMaxRepeats) + " repeats; beyond them the texture's edge is drawn");
    return std::make_shared<const Image>(std::move(out));
}

// The shared slot: one cell per material, in a grid of power-of-two side.
Image buildAtlas(const SourceModel& source, ImageCache& images, SlotPlan& plan, const std::vector<int>& materials,
                 std::vector<std::string>& warnings) {
    int grid = 1;
    while (grid * grid < int(materials.size())) grid *= 2;
    Image atlas = blankAtlas();
    // Cells drawn from one image (a texture many materials share) are scaled from it once.
    std::shared_ptr<const Image> lastImage;
    Image lastCell;
    for (size_t i = 0; i < materials.size(); ++i) {
        bool solid = false;
        std::string described;
        MaterialPlacement& place = plan.placement[size_t(materials[i])];
        std::shared_ptr<const Image> image = materialImage(source, images, materials[i], solid, described, warnings);
        if (!solid) image = withRepeats(source, plan, materials[i], image, place.repeats, described, warnings);
        if (image != lastImage) {
            lastImage = image;
            lastCell = resized(*image, atlasCellSide(grid), atlasCellSide(grid));
        }
        // In the order of the list along the top row first.
        const AtlasCell cell = {int(i) % grid, grid - 1 - int(i) / grid};
        drawIntoCell(atlas, grid, cell, lastCell);
        place.slot = kSharedSlot;
        place.solid = false;
        place.inAtlas = true;
        place.cell = cell;
        place.grid = grid;
    }
    return atlas;
}

}  // namespace


void makeSlotImages(const SourceModel& source, const ConvertOptions& options, SlotPlan& plan,
                    std::vector<TextureFile>& textures, ConvertResult& result, ImagesAhead* ahead) {
    ImageCache images(options.deadline, ahead);
    std::vector<Slot>& slots = plan.slots;
    std::vector<MaterialPlacement>& placement = plan.placement;
    for (size_t s = 0; s < slots.size(); ++s) {
        Slot& slot = slots[s];
        Image image;
        std::string described;
        if (slot.placeholder) {
            image = solidImage(kPlaceholderSide, kPlaceholderColour);
            described = "placeholder (no face uses it)";
        } else if (slot.materials.size() > 1) {
            image = buildAtlas(source, images, plan, slot.materials, result.warnings);
            described = std::to_string(slot.materials.size()) + " materials in a grid:";
            for (int index : slot.materials) described += " " + inQuotes(source.materials[size_t(index)].name);
        } else {
            const int index = slot.materials[0];
            MaterialPlacement& place = placement[size_t(index)];
            std::shared_ptr<const Image> drawn = materialImage(source, images, index, place.solid, described, result.warnings);
            if (!place.solid) drawn = withRepeats(source, plan, index, drawn, place.repeats, described, result.warnings);
            image = toPowerOfTwo(*drawn);
            described = "material " + inQuotes(source.materials[size_t(index)].name) + alikeNames(source, plan.drawnAs, index) +
                        ", " + described;
        }
        textures.push_back({textureFileNames[s], tgaBytes(image)});
        result.summary.push_back("slot " + std::to_string(s) + " " + textureFileNames[s] + " " +
                                 std::to_string(image.width) + "x" + std::to_string(image.height) + ": " + described +
                                 (s < size_t(kEyeCount) && !slot.placeholder ? " (eye)" : ""));
    }
    // Materials drawn alike go where the one they are drawn as goes.
    for (size_t i = 0; i < placement.size(); ++i)
        if (plan.drawnAs[i] != int(i) && plan.drawnAs[i] >= 0) placement[i] = placement[size_t(plan.drawnAs[i])];
}
