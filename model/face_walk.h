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
    int16_t materialIndex = 0;
    uint8_t textureName = 0;          // bound for the face: textureNameFor(materialIndex)
    int slot = -1;                    // textureName - 1: the texture table's slot, -1 for name 0
    int eye = -1;                     // index into kEyePivots, -1 for the head
    const EyePivot* pivot = nullptr;  // &kEyePivots[eye], null for the head
    // Every corner names a vertex of the table; a face that does not is
    // skipped, as it would read past the table.
    bool drawn = false;
    FaceCorner corners[3];
};

// How many faces a walk of the first `faceCount` takes: never past the
// table, none when there is no table.
int32_t facesWalked(const MeshGeometry& geometry, int32_t faceCount);

// What the viewer makes of face `index`, which must be in the table.
FaceVisit visitFace(const MeshGeometry& geometry, int32_t index);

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
