// Writes what the viewer draws of a loaded model folder through the Open
// Asset Import Library's exporter: a mesh per material index, a material per
// mesh with its slot's texture as PNG, the eyes as nodes that turn about
// their pivots, and optionally the viewer's camera.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"
#include "tools/arg_export/drawn.h"
#include "tools/arg_export/formats.h"
#include "tools/common/fault.h"

struct ExportRequest {
    std::string folder;
    std::string output;
    std::string format;  // an id of exportFormats() (formats.h)
    bool camera = false;
    bool posed = false;
    Pose pose;
};

struct MeshSummary {
    int materialIndex = 0;
    int textureName = 0;
    std::string eye;      // the eye node it hangs from, or empty
    std::string texture;  // where its texture went, or empty
    bool plain = false;   // a material without a texture
    int64_t faces = 0;
    int64_t vertices = 0;
};

struct ExportResult {
    Fault fault = Fault::none;  // badData (no face, the exporter crashed) or cannotWrite, told in `error`
    std::string error;
    std::vector<std::string> warnings;
    std::vector<MeshSummary> meshes;
    std::vector<std::string> textureFiles;  // PNG files written beside the output
    int embeddedTextures = 0;
    bool camera = false;  // the viewer's camera is in the file
    int64_t faces = 0;
    int64_t vertices = 0;
    int64_t skippedFaces = 0;
    std::vector<std::string> notExported;  // the model's other sections, with their counts
};

// The sections of the model that no export holds, with their counts.
std::vector<std::string> otherSections(const Model& model);
// "1 node", "2 nodes": the count with the word for it.
std::string counted(int64_t count, const std::string& one, const std::string& many);

// `report` warns of a journal left in OUT's folder that is not done.
ExportResult exportModel(const Model& model, int32_t faceCount, const ExportRequest& request,
                         const FaultReporter& report);

// Called in the exporter's child process just before it writes OUT as
// `staged`, in the staging folder; the tests make the exporter crash or
// hang there. Null in arg-export.
extern void (*beforeExporterWrites)(const std::string& staged);
