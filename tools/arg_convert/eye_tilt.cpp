/*
 * Rewrites a model's eye faces so that the tilt put on them when drawn brings them back to where
 * they were. A first walk over the drawn faces records who uses each vertex. A second turns each
 * eye's corners, in place or as copies, in a table kept apart from the model's. That table
 * replaces the model's only when it fits the limit.
 */
#include "tools/arg_convert/eye_tilt.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "model/face_walk.h"
#include "model/model_writer.h"
#include "model/view_pose.h"

namespace {

// Which faces use a vertex: the head, eye 0, eye 1.
constexpr uint8_t kHeadUse = 1;
// One bit per user, 2 for eye 0 and 4 for eye 1, so that a vertex's uses can be combined with |=.
uint8_t eyeUse(int eye) { return uint8_t(2 << eye); }

}  // namespace

bool untiltEyes(Model& model, size_t maxVertices) {
    MeshGeometry& geometry = model.mesh.geometry;
    std::vector<uint8_t> uses(size_t(geometry.numVertices), 0);
    walkDrawnFaces(geometry, geometry.numFaces, [&uses](const FaceVisit& face) {
        for (int k = 0; k < 3; ++k)
            uses[face.corner(k).vertexIndex] |= face.eye < 0 ? kHeadUse : eyeUse(face.eye);
    });
    std::vector<Vertex> table(geometry.vertices, geometry.vertices + geometry.numVertices);
    std::map<std::pair<int, uint16_t>, uint16_t> turned;  // (eye, vertex) -> its turned vertex
    bool fits = true;
    walkDrawnFaces(geometry, geometry.numFaces, [&](const FaceVisit& visit) {
        if (visit.eye < 0) return;
        const int eye = visit.eye;
        Face& face = geometry.faces[visit.index];
        const EyePivot& pivot = *visit.pivot;
        const Rotation back = eyeTilt(pivot).inverse();
        for (int k = 0; k < 3; ++k) {
            const FaceCorner corner = visit.corner(k);
            const uint16_t index = corner.vertexIndex;
            // Faces of one eye that share a vertex go on sharing its turned one; without the map
            // each corner would add another copy.
            auto found = turned.find({eye, index});
            if (found == turned.end()) {
                const Vertex& from = *corner.vertex;
                const double offset[3] = {from.x - pivot.x, from.y - pivot.y, from.z - pivot.z};
                double at[3];
                back.apply(offset, at);
                Vertex to = from;
                to.x = float(pivot.x + at[0]);
                to.y = float(pivot.y + at[1]);
                to.z = float(pivot.z + at[2]);
                size_t target = index;
                // Uses of exactly 2 mean eye 0 alone, and the vertex is turned in place. With 3
                // (head and eye 0) or 6 (both eyes) the others still need the old position, so a
                // copy is appended.
                if (uses[index] != eyeUse(eye)) {
                    target = table.size();
                    fits = fits && target < maxVertices;
                    table.push_back(to);
                } else {
                    table[index] = to;
                }
                found = turned.emplace(std::make_pair(eye, index), uint16_t(target)).first;
            }
            face.vertexIndices[k] = found->second;
            const double normal[3] = {face.cornerNormals[k][0], face.cornerNormals[k][1], face.cornerNormals[k][2]};
            double n[3];
            back.apply(normal, n);
            // Normals belong to the face's corners, not to the vertex, so they are turned for
            // every corner and need no copy; as directions they take no pivot offset.
            for (int c = 0; c < 3; ++c) face.cornerNormals[k][c] = float(n[c]);
        }
    });
    // The faces have been changed by now, so after false the model must be dropped, as build does
    // by failing.
    if (!fits) return false;
    allocateTable(geometry.numVertices, geometry.vertices, int32_t(table.size()));
    std::copy(table.begin(), table.end(), geometry.vertices);
    return true;
}
