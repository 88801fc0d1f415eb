#include "tools/arg_export/exporter.h"

#include <assimp/GltfMaterial.h>
#include <assimp/camera.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Exporter.hpp>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <stdlib.h>

#include "io/platform.h"
#include "io/regular_file.h"
#include "model/export_names.h"
#include "model/view_pose.h"
#include "tools/arg_export/gltf_camera.h"
#include "tools/arg_export/textures.h"
#include "tools/arg_export/web_page.h"
#include "tools/common/child_work.h"
#include "tools/common/folder_writer.h"
#include "tools/common/scratch_folder.h"

namespace {

bool readWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    std::FILE* file = openRegularFile(path.c_str(), "rb");
    if (!file) return false;
    uint8_t buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// The viewer's window, whose shape the camera takes.
constexpr double kViewAspect = double(kWindowWidth) / kWindowHeight;
// The fixed-function material a face without an image is lit with; a face
// with one shows its image.
constexpr float kPlainGrey = 0.8f;

constexpr const char* kCameraNode = "camera";

// A material is named for its index; the node and mesh of its faces by a
// name without spaces (Collada's ids hold none) that no exporter gives its
// own records.
std::string meshName(int materialIndex) { return "material_index_" + std::to_string(materialIndex); }

aiMatrix4x4 matrixOf(const Rotation& r, const double translation[3]) {
    aiMatrix4x4 m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = ai_real(r.m[i][j]);
        m[i][3] = ai_real(translation[i]);
    }
    return m;
}

aiNode* addChild(aiNode& parent, std::vector<aiNode*>& children, const std::string& name) {
    auto* node = new aiNode(name);
    node->mParent = &parent;
    children.push_back(node);
    return node;
}

void setChildren(aiNode& node, const std::vector<aiNode*>& children) {
    if (children.empty()) return;
    node.mNumChildren = unsigned(children.size());
    node.mChildren = new aiNode*[children.size()];
    std::copy(children.begin(), children.end(), node.mChildren);
}

void giveMesh(aiNode& node, unsigned mesh) {
    node.mNumMeshes = 1;
    node.mMeshes = new unsigned[1]{mesh};
}

aiMesh* meshOf(const DrawnMesh& drawn, unsigned material) {
    auto* mesh = new aiMesh;
    mesh->mName = meshName(drawn.materialIndex);
    mesh->mMaterialIndex = material;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    const unsigned count = unsigned(drawn.vertices.size());
    mesh->mNumVertices = count;
    mesh->mVertices = new aiVector3D[count];
    mesh->mNormals = new aiVector3D[count];
    mesh->mTextureCoords[0] = new aiVector3D[count];
    mesh->mNumUVComponents[0] = 2;
    for (unsigned i = 0; i < count; ++i) {
        const DrawnVertex& v = drawn.vertices[i];
        mesh->mVertices[i] = aiVector3D(v.position[0], v.position[1], v.position[2]);
        mesh->mNormals[i] = aiVector3D(v.normal[0], v.normal[1], v.normal[2]);
        mesh->mTextureCoords[0][i] = aiVector3D(v.uv[0], v.uv[1], 0);
    }
    mesh->mNumFaces = unsigned(drawn.indices.size() / 3);
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        aiFace& face = mesh->mFaces[f];
        face.mNumIndices = 3;
        face.mIndices = new unsigned[3];
        for (int k = 0; k < 3; ++k) face.mIndices[k] = drawn.indices[size_t(f) * 3 + size_t(k)];
    }
    return mesh;
}

// A slot's image as the material's texture: a path relative to the output,
// or "*N" for the N-th embedded one.
aiMaterial* materialOf(int materialIndex, const SlotImage* image, const std::string& texturePath) {
    auto* material = new aiMaterial;
    const aiString name(exportedMaterialName(materialIndex));
    material->AddProperty(&name, AI_MATKEY_NAME);
    const float grey = image ? 1.0f : kPlainGrey;
    const aiColor4D colour(grey, grey, grey, 1.0f);
    material->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
    material->AddProperty(&colour, 1, AI_MATKEY_BASE_COLOR);
    const float metallic = 0.0f, roughness = 1.0f;
    material->AddProperty(&metallic, 1, AI_MATKEY_METALLIC_FACTOR);
    material->AddProperty(&roughness, 1, AI_MATKEY_ROUGHNESS_FACTOR);
    if (!image) return material;
    const aiString path(texturePath);
    // The viewer clamps texture coordinates to the image.
    const int clamp = aiTextureMapMode_Clamp;
    for (aiTextureType type : {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR}) {
        material->AddProperty(&path, AI_MATKEY_TEXTURE(type, 0));
        material->AddProperty(&clamp, 1, AI_MATKEY_MAPPINGMODE_U(type, 0));
        material->AddProperty(&clamp, 1, AI_MATKEY_MAPPINGMODE_V(type, 0));
    }
    if (image->channels == 4) {
        // The viewer's alpha test: texels of alpha at most the cut-off are not drawn.
        const aiString mask("MASK");
        const float cutoff = kAlphaCutoff;
        material->AddProperty(&mask, AI_MATKEY_GLTF_ALPHAMODE);
        material->AddProperty(&cutoff, 1, AI_MATKEY_GLTF_ALPHACUTOFF);
    }
    return material;
}

aiCamera* cameraOf(const std::string& name) {
    auto* camera = new aiCamera;
    camera->mName = name;
    camera->mPosition = aiVector3D(0, 0, 0);
    camera->mLookAt = aiVector3D(0, 0, -1);
    camera->mUp = aiVector3D(0, 1, 0);
    camera->mAspect = float(kViewAspect);
    // The whole horizontal angle: the Collada writer puts this angle as
    // xfov, which Collada takes from edge to edge.
    camera->mHorizontalFOV = float(2 * std::atan(viewHalfHeightAt(1) * kViewAspect));
    camera->mClipPlaneNear = float(kNearPlane);
    camera->mClipPlaneFar = float(kFarPlane);
    return camera;
}

// The images of the slots that the drawn meshes bind, by texture name, as
// the viewer loads them: as many slots as the model has texture entries.
std::map<int, SlotImage> slotImages(const Model& model, const DrawnModel& drawn, const std::string& folder) {
    std::map<int, SlotImage> images;
    for (const DrawnMesh& mesh : drawn.meshes) {
        const int name = mesh.textureName;
        if (images.count(name)) continue;
        images[name] = slotImageFor(model, folder, mesh.materialIndex, name);
    }
    return images;
}

// The viewer's axes (y up, the face towards +z) turned a quarter about x:
// y up becomes z up, and the face looks along -y.
void toZUp(DrawnModel& drawn) {
    auto turn = [](float v[3]) {
        const float y = v[1];
        v[1] = -v[2];
        v[2] = y;
    };
    for (DrawnMesh& mesh : drawn.meshes)
        for (DrawnVertex& vertex : mesh.vertices) {
            turn(vertex.position);
            turn(vertex.normal);
        }
}

// The scene's records while they are made, handed to the aiScene at the end.
struct SceneParts {
    std::vector<aiNode*> rootChildren;
    std::vector<aiNode*> eyeChildren[kEyeCount];
    aiNode* eyeNodes[kEyeCount] = {nullptr, nullptr};
    std::vector<aiMesh*> meshes;
    std::vector<aiMaterial*> materials;
    std::vector<aiTexture*> textures;
    std::map<int, std::string> texturePaths;  // by texture name, as the materials name them
    std::map<std::string, std::string> objects;  // a mesh's node name: the part it is of, the head or an eye
    // Textures written beside OUT: file names and PNG bytes.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> besideOutput;
};

// Gives the slot's image a path the materials name: embedded in the output,
// or a PNG file beside it.
void placeTexture(const DrawnMesh& mesh, const SlotImage& image, bool embed, const std::filesystem::path& output,
                  SceneParts& parts, ExportResult& result) {
    const std::vector<uint8_t> png = encodePng(image);
    const std::string slotStem = std::filesystem::path(textureFileNames[mesh.textureName - 1]).stem().string();
    if (embed) {
        auto* texture = new aiTexture;
        texture->mWidth = unsigned(png.size());
        texture->mHeight = 0;
        std::strcpy(texture->achFormatHint, "png");
        texture->mFilename = slotStem + ".png";
        texture->pcData = new aiTexel[(png.size() + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
        std::memcpy(texture->pcData, png.data(), png.size());
        parts.texturePaths[mesh.textureName] = "*" + std::to_string(parts.textures.size());
        parts.textures.push_back(texture);
        ++result.embeddedTextures;
    } else {
        const std::string file = output.stem().string() + "_" + slotStem + ".png";
        // A .mtl reader takes a name that starts with '-' for an option and
        // drops leading spaces: "./" keeps the name whole.
        const bool guarded = file[0] == '-' || std::isspace(static_cast<unsigned char>(file[0]));
        parts.texturePaths[mesh.textureName] = (guarded ? "./" : "") + file;
        result.textureFiles.push_back((output.parent_path() / file).string());
        parts.besideOutput.push_back({file, png});
    }
}

// The node a mesh hangs from: the head, or without a pose its eye's node.
aiNode* parentOf(const DrawnMesh& mesh, const Pose* pose, aiNode& root, SceneParts& parts,
                 std::vector<aiNode*>*& siblings, MeshSummary& summary) {
    siblings = &parts.rootChildren;
    if (mesh.eye < 0 || pose) return &root;
    const int eye = mesh.eye;
    if (!parts.eyeNodes[eye]) {
        // Its origin the pivot, its rotation the fixed tilt: turning the
        // node about its origin turns the eye as the viewer does.
        parts.eyeNodes[eye] = addChild(root, parts.rootChildren, kEyeNodeNames[eye]);
        const EyePivot& pivot = kEyePivots[eye];
        const double at[3] = {pivot.x, pivot.y, pivot.z};
        parts.eyeNodes[eye]->mTransformation = matrixOf(eyeTilt(pivot), at);
    }
    siblings = &parts.eyeChildren[eye];
    summary.eye = kEyeNodeNames[eye];
    return parts.eyeNodes[eye];
}

// A mesh, its material and its node, and the summary of each.
void addMeshes(const DrawnModel& drawn, const Pose* pose, std::map<int, SlotImage>& images, const ExportRequest& request,
               bool withTextures, aiNode& root, SceneParts& parts, ExportResult& result) {
    const bool embed = request.format == "glb2";
    const std::filesystem::path output(request.output);
    for (const DrawnMesh& mesh : drawn.meshes) {
        MeshSummary summary;
        summary.materialIndex = mesh.materialIndex;
        summary.textureName = mesh.textureName;
        summary.faces = int64_t(mesh.indices.size() / 3);
        summary.vertices = int64_t(mesh.vertices.size());
        const SlotImage* image = nullptr;
        if (withTextures) {
            const SlotImage& slotImage = images[mesh.textureName];
            if (slotImage.loaded) {
                image = &slotImage;
            } else if (!slotImage.fault.empty()) {
                result.warnings.push_back(slotImage.fault + "; material index " + std::to_string(mesh.materialIndex) +
                                          " is written as a plain material");
            }
        }
        if (image && !parts.texturePaths.count(mesh.textureName))
            placeTexture(mesh, *image, embed, output, parts, result);
        summary.plain = withTextures && !image;
        if (image) summary.texture = std::string(textureFileNames[mesh.textureName - 1]) + " " + std::to_string(image->width) +
                                     "x" + std::to_string(image->height) + " as " +
                                     (embed ? "an embedded PNG" : std::filesystem::path(parts.texturePaths[mesh.textureName]).filename().string());
        const unsigned meshIndex = unsigned(parts.meshes.size());
        parts.materials.push_back(materialOf(mesh.materialIndex, image, image ? parts.texturePaths[mesh.textureName] : ""));
        parts.meshes.push_back(meshOf(mesh, meshIndex));
        std::vector<aiNode*>* siblings = nullptr;
        aiNode* parent = parentOf(mesh, pose, root, parts, siblings, summary);
        giveMesh(*addChild(*parent, *siblings, meshName(mesh.materialIndex)), meshIndex);
        parts.objects[meshName(mesh.materialIndex)] = mesh.eye < 0 ? "head" : kEyeNodeNames[mesh.eye];
        result.vertices += summary.vertices;
        result.meshes.push_back(summary);
    }
}

// The viewer's fixed view seen from the head: the camera kCameraDistance
// out along z, turned back by the head's tilt.
void addCamera(aiScene& scene, SceneParts& parts) {
    aiNode* node = addChild(*scene.mRootNode, parts.rootChildren, kCameraNode);
    const double out[3] = {0, 0, kCameraDistance};
    const Rotation untilt = cameraTilt().inverse();
    double at[3];
    untilt.apply(out, at);
    node->mTransformation = matrixOf(untilt, at);
    scene.mNumCameras = 1;
    scene.mCameras = new aiCamera*[1]{cameraOf(kCameraNode)};
}

template <typename T>
void handOver(const std::vector<T*>& parts, unsigned& count, T**& array) {
    count = unsigned(parts.size());
    array = new T*[parts.size()];
    std::copy(parts.begin(), parts.end(), array);
}

// The parts become the scene's, which frees them.
void assemble(aiScene& scene, SceneParts& parts) {
    for (int eye = 0; eye < kEyeCount; ++eye)
        if (parts.eyeNodes[eye]) setChildren(*parts.eyeNodes[eye], parts.eyeChildren[eye]);
    setChildren(*scene.mRootNode, parts.rootChildren);
    handOver(parts.meshes, scene.mNumMeshes, scene.mMeshes);
    handOver(parts.materials, scene.mNumMaterials, scene.mMaterials);
    if (!parts.textures.empty()) handOver(parts.textures, scene.mNumTextures, scene.mTextures);
}

// The OBJ writer puts each mesh in a group ("g") alone, which readers merge
// into one object: an object line ("o") before the groups of each part makes
// the head and each eye a part of its own.
bool withObjects(const std::string& path, const std::map<std::string, std::string>& objects, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readWhole(path, bytes)) {
        error = "cannot be read back";
        return false;
    }
    std::string text;
    text.reserve(bytes.size() + 256);
    std::string current;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        if (end < bytes.size()) ++end;
        const std::string line(bytes.begin() + long(at), bytes.begin() + long(end));
        if (line.compare(0, 2, "g ") == 0) {
            std::string group = line.substr(2);
            while (!group.empty() && (group.back() == '\n' || group.back() == '\r')) group.pop_back();
            const auto found = objects.find(group);
            if (found != objects.end() && found->second != current) {
                current = found->second;
                text += "o " + current + "\n";
            }
        }
        text += line;
        at = end;
    }
    const int fd = platform::createNewFile(path.c_str(), true);
    const bool written = fd >= 0 && platform::writeAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const bool closed = fd >= 0 && platform::closeFile(fd);
    if (!written || !closed) error = std::string("cannot be written: ") + std::strerror(errno);
    return written && closed;
}

// What the exporter's child process does: the scene's files written into
// the staging folder as `staged`. Empty, or the reason it failed.
std::string exportInto(const aiScene& scene, const ExportRequest& request, const SceneParts& parts,
                       const std::string& staged) {
    if (beforeExporterWrites) beforeExporterWrites(staged);
    Assimp::Exporter exporter;
    if (exporter.Export(&scene, request.format, staged) != AI_SUCCESS)
        return request.output + ": " + exporter.GetErrorString();
    std::string error;
    if (request.format == "glb2" || request.format == "gltf2") {
        const PerspectiveCamera camera{kFieldOfView * M_PI / 180.0, kViewAspect, kNearPlane, kFarPlane};
        if (!finishGltf(staged, request.format == "glb2", kCameraNode, scene.mNumCameras ? &camera : nullptr, error))
            return request.output + ": " + error;
    }
    if (request.format == "obj" && !withObjects(staged, parts.objects, error)) return request.output + ": " + error;
    return "";
}

// The exporter writes its files (OUT and any it names beside it, such as
// .mtl or .bin) into a staging folder beside OUT, in a child process, so
// that a crash of the exporter is a refusal here; they, and the textures,
// take their places only when every one is complete, so a failed export
// leaves the files there before as they were. Sets the result's fault.
void writeScene(const aiScene& scene, const ExportRequest& request, const SceneParts& parts,
                const FaultReporter& report, ExportResult& result) {
    const std::filesystem::path output(request.output);
    const std::string folder = output.parent_path().empty() ? "." : output.parent_path().string();
    auto fail = [&](Fault fault, const std::string& error) {
        result.fault = fault;
        result.error = error;
    };
    ScratchFolder stage(folder, ".arg-export");
    if (!stage.ok()) return fail(Fault::cannotWrite, request.output + ": cannot write: " + stage.error());
    const std::string staged = platform::joinPath(stage.path(), output.filename().string());
    const ChildOutcome done = runInChild([&] { return exportInto(scene, request, parts, staged); },
                                         [&](long child) { stage.setWorker(child); });
    stage.setWorker(0);
    if (!done.started)
        return fail(Fault::cannotWrite, request.output + ": cannot write: no process for the exporter (" + done.reason + ")");
    if (done.crashed)
        return fail(Fault::badData, "the exporter crashed while writing " + request.output + " (" + done.reason +
                                        "); nothing was written");
    if (!done.finished)
        return fail(Fault::badData, "the exporter stopped while writing " + request.output + " (" + done.reason +
                                        "); nothing was written");
    if (!done.text.empty()) return fail(Fault::cannotWrite, done.text);
    FolderWriter writer(folder, report, FolderWriter::Missing::refuse);
    std::error_code listed;
    for (std::filesystem::directory_iterator it(stage.path(), listed), end; !listed && it != end; it.increment(listed)) {
        std::vector<uint8_t> bytes;
        if (!readWhole(it->path().string(), bytes))
            return fail(Fault::cannotWrite, it->path().string() + ": cannot read back: " + std::strerror(errno));
        if (!writer.add(it->path().filename().string(), bytes)) return fail(Fault::cannotWrite, writer.error());
    }
    if (listed)
        return fail(Fault::cannotWrite, stage.path() + ": cannot read back: " + listed.message());
    for (const auto& [name, bytes] : parts.besideOutput)
        if (!writer.add(name, bytes)) return fail(Fault::cannotWrite, writer.error());
    if (!writer.commit()) fail(Fault::cannotWrite, writer.error());
}

}  // namespace

void (*beforeExporterWrites)(const std::string&) = nullptr;

ExportResult exportModel(const Model& model, int32_t faceCount, const ExportRequest& request,
                         const FaultReporter& report) {
    ExportResult result;
    result.notExported = otherSections(model);
    const ExportFormat* format = formatById(request.format);
    const bool flat = format && format->flat;
    const Pose rest;
    const Pose* pose = request.posed ? &request.pose : flat ? &rest : nullptr;
    DrawnModel drawn = drawnGeometry(model, faceCount, pose);
    if (format && format->zUp) toZUp(drawn);
    result.faces = drawn.faces;
    result.skippedFaces = drawn.skippedFaces;
    if (drawn.skippedFaces > 0)
        result.warnings.push_back(counted(drawn.skippedFaces, "face names", "faces name") +
                                  " vertices outside the vertex table; the viewer skips them, and so does the export");
    if (drawn.meshes.empty()) {
        result.fault = Fault::badData;
        result.error = "the viewer draws no face of it";
        return result;
    }

    const bool withTextures = !flat;
    std::map<int, SlotImage> images;
    if (withTextures) images = slotImages(model, drawn, request.folder);
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("head");
    SceneParts parts;
    addMeshes(drawn, pose, images, request, withTextures, *scene->mRootNode, parts, result);
    result.camera = request.camera && format && format->camera;
    if (result.camera) addCamera(*scene, parts);
    assemble(*scene, parts);
    writeScene(*scene, request, parts, report, result);
    return result;
}
