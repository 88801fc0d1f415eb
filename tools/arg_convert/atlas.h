// One texture for several materials: a square of kAtlasSide pixels split
// into grid x grid cells, one image in each. An eye drawn in layers gets
// one (eye_layers.cpp), and so does the shared slot of --merge-materials
// (slot_images.cpp). Cells count from the bottom left, where texture
// coordinates start.
#pragma once

#include "tools/arg_convert/images.h"

constexpr int kAtlasSide = kMaxTextureSide;

// A cell: its column from the left, its row from the bottom.
struct AtlasCell {
    int column = 0, row = 0;
};

// The side of each cell of a grid of `grid` x `grid`.
inline int atlasCellSide(int grid) { return kAtlasSide / grid; }

// An atlas of opaque white, four channels, to draw cells into.
Image blankAtlas();
// `image` resized to a cell and drawn into `cell` (opaque where it has no alpha).
void drawIntoCell(Image& atlas, int grid, AtlasCell cell, const Image& image);
// A texture coordinate of a cell's own image (clamped to 0..1) as the
// atlas's along one axis, `index` the cell's column (u) or row (v); half
// a texel inside the cell, so that filtering never reaches its neighbours.
// The eye's layers reckon it in double precision; the shared slot's cells
// in single, as their earlier folders have them (the two differ in the
// last bit of about one coordinate in sixty).
float atlasCoordinate(int grid, int index, float coordinate);
float sharedCellCoordinate(int grid, int index, float coordinate);
