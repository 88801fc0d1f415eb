// What the exporter leaves out of or puts wrongly into a glTF file, put
// right in the written file: it writes a camera's node but not the camera
// itself, so that a glTF viewer would not open on the viewer's own view; it
// lists extensions in extensionsUsed that nothing in the file uses; and it
// writes the names of the files beside it as they are, where a URI is asked
// for.
#pragma once

#include <string>

struct PerspectiveCamera {
    double verticalFieldOfView;  // radians
    double aspectRatio;
    double nearPlane;
    double farPlane;
};

// Puts right the .glb (binary) or .gltf file at `path`: keeps in
// extensionsUsed and extensionsRequired only the extensions something in it
// uses, percent-encodes a .gltf's URIs that name files (its buffers' and
// images'), so that "h#x y.bin" is "h%23x%20y.bin", and with a camera gives
// it to the node named `node`; false with a message when the file is not as
// written.
bool finishGltf(const std::string& path, bool binary, const std::string& node, const PerspectiveCamera* camera,
                std::string& error);
