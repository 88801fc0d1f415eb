// arg-export: writes what the viewer draws of a model folder as glTF, OBJ,
// Collada or another format that the Open Asset Import Library writes.
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "io/file_stream.h"
#include "model/head_folder.h"
#include "model/model.h"
#include "tools/arg_export/exporter.h"
#include "tools/arg_export/options.h"
#include "tools/arg_export/web_page.h"
#include "tools/common/exit_status.h"

namespace {

constexpr const char* kProgram = "arg-export";

void printSummary(const ExportRequest& request, const ExportResult& result) {
    std::printf("%s: %s, %zu meshes, %lld faces, %lld vertices, %zu textures\n", request.output.c_str(),
                request.format.c_str(), result.meshes.size(), static_cast<long long>(result.faces),
                static_cast<long long>(result.vertices), result.textureFiles.size() + size_t(result.embeddedTextures));
    for (const MeshSummary& mesh : result.meshes)
        std::printf("material %d: %lld faces, %lld vertices, %s%s%s\n", mesh.materialIndex,
                    static_cast<long long>(mesh.faces), static_cast<long long>(mesh.vertices),
                    mesh.texture.empty() ? (mesh.plain ? "plain material" : "no material (the format holds none)") : ("texture " + mesh.texture).c_str(),
                    mesh.eye.empty() ? "" : ", node ", mesh.eye.c_str());
    if (request.posed) std::printf("posed: yaw %g, pitch %g, baked into the positions\n", request.pose.yaw, request.pose.pitch);
    if (request.camera) std::printf("camera: node \"camera\", the viewer's fixed view\n");
    std::string others;
    for (const std::string& section : result.notExported) others += (others.empty() ? "" : ", ") + section;
    std::printf("not exported: %s\n", others.c_str());
}

nlohmann::json summaryJson(const ExportRequest& request, const ExportResult& result) {
    nlohmann::json meshes = nlohmann::json::array();
    for (const MeshSummary& mesh : result.meshes)
        meshes.push_back({{"materialIndex", mesh.materialIndex}, {"textureName", mesh.textureName},
                          {"faces", mesh.faces}, {"vertices", mesh.vertices},
                          {"texture", mesh.texture.empty() ? nlohmann::json() : nlohmann::json(mesh.texture)},
                          {"eyeNode", mesh.eye.empty() ? nlohmann::json() : nlohmann::json(mesh.eye)}});
    nlohmann::json out = {{"output", request.output},
                          {"format", request.format},
                          {"faces", result.faces},
                          {"vertices", result.vertices},
                          {"skippedFaces", result.skippedFaces},
                          {"meshes", meshes},
                          {"textureFiles", result.textureFiles},
                          {"embeddedTextures", result.embeddedTextures},
                          {"camera", request.camera},
                          {"warnings", result.warnings},
                          {"notExported", result.notExported}};
    if (request.posed) out["pose"] = {{"yaw", request.pose.yaw}, {"pitch", request.pose.pitch}};
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    ExportOptions options;
    if (const int status = parseOptions(argc, argv, options); status >= 0) return status;
    if (options.listFormats) {
        for (const ExportFormat& format : exportFormats())
            std::printf("%-10s .%-6s %s\n", format.id.c_str(), format.extension.c_str(), format.description.c_str());
        return kExitOk;
    }

    const std::string modelPath = options.folder + "/" + kModelFileName;
    std::error_code fsError;
    if (!std::filesystem::is_regular_file(modelPath, fsError)) {
        std::fprintf(stderr, "%s: %s: cannot read: %s\n", kProgram, modelPath.c_str(),
                     std::filesystem::exists(modelPath, fsError) ? "not a file" : "no such file");
        return kExitUnreadable;
    }
    InputFileStream in(modelPath.c_str());
    if (!in.isOpen()) {
        std::fprintf(stderr, "%s: %s: cannot read: %s\n", kProgram, modelPath.c_str(), std::strerror(errno));
        return kExitUnreadable;
    }
    Model model;
    // The viewer draws only a model that loads: its face count is set on success alone.
    const int loaded = model.load(in);
    if (loaded != 0) {
        std::fprintf(stderr, "%s: %s: the model does not load (result %d), so the viewer draws nothing; "
                     "arg-info tells why\n", kProgram, modelPath.c_str(), loaded);
        return kExitBadData;
    }

    ExportRequest request;
    request.folder = options.folder;
    request.output = options.output;
    request.format = options.format;
    request.camera = options.camera;
    request.posed = options.posed;
    request.pose = options.pose;
    const ExportResult result = request.format == kPageFormat ? exportPage(model, model.mesh.geometry.numFaces, request)
                                                              : exportModel(model, model.mesh.geometry.numFaces, request);
    for (const std::string& warning : result.warnings)
        std::fprintf(stderr, "%s: %s: warning: %s\n", kProgram, options.folder.c_str(), warning.c_str());
    switch (result.fault) {
    case ExportFault::none:
        break;
    case ExportFault::badData:
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, options.folder.c_str(), result.error.c_str());
        return kExitBadData;
    case ExportFault::cannotWrite:
        std::fprintf(stderr, "%s: %s\n", kProgram, result.error.c_str());
        return kExitCannotWrite;
    }
    if (options.json)
        std::printf("%s\n", summaryJson(request, result).dump(2).c_str());
    else
        printSummary(request, result);
    return kExitOk;
}
