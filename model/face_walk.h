// The faces the viewer draws, in the order it draws them, without any
// OpenGL: the renderer sends each visit as one triangle, and the tools that
// export, explain, picture or untilt a head walk the same faces by the same
// rules (how many, which are skipped, which texture name and eye each takes).
#pragma once

#include <cstdint>

#include "model/model.h"
#include "model/view_pose.h"

// One corner as the viewer sends it: texture coordinates, normal, then the
// position of the vertex it names.
struct FaceCorner {
    const float* texCoord = nullptr;  // s, t
    const float* normal = nullptr;    // x, y, z
    uint16_t vertexIndex = 0;
    const Vertex* vertex = nullptr;  // geometry.vertices[vertexIndex]; null on a face not drawn
};

// One face of the walk and what the viewer makes of it.
struct FaceVisit {
    int32_t index = 0;  // in the face table
    const Face* face = nullptr;
    const Vertex* vertices = nullptr;  // the geometry's vertex table
    int16_t materialIndex = 0;
    uint8_t textureName = 0;          // bound for the face: textureNameFor(materialIndex)
    int slot = -1;                    // textureName - 1: the texture table's slot, -1 for name 0
    int eye = -1;                     // index into kEyePivots, -1 for the head
    const EyePivot* pivot = nullptr;  // &kEyePivots[eye], null for the head
    // Every corner names a vertex of the table; a face that does not is
    // skipped, as it would read past the table.
    bool drawn = false;

    // Corner k (0, 1, 2, the order the viewer sends them in).
    FaceCorner corner(int k) const {
        const uint16_t vertexIndex = face->vertexIndices[k];
        return {face->cornerTexCoords[k], face->cornerNormals[k], vertexIndex,
                drawn ? &vertices[vertexIndex] : nullptr};
    }
};

// How many faces a walk of the first `faceCount` takes: never past the
// table, none when there is no table.
int32_t facesWalked(const MeshGeometry& geometry, int32_t faceCount);

// What the viewer makes of face `index`, which must be in the table. Inline,
// as the renderer takes it for every face of every frame.
inline FaceVisit visitFace(const MeshGeometry& geometry, int32_t index) {
    FaceVisit visit;
    const Face& face = geometry.faces[index];
    visit.index = index;
    visit.face = &face;
    visit.vertices = geometry.vertices;
    visit.materialIndex = face.materialIndex;
    visit.textureName = textureNameFor(face.materialIndex);
    visit.slot = int(visit.textureName) - 1;
    visit.pivot = eyePivotFor(visit.textureName);
    visit.eye = visit.pivot ? int(visit.pivot - kEyePivots) : -1;
    visit.drawn = geometry.hasVertices(face);
    return visit;
}

// Visits the first `faceCount` faces in table order, drawn or not.
template <class Visitor>
void walkFaces(const MeshGeometry& geometry, int32_t faceCount, Visitor&& visit) {
    const int32_t count = facesWalked(geometry, faceCount);
    for (int32_t i = 0; i < count; ++i) visit(visitFace(geometry, i));
}

// Visits the faces of the first `faceCount` that the viewer draws, in the
// order it draws them.
template <class Visitor>
void walkDrawnFaces(const MeshGeometry& geometry, int32_t faceCount, Visitor&& visit) {
    walkFaces(geometry, faceCount, [&visit](const FaceVisit& face) {
        if (face.drawn) visit(face);
    });
}
