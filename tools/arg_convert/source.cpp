#include "tools/arg_convert/source.h"

#include <unistd.h>

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <filesystem>

int64_t SourceModel::triangles() const {
    int64_t count = 0;
    for (const SourceMesh& mesh : meshes) count += int64_t(mesh.indices.size() / 3);
    return count;
}

namespace {

void readMaterial(const aiScene& scene, const aiMaterial& material, SourceMaterial& out) {
    aiString name;
    if (material.Get(AI_MATKEY_NAME, name) == AI_SUCCESS) out.name = name.C_Str();
    aiColor4D colour;
    if (material.Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS ||
        material.Get(AI_MATKEY_BASE_COLOR, colour) == AI_SUCCESS) {
        out.diffuse[0] = colour.r;
        out.diffuse[1] = colour.g;
        out.diffuse[2] = colour.b;
        out.diffuse[3] = colour.a;
    }
    float opacity = 1;
    if (material.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && opacity < out.diffuse[3])
        out.diffuse[3] = opacity;
    aiString texture;
    if (material.GetTexture(aiTextureType_DIFFUSE, 0, &texture) != AI_SUCCESS &&
        material.GetTexture(aiTextureType_BASE_COLOR, 0, &texture) != AI_SUCCESS)
        return;
    out.texture = texture.C_Str();
    const aiTextureType type = material.GetTextureCount(aiTextureType_DIFFUSE) > 0 ? aiTextureType_DIFFUSE
                                                                                   : aiTextureType_BASE_COLOR;
    for (int axis = 0; axis < 2; ++axis) {
        int mode = aiTextureMapMode_Wrap;
        const char* key = axis == 0 ? _AI_MATKEY_MAPPINGMODE_U_BASE : _AI_MATKEY_MAPPINGMODE_V_BASE;
        if (material.Get(key, unsigned(type), 0, mode) != AI_SUCCESS) continue;
        out.wrap[axis] = mode == aiTextureMapMode_Mirror                                     ? TextureWrap::mirror
                         : mode == aiTextureMapMode_Clamp || mode == aiTextureMapMode_Decal ? TextureWrap::clamp
                                                                                             : TextureWrap::repeat;
    }
    if (const aiTexture* embedded = scene.GetEmbeddedTexture(texture.C_Str())) {
        out.embedded = true;
        out.embeddedWidth = embedded->mWidth;
        out.embeddedHeight = embedded->mHeight;
        const size_t bytes = embedded->mHeight == 0 ? size_t(embedded->mWidth)
                                                    : size_t(embedded->mWidth) * embedded->mHeight * 4;
        const auto* data = reinterpret_cast<const uint8_t*>(embedded->pcData);
        out.embeddedData.assign(data, data + bytes);
    }
}

// A usable unit normal, or the triangle's own where the source's is not.
void repairNormals(SourceMesh& mesh) {
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        SourceVertex* corners[3] = {&mesh.vertices[mesh.indices[t]], &mesh.vertices[mesh.indices[t + 1]],
                                    &mesh.vertices[mesh.indices[t + 2]]};
        for (SourceVertex* corner : corners) {
            float* n = corner->normal;
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (std::isfinite(length) && length > 1e-12f) continue;
            const float* a = corners[0]->position;
            const float* b = corners[1]->position;
            const float* c = corners[2]->position;
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            float face[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const float faceLength = std::sqrt(face[0] * face[0] + face[1] * face[1] + face[2] * face[2]);
            if (!(faceLength > 0)) {
                face[0] = 0;
                face[1] = 0;
                face[2] = 1;
            }
            for (int k = 0; k < 3; ++k) n[k] = faceLength > 0 ? face[k] / faceLength : face[k];
        }
    }
}

// Reading a large file takes a while before its face count is known; its
// size stands in for it.
constexpr uintmax_t kProgressBytes = uintmax_t(8) << 20;

class ReadProgress : public Assimp::ProgressHandler {
public:
    ~ReadProgress() override {
        if (last_ >= 0) std::fprintf(stderr, "\rarg-convert: reading: 100%%\n");
    }
    bool Update(float share) override {
        const int percent = int(std::clamp(share, 0.0f, 1.0f) * 100);
        if (percent != last_) {
            last_ = percent;
            std::fprintf(stderr, "\rarg-convert: reading: %3d%%", percent);
            std::fflush(stderr);
        }
        return true;
    }

private:
    int last_ = -1;
};

// A file the importer reads only without its steps, whose meshes hold
// points and lines alone: those steps drop them all and fail in their own
// words.
bool readsWithoutTriangles(const std::string& path) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene) return false;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        for (unsigned f = 0; f < scene->mMeshes[m]->mNumFaces; ++f)
            if (scene->mMeshes[m]->mFaces[f].mNumIndices >= 3) return false;
    return true;
}

}  // namespace

bool importModel(const std::string& path, SourceModel& model, std::string& error) {
    Assimp::Importer importer;
    // Points and lines stay (their faces are skipped below), so that a file
    // of nothing else is reported as having no triangles.
    // Normals are made by the converter where a mesh has none (the
    // importer's own step takes some formats' shared vertices amiss).
    const unsigned steps = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                           aiProcess_PreTransformVertices | aiProcess_SortByPType | aiProcess_GenUVCoords |
                           aiProcess_TransformUVCoords;
    std::error_code sizeError;
    if (std::filesystem::file_size(path, sizeError) > kProgressBytes && !sizeError && isatty(STDERR_FILENO))
        importer.SetProgressHandler(new ReadProgress);  // the importer owns it
    const aiScene* scene = importer.ReadFile(path, steps);
    if (!scene || !scene->mRootNode) {
        if (readsWithoutTriangles(path)) return true;  // the model stays empty
        error = importer.GetErrorString();
        if (error.empty()) error = "the importer read no scene";
        return false;
    }
    model.folder = std::filesystem::path(path).parent_path().string();
    model.materials.resize(std::max(1u, scene->mNumMaterials));
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) readMaterial(*scene, *scene->mMaterials[i], model.materials[i]);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh& source = *scene->mMeshes[m];
        SourceMesh mesh;
        mesh.material = source.mMaterialIndex < model.materials.size() ? int(source.mMaterialIndex) : 0;
        mesh.hasUvs = source.HasTextureCoords(0);
        mesh.storedNormals = source.HasNormals();
        mesh.vertices.resize(source.mNumVertices);
        for (unsigned v = 0; v < source.mNumVertices; ++v) {
            SourceVertex& out = mesh.vertices[v];
            out.position[0] = source.mVertices[v].x;
            out.position[1] = source.mVertices[v].y;
            out.position[2] = source.mVertices[v].z;
            if (source.HasNormals()) {
                out.normal[0] = source.mNormals[v].x;
                out.normal[1] = source.mNormals[v].y;
                out.normal[2] = source.mNormals[v].z;
            }
            if (mesh.hasUvs) {
                out.uv[0] = source.mTextureCoords[0][v].x;
                out.uv[1] = source.mTextureCoords[0][v].y;
            }
        }
        for (unsigned f = 0; f < source.mNumFaces; ++f) {
            const aiFace& face = source.mFaces[f];
            if (face.mNumIndices != 3) continue;
            mesh.indices.insert(mesh.indices.end(), face.mIndices, face.mIndices + 3);
        }
        if (mesh.indices.empty()) continue;
        repairNormals(mesh);
        SourceMaterial& material = model.materials[size_t(mesh.material)];
        material.faces += int64_t(mesh.indices.size() / 3);
        material.hasUvs = material.hasUvs || mesh.hasUvs;
        model.meshes.push_back(std::move(mesh));
    }
    return true;
}
