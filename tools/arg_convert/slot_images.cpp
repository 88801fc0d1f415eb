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

// The warning for a material whose vertex colours are not drawn, as `why`.
void colourLeftOut(const SourceMaterial& m, const std::string& why, std::vector<std::string>& warnings) {
    warnings.push_back("material " + inQuotes(m.name) + ": its vertex colours are not drawn, as " + why);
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
        if (source.materials[size_t(materials[i])].hasColors)
            colourLeftOut(source.materials[size_t(materials[i])],
                          "it shares the last texture slot with other materials (--merge-materials)", warnings);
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

// Where each face's cell of vertex colours goes: the smallest image of
// power-of-two sides, about square, that holds a cell of `side` texels a
// side for each of `faces`; false where none of the largest side does.
bool planColourCells(int64_t faces, int side, MaterialPlacement& place) {
    int width = side;
    while (width < kMaxTextureSide && int64_t(width / side) * (width / side) < faces) width *= 2;
    const int64_t columns = width / side;
    const int64_t rows = (faces + columns - 1) / columns;
    int height = side;
    while (height < kMaxTextureSide && height / side < rows) height *= 2;
    if (columns * (height / side) < faces) return false;
    place.cellSide = side;
    place.cellColumns = int(columns);
    place.imageSide[0] = width;
    place.imageSide[1] = height;
    return true;
}

// A material without a texture whose faces have vertex colours, drawn from
// them: each face's corners' colours (the material's diffuse colour for a
// face without any) in its own cell. For a cell of 2 x 2 texels, the first
// three hold the corners' colours and the fourth the second's and third's
// less the first's, so that the filtering between the texels' centres
// gives, over the face, just the blend of its corners' colours. False, with
// a warning, where the faces are too many for a texel each.
bool bakeVertexColours(const SourceModel& source, int index, MaterialPlacement& place, Image& image,
                       std::string& described, std::vector<std::string>& warnings) {
    const SourceMaterial& m = source.materials[size_t(index)];
    int64_t faces = 0;
    for (const SourceMesh& mesh : source.meshes)
        if (mesh.material == index) faces += int64_t(mesh.indices.size() / 3);
    const std::string largest = std::to_string(kMaxTextureSide) + "x" + std::to_string(kMaxTextureSide);
    if (!planColourCells(faces, 2, place)) {
        if (!planColourCells(faces, 1, place)) {
            warnings.push_back("material " + inQuotes(m.name) + ": its " + std::to_string(faces) +
                               " faces are too many for a texel each in a texture of " + largest +
                               ": its vertex colours are not drawn");
            return false;
        }
        warnings.push_back("material " + inQuotes(m.name) + ": its " + std::to_string(faces) +
                           " faces are too many for 2x2 texels each in a texture of " + largest +
                           ": each is drawn in the mean of its corners' vertex colours");
    }
    image = Image{};
    image.width = place.imageSide[0];
    image.height = place.imageSide[1];
    image.channels = 3;
    image.pixels.assign(size_t(image.width) * size_t(image.height) * 3, 255);
    auto texel = [&](int64_t x, int64_t yUp, const float* rgb) {
        uint8_t* to = &image.pixels[(size_t(image.height - 1 - yUp) * size_t(image.width) + size_t(x)) * 3];
        for (int c = 0; c < 3; ++c) to[c] = colourByte(std::clamp(rgb[c], 0.0f, 1.0f));
    };
    int64_t f = 0;
    for (const SourceMesh& mesh : source.meshes) {
        if (mesh.material != index) continue;
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3, ++f) {
            const float* corner[3];
            for (int k = 0; k < 3; ++k)
                corner[k] = mesh.colors.empty() ? m.diffuse : mesh.colors[mesh.indices[t + size_t(k)]].data();
            const int64_t x = (f % place.cellColumns) * place.cellSide, y = (f / place.cellColumns) * place.cellSide;
            if (place.cellSide == 1) {
                float mean[3];
                for (int c = 0; c < 3; ++c) mean[c] = (corner[0][c] + corner[1][c] + corner[2][c]) / 3;
                texel(x, y, mean);
                continue;
            }
            float fourth[3];
            for (int c = 0; c < 3; ++c) fourth[c] = corner[1][c] + corner[2][c] - corner[0][c];
            texel(x, y, corner[0]);
            texel(x + 1, y, corner[1]);
            texel(x, y + 1, corner[2]);
            texel(x + 1, y + 1, fourth);
        }
    }
    described = "its vertex colours, " + std::to_string(place.cellSide) + "x" + std::to_string(place.cellSide) +
                " texels for each of its " + std::to_string(faces) + " faces";
    return true;
}

}  // namespace

void colourCellCorner(const MaterialPlacement& place, int64_t face, int corner, float out[2]) {
    const int64_t x = (face % place.cellColumns) * place.cellSide + (place.cellSide == 2 && corner == 1 ? 1 : 0);
    const int64_t y = (face / place.cellColumns) * place.cellSide + (place.cellSide == 2 && corner == 2 ? 1 : 0);
    out[0] = float((double(x) + 0.5) / place.imageSide[0]);
    out[1] = float((double(y) + 0.5) / place.imageSide[1]);
}


void makeSlotImages(const SourceModel& source, const ConvertOptions& options, SlotPlan& plan,
                    std::vector<TextureFile>& textures, ConvertResult& result, ImagesAhead* ahead) {
    ImageCache images(options.deadline, ahead);
    std::vector<Slot>& slots = plan.slots;
    std::vector<MaterialPlacement>& placement = plan.placement;
    // Each image drawn as it is, with its file's bytes: the eyes of one
    // material are two slots of one image.
    std::vector<std::pair<std::shared_ptr<const Image>, size_t>> encoded;
    for (size_t s = 0; s < slots.size(); ++s) {
        Slot& slot = slots[s];
        Image image;
        std::shared_ptr<const Image> asItIs;  // drawn with no change, when so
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
            const SourceMaterial& m = source.materials[size_t(index)];
            MaterialPlacement& place = placement[size_t(index)];
            if (m.hasColors && m.useTexture) colourLeftOut(m, "it has a texture of its own", result.warnings);
            if (!(m.hasColors && !m.useTexture &&
                  bakeVertexColours(source, index, place, image, described, result.warnings))) {
                std::shared_ptr<const Image> drawn =
                    materialImage(source, images, index, place.solid, described, result.warnings);
                if (!place.solid)
                    drawn = withRepeats(source, plan, index, drawn, place.repeats, described, result.warnings);
                if (drawn->width == powerOfTwoSide(drawn->width) && drawn->height == powerOfTwoSide(drawn->height))
                    asItIs = drawn;
                else
                    image = toPowerOfTwo(*drawn);
            }
            described = "material " + inQuotes(m.name) + alikeNames(source, plan.drawnAs, index) + ", " + described;
        }
        const Image& shown = asItIs ? *asItIs : image;
        const auto same = std::find_if(encoded.begin(), encoded.end(),
                                       [&](const auto& done) { return asItIs && done.first == asItIs; });
        if (same != encoded.end()) {
            textures.push_back({textureFileNames[s], textures[same->second].bytes});
        } else {
            if (asItIs) encoded.push_back({asItIs, textures.size()});
            textures.push_back({textureFileNames[s], tgaBytes(shown)});
        }
        result.summary.push_back("slot " + std::to_string(s) + " " + textureFileNames[s] + " " +
                                 std::to_string(shown.width) + "x" + std::to_string(shown.height) + ": " + described +
                                 (s < size_t(kEyeCount) && !slot.placeholder ? " (eye)" : ""));
    }
    // Materials drawn alike go where the one they are drawn as goes.
    for (size_t i = 0; i < placement.size(); ++i)
        if (plan.drawnAs[i] != int(i) && plan.drawnAs[i] >= 0) placement[i] = placement[size_t(plan.drawnAs[i])];
}
