/*
 * Turns the faces the viewer draws into one indexed mesh per material index, with the pose, if
 * there is one, worked into positions and normals. drawnGeometry walks the faces once; the first
 * drawn face of a material index fixes that mesh's texture name, eye and placement, and later
 * faces of the index reuse them. placementFor chooses the transform, which CornerPlacement applies
 * to each new corner.
 */
#include "tools/arg_export/drawn.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "model/face_walk.h"
#include "model/view_pose.h"

namespace {

using CornerKey = std::array<uint32_t, 6>;

// Comparing bits gives the map keys a strict order even for NaN, which float comparison would not;
// 0.0 and -0.0 count as different.
uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Where the viewer's matrices put a point of the mesh: the head's turn, and
// for an eye first its own turn and tilt about its pivot. The eye's turn is
// applied about the pivot as the viewer's translate, turn, translate back.
struct CornerPlacement {
    Rotation rotation;
    Vec3 before;  // subtracted first
    Vec3 after;   // added last

    void place(const float in[3], float out[3]) const {
        const Vec3 turned = rotation.apply(Vec3{in[0], in[1], in[2]} - before) + after;
        out[0] = float(turned.x);
        out[1] = float(turned.y);
        out[2] = float(turned.z);
    }
    // A direction takes the rotation alone, without the pivot shifts. A length of zero or NaN
    // fails the test and gives a zero normal instead of a division.
    void turn(const float in[3], float out[3]) const {
        const Vec3 turned = rotation.apply(Vec3{in[0], in[1], in[2]});
        const double size = length(turned);
        out[0] = size > 0 ? float(turned.x / size) : 0.0f;
        out[1] = size > 0 ? float(turned.y / size) : 0.0f;
        out[2] = size > 0 ? float(turned.z / size) : 0.0f;
    }
};

CornerPlacement placementFor(const EyePivot* eye, const Pose* pose) {
    CornerPlacement placement;
    if (!pose) {
        if (eye) placement.before = pivotOf(*eye);
        return placement;
    }
    const Rotation head = headTurn(pose->yaw, pose->pitch);
    if (!eye) {
        placement.rotation = head;
        return placement;
    }
    // The eye's turn acts first, then the head's: head(eye(p - pivot) + pivot) equals (head *
    // eye)(p - pivot) + head(pivot), hence the turned pivot in after.
    placement.rotation = head * eyeTurn(*eye, pose->yaw, pose->pitch);
    placement.before = pivotOf(*eye);
    placement.after = head.apply(pivotOf(*eye));
    return placement;
}

}  // namespace

DrawnModel drawnGeometry(const Model& model, int32_t faceCount, const Pose* pose) {
    DrawnModel drawn;
    std::map<int16_t, DrawnMesh> meshes;
    std::map<int16_t, std::map<CornerKey, uint32_t>> corners;
    std::map<int16_t, CornerPlacement> placements;
    bool eyeFirst = false;
    walkFaces(model.mesh.geometry, faceCount, [&](const FaceVisit& face) {
        if (!face.drawn) {
            ++drawn.skippedFaces;
            return;
        }
        ++drawn.faces;
        auto [found, added] = meshes.try_emplace(face.materialIndex);
        DrawnMesh& mesh = found->second;
        if (added) {
            // Only the first drawn face of the walk finds a single mesh just added.
            if (meshes.size() == 1) eyeFirst = face.eye >= 0;
            mesh.materialIndex = face.materialIndex;
            mesh.textureName = face.textureName;
            mesh.eye = face.eye;
            placements[face.materialIndex] = placementFor(face.pivot, pose);
        }
        const CornerPlacement& placement = placements[face.materialIndex];
        std::map<CornerKey, uint32_t>& known = corners[face.materialIndex];
        for (int k = 0; k < 3; ++k) {
            const FaceCorner corner = face.corner(k);
            const float* n = corner.normal;
            const float* t = corner.texCoord;
            const CornerKey key = {corner.vertexIndex, bitsOf(n[0]), bitsOf(n[1]), bitsOf(n[2]), bitsOf(t[0]),
                                   bitsOf(t[1])};
            // The size is read before the push below, so it is the new vertex's index. Two faces
            // sharing two corners give 4 vertices and 6 indices.
            auto [at, fresh] = known.try_emplace(key, uint32_t(mesh.vertices.size()));
            if (fresh) {
                const float position[3] = {corner.vertex->x, corner.vertex->y, corner.vertex->z};
                DrawnVertex out;
                placement.place(position, out.position);
                placement.turn(n, out.normal);
                out.uv[0] = t[0];
                out.uv[1] = t[1];
                mesh.vertices.push_back(out);
            }
            mesh.indices.push_back(at->second);
        }
    });
    for (auto& [index, mesh] : meshes) drawn.meshes.push_back(std::move(mesh));
    // Stable, so each group stays in index order: an eye's mesh 2 among others 3 and 5 gives 3, 5,
    // 2.
    if (!eyeFirst)
        std::stable_partition(drawn.meshes.begin(), drawn.meshes.end(), [](const DrawnMesh& mesh) { return mesh.eye < 0; });
    return drawn;
}
