// Head-sized models of any face count, made in memory for the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/model.h"

// Fills an empty model with `faces` faces (version 65538) on a closed
// ellipsoid about 200 units tall around the origin, so the fixed camera sees
// all of it. Vertices follow the face count up to the 65,536 that 16-bit
// indices reach; beyond that the faces go round the surface again. Every
// other table holds a few records, as a real head's do. Eye faces (material
// 0 and 1) are 1 % each; the rest use materials 2 to 7 in bands.
void fillGeneratedModel(Model& model, int32_t faces);

// Replaces only the face and vertex tables of `geometry` with those above.
void fillGeneratedGeometry(MeshGeometry& geometry, int32_t faces);

// Gives an empty model tables of the same counts as `shape`'s, down to the
// leaves, each record default-filled: what a load allocates and fills, with
// nothing read.
void allocateSameTables(Model& model, const Model& shape);

// Bytes of every table the model holds, down to the leaves: the memory the
// model needs at the least.
size_t tableBytes(const Model& model);
