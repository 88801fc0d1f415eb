// The viewer draws the faces of the eyes' texture names turned by each eye's
// fixed tilt about its pivot. A source whose eyes already sit as they are to
// be seen (one that arg-export wrote) is stored turned back by that tilt.
#pragma once

#include <cstddef>

#include "model/model.h"

// Turns the eyes' corners (positions and normals) back by their tilt; a
// vertex that other faces share is copied first. False when the copies take
// the vertex table past `maxVertices`.
bool untiltEyes(Model& model, size_t maxVertices);
