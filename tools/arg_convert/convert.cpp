// convertModel: the stages after the import, in order (stages.h).
#include "tools/arg_convert/convert.h"

#include "model/model.h"
#include "model/model_writer.h"
#include "model/read_table.h"
#include "tools/arg_convert/eye_tilt.h"
#include "tools/arg_convert/stages.h"
#include "tools/common/folder_writer.h"

// Returns false in every case, so that a stage can record its fault and stop in one return
// statement.
bool failWith(ConvertResult& result, ConvertFault fault, const std::string& error) {
    result.fault = fault;
    result.error = error;
    return false;
}

int64_t maxFaces() { return int64_t(kMaxTableBytes / sizeof(Face)); }

ConvertResult convertModel(SourceModel& source, const ConvertOptions& given, const std::string& outdir,
                           const std::string& name) {
    ConvertResult result;
    const ConvertOptions options = optionsFor(source, given, result);
    if (source.triangles() == 0) {
        failWith(result, ConvertFault::badData, "has no triangles (points and lines are not drawn)");
        return result;
    }
    if (!repairWinding(source, options, result) || !findTextures(source, options, result)) return result;
    EyeParts eyes;
    // Success does not mean that there are eyes: eyes.found tells. This stage may also append
    // materials and split meshes, so indices into either that were taken earlier may no longer
    // fit.
    if (!findEyes(source, options, eyes, result)) return result;
    Orientation orientation;
    if (!orientModel(source, options, eyes, orientation, result)) return result;
    const double scale = placeModel(source, options, orientation, eyes, result);
    faceTheCamera(source, options, result);
    // Fits the eyes' spheres again from the vertices as they now stand, so it has to follow
    // placeModel.
    if (!checkFit(source, options, orientation, eyes, scale, result)) return result;
    SlotPlan plan;
    // Nothing of the folder changes unless every file of it is written.
    FolderWriter folder(outdir);
    // The order matters: planSlots fills the plan that makeSlotImages and buildMesh read, and ||
    // stops at the first stage that fails.
    if (!planSlots(source, options, eyes, plan, result) || !fitToFormat(source, options, result) ||
        !makeSlotImages(source, folder, plan, result))
        return result;

    Model model;
    model.version = options.version;
    setName(model.name, name);
    buildMesh(source, plan, model);
    // Needs the built model, since it works on the final faces and vertex table. After false the
    // model is half changed, so it is dropped here and not written.
    if (options.untiltEyes && !untiltEyes(model, kMaxPositions)) {
        failWith(result, ConvertFault::badData, "--untilt-eyes: the turned eyes take the vertex table past " +
                                                    std::to_string(kMaxPositions) + " positions");
        return result;
    }
    writeFolder(folder, model, plan, scale, result);
    return result;
}
