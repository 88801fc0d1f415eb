// Layered eyes: the white, the iris and the pupil as materials of their
// own, drawn through one material per eye (the viewer turns one slot) whose
// texture holds each layer's image or colour in a cell of its own.
#include <algorithm>
#include <utility>

#include "tools/arg_convert/atlas.h"
#include "tools/arg_convert/images.h"
#include "tools/arg_convert/names.h"
#include "tools/arg_convert/materials.h"
#include "tools/arg_convert/stages.h"

namespace {

// Layer i's cell: along the bottom row first.
AtlasCell cellOf(const EyeAtlas& atlas, int i) { return {i % atlas.grid, i / atlas.grid}; }

}  // namespace

void makeEyeAtlas(const SourceModel& source, const EyeAtlas& atlas, SourceMaterial& eye, ConvertResult& result) {
    Image image = blankAtlas();
    std::string list;
    ImageCache images;
    for (size_t i = 0; i < atlas.layers.size(); ++i) {
        bool solid = false;
        std::string described;
        drawIntoCell(image, atlas.grid, cellOf(atlas, int(i)),
                     *materialImage(source, images, atlas.layers[i], solid, described, result.warnings));
        list += (list.empty() ? "" : ", ") + inQuotes(source.materials[size_t(atlas.layers[i])].name) + " (" +
                described + ")";
    }
    // Embedded texels are blue, green, red, alpha.
    std::vector<uint8_t>& texels = image.pixels;
    for (size_t p = 0; p + 3 < texels.size(); p += 4) std::swap(texels[p], texels[p + 2]);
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
    const AtlasCell cell = cellOf(atlas, int(at - atlas.layers.begin()));
    uv[0] = atlasCoordinate(atlas.grid, cell.column, uv[0]);
    uv[1] = atlasCoordinate(atlas.grid, cell.row, uv[1]);
}
