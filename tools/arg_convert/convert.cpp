// decide and build: the stages after the import, in order (stages.h).
#include "tools/arg_convert/convert.h"

#include "model/model.h"
#include "model/model_writer.h"
#include "model/read_table.h"
#include "tools/arg_convert/eye_tilt.h"
#include "tools/arg_convert/import_limits.h"
#include "tools/arg_convert/stages.h"

bool failWith(ConvertResult& result, ConvertFault fault, const std::string& error) {
    result.fault = fault;
    result.error = error;
    return false;
}

// True means stop, the reverse of what the stages return, so callers test it beside their negated
// results. With the default deadline, SteadyTime::max(), it stays false.
bool pastDeadline(const ConvertOptions& options, ConvertResult& result) {
    if (std::chrono::steady_clock::now() < options.deadline) return false;
    failWith(result, ConvertFault::badData, timeLimitRefusal("the conversion", options.seconds));
    return true;
}

int64_t maxFaces() { return int64_t(kMaxTableBytes / sizeof(Face)); }

bool decide(SourceModel& source, const ConvertOptions& given, Decision& decision, ConvertResult& result) {
    decision = Decision{};
    decision.options = optionsFor(source, given, result);
    // From here on the stages read the options that optionsFor settled, not `given`; build takes
    // the same copy from the decision.
    const ConvertOptions& options = decision.options;
    if (source.triangles() == 0)
        return failWith(result, ConvertFault::badData, "has no triangles (points and lines are not drawn)");
    // The textures are found first, so that their images decode on a thread
    // of their own while every geometry stage runs; what the search says
    // follows what the winding says, the order in which a reader checks.
    ConvertResult textures;
    if (!findTextures(source, options, textures)) {
        result.fault = textures.fault;
        result.error = textures.error;
        return false;
    }
    decision.imagesAhead = std::make_shared<ImagesAhead>(source, options.deadline);
    if (!repairWinding(source, options, result)) return false;
    result.warnings.insert(result.warnings.end(), textures.warnings.begin(), textures.warnings.end());
    if (pastDeadline(options, result)) return false;
    if (!findEyes(source, options, decision.eyes, result) || pastDeadline(options, result)) return false;
    // The placement depends on the eyes, and orientModel needs both, so these steps keep their
    // order.
    decision.placement = choosePlacement(options, decision.eyes);
    if (!orientModel(source, options, decision.placement, decision.eyes, decision.orientation, result)) return false;
    // A copy is named by its eye's index, such as "iris 1" for eye 1, so this waits until the
    // eyes' order is settled.
    nameEyeCopies(source, decision.eyes);
    return true;
}

bool build(SourceModel& source, const Decision& decision, const std::string& name, BuiltFolder& built,
           ConvertResult& result, const std::function<void()>& texturesMade) {
    const ConvertOptions& options = decision.options;
    built.scale = placeModel(source, options, decision.placement, decision.orientation, decision.eyes, result);
    faceTheCamera(source, options, result);
    // Measures the positions as placed, so it must follow placeModel. It comes before the slots
    // and images so that a bad fit costs no work on them.
    if (!checkFit(source, decision.placement, decision.orientation, decision.eyes, built.scale, result)) return false;
    SlotPlan plan;
    // The chain ends at the first stage that fails, with the fault that stage set; the clock is
    // read only when both succeed.
    if (!planSlots(source, options, decision.eyes, plan, result) || !fitToFormat(source, options, result) ||
        pastDeadline(options, result))
        return false;
    makeSlotImages(source, options, plan, built.textures, result, decision.imagesAhead.get());
    if (pastDeadline(options, result)) return false;
    // The textures are finished here, but build can still fail below, so a caller that starts
    // writing them now must be ready for a false result.
    if (texturesMade) texturesMade();

    Model& model = built.model;
    model.version = options.version;
    setName(model.name, name);
    buildMesh(source, plan, model);
    // Works on the finished tables, so it follows buildMesh. Turning the eyes may add vertices
    // after fitToFormat has run, hence a limit check of its own.
    if (options.untiltEyes && !untiltEyes(model, kMaxPositions))
        return failWith(result, ConvertFault::badData, "--untilt-eyes: the turned eyes take the vertex table past " +
                                                           std::to_string(kMaxPositions) + " positions");
    return true;
}
