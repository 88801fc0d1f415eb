// Where the parts of a model file lie: the header's fields and the bytes
// each record takes. The reader reads and the writer writes these fields one
// by one; their units check the sums against the records here, and arg-info
// locates a place in the file by them.
#pragma once

#include <cstdint>

#include "model/model.h"

// The header: version, magic, name.
constexpr char kMagic[] = "arg00";  // matched in either letter case
constexpr int kMagicSize = 5;
constexpr int64_t kVersionOffset = 0;
constexpr int64_t kMagicOffset = kVersionOffset + int64_t(sizeof(uint32_t));
constexpr int64_t kNameOffset = kMagicOffset + kMagicSize;
constexpr int64_t kHeaderBytes = kNameOffset + kNameSize;
static_assert(sizeof kMagic == kMagicSize + 1);

// Every table starts with its 32-bit count.
constexpr int64_t kCountBytes = 4;

// Records whose size is fixed, and the fixed fields of records that hold
// tables of their own (the tables follow those fields).
constexpr int64_t kAttributeSetFixedBytes = 83;
constexpr int64_t kAttributeBytes = 324;
constexpr int64_t kNodeFixedBytes = 155;
constexpr int64_t kNamedBlockBytes = 128;
constexpr int64_t kKeySetFixedBytes = 2;
constexpr int64_t kKeyBytes = 16;
constexpr int64_t kWideFaceBytes = 116;   // from kVersionWithWideFaces on
constexpr int64_t kNarrowFaceBytes = 84;  // before it
constexpr int64_t kVertexBytes = 30;
constexpr int64_t kTextureEntryBytes = 1094;
constexpr int64_t kValueEntryBytes = 70;
constexpr int64_t kListEntryFixedBytes = 94;
constexpr int64_t kListItemBytes = 4;
constexpr int64_t kLabelEntryBytes = 66;

// Faces name their corners with 16-bit indices, so a mesh has at most this
// many vertices that faces can use.
constexpr int64_t kMaxIndexedVertices = int64_t(1) << 16;
