// The geometry the viewer draws from a loaded model: the faces it walks
// (from the start of the face table, skipping faces that name vertices
// outside the vertex table), as meshes of one material index each, with a
// vertex per distinct corner (position, normal, texture coordinates).
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"

struct DrawnVertex {
    float position[3];
    float normal[3];
    float uv[2];
};

struct DrawnMesh {
    int16_t materialIndex = 0;
    uint8_t textureName = 0;
    int eye = -1;  // 0 or 1 for the eyes' texture names, else -1
    std::vector<DrawnVertex> vertices;
    std::vector<uint32_t> indices;  // three per face, in face-table order
};

// A pose baked into the geometry, in degrees as the viewer's arrows set it.
struct Pose {
    double yaw = 0;
    double pitch = 0;
};

struct DrawnModel {
    // By material index, lowest first; the eyes' after the others' when the
    // first face drawn is not an eye's, so that a reader that writes the
    // faces mesh after mesh draws the eyes after the head as the viewer did
    // (the head's faces set the alpha cut-off that the eyes are drawn with).
    std::vector<DrawnMesh> meshes;
    int64_t faces = 0;              // faces drawn
    int64_t skippedFaces = 0;       // faces naming vertices outside the table
};

// Without a pose, an eye's positions are relative to its pivot and not yet
// tilted: its node turns them. With one, every position is where the viewer
// draws it in the head's space (before the fixed camera tilt), eyes tilted
// and turned, normals turned alike. Normals are of unit length (the viewer
// normalises them); a zero normal stays zero.
DrawnModel drawnGeometry(const Model& model, int32_t faceCount, const Pose* pose);
