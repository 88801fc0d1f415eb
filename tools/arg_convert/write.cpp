// The last stage: the model file beside the slots' textures, every file put
// in place together, the textures an earlier conversion left for slots this
// model does not use removed, and the summary's first line.
#include <cstdio>
#include <filesystem>

#include "model/file_layout.h"
#include "model/head_folder.h"
#include "model/model.h"
#include "model/model_writer.h"
#include "tools/arg_convert/stages.h"
#include "tools/common/folder_writer.h"

namespace {

// Only the viewer's own file names are removed.
void removeUnusedSlotFiles(const std::string& outdir, size_t slotsUsed, ConvertResult& result) {
    for (size_t s = slotsUsed; s < size_t(kTextureSlots); ++s) {
        const std::filesystem::path file = std::filesystem::path(outdir) / textureFileNames[s];
        std::error_code error;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) continue;
        if (std::filesystem::remove(file, error))
            result.summary.push_back("removed " + file.string() + ", of a slot this model does not use");
        else
            result.warnings.push_back(file.string() + " is of a slot this model does not use, but cannot be removed: " +
                                      error.message());
    }
}

}  // namespace

bool writeFolder(FolderWriter& folder, const Model& model, const std::string& outdir, const SlotPlan& plan,
                 double scale, ConvertResult& result) {
    const std::string modelPath = folder.pathOf(kModelFileName);
    if (!folder.add(kModelFileName, serializeModel(model)) || !folder.commit())
        return failWith(result, ConvertFault::cannotWrite, folder.error());
    removeUnusedSlotFiles(outdir, plan.slots.size(), result);
    result.faces = model.mesh.geometry.numFaces;
    result.vertices = model.mesh.geometry.numVertices;
    char line[256];
    std::snprintf(line, sizeof line, "%s: %lld faces, %lld vertices, %d texture slots, version %u, scaled by %g",
                  modelPath.c_str(), static_cast<long long>(result.faces), static_cast<long long>(result.vertices),
                  int(plan.slots.size()), unsigned(model.version), scale);
    result.summary.insert(result.summary.begin(), line);
    return true;
}
