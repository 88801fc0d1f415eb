#include "tools/arg_convert/topology.h"

uint32_t DistinctPositions::add(const float* p, bool* added) {
    auto [it, isNew] = numbers_.emplace(keyOf(p), uint32_t(positions_.size()));
    if (isNew) positions_.push_back(p);
    if (added) *added = isNew;
    return it->second;
}

size_t distinctCornerPositions(const std::vector<SourceMesh>& meshes) {
    DistinctPositions distinct;
    for (const SourceMesh& mesh : meshes)
        for (uint32_t index : mesh.indices) distinct.add(mesh.vertices[index].position);
    return distinct.count();
}
