// The mesh: the placed positions copied into the vertex table, corners into
// faces with their texture coordinates in their slot's image, one texture
// entry per slot.
#include <algorithm>
#include <cmath>
#include <limits>

#include "model/model.h"
#include "model/model_writer.h"
#include "model/view_pose.h"
#include "tools/arg_convert/materials.h"
#include "tools/arg_convert/progress.h"
#include "tools/arg_convert/stages.h"
#include "tools/arg_convert/topology.h"

namespace {

// The corner's texture coordinates in its slot's image.
void placeCorner(const MaterialPlacement& place, const float uv[2], float shift[2], float out[2]) {
    if (place.solid) {
        out[0] = 0.5f;
        out[1] = 0.5f;
        return;
    }
    float u = (uv[0] - shift[0]) / float(place.repeats[0]);
    float v = (uv[1] - shift[1]) / float(place.repeats[1]);
    if (!place.inAtlas) {
        out[0] = u;
        out[1] = v;
        return;
    }
    out[0] = sharedCellCoordinate(place.grid, place.cell.column, u);
    out[1] = sharedCellCoordinate(place.grid, place.cell.row, v);
}

}  // namespace

void buildMesh(const SourceModel& source, const SlotPlan& plan, Model& model) {
    const std::vector<Slot>& slots = plan.slots;
    const std::vector<MaterialPlacement>& placement = plan.placement;
    DistinctPositions distinct;
    const int64_t faceTotal = source.triangles();
    allocateTable(model.mesh.geometry.numFaces, model.mesh.geometry.faces, int32_t(faceTotal));
    FaceProgress progress(faceTotal, "building faces");
    int64_t f = 0;
    // Each material's faces counted in the source's order, for the cells of
    // vertex colours.
    std::vector<int64_t> materialFaces(source.materials.size(), 0);
    auto copyFaces = [&](const SourceMesh& mesh) {
        const MaterialPlacement& place = placement[size_t(mesh.material)];
        int64_t& ofMaterial = materialFaces[size_t(mesh.material)];
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3, ++f, ++ofMaterial) {
            progress.step(f);
            Face& face = model.mesh.geometry.faces[f];
            face.materialIndex = int16_t(place.slot);
            // The viewer clamps coordinates to 0..1: each face is moved by
            // whole repeats to the first of those baked into its image.
            float shift[2] = {0, 0};
            for (int axis = 0; axis < 2; ++axis) {
                float low = std::numeric_limits<float>::infinity();
                for (int k = 0; k < 3; ++k) low = std::min(low, mesh.vertices[mesh.indices[t + size_t(k)]].uv[axis]);
                shift[axis] = repeatShift(low, source.materials[size_t(mesh.material)].wrap[axis]);
            }
            for (int k = 0; k < 3; ++k) {
                const SourceVertex& corner = mesh.vertices[mesh.indices[t + size_t(k)]];
                face.vertexIndices[k] = uint16_t(distinct.add(corner.position));
                for (int c = 0; c < 3; ++c) face.cornerNormals[k][c] = corner.normal[c];
                if (place.cellSide > 0) colourCellCorner(place, ofMaterial, k, face.cornerTexCoords[k]);
                else placeCorner(place, corner.uv, shift, face.cornerTexCoords[k]);
            }
        }
    };
    // The viewer sets its alpha cut on the first face that is not an eye's
    // and keeps it, so eye faces before it keep their transparent texels in
    // the first frame. A source whose eyes come first has its other faces
    // written before them; one whose first face is not an eye's keeps its
    // order.
    auto isEye = [&](const SourceMesh& mesh) {
        return eyePivotFor(textureNameFor(int16_t(placement[size_t(mesh.material)].slot))) != nullptr;
    };
    auto first = std::find_if(source.meshes.begin(), source.meshes.end(),
                              [](const SourceMesh& mesh) { return mesh.indices.size() >= 3; });
    const bool eyesFirst = first != source.meshes.end() && isEye(*first);
    for (const SourceMesh& mesh : source.meshes)
        if (!eyesFirst || !isEye(mesh)) copyFaces(mesh);
    if (eyesFirst)
        for (const SourceMesh& mesh : source.meshes)
            if (isEye(mesh)) copyFaces(mesh);

    const std::vector<const float*>& uniquePositions = distinct.positions();
    allocateTable(model.mesh.geometry.numVertices, model.mesh.geometry.vertices, int32_t(uniquePositions.size()));
    for (size_t i = 0; i < uniquePositions.size(); ++i) {
        Vertex& v = model.mesh.geometry.vertices[i];
        v.x = uniquePositions[i][0];
        v.y = uniquePositions[i][1];
        v.z = uniquePositions[i][2];
    }
    allocateTable(model.mesh.numTextureEntries, model.mesh.textureEntries, int32_t(slots.size()));
    for (size_t s = 0; s < slots.size(); ++s) {
        const Slot& slot = slots[s];
        std::string entry = slot.placeholder ? "placeholder" : source.materials[size_t(slot.materials[0])].name;
        if (slot.materials.size() > 1) entry = "shared";
        setName(model.mesh.textureEntries[s].name, entry);
    }
}
