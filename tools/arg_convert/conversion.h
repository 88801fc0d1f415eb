// What a conversion is asked (the options) and what it answers (a fault,
// warnings, the summary), and the limits of the format it converts to;
// read by every stage (stages.h) and by the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/deadline.h"
#include "model/file_layout.h"
#include "model/head_folder.h"
#include "model/model.h"
#include "tools/arg_convert/source.h"
#include "tools/common/fault.h"

// Faces index their vertices with 16 bits.
constexpr size_t kMaxPositions = size_t(kMaxIndexedVertices);
// The height the model is scaled to: the fixed camera shows about 700 units
// at the origin, and the eye pivots sit where a head of this size has eyes.
constexpr double kTargetSize = 200.0;
// The first slots are the eyes; the others are free for the rest.
constexpr int kFirstFreeSlot = kEyeCount;
// With --merge-materials, the materials with most faces keep the free slots
// but the last, and all others share the last as cells of a grid.
constexpr int kSharedSlot = kTextureSlots - 1;
// Inputs with more faces than this get a progress line.
constexpr int64_t kProgressFaces = 100000;

// The file versions it writes: the layout with narrow faces, and the newest.
constexpr uint32_t kFileVersions[] = {kVersionWithWideFaces - 1, kNewestVersion};

struct ConvertOptions {
    bool haveEyes = false;
    std::string eyes[kEyeCount];
    bool noEyes = false;
    AxisDirection up, front;  // --up, --front
    bool centre = true;
    bool haveScale = false;
    double scale = 1.0;
    bool mergeMaterials = false;
    bool simplify = false;
    bool untiltEyes = false;
    bool keepNormals = false;         // the source's winding and normals as they are
    bool asDrawn = false;             // a head arg-export wrote, taken back as it was drawn
    bool noOutsideFiles = false;  // texture files outside the source's folder are not used
    uint32_t version = kNewestVersion;
    // The whole conversion, import included, ends by then (--time-limit,
    // `seconds` as given, for the refusal).
    SteadyTime deadline = SteadyTime::max();
    double seconds = 0;
};

// Why a conversion stopped (none, badData, badUsage or cannotWrite); the
// exit status follows the kind.
using ConvertFault = Fault;

struct ConvertResult {
    ConvertFault fault = ConvertFault::none;
    std::string error;                  // when fault is not none
    std::vector<std::string> warnings;  // the folder is written, but something was replaced
    std::vector<std::string> summary;   // lines that say what went where
    int64_t faces = 0;
    int64_t vertices = 0;
};

// The most faces the viewer's reader takes in one table.
int64_t maxFaces();

// Sets the result's fault; returns false, for a stage to return.
bool failWith(ConvertResult& result, ConvertFault fault, const std::string& error);
// Whether the conversion's time is up, with the result's fault set (bad
// data: the source takes too long) when it is.
bool pastDeadline(const ConvertOptions& options, ConvertResult& result);
