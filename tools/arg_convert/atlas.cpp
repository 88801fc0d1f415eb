/*
 * Packs images into the cells of one square texture and maps their texture coordinates to match.
 * drawIntoCell sets a cell's pixels, and the coordinate functions point back at them. All three
 * take the cell's size from atlasCellSide, so a change to the layout must reach each of them.
 */
#include "tools/arg_convert/atlas.h"

#include <algorithm>
#include <cstddef>

Image blankAtlas() {
    Image atlas;
    atlas.width = kAtlasSide;
    atlas.height = kAtlasSide;
    atlas.channels = 4;
    atlas.pixels.assign(size_t(kAtlasSide) * kAtlasSide * 4, 255);
    return atlas;
}

void drawIntoCell(Image& atlas, int grid, AtlasCell cell, const Image& image) {
    const int side = atlasCellSide(grid);
    const Image scaled = resized(image, side, side);
    const int left = cell.column * side;
    // Row 0 gives kAtlasSide - side, the last `side` pixel rows; each further row starts one side
    // higher up.
    const int top = kAtlasSide - (cell.row + 1) * side;  // the image's rows run from its top
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint8_t* from = &scaled.pixels[(size_t(y) * size_t(side) + size_t(x)) * size_t(scaled.channels)];
            uint8_t* to = &atlas.pixels[(size_t(top + y) * kAtlasSide + size_t(left + x)) * 4];
            for (int c = 0; c < 3; ++c) to[c] = from[c];
            to[3] = scaled.channels == 4 ? from[3] : 255;
        }
}

float sharedCellCoordinate(int grid, int index, float coordinate) {
    const float inset = 0.5f / float(atlasCellSide(grid));
    const float inCell = inset + std::clamp(coordinate, 0.0f, 1.0f) * (1.0f - 2 * inset);
    return (float(index) + inCell) / float(grid);
}

float atlasCoordinate(int grid, int index, float coordinate) {
    const int side = atlasCellSide(grid);
    // Reckoned in pixels before the division: with a side of 4 and index 1, coordinate 0 gives 4.5
    // and 1 gives 7.5, the centres of the cell's first and last pixels.
    return float((index * side + 0.5 + std::clamp(double(coordinate), 0.0, 1.0) * (side - 1)) / kAtlasSide);
}
