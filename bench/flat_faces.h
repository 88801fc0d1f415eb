// The viewer's frame as a flat array: every face with its texture name, eye,
// corners and positions ready, so that drawing it makes drawFrame's OpenGL
// calls in drawFrame's order with nothing looked up or checked. The frame
// benchmark's floor (a) draws it, and the first-frame floor draws it from a
// file mapped into memory.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/model.h"

// Plain bytes, so that a table of them can be written to a file and mapped.
struct FlatFace {
    GLuint name;
    int32_t eye;  // index into kEyePivots, or -1 for the head
    GLdouble texCoords[3][2];
    GLfloat normals[3][3];
    GLfloat positions[3][3];
};

// The faces of the first `count` that drawFrame would draw, in its order.
std::vector<FlatFace> flattenFaces(const MeshGeometry& geometry, int32_t count);

// drawFrame's calls, one for one: clear, the head matrix, the faces, swap.
void drawFlatFrame(const FlatFace* faces, size_t count);
