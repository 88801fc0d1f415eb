#include "model/face_walk.h"

#include <algorithm>

int32_t facesWalked(const MeshGeometry& geometry, int32_t faceCount) {
    // The count is a copy taken at load; never walk past the table it came from.
    return geometry.faces ? std::max(0, std::min(faceCount, geometry.numFaces)) : 0;
}
