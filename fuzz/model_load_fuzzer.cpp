// Feeds arbitrary bytes to the model reader through a memory stream, which
// reads as the InputFileStream on "head7.arg" that start-up hands it.
#include <cstddef>
#include <cstdint>

#include "io/memory_stream.h"
#include "model/face_walk.h"
#include "model/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryStream in(data, size);
    if (!in.isOpen()) return 0;
    // Destruction at scope exit releases whatever the load attached.
    Model model;
    int result = model.load(in);
    if (result != 0 && result != 1) __builtin_trap();
    if (result != 0) return 0;
    // What the renderer then reads of each face: the corners' vertices, for
    // the faces that its walk draws.
    volatile float sink = 0;
    walkDrawnFaces(model.mesh.geometry, model.mesh.geometry.numFaces, [&sink](const FaceVisit& face) {
        for (int k = 0; k < 3; ++k) sink = sink + face.corner(k).vertex->x;
    });
    return 0;
}
