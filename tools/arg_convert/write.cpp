// The last stage: the model file beside the slots' textures, every file put
// in place together, the textures an earlier conversion left for slots this
// model does not use removed, and the summary's first line.
#include <cstdio>

#include "model/file_layout.h"
#include "model/head_folder.h"
#include "model/model.h"
#include "model/model_writer.h"
#include "tools/arg_convert/stages.h"
#include "tools/common/folder_writer.h"

namespace {

// Only the viewer's own file names are removed, by the commit, so that a
// second writer of the folder never sees them half gone.
void removeUnusedSlotFiles(FolderWriter& folder, size_t slotsUsed, ConvertResult& result) {
    for (size_t s = slotsUsed; s < size_t(kTextureSlots); ++s)
        if (folder.removeOnCommit(textureFileNames[s]))
            result.summary.push_back("removed " + folder.pathOf(textureFileNames[s]) + ", of a slot this model does not use");
}

}  // namespace

bool writeFolder(FolderWriter& folder, const Model& model, const SlotPlan& plan, double scale,
                 ConvertResult& result) {
    const std::string modelPath = folder.pathOf(kModelFileName);
    removeUnusedSlotFiles(folder, plan.slots.size(), result);
    if (!folder.add(kModelFileName, serializeModel(model)) || !folder.commit())
        return failWith(result, ConvertFault::cannotWrite, folder.error());
    result.faces = model.mesh.geometry.numFaces;
    result.vertices = model.mesh.geometry.numVertices;
    char line[256];
    std::snprintf(line, sizeof line, "%s: %lld faces, %lld vertices, %d texture slots, version %u, scaled by %g",
                  modelPath.c_str(), static_cast<long long>(result.faces), static_cast<long long>(result.vertices),
                  int(plan.slots.size()), unsigned(model.version), scale);
    result.summary.insert(result.summary.begin(), line);
    return true;
}
