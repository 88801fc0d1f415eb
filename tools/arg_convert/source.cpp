/*
 * Counts triangles, tallies materials from their meshes and fills in unusable normals. The tallies
 * are stored in the materials, so they go stale when faces change or move until tallyMaterials
 * runs again.
 */
#include "tools/arg_convert/source.h"

#include <cmath>

int64_t triangleCount(const std::vector<SourceMesh>& meshes) {
    int64_t count = 0;
    // An incomplete last group is dropped: 7 indices count as 2 triangles.
    for (const SourceMesh& mesh : meshes) count += int64_t(mesh.indices.size() / 3);
    return count;
}

int64_t SourceModel::triangles() const { return triangleCount(meshes); }

void SourceModel::tallyMaterials() {
    // Cleared first, so that a repeated call does not add to old counts.
    for (SourceMaterial& material : materials) {
        material.faces = 0;
        material.hasUvs = false;
        material.hasColors = false;
    }
    for (const SourceMesh& mesh : meshes) {
        // The index is not checked here: every mesh must name an existing material.
        SourceMaterial& material = materials[size_t(mesh.material)];
        material.faces += int64_t(mesh.indices.size() / 3);
        material.hasUvs = material.hasUvs || mesh.hasUvs;
        material.hasColors = material.hasColors || (!mesh.colors.empty() && !mesh.indices.empty());
    }
}

// A usable unit normal, or the triangle's own where the source's is not.
void repairNormals(SourceMesh& mesh) {
    // A vertex shared by several triangles takes its normal from the first that repairs it; later
    // ones find it usable.
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        SourceVertex* corners[3] = {&mesh.vertices[mesh.indices[t]], &mesh.vertices[mesh.indices[t + 1]],
                                    &mesh.vertices[mesh.indices[t + 2]]};
        for (SourceVertex* corner : corners) {
            float* n = corner->normal;
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (std::isfinite(length) && length > 1e-12f) continue;
            const float* a = corners[0]->position;
            const float* b = corners[1]->position;
            const float* c = corners[2]->position;
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            float face[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const float faceLength = std::sqrt(face[0] * face[0] + face[1] * face[1] + face[2] * face[2]);
            // Written as a negation so that NaN lands here too, as a triangle without area does;
            // both get +z instead of a division.
            if (!(faceLength > 0)) {
                face[0] = 0;
                face[1] = 0;
                face[2] = 1;
            }
            for (int k = 0; k < 3; ++k) n[k] = faceLength > 0 ? face[k] / faceLength : face[k];
        }
    }
}
