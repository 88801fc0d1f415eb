// Layered eyes: the white, the iris and the pupil as materials of their
// own, drawn through one material per eye (the viewer turns one slot) whose
// texture holds each layer's image or colour in a cell of its own.
#include <algorithm>
#include <cmath>

#include "tools/arg_convert/images.h"
#include "tools/arg_convert/names.h"
#include "tools/arg_convert/materials.h"
#include "tools/arg_convert/stages.h"

namespace {

constexpr int kAtlasSide = kMaxTextureSide;

int cellSide(const EyeAtlas& atlas) { return kAtlasSide / atlas.grid; }

}  // namespace

void makeEyeAtlas(const SourceModel& source, const EyeAtlas& atlas, SourceMaterial& eye, ConvertResult& result) {
    const int cell = cellSide(atlas);
    std::vector<uint8_t> texels(size_t(kAtlasSide) * kAtlasSide * 4, 255);
    std::string list;
    for (size_t i = 0; i < atlas.layers.size(); ++i) {
        bool solid = false;
        std::string described;
        const Image image = resized(materialImage(source, atlas.layers[i], solid, described, result.warnings), cell, cell);
        list += (list.empty() ? "" : ", ") + inQuotes(source.materials[size_t(atlas.layers[i])].name) + " (" +
                described + ")";
        // Cells from the bottom left: coordinate t = 0 is the image's bottom row.
        const int left = int(i) % atlas.grid * cell, bottom = int(i) / atlas.grid * cell;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                const uint8_t* from = &image.pixels[(size_t(y) * size_t(cell) + size_t(x)) * size_t(image.channels)];
                const int row = kAtlasSide - bottom - cell + y;  // top row first, as the image's
                uint8_t* to = &texels[(size_t(row) * kAtlasSide + size_t(left + x)) * 4];
                to[0] = from[2], to[1] = from[1], to[2] = from[0];  // blue, green, red
                to[3] = image.channels == 4 ? from[3] : 255;
            }
    }
    eye.embedded = true;
    eye.embeddedData = std::move(texels);
    eye.embeddedWidth = eye.embeddedHeight = kAtlasSide;
    eye.useTexture = true;
    eye.textureFile.clear();
    eye.texture = "atlas of the eye's layers";
    eye.wrap[0] = eye.wrap[1] = TextureWrap::clamp;
    eye.diffuse[3] = 1;
    result.summary.push_back("eyes: " + std::to_string(atlas.layers.size()) + " layers drawn through one texture: " +
                             list);
}

void intoAtlasCell(const EyeAtlas& atlas, int material, float (&uv)[2]) {
    const auto at = std::find(atlas.layers.begin(), atlas.layers.end(), material);
    if (at == atlas.layers.end()) return;
    const int i = int(at - atlas.layers.begin()), cell = cellSide(atlas);
    const int corner[2] = {i % atlas.grid * cell, i / atlas.grid * cell};
    // Half a texel inside the cell, so that its neighbours do not bleed in.
    for (int k = 0; k < 2; ++k)
        uv[k] = float((corner[k] + 0.5 + std::clamp(double(uv[k]), 0.0, 1.0) * (cell - 1)) / kAtlasSide);
}
