// convertModel: the stages in order (stages.h), then the model file and the
// summary of what went where.
#include "tools/arg_convert/convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/head_folder.h"
#include "model/model_writer.h"
#include "model/read_table.h"
#include "tools/arg_convert/stages.h"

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
    SlotPlan plan;
    if (!orientSurfaces(source, options, result) || !findTextures(source, options, result) || !planSlots(source, options, plan, result) || !fitToFormat(source, options, result) ||
        !writeTextures(source, outdir, plan, result))
        return result;

    Model model;
    model.version = options.version;
    setName(model.name, name);
    const double scale = buildMesh(source, plan, options, model);

    const std::string modelPath = outdir + "/" + kModelFileName;
    errno = 0;
    if (!writeModelFile(model, modelPath)) {
        failWith(result, ConvertFault::cannotWrite,
                 modelPath + ": cannot write the model: " + (errno ? std::strerror(errno) : "the write failed"));
        return result;
    }
    removeUnusedSlotFiles(outdir, plan.slots.size(), result);
    result.faces = model.mesh.geometry.numFaces;
    result.vertices = model.mesh.geometry.numVertices;
    char line[256];
    std::snprintf(line, sizeof line, "%s: %lld faces, %lld vertices, %d texture slots, version %u, scaled by %g",
                  modelPath.c_str(), static_cast<long long>(result.faces), static_cast<long long>(result.vertices),
                  int(plan.slots.size()), unsigned(options.version), scale);
    result.summary.insert(result.summary.begin(), line);
    return result;
}
