// The exporter writes a camera's node into glTF but not the camera itself;
// this adds it to the written file, so that a glTF viewer opens on the
// viewer's own view.
#pragma once

#include <string>

struct PerspectiveCamera {
    double verticalFieldOfView;  // radians
    double aspectRatio;
    double nearPlane;
    double farPlane;
};

// Gives the node named `node` of the .glb (binary) or .gltf file at `path`
// the camera; false with a message when the file is not as written.
bool addGltfCamera(const std::string& path, bool binary, const std::string& node, const PerspectiveCamera& camera,
                   std::string& error);
