// Feeds arbitrary bytes to the model reader through a memory stream, which
// reads as the InputFileStream on "head7.arg" that start-up hands it.
#include <cstddef>
#include <cstdint>

#include "io/memory_stream.h"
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
    // the faces that its guard lets through.
    const MeshGeometry& geometry = model.mesh.geometry;
    volatile float sink = 0;
    for (int32_t i = 0; i < geometry.numFaces; ++i) {
        const Face& face = geometry.faces[i];
        if (!geometry.hasVertices(face)) continue;
        for (uint16_t index : face.vertexIndices) sink = sink + geometry.vertices[index].x;
    }
    return 0;
}
