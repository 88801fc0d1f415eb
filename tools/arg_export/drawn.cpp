#include "tools/arg_export/drawn.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "model/head_folder.h"
#include "tools/common/rotation.h"

namespace {

using CornerKey = std::array<uint32_t, 6>;

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Where the viewer's matrices put a point of the mesh: the head's turn, and
// for an eye first its own turn and tilt about its pivot.
struct Placement {
    Rotation rotation;
    double before[3] = {0, 0, 0};  // subtracted first
    double after[3] = {0, 0, 0};   // added last

    void place(const float in[3], float out[3]) const {
        const double shifted[3] = {in[0] - before[0], in[1] - before[1], in[2] - before[2]};
        double turned[3];
        rotation.apply(shifted, turned);
        for (int c = 0; c < 3; ++c) out[c] = float(turned[c] + after[c]);
    }
    void turn(const float in[3], float out[3]) const {
        const double from[3] = {in[0], in[1], in[2]};
        double turned[3];
        rotation.apply(from, turned);
        const double length = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2]);
        for (int c = 0; c < 3; ++c) out[c] = length > 0 ? float(turned[c] / length) : 0.0f;
    }
};

Placement placementFor(const EyePivot* eye, const Pose* pose) {
    Placement placement;
    if (!pose) {
        if (eye) {
            placement.before[0] = eye->x;
            placement.before[1] = eye->y;
            placement.before[2] = eye->z;
        }
        return placement;
    }
    const Rotation head = Rotation::about(-pose->yaw, 0, 1, 0) * Rotation::about(-pose->pitch, 1, 0, 0);
    if (!eye) {
        placement.rotation = head;
        return placement;
    }
    const double pivot[3] = {eye->x, eye->y, eye->z};
    const Rotation own = Rotation::about(pose->yaw * kEyeYawRatio, 0, 1, 0) *
                         Rotation::about(pose->pitch * kEyePitchRatio, 1, 0, 0) * Rotation::about(eye->tilt, 0, 1, 1);
    placement.rotation = head * own;
    std::memcpy(placement.before, pivot, sizeof pivot);
    head.apply(pivot, placement.after);
    return placement;
}

}  // namespace

DrawnModel drawnGeometry(const Model& model, int32_t faceCount, const Pose* pose) {
    DrawnModel drawn;
    const MeshGeometry& geometry = model.mesh.geometry;
    const int32_t count = geometry.faces ? std::min(faceCount, geometry.numFaces) : 0;
    std::map<int16_t, DrawnMesh> meshes;
    std::map<int16_t, std::map<CornerKey, uint32_t>> corners;
    std::map<int16_t, Placement> placements;
    for (int32_t i = 0; i < count; ++i) {
        const Face& face = geometry.faces[i];
        if (!geometry.hasVertices(face)) {
            ++drawn.skippedFaces;
            continue;
        }
        ++drawn.faces;
        auto [found, added] = meshes.try_emplace(face.materialIndex);
        DrawnMesh& mesh = found->second;
        if (added) {
            mesh.materialIndex = face.materialIndex;
            mesh.textureName = textureNameFor(face.materialIndex);
            const EyePivot* eye = eyePivotFor(mesh.textureName);
            mesh.eye = eye ? int(eye - kEyePivots) : -1;
            placements[face.materialIndex] = placementFor(eye, pose);
        }
        const Placement& placement = placements[face.materialIndex];
        std::map<CornerKey, uint32_t>& known = corners[face.materialIndex];
        for (int k = 0; k < 3; ++k) {
            const float* n = face.cornerNormals[k];
            const float* t = face.cornerTexCoords[k];
            const CornerKey key = {face.vertexIndices[k], bitsOf(n[0]), bitsOf(n[1]), bitsOf(n[2]), bitsOf(t[0]),
                                   bitsOf(t[1])};
            auto [at, fresh] = known.try_emplace(key, uint32_t(mesh.vertices.size()));
            if (fresh) {
                const Vertex& v = geometry.vertices[face.vertexIndices[k]];
                const float position[3] = {v.x, v.y, v.z};
                DrawnVertex out;
                placement.place(position, out.position);
                placement.turn(n, out.normal);
                out.uv[0] = t[0];
                out.uv[1] = t[1];
                mesh.vertices.push_back(out);
            }
            mesh.indices.push_back(at->second);
        }
    }
    for (auto& [index, mesh] : meshes) drawn.meshes.push_back(std::move(mesh));
    return drawn;
}
