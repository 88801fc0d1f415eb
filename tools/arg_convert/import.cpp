// Importing: the model file through the Open Asset Import Library, in a
// child process of its own, into the SourceModel.
#include "tools/arg_convert/import.h"

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/DefaultIOSystem.h>
#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "io/platform.h"
#include "model/export_names.h"
#include "model/view_pose.h"
#include "tools/arg_convert/formats.h"
#include "tools/arg_convert/conversion.h"
#include "tools/arg_convert/gltf_import.h"
#include "tools/arg_convert/materials.h"
#include "tools/arg_convert/progress.h"
#include "tools/arg_convert/source_files.h"
#include "tools/arg_convert/texture_paths.h"
#include "tools/arg_convert/topology.h"
#include "tools/common/signal_cleanup.h"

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

// What the importer read that is not a finite number, counted per kind, with
// the first place of each, for one message.
class NonFinite {
public:
    void check(const aiScene& scene, bool positionsOnly) {
        for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
            const aiMesh& mesh = *scene.mMeshes[m];
            for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
                count(kinds_[0], mesh.mVertices[v], m, mesh, v);
                if (positionsOnly) continue;
                if (mesh.HasNormals()) count(kinds_[1], mesh.mNormals[v], m, mesh, v);
                if (mesh.HasTextureCoords(0)) {
                    aiVector3D uv = mesh.mTextureCoords[0][v];
                    uv.z = 0;  // only u and v are used
                    count(kinds_[2], uv, m, mesh, v);
                }
            }
        }
    }
    // "2 positions and 1 normal are not finite (inf or NaN): the first
    // position in mesh 0 ("Head"), vertex 7; ...", or empty.
    std::string message() const {
        std::string counts, places;
        int64_t total = 0;
        for (const Kind& kind : kinds_) {
            if (kind.count == 0) continue;
            total += kind.count;
            const bool one = kind.count == 1;
            counts += std::string(counts.empty() ? "" : " and ") + std::to_string(kind.count) + " " +
                      (one ? kind.one : kind.many);
            places += std::string(places.empty() ? "" : "; ") + "the first " + kind.one + " in mesh " +
                      std::to_string(kind.mesh) + " (\"" + kind.meshName + "\"), vertex " + std::to_string(kind.vertex);
        }
        if (total == 0) return {};
        return counts + (total == 1 ? " is" : " are") + " not finite (inf or NaN): " + places;
    }

private:
    struct Kind {
        Kind(const char* singular, const char* plural) : one(singular), many(plural) {}
        const char* one;
        const char* many;
        int64_t count = 0;
        unsigned mesh = 0, vertex = 0;
        std::string meshName;
    };

    static void count(Kind& kind, const aiVector3D& value, unsigned m, const aiMesh& mesh, unsigned v) {
        if (std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z)) return;
        if (kind.count++ == 0) {
            kind.mesh = m;
            kind.vertex = v;
            kind.meshName = mesh.mName.C_Str();
        }
    }

    Kind kinds_[3] = {{"position", "positions"}, {"normal", "normals"}, {"texture coordinate", "texture coordinates"}};
};

// NonFinite's message for the scene (only its positions: `positionsOnly`).
std::string nonFiniteIn(const aiScene& scene, bool positionsOnly) {
    NonFinite found;
    found.check(scene, positionsOnly);
    return found.message();
}

// A file as the importer reads it, ending the import when a loader keeps
// reading at the end of the file: some loop there for ever on a cut file (a
// PLY header of a few bytes does it). The importer turns the exception into
// a failed import.
class EndBoundedStream : public Assimp::IOStream {
public:
    explicit EndBoundedStream(Assimp::IOStream* file) : file_(file) {}
    ~EndBoundedStream() override { delete file_; }

    size_t Read(void* buffer, size_t size, size_t count) override {
        const size_t got = file_->Read(buffer, size, count);
        if (got == 0 && size > 0 && count > 0 && ++readsAtEnd_ > kReadsAtEnd)
            throw std::runtime_error("the importer went on reading past the end of the file");
        return got;
    }
    size_t Write(const void* buffer, size_t size, size_t count) override { return file_->Write(buffer, size, count); }
    aiReturn Seek(size_t offset, aiOrigin origin) override { return file_->Seek(offset, origin); }
    size_t Tell() const override { return file_->Tell(); }
    size_t FileSize() const override { return file_->FileSize(); }
    void Flush() override { file_->Flush(); }

private:
    // Far more than any loader that stops needs.
    static constexpr int kReadsAtEnd = 1 << 16;
    Assimp::IOStream* file_;
    int readsAtEnd_ = 0;
};

// The importer opens the model and the files it names (material libraries,
// buffers, images, other files it refers to) itself, all through here, by
// the rules of SourceFiles.
class RegularFilesOnly : public Assimp::DefaultIOSystem {
public:
    RegularFilesOnly(const std::string& source, bool insideOnly) : files_(source, insideOnly) {}

    bool Exists(const char* file) const override {
        const std::string path = onDisk(file);
        return files_.allowed(path, files_.insideOnly()) && DefaultIOSystem::Exists(path.c_str());
    }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        const std::string path = onDisk(file);
        Assimp::IOStream* opened = files_.allowed(path, true) ? DefaultIOSystem::Open(path.c_str(), mode) : nullptr;
        if (!opened) return nullptr;
        files_.opened(path);
        return new EndBoundedStream(opened);
    }
    void Close(Assimp::IOStream* file) override { delete file; }

    const SourceFiles& files() const { return files_; }

private:
    // glTF names its buffers and images by URI, percent-encoded: a name
    // that is no file as written is taken decoded, as texture paths are.
    static std::string onDisk(const char* file) {
        if (!file) return {};
        const std::string named = file;
        if (SourceFiles::isRegular(named) || named.find('%') == std::string::npos) return named;
        const std::string decoded = decodePercents(named);
        return SourceFiles::isRegular(decoded) ? decoded : named;
    }

    SourceFiles files_;
};

// Reading a large file takes a while before its face count is known; its
// size stands in for it.
constexpr uintmax_t kProgressBytes = uintmax_t(8) << 20;

class ReadProgress : public Assimp::ProgressHandler {
public:
    bool Update(float share) override {
        line_.show(int(std::clamp(share, 0.0f, 1.0f) * 100));
        return true;
    }

private:
    ProgressLine line_{"reading", "", true};
};

// The names of the node that holds each mesh and of its parents, nearest
// first: eyes are often named only in the node tree.
std::vector<std::vector<std::string>> meshNodes(const aiScene& scene) {
    std::vector<std::vector<std::string>> out(scene.mNumMeshes);
    std::vector<std::pair<const aiNode*, std::vector<std::string>>> pending = {{scene.mRootNode, {}}};
    while (!pending.empty()) {
        auto [node, parents] = std::move(pending.back());
        pending.pop_back();
        parents.insert(parents.begin(), node->mName.C_Str());
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
            if (node->mMeshes[i] < scene.mNumMeshes && out[node->mMeshes[i]].empty()) out[node->mMeshes[i]] = parents;
        for (unsigned c = 0; c < node->mNumChildren; ++c) pending.push_back({node->mChildren[c], parents});
    }
    return out;
}

// An axis setting of the source (such as its up axis) as the importer
// passes it on: an axis number and a sign.
AxisDirection axisSetting(const aiScene& scene, const char* axisKey, const char* signKey) {
    AxisDirection out;
    int32_t axis = -1, sign = 1;
    if (!scene.mMetaData || !scene.mMetaData->Get(axisKey, axis) || axis < 0 || axis > 2) return out;
    scene.mMetaData->Get(signKey, sign);
    out.axis = axis;
    out.sign = sign < 0 ? -1 : 1;
    return out;
}

// The turn that the importer gave the file's axes, as its root node's
// transform, for the formats whose importers turn them (formats.h).
Rotation importerTurn(const aiScene& scene, const std::string& path) {
    Rotation turn;
    const FormatConvention* format = conventionFor(path);
    if (!format || !format->importerTurns) return turn;
    const aiMatrix4x4& m = scene.mRootNode->mTransformation;
    for (int i = 0; i < 3; ++i) {
        const Vec3 column = normalize(Vec3{m[0][i], m[1][i], m[2][i]});
        turn.m[0][i] = column.x, turn.m[1][i] = column.y, turn.m[2][i] = column.z;
    }
    return turn;
}

// Whether arg-export wrote the scene: its eye nodes, named as it names
// them, each at its pivot.
bool isOwnExport(const aiScene& scene) {
    int found = 0;
    std::vector<std::pair<const aiNode*, aiMatrix4x4>> pending = {{scene.mRootNode, aiMatrix4x4()}};
    while (!pending.empty()) {
        auto [node, parent] = pending.back();
        pending.pop_back();
        const aiMatrix4x4 global = parent * node->mTransformation;
        for (int k = 0; k < kEyeCount; ++k) {
            const Vec3 pivot = pivotOf(kEyePivots[k]);
            const Vec3 at = {global.a4, global.b4, global.c4};
            if (node->mName == aiString(kEyeNodeNames[k]) && length(at - pivot) < 1e-3) found |= 1 << k;
        }
        for (unsigned c = 0; c < node->mNumChildren && pending.size() < (1u << 16); ++c)
            pending.push_back({node->mChildren[c], global});
    }
    return found == 3;
}

// The model through a pipe, field by field, from the process that imported
// it to the one that converts it.
class ModelPipe {
    // More than a pipe carries of a model the converter can take.
    static constexpr uint64_t kMostBytes = uint64_t(1) << 40;
    static constexpr uint64_t kMostItems = uint64_t(1) << 24;  // materials, meshes
    static constexpr uint64_t kMostNodes = uint64_t(1) << 16;  // above one mesh

public:
    explicit ModelPipe(std::FILE* file) : file_(file) {}

    void put(const void* data, size_t size) { ok_ = ok_ && std::fwrite(data, 1, size, file_) == size; }
    template <class T> void put(const T& value) { put(&value, sizeof value); }
    void put(const std::string& text) { putBytes(text); }
    template <class Container> void putBytes(const Container& items) {
        put(uint64_t(items.size()));
        if (!items.empty()) put(items.data(), items.size() * sizeof items[0]);
    }

    void get(void* data, size_t size) { ok_ = ok_ && std::fread(data, 1, size, file_) == size; }
    template <class T> void get(T& value) { get(&value, sizeof value); }
    void get(std::string& text) { getBytes(text); }
    // A size that the rest of the pipe cannot hold ends the read, not the process.
    template <class Container> void getBytes(Container& items) {
        uint64_t count = 0;
        get(count);
        if (!ok_ || count > kMostBytes / sizeof items[0]) {
            ok_ = false;
            return;
        }
        items.resize(size_t(count));
        if (count) get(items.data(), size_t(count) * sizeof items[0]);
    }
    bool ok() const { return ok_; }

    // The compressed images embedded in the scene, as soon as it is read,
    // so that they decode while the import goes on; of a file with more
    // than 64 or more than 64 MiB of them, the rest come with its
    // materials only.
    void putImages(const aiScene* scene) {
        constexpr uint64_t kMostEarlyBytes = uint64_t(64) << 20;
        constexpr size_t kMostEarlyImages = 64;
        std::vector<const aiTexture*> early;
        uint64_t bytes = 0;
        for (unsigned i = 0; scene && scene->mTextures && i < scene->mNumTextures; ++i) {
            const aiTexture* texture = scene->mTextures[i];
            if (!texture || texture->mHeight != 0 || texture->mWidth == 0 || !texture->pcData) continue;
            // A file may embed one image for each use of it.
            if (std::any_of(early.begin(), early.end(), [&](const aiTexture* other) {
                    return other->mWidth == texture->mWidth &&
                           std::memcmp(other->pcData, texture->pcData, texture->mWidth) == 0;
                }))
                continue;
            if (bytes + texture->mWidth > kMostEarlyBytes || early.size() == kMostEarlyImages) break;
            bytes += texture->mWidth;
            early.push_back(texture);
        }
        put(uint64_t(early.size()));
        for (const aiTexture* texture : early) {
            put(uint64_t(texture->mWidth));
            put(texture->pcData, texture->mWidth);
        }
        ok_ = ok_ && std::fflush(file_) == 0;
    }
    std::vector<std::vector<uint8_t>> getImages() {
        uint64_t count = 0;
        get(count);
        std::vector<std::vector<uint8_t>> images;
        if (!ok_ || count >= kMostItems) {
            ok_ = false;
            return images;
        }
        images.resize(size_t(count));
        for (std::vector<uint8_t>& image : images) getBytes(image);
        return images;
    }

    void model(SourceModel& m, bool write) {
        // One field each way: put when writing, get when reading.
        auto field = [&](auto& value) { write ? put(value) : get(value); };
        auto bytes = [&](auto& items) { write ? putBytes(items) : getBytes(items); };
        field(m.folder);
        field(m.metadataUp);
        field(m.metadataFront);
        field(m.path);
        field(m.importTurn);
        field(m.ownExport);
        uint64_t warnings = m.importWarnings.size();
        field(warnings);
        if (!write && ok_) {
            if (warnings >= kMostNodes) ok_ = false;
            else m.importWarnings.resize(size_t(warnings));
        }
        for (std::string& warning : m.importWarnings) field(warning);
        uint64_t opened = m.openedFiles.size();
        field(opened);
        if (!write && ok_) {
            if (opened >= kMostNodes) ok_ = false;
            else m.openedFiles.resize(size_t(opened));
        }
        for (std::string& file : m.openedFiles) field(file);
        uint64_t materials = m.materials.size(), meshes = m.meshes.size();
        field(materials);
        if (!write && ok_ && materials < kMostItems) m.materials.resize(size_t(materials));
        for (SourceMaterial& material : m.materials) {
            if (!ok_) return;
            field(material.name);
            field(material.diffuse);
            field(material.texture);
            field(material.embedded);
            bytes(material.embeddedData);
            field(material.embeddedWidth);
            field(material.embeddedHeight);
            field(material.faces);
            field(material.hasUvs);
            field(material.hasColors);
            field(material.wrap);
        }
        field(meshes);
        if (!write && ok_ && meshes < kMostItems) m.meshes.resize(size_t(meshes));
        for (SourceMesh& mesh : m.meshes) {
            if (!ok_) return;
            field(mesh.material);
            field(mesh.name);
            uint64_t nodes = mesh.nodes.size();
            field(nodes);
            if (!write && ok_) {
                if (nodes >= kMostNodes) ok_ = false;
                else mesh.nodes.resize(size_t(nodes));
            }
            for (std::string& node : mesh.nodes) field(node);
            field(mesh.hasUvs);
            field(mesh.storedNormals);
            bytes(mesh.vertices);
            bytes(mesh.colors);
            bytes(mesh.indices);
            // Colours are one per vertex, or none.
            if (!write && !mesh.colors.empty() && mesh.colors.size() != mesh.vertices.size()) ok_ = false;
            field(mesh.eyeBone);
        }
        field(m.counted.only);
        field(m.counted.faces);
        field(m.counted.positions);
    }

private:
    std::FILE* file_;
    bool ok_ = true;
};

// A scene whose meshes hold points and lines alone: the steps would drop
// them all and fail in their own words, so the model is left empty and
// reported as having no triangles.
bool hasNoTriangles(const aiScene& scene) {
    for (unsigned m = 0; scene.mMeshes && m < scene.mNumMeshes; ++m)
        for (unsigned f = 0; scene.mMeshes[m] && scene.mMeshes[m]->mFaces && f < scene.mMeshes[m]->mNumFaces; ++f)
            if (scene.mMeshes[m]->mFaces[f].mNumIndices >= 3) return false;
    return true;
}

// The importer with the steps' settings, reading through RegularFilesOnly,
// with a progress line for a large file on a terminal.
void setUp(Assimp::Importer& importer, const std::string& path, bool insideOnly) {
    // Meshes keep their own names and nodes, which may name the eyes.
    importer.SetPropertyBool(AI_CONFIG_PP_PTV_KEEP_HIERARCHY, true);
    std::error_code sizeError;
    if (std::filesystem::file_size(path, sizeError) > kProgressBytes && !sizeError && progressShown())
        importer.SetProgressHandler(new ReadProgress);  // the importer owns it
    importer.SetIOHandler(new RegularFilesOnly(path, insideOnly));  // the importer owns it
}

// Why the import failed, in the importer's words.
std::string importError(Assimp::Importer& importer) {
    std::string error = importer.GetErrorString();
    if (error.empty()) error = "the importer read no scene";
    return error;
}

// The file is read once, failed or not. A file of points or lines alone
// fails the validation, so it is told apart as it stands. The
// post-processing trusts its input: indices out of range, or a polygon
// larger than its format allows, would take it outside its tables. So the
// scene is then validated (the importer's own check, then ours for numbers
// that are not finite) before any step runs on it. Returns the processed
// scene; null with `error` set on a failure, or with it empty for a file of
// points or lines alone.
const aiScene* readScene(Assimp::Importer& importer, const std::string& path, std::string& error, Rotation& turn,
                         bool& ownExport, const std::function<void(const aiScene&)>& read) {
    // Points and lines stay (their faces are skipped when copied), so that a
    // file of nothing else is reported as having no triangles. Normals are
    // made by the converter where a mesh has none (the importer's own step
    // takes some formats' shared vertices amiss).
    // Identical vertices are joined as the mesh is copied (copyMesh): the
    // importer's own step for it takes longer than the rest of the import.
    const unsigned steps = aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_SortByPType |
                           aiProcess_GenUVCoords | aiProcess_TransformUVCoords;
    auto unread = [&](const aiScene* scene) {
        if (scene && scene->mRootNode) return false;
        error = importError(importer);
        return true;
    };
    const aiScene* scene = importer.ReadFile(path, 0);
    if (unread(scene)) return nullptr;
    if (read) read(*scene);
    if (hasNoTriangles(*scene)) {
        error.clear();
        return nullptr;
    }
    scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
    if (unread(scene)) return nullptr;
    error = nonFiniteIn(*scene, false);
    if (!error.empty()) return nullptr;
    turn = importerTurn(*scene, path);
    ownExport = isOwnExport(*scene);
    scene = importer.ApplyPostProcessing(steps);
    if (unread(scene)) return nullptr;
    // Node transforms baked into the positions can still overflow.
    error = nonFiniteIn(*scene, true);
    if (!error.empty()) {
        error += " once the node transforms are applied";
        return nullptr;
    }
    return scene;
}

// A vertex as the converter keeps it, for joining identical ones: equal
// where every number is (so -0 is 0), hashed alike where equal.
struct VertexKey {
    float value[12];  // position, normal, texture coordinates, colour
    bool operator==(const VertexKey& other) const {
        for (int k = 0; k < 12; ++k)
            if (!(value[k] == other.value[k])) return false;
        return true;
    }
};

struct VertexHash {
    size_t operator()(const VertexKey& key) const {
        uint64_t h = 1469598103934665603ull;
        for (float v : key.value) {
            uint32_t bits = 0;
            const float zeroed = v == 0.0f ? 0.0f : v;
            std::memcpy(&bits, &zeroed, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
        return size_t(h ^ (h >> 29));
    }
};

// One mesh's triangles (its points and lines left out) and vertices, with
// usable normals. The importer's vertices that are identical in all the
// converter keeps of them are one vertex, the first met, in the importer's
// order: faces share their corners as the file shares them.
SourceMesh copyMesh(const aiMesh& source, int material, const std::vector<std::string>& nodes) {
    SourceMesh mesh;
    mesh.material = material;
    mesh.hasUvs = source.HasTextureCoords(0);
    mesh.name = source.mName.C_Str();
    mesh.nodes = nodes;
    mesh.storedNormals = source.HasNormals();
    const bool colours = source.HasVertexColors(0);
    std::vector<uint32_t> joined(source.mNumVertices);
    // A file's corners are mostly its vertices over again, several each.
    NumberedKeys<VertexKey, VertexHash> met(source.mNumVertices / 4);
    for (unsigned v = 0; v < source.mNumVertices; ++v) {
        SourceVertex out;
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
        // Vertex colours as a texture can hold them: within 0..1, and white
        // where the file's number is not one.
        std::array<float, 4> colour = {1, 1, 1, 1};
        if (colours) {
            const aiColor4D& c = source.mColors[0][v];
            const float channels[4] = {c.r, c.g, c.b, c.a};
            for (int k = 0; k < 4; ++k)
                colour[size_t(k)] = std::isfinite(channels[k]) ? std::clamp(channels[k], 0.0f, 1.0f) : 1.0f;
        }
        VertexKey key;
        std::copy_n(out.position, 3, key.value);
        std::copy_n(out.normal, 3, key.value + 3);
        std::copy_n(out.uv, 2, key.value + 6);
        std::copy_n(colour.data(), 4, key.value + 8);
        bool added = false;
        joined[v] = met.add(key, added);
        if (!added) continue;
        mesh.vertices.push_back(out);
        if (colours) mesh.colors.push_back(colour);
    }
    mesh.indices.reserve(size_t(source.mNumFaces) * 3);
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
        const aiFace& face = source.mFaces[f];
        if (face.mNumIndices != 3) continue;
        for (unsigned k = 0; k < 3; ++k) mesh.indices.push_back(joined[face.mIndices[k]]);
    }
    if (!mesh.indices.empty()) repairNormals(mesh);
    return mesh;
}

// Whether the scene's triangles, or the distinct positions of their
// corners, are more than the format holds unsimplified; counted only where
// there are corners enough for that to be likely (a mesh has about one
// position for every six corners, two triangles to a position). The
// positions are counted as the converter counts them on its copy, on
// threads, each taking those whose hash falls to it.
bool countedPastTheFormat(const aiScene& scene, SourceModel::Counts& counts) {
    int64_t faces = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        for (unsigned f = 0; f < scene.mMeshes[m]->mNumFaces; ++f) faces += scene.mMeshes[m]->mFaces[f].mNumIndices == 3;
    const size_t corners = size_t(faces) * 3;
    if (faces <= maxFaces() && corners <= 6 * kMaxPositions) return false;
    const unsigned shares = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<size_t> found(shares, 0);
    auto count = [&](unsigned share) {
        DistinctPositions distinct(corners / 6 / shares + 16);
        for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
            const aiMesh& mesh = *scene.mMeshes[m];
            for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
                const aiFace& face = mesh.mFaces[f];
                if (face.mNumIndices != 3) continue;
                for (unsigned k = 0; k < 3; ++k) {
                    const float* p = &mesh.mVertices[face.mIndices[k]].x;
                    if ((PositionHash()(keyOf(p)) >> 40) % shares == share) distinct.add(p);
                }
            }
        }
        found[share] = distinct.count();
    };
    std::vector<std::thread> threads;
    for (unsigned share = 1; share < shares; ++share) {
        try {
            threads.emplace_back(count, share);
        } catch (const std::system_error&) {
            count(share);  // no thread to be had: counted here
        }
    }
    count(0);
    for (std::thread& thread : threads) thread.join();
    size_t positions = 0;
    for (size_t n : found) positions += n;
    if (faces <= maxFaces() && positions <= kMaxPositions) return false;
    counts = {true, faces, positions};
    return true;
}

void copyScene(const aiScene& scene, const std::string& path, SourceModel& model, bool withMeshes) {
    model.folder = std::filesystem::path(path).parent_path().string();
    model.path = path;
    model.metadataUp = axisSetting(scene, "UpAxis", "UpAxisSign");
    model.metadataFront = axisSetting(scene, "FrontAxis", "FrontAxisSign");
    const std::vector<std::vector<std::string>> nodes = meshNodes(scene);
    model.materials.resize(std::max(1u, scene.mNumMaterials));
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) readMaterial(scene, *scene.mMaterials[i], model.materials[i]);
    for (unsigned m = 0; withMeshes && m < scene.mNumMeshes; ++m) {
        const aiMesh& source = *scene.mMeshes[m];
        const int material = source.mMaterialIndex < model.materials.size() ? int(source.mMaterialIndex) : 0;
        SourceMesh mesh = copyMesh(source, material, nodes[m]);
        if (!mesh.indices.empty()) model.meshes.push_back(std::move(mesh));
    }
    model.tallyMaterials();
}

// importModel's work, in whichever process runs it, with `importer`, which
// holds the scene it read (glTF's own reader needs none).
bool importWith(Assimp::Importer& importer, const std::string& path, SourceModel& model, std::string& error,
                bool insideOnly, bool countPastTheFormat, const std::function<void(const aiScene&)>& read = {}) {
    if (isGltfFile(path)) return importGltf(path, model, error, insideOnly);
    setUp(importer, path, insideOnly);
    const SourceFiles& files = static_cast<const RegularFilesOnly*>(importer.GetIOHandler())->files();
    Rotation turn;
    bool ownExport = false;
    const aiScene* scene = readScene(importer, path, error, turn, ownExport, read);
    if (!scene) {
        if (!error.empty()) outsideFiles(files, false, model, error);
        return error.empty();
    }
    copyScene(*scene, path, model, !(countPastTheFormat && countedPastTheFormat(*scene, model.counted)));
    model.importTurn = turn;
    model.ownExport = ownExport;
    model.openedFiles = files.openedFiles();
    outsideFiles(files, true, model, error);
    return true;
}

bool importInThisProcess(const std::string& path, SourceModel& model, std::string& error, const ImportLimits& limits) {
    Assimp::Importer importer;
    return importWith(importer, path, model, error, limits.insideOnly, limits.countPastTheFormat);
}

}  // namespace

bool importModel(const std::string& path, SourceModel& model, std::string& error, const ImportLimits& limits) {
    // The importer's own loaders can crash on a broken file before anything
    // of ours sees it: it runs in a child process, which hands the model
    // back through a pipe, so a crash there is a refused file here.
    bool ok = false;
    bool received = false;
    platform::ChildOptions options = importChildOptions(limits);
    long child = 0;
    options.started = [&](long id) {
        child = id;
        endOnSignal(id);
    };
    const platform::ChildEnd end = platform::runInChildProcess(
        [&](std::FILE* out) {
            // The child ends as soon as the model is sent, and this process
            // waits for that end: the importer's scene and the copy are left
            // to the child's end, not freed piece by piece before it.
            auto* importer = new Assimp::Importer;
            auto* imported = new SourceModel;
            std::string why;
            ModelPipe pipe(out);
            bool sent = false;
            const bool done = importWith(*importer, path, *imported, why, limits.insideOnly, limits.countPastTheFormat,
                                         [&](const aiScene& scene) {
                pipe.putImages(&scene);
                sent = true;
            });
            if (!sent) pipe.putImages(nullptr);
            pipe.put(done);
            pipe.put(why);
            // A failed import still names what it read outside the folder.
            pipe.model(*imported, true);
            return pipe.ok();
        },
        [&](std::FILE* in) {
            ModelPipe pipe(in);
            std::vector<std::vector<uint8_t>> images = pipe.getImages();
            if (!images.empty()) model.earlyImages = std::make_shared<EarlyImages>(std::move(images));
            pipe.get(ok);
            pipe.get(error);
            if (pipe.ok()) pipe.model(model, false);
            received = pipe.ok();
        },
        options);
    forgetChildOnSignal(child);
    if (!end.started) return importInThisProcess(path, model, error, limits);
    if (std::string refused = importRefusal(end, limits); !refused.empty()) {
        model = SourceModel();
        error = refused;
        return false;
    }
    if (end.crashed) {
        model = SourceModel();
        error = "the importer crashed on the file (" + end.fault + ")";
        return false;
    }
    if (!received || end.status != 0) {
        model = SourceModel();
        if (error.empty()) error = "the importer ended without handing over the model";
        return false;
    }
    return ok;
}
