/*
 * Finds what a drawn picture lacks and tells each reason on standard error. namesWithoutImage asks
 * OpenGL about the textures that drawn faces use; its result travels in the RenderedFrame to
 * reportIncomplete, which needs no context. Both walk the faces of the global headModel, so it
 * must still hold the model that was drawn.
 */
#include "tools/headview_shot/diagnosis.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "app/renderer.h"
#include "app/scene.h"
#include "io/platform.h"
#include "model/face_walk.h"
#include "tools/common/exit_status.h"
#include "tools/common/fault.h"
#include "tools/headview_shot/options.h"
#include "tools/headview_shot/render.h"

namespace {

std::string modelPathIn(const std::string& folder) { return platform::joinPath(folder, kModelFileName); }

// Where the image of a texture name should come from, and why it is not
// there, for a message.
std::string describeName(int name, const std::string& folder) {
    // A texture name is its slot plus one: name 3 is slot 2. Name 0 would give slot -1, so it is
    // answered before the slot is used.
    const int slot = name - 1;
    if (name == 0) return modelPathIn(folder) + ": material index -1 or 255 binds texture name 0, which has no image";
    // Also keeps the index into textureFileNames below within the table.
    if (slot >= headModel.mesh.numTextureEntries || slot >= kTextureSlots)
        return modelPathIn(folder) + ": material index " + std::to_string(slot) + " has no texture entry";
    return platform::joinPath(folder, textureFileNames[slot]) + ": missing or refused (material index " + std::to_string(slot) + ")";
}

}  // namespace

std::map<int, int> namesWithoutImage() {
    std::map<int, int> facesByName;
    walkDrawnFaces(headModel.mesh.geometry, faceCount, [&](const FaceVisit& face) { ++facesByName[face.textureName]; });
    GLint previous = 0;
    // The binding is saved here and put back after the loop, so that asking leaves the caller's
    // texture state as it was.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    std::map<int, int> missing;
    for (const auto& [name, faces] : facesByName) {
        // An image with either side 0 holds no texel: both are asked.
        GLint width = 0, height = 0;
        // Binding a name that was never given an image is allowed: its level 0 then reports width
        // and height 0.
        glBindTexture(GL_TEXTURE_2D, GLuint(name));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        if (width == 0 || height == 0) missing[name] = faces;
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return missing;
}

int reportIncomplete(const std::string& folder, const RenderedFrame& frame) {
    const std::string modelPath = modelPathIn(folder);
    int status = kExitOk;
    // Each reason is told, and the picture stays written.
    auto incomplete = [&](const std::string& message) {
        // Every reason uses the same fault, so the status does not depend on how many are told or
        // which comes last.
        status = FaultReporter(kProgram).fail(Fault::badData, message);
    };
    if (!frame.modelLoaded)
        incomplete(modelPath + ": the model file did not load, so the picture shows the background only");
    int32_t skipped = 0, notFinite = 0;
    // Walks all faces, not just the drawn ones, so that the skipped can be counted. Those return
    // before their corners are read, as their indices may point outside the vertex table.
    walkFaces(headModel.mesh.geometry, faceCount, [&](const FaceVisit& face) {
        if (!face.drawn) {
            ++skipped;
            return;
        }
        for (int k = 0; k < 3; ++k) {
            const Vertex& v = *face.corner(k).vertex;
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
                ++notFinite;
                // One bad corner is enough: a face with three of them still counts once.
                break;
            }
        }
    });
    if (skipped > 0)
        incomplete(modelPath + ": faces naming vertices outside the vertex table, not drawn: " + std::to_string(skipped));
    if (notFinite > 0)
        incomplete(modelPath + ": faces with a corner that is not finite (inf or NaN), drawn as nothing: " +
                                  std::to_string(notFinite));
    for (const auto& [name, faces] : frame.namesWithoutImage)
        incomplete(describeName(name, folder) + "; faces drawn without an image: " + std::to_string(faces));
    return status;
}
