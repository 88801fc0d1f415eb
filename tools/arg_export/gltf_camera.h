// What the exporter writes into glTF, mended in the written file: it writes
// a camera's node but not the camera itself, so that a glTF viewer would not
// open on the viewer's own view, and the names of the files beside it as
// they are, where a URI is asked for.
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

// Percent-encodes the URIs of the .gltf file at `path` that name files (its
// buffers' and images'), so that "h#x y.bin" is "h%23x%20y.bin"; the file
// stays as written when none needs it. False with a message when the file
// is not as written.
bool encodeGltfUris(const std::string& path, std::string& error);
