/*
 * Reports an export from its request and result in two shapes: printSummary writes text to
 * standard output, while summaryJson returns an object for the caller to print. Neither changes
 * what it is given. The JSON also carries the skipped faces and the warnings, which the text
 * leaves out.
 */
#include "tools/arg_export/summary.h"

#include <cstdio>
#include <string>

#include "tools/common/printable.h"

void printSummary(const ExportRequest& request, const ExportResult& result) {
    // Textures written beside the output and those inside it are added up: two files and none
    // embedded give 2. The casts match %lld, as int64_t may be a plain long.
    std::printf("%s: %s, %zu meshes, %lld faces, %lld vertices, %zu textures\n", printable(request.output).c_str(),
                request.format.c_str(), result.meshes.size(), static_cast<long long>(result.faces),
                static_cast<long long>(result.vertices), result.textureFiles.size() + size_t(result.embeddedTextures));
    // Without a texture, `plain` tells a format that has materials from one that has none. The
    // strings made for this call live until printf returns, so their c_str() pointers hold.
    for (const MeshSummary& mesh : result.meshes)
        std::printf("material %d: %lld faces, %lld vertices, %s%s%s\n", mesh.materialIndex,
                    static_cast<long long>(mesh.faces), static_cast<long long>(mesh.vertices),
                    mesh.texture.empty() ? (mesh.plain ? "plain material" : "no material (the format holds none)")
                                         : ("texture " + printable(mesh.texture)).c_str(),
                    mesh.eye.empty() ? "" : ", node ", mesh.eye.c_str());
    if (request.posed) std::printf("posed: yaw %g, pitch %g, baked into the positions\n", request.pose.yaw, request.pose.pitch);
    if (result.camera) std::printf("camera: node \"camera\", the viewer's fixed view\n");
    std::string others;
    // The separator goes in front of each entry but the first, so no comma trails.
    for (const std::string& section : result.notExported) others += (others.empty() ? "" : ", ") + section;
    std::printf("not exported: %s\n", others.c_str());
}

nlohmann::json summaryJson(const ExportRequest& request, const ExportResult& result) {
    // Made an array at once, so that no meshes gives [] and not null.
    nlohmann::json meshes = nlohmann::json::array();
    // A missing texture or eye node becomes null, so each mesh has the same keys.
    for (const MeshSummary& mesh : result.meshes)
        meshes.push_back({{"materialIndex", mesh.materialIndex}, {"textureName", mesh.textureName},
                          {"faces", mesh.faces}, {"vertices", mesh.vertices},
                          {"texture", mesh.texture.empty() ? nlohmann::json() : nlohmann::json(mesh.texture)},
                          {"eyeNode", mesh.eye.empty() ? nlohmann::json() : nlohmann::json(mesh.eye)}});
    // Strings go in byte for byte; one that is not UTF-8 makes a plain dump() throw, so the caller
    // has to pass an error handler.
    nlohmann::json out = {{"output", request.output},
                          {"format", request.format},
                          {"faces", result.faces},
                          {"vertices", result.vertices},
                          {"skippedFaces", result.skippedFaces},
                          {"meshes", meshes},
                          {"textureFiles", result.textureFiles},
                          {"embeddedTextures", result.embeddedTextures},
                          {"camera", result.camera},
                          {"warnings", result.warnings},
                          {"notExported", result.notExported}};
    // Present only for a posed export, so the key itself tells that the positions were turned.
    if (request.posed) out["pose"] = {{"yaw", request.pose.yaw}, {"pitch", request.pose.pitch}};
    return out;
}
