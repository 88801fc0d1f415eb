// The common kind of PNG texture (8-bit RGB or RGBA, not interlaced),
// decoded several times faster than the general decoder does it: its data
// inflated by libdeflate, its rows unfiltered here. Anything else of a PNG
// is left to the general decoder, which reads it as it did and says why it
// cannot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/arg_convert/images.h"

// Fills `image` (its width, height, channels and pixels, top row first)
// with exactly what the general decoder would give, and returns true, when
// `bytes` are a well-formed PNG of that kind; false, with `image` as it
// was, for any other file, any other PNG and any fault.
bool decodeCommonPng(const uint8_t* bytes, size_t size, Image& image);
