#include "model/face_walk.h"

#include <algorithm>

int32_t facesWalked(const MeshGeometry& geometry, int32_t faceCount) {
    // The count is a copy taken at load; never walk past the table it came from.
    return geometry.faces ? std::max(0, std::min(faceCount, geometry.numFaces)) : 0;
}

FaceVisit visitFace(const MeshGeometry& geometry, int32_t index) {
    FaceVisit visit;
    const Face& face = geometry.faces[index];
    visit.index = index;
    visit.face = &face;
    visit.materialIndex = face.materialIndex;
    visit.textureName = textureNameFor(face.materialIndex);
    visit.slot = int(visit.textureName) - 1;
    visit.pivot = eyePivotFor(visit.textureName);
    visit.eye = visit.pivot ? int(visit.pivot - kEyePivots) : -1;
    visit.drawn = geometry.hasVertices(face);
    for (int k = 0; k < 3; ++k) {
        FaceCorner& corner = visit.corners[k];
        corner.texCoord = face.cornerTexCoords[k];
        corner.normal = face.cornerNormals[k];
        corner.vertexIndex = face.vertexIndices[k];
        if (visit.drawn) corner.vertex = &geometry.vertices[corner.vertexIndex];
    }
    return visit;
}
