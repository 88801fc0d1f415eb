// What one run of a tool may spend on a source it is handed, beside the
// model reader's own limits (read_table.h) and the textures' (in
// textures/tga_header.h): a few bytes of a hostile file must not take the
// machine's memory or time. Real heads stay far below.
#pragma once

#include <cstdint>

// The import of a source mesh runs in a process of its own with at most this
// much memory (a mesh of a million faces converts in about 0.6 GB) and for
// at most this long; the converter's options raise both.
constexpr double kImportMemoryGb = 2.0;
constexpr double kImportSeconds = 60.0;

// The most pixels one decoded image may have, judged from its header before
// anything is decoded or widened: an 8192 by 8192 texture (256 MiB as RGBA).
constexpr int64_t kMaxDecodedPixels = int64_t(8192) * 8192;
