// Feeds arbitrary bytes to the model reader through a stream on a memory
// file, the way start-up hands it an InputFileStream on "head7.arg".
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "io/file_stream.h"
#include "model/model.h"

namespace {

// A FileStream whose handle is a stdio stream over the fuzzer's bytes.
class MemoryStream : public FileStream {
public:
    MemoryStream(const uint8_t* data, size_t size) : FileStream(nullptr, "rb") {
        // fmemopen does not write to a buffer opened for reading.
        handle = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    }
};

}  // namespace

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
