// convertModel: the stages in order (stages.h), then the model file and the
// summary of what went where.
#include "tools/arg_convert/convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/head_folder.h"
#include "tools/arg_convert/eye_tilt.h"
#include "model/model_writer.h"
#include "model/read_table.h"
#include "tools/arg_convert/stages.h"
#include "tools/common/folder_writer.h"

bool failWith(ConvertResult& result, ConvertFault fault, const std::string& error) {
    result.fault = fault;
    result.error = error;
    return false;
}

std::string inQuotes(const std::string& name) { return "\"" + name + "\""; }

int64_t maxFaces() { return int64_t(kMaxTableBytes / sizeof(Face)); }

ConvertResult convertModel(SourceModel& source, const ConvertOptions& options, const std::string& outdir,
                           const std::string& name) {
    ConvertResult result;
    if (source.triangles() == 0) {
        failWith(result, ConvertFault::badData, "has no triangles (points and lines are not drawn)");
        return result;
    }
    if (!orientSurfaces(source, options, result) || !findTextures(source, options, result)) return result;
    EyeParts eyes;
    if (!findEyes(source, options, eyes, result)) return result;
    const Orientation orientation = orientModel(source, options, eyes, result);
    double fitScale = 1;
    // Placed on the eyes, the model is neither centred nor scaled again.
    ConvertOptions placement = options;
    if (placeOnEyes(source, options, orientation, eyes, result, fitScale)) {
        placement.centre = false;
        placement.haveScale = true;
        placement.scale = 1;
    }
    SlotPlan plan;
    // Nothing of the folder changes unless every file of it is written.
    FolderWriter folder(outdir);
    if (!planSlots(source, options, eyes, plan, result) || !fitToFormat(source, options, result) ||
        !writeTextures(source, folder, plan, result))
        return result;

    Model model;
    model.version = options.version;
    setName(model.name, name);
    const double scale = buildMesh(source, plan, placement, model) * fitScale;
    if (options.untiltEyes && !untiltEyes(model, kMaxPositions)) {
        failWith(result, ConvertFault::badData, "--untilt-eyes: the turned eyes take the vertex table past " +
                                                    std::to_string(kMaxPositions) + " positions");
        return result;
    }

    const std::string modelPath = folder.pathOf(kModelFileName);
    removeUnusedSlotFiles(folder, plan.slots.size(), result);
    if (!folder.add(kModelFileName, serializeModel(model)) || !folder.commit()) {
        failWith(result, ConvertFault::cannotWrite, folder.error());
        return result;
    }
    result.faces = model.mesh.geometry.numFaces;
    result.vertices = model.mesh.geometry.numVertices;
    char line[256];
    std::snprintf(line, sizeof line, "%s: %lld faces, %lld vertices, %d texture slots, version %u, scaled by %g",
                  modelPath.c_str(), static_cast<long long>(result.faces), static_cast<long long>(result.vertices),
                  int(plan.slots.size()), unsigned(options.version), scale);
    result.summary.insert(result.summary.begin(), line);
    return result;
}
