#include "tools/headview_shot/diagnosis.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "app/renderer.h"
#include "app/scene.h"
#include "tools/common/exit_status.h"
#include "tools/headview_shot/options.h"
#include "tools/headview_shot/render.h"

namespace {

std::string modelPathIn(const std::string& folder) { return folder + "/" + kModelFileName; }

// Where the image of a texture name should come from, and why it is not
// there, for a message.
std::string describeName(int name, const std::string& folder) {
    const int slot = name - 1;
    if (name == 0) return modelPathIn(folder) + ": material index -1 or 255 binds texture name 0, which has no image";
    if (slot >= headModel.mesh.numTextureEntries || slot >= kTextureSlots)
        return modelPathIn(folder) + ": material index " + std::to_string(slot) + " has no texture entry";
    return folder + "/" + textureFileNames[slot] + ": missing or refused (material index " + std::to_string(slot) + ")";
}

}  // namespace

std::map<int, int> namesWithoutImage() {
    std::map<int, int> facesByName;
    const MeshGeometry& geometry = headModel.mesh.geometry;
    for (int32_t i = 0; i < faceCount; ++i)
        if (geometry.hasVertices(geometry.faces[i])) ++facesByName[textureNameFor(geometry.faces[i].materialIndex)];
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    std::map<int, int> missing;
    for (const auto& [name, faces] : facesByName) {
        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, GLuint(name));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        if (width == 0) missing[name] = faces;
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return missing;
}

int reportIncomplete(const std::string& folder, const RenderedFrame& frame) {
    const std::string modelPath = modelPathIn(folder);
    int status = kExitOk;
    if (!frame.modelLoaded) {
        std::fprintf(stderr, "%s: %s: the model file did not load, so the picture shows the background only\n",
                     kProgram, modelPath.c_str());
        status = kExitIncomplete;
    }
    const MeshGeometry& geometry = headModel.mesh.geometry;
    int32_t skipped = 0, notFinite = 0;
    for (int32_t i = 0; i < faceCount; ++i) {
        const Face& face = geometry.faces[i];
        if (!geometry.hasVertices(face)) {
            ++skipped;
            continue;
        }
        for (uint16_t index : face.vertexIndices) {
            const Vertex& v = geometry.vertices[index];
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
                ++notFinite;
                break;
            }
        }
    }
    if (skipped > 0) {
        std::fprintf(stderr, "%s: %s: faces naming vertices outside the vertex table, not drawn: %d\n",
                     kProgram, modelPath.c_str(), int(skipped));
        status = kExitIncomplete;
    }
    if (notFinite > 0) {
        std::fprintf(stderr, "%s: %s: faces with a corner that is not finite (inf or NaN), drawn as nothing: %d\n",
                     kProgram, modelPath.c_str(), int(notFinite));
        status = kExitIncomplete;
    }
    for (const auto& [name, faces] : frame.namesWithoutImage) {
        std::fprintf(stderr, "%s: %s; faces drawn without an image: %d\n", kProgram,
                     describeName(name, folder).c_str(), faces);
        status = kExitIncomplete;
    }
    return status;
}
