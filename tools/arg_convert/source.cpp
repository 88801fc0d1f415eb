#include "tools/arg_convert/source.h"

int64_t triangleCount(const std::vector<SourceMesh>& meshes) {
    int64_t count = 0;
    for (const SourceMesh& mesh : meshes) count += int64_t(mesh.indices.size() / 3);
    return count;
}

int64_t SourceModel::triangles() const { return triangleCount(meshes); }

void SourceModel::tallyMaterials() {
    for (SourceMaterial& material : materials) {
        material.faces = 0;
        material.hasUvs = false;
        material.hasColors = false;
    }
    for (const SourceMesh& mesh : meshes) {
        SourceMaterial& material = materials[size_t(mesh.material)];
        material.faces += int64_t(mesh.indices.size() / 3);
        material.hasUvs = material.hasUvs || mesh.hasUvs;
        material.hasColors = material.hasColors || (!mesh.colors.empty() && !mesh.indices.empty());
    }
}
