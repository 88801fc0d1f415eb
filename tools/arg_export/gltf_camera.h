// What the exporter leaves out of or puts wrongly into a glTF file, put
// right in the written file: it writes a camera's node but not the camera
// itself, so that a glTF viewer would not open on the viewer's own view, and
// it lists extensions in extensionsUsed that nothing in the file uses.
#pragma once

#include <string>

struct PerspectiveCamera {
    double verticalFieldOfView;  // radians
    double aspectRatio;
    double nearPlane;
    double farPlane;
};

// Keeps in extensionsUsed and extensionsRequired of the .glb (binary) or
// .gltf file at `path` only the extensions something in it uses, and with a
// camera gives it to the node named `node`; false with a message when the
// file is not as written.
bool finishGltf(const std::string& path, bool binary, const std::string& node, const PerspectiveCamera* camera,
                std::string& error);
