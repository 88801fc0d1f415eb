// The demo head's textures, painted from the shape so that features in the
// pictures land where the geometry has them.
#pragma once

#include "tools/make_demo_head/head_parts.h"
#include "tools/make_demo_head/image.h"

Image paintSkin(const SurfaceMap& map, const HeadShape& shape, int size);
// RGBA: strands thin out to nothing past the hair line (alpha 0).
Image paintHair(const SurfaceMap& map, int width, int height);
Image paintIris(int size, unsigned seed);
// RGBA: upper lashes in the lower half of t, lower lashes in the upper half.
Image paintLashes(int width, int height);
// Grey (8 bits): knitted cloth, with a ribbed collar at the top of t.
Image paintShirt(int size);
Image paintEar(int size);
