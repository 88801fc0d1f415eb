// arg-export as a user runs it: the demo head and byte-built folders written
// to each main format and read back with the importer, textures against what
// the viewer's loader uploads, the round trip through arg-convert, and the
// exported .glb in another renderer against headview-shot's picture.
#include <GL/gl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <assimp/GltfMaterial.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "io/file_stream.h"
#include "model/model.h"
#include "tests/cli/cli_support.h"
#include "tests/support/gl_context.h"
#include "tests/support/table_rows.h"
#include "textures/texture_loader.h"

namespace {

using fixture::kNarrow;
using fixture::kWide;

// A face over three corners with texture coordinates and normals that may
// differ from corner to corner.
fixture::FaceFields exportFace(int16_t material, std::array<uint16_t, 3> corners,
                               std::array<float, 6> texCoords = {0, 0, 1, 0, 0, 1},
                               std::array<float, 9> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1}) {
    // meshFace() builds the face from the material, corners and texture coordinates; only the
    // normals are then replaced, so whatever else that helper sets stays as it is.
    fixture::FaceFields f = fixture::meshFace(material, corners, texCoords);
    f.normals = normals;
    return f;
}

// The mesh section alone, with `textureEntries` entries.
Bytes meshBytes(const std::vector<fixture::FaceFields>& faces, const std::vector<std::array<float, 3>>& vertices,
                int textureEntries, uint32_t version = kWide) {
    // Fields not set here keep the defaults of fixture::MeshFile. Vertices are not checked against
    // the faces, which lets a test name a corner outside the table on purpose.
    fixture::MeshFile m;
    m.version = version;
    m.faces = faces;
    m.vertices = vertices;
    m.textureEntries = textureEntries;
    return fixture::meshFile(m);
}

// The build passes in the paths of the programs under test as macros, so the tests run those
// binaries as separate processes and do not call into their code.
const std::string kExport = ARG_EXPORT_BINARY;
const std::string kConvert = ARG_CONVERT_BINARY;
const std::string kShot = HEADVIEW_SHOT_BINARY;
const std::string kMakeDemo = MAKE_DEMO_HEAD_BINARY;

// The two eyes' pivots and tilts, as the viewer turns them.
struct EyeCase {
    // Name of the node that carries the eye in formats that keep eyes as parts of their own;
    // looked up with findNode().
    const char* node;
    double pivot[3];
    // In degrees, about the axis (0, 1, 1).
    double tilt;
};
// An eye's position in this array is also its material index: 0 for the left eye, 1 for the right.
// Tests rely on that when they look up drawn.at(eye), so the two rows must keep their order.
const EyeCase kEyes[2] = {{"left_eye", {33.962811, 40.770615, 35.0}, -9.0},
                          {"right_eye", {-36.21793, 39.562206, 35.0}, 9.0}};

// ---- Folders ----

// The demo head, written once for the whole program.
const std::string& demoFolder() {
    // The folder has to be constructed before the status, whose initialiser writes into it. Both
    // are function statics, so make-demo-head runs once, while the check below runs on each call
    // and a failed start shows in every test that asks for the folder.
    static TempDir dir;
    static const int status = runTool(kMakeDemo, {dir.path()}).status;
    EXPECT_EQ(status, 0);
    return dir.path();
}

// 4 by 2 texels, each byte different, so that a flipped row or a swapped
// channel shows.
Bytes rampTga(uint8_t imageType, uint8_t depth, uint8_t first) {
    // The ramp is as long as the pixel data: 4 * 2 * 32 / 8 = 32 bytes at 32 bits, 24 bytes at 24
    // bits and 8 bytes at 8 bits.
    return tgaHeader(imageType, 4, 2, depth).ramp(size_t(4 * 2 * depth / 8), first);
}

// Two eyes (one sharing a vertex with the head), a square of material 2 and
// a triangle of material 3, with normals and texture coordinates that differ
// from corner to corner; textures of 32, 24 and 8 bits.
void writeRiggedFolder(const TempDir& folder, uint32_t version) {
    // 0.6 and 0.8 make unit normals, since 0.36 + 0.64 = 1. Normalising them on the way out or
    // back therefore changes nothing beyond rounding, and the close comparison in near() stays
    // meaningful.
    const float s = 0.6f, c = 0.8f;
    // Vertex 2 is used by materials 1, 2 and 3 with different normals and texture coordinates, so
    // an exporter that kept one set per vertex would be caught. The last face ties the right eye
    // to the head through that vertex.
    std::vector<fixture::FaceFields> faces = {
        exportFace(2, {0, 1, 2}, {0, 0, 1, 0, 1, 1}, {0, 0, 1, s, 0, c, 0, s, c}),
        exportFace(2, {0, 2, 3}, {0, 0, 1, 1, 0, 1}, {0, 0, 1, 0, s, c, -s, 0, c}),
        exportFace(3, {1, 4, 2}, {0.25f, 0, 0.75f, 0.5f, 0.5f, 1}, {s, 0, c, s, 0, c, 0, 0, 1}),
        exportFace(0, {5, 6, 7}, {0.1f, 0.2f, 0.9f, 0.2f, 0.5f, 0.8f}, {0, 0, 1, 0, s, c, s, 0, c}),
        exportFace(1, {8, 9, 10}, {0.1f, 0.1f, 0.9f, 0.1f, 0.5f, 0.9f}, {0, 0, 1, -s, 0, c, 0, -s, c}),
        exportFace(1, {8, 2, 9}, {0.1f, 0.1f, 0.3f, 0.3f, 0.9f, 0.1f}, {0, 0, 1, 0, 0, 1, 0, 0, 1}),
    };
    // Vertices 5 to 7 lie around the left eye's pivot and 8 to 10 around the right eye's. The
    // head's square spans -100 to 100, far from both pivots, so a mesh moved by the wrong pivot
    // cannot match by chance.
    const std::vector<std::array<float, 3>> vertices = {
        {-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}, {150, -50, -10},
        {28, 36, 40},    {40, 36, 40},   {34, 46, 38},  {-42, 35, 40},  {-30, 35, 40}, {-36, 45, 38},
    };
    // Four texture entries, one for each file written below: material m draws with 3ds_tez(m +
    // 1).tga, so materials 0 to 3 all have an image.
    folder.write("head7.arg", meshBytes(faces, vertices, 4, version).data());
    // The only texture with an alpha channel. The alpha cut-off test expects material 0, and no
    // other, to be masked because of it.
    folder.write("3ds_tez1.tga", rampTga(kImageTypeTrueColour, 32, 10).data());
    folder.write("3ds_tez2.tga", rampTga(kImageTypeTrueColour, 24, 50).data());
    // Grey with 8 bits, for material 2: it exercises the luminance branch of uploaded() and the
    // round trip's check that a grey image comes back grey.
    folder.write("3ds_tez3.tga", rampTga(kImageTypeGrey, 8, 90).data());
    folder.write("3ds_tez4.tga", rampTga(kImageTypeTrueColour, 24, 130).data());
}

ToolRun exportFolder(const std::string& folder, const std::string& out, std::vector<std::string> options = {}) {
    // The folder and the output come first and the options follow, so an option that takes a
    // value, such as {"--yaw", "10"}, must be given as two neighbouring entries.
    std::vector<std::string> args = {folder, out};
    args.insert(args.end(), options.begin(), options.end());
    return runTool(kExport, args);
}

// ---- What the viewer draws ----

struct Corner {
    float p[3], n[3], uv[2];
};
using DrawnFace = std::array<Corner, 3>;
using FacesByMaterial = std::map<int, std::vector<DrawnFace>>;

void unit(float n[3]) {
    // A zero normal has no direction; it is left at zero, as dividing by its length would give
    // NaN, and NaN slips through the greater-than tests in near().
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0)
        for (int c = 0; c < 3; ++c) n[c] /= length;
}

// The faces the viewer draws of a folder that loads, by material index.
FacesByMaterial drawnFaces(const std::string& folder, int* loadResult = nullptr) {
    FacesByMaterial faces;
    Model model;
    InputFileStream in((folder + "/head7.arg").c_str());
    // A file that cannot be opened gives -1 here without calling load(). A caller that passes
    // `loadResult` can tell a failed load from a model that loads and draws nothing; others get an
    // empty map in both cases.
    const int result = in.isOpen() ? model.load(in) : -1;
    if (loadResult) *loadResult = result;
    if (result != 0) return faces;
    const MeshGeometry& g = model.mesh.geometry;
    for (int32_t i = 0; i < g.numFaces; ++i) {
        const Face& f = g.faces[i];
        // A face that names vertices outside the table is left out before its indices are used;
        // this also keeps the lookup below within the vertex array.
        if (!g.hasVertices(f)) continue;
        DrawnFace face;
        for (int k = 0; k < 3; ++k) {
            // Positions come from the shared vertex table, but normals and texture coordinates
            // belong to the face's corner. Two faces that meet at a vertex may therefore give
            // different Corners for it.
            const Vertex& v = g.vertices[f.vertexIndices[k]];
            face[size_t(k)] = {{v.x, v.y, v.z},
                               {f.cornerNormals[k][0], f.cornerNormals[k][1], f.cornerNormals[k][2]},
                               {f.cornerTexCoords[k][0], f.cornerTexCoords[k][1]}};
            // Normalised so that a comparison looks at the direction alone: a normal of (0, 0, 2)
            // in one file and (0, 0, 1) in another count as the same.
            unit(face[size_t(k)].n);
        }
        // The key is the index as stored, sign and all. Material 256 gets its own entry here and
        // is not merged with 0, even though the exporter hangs both from the left eye.
        faces[f.materialIndex].push_back(face);
    }
    return faces;
}

// Corners are compared in order, so a face whose winding is reversed or whose first corner has
// moved counts as different. Positions may differ by 2e-3, normals by 1e-4 and texture coordinates
// by 1e-5 in each component.
bool near(const DrawnFace& a, const DrawnFace& b) {
    for (size_t k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) {
            if (std::fabs(a[k].p[c] - b[k].p[c]) > 2e-3f || std::fabs(a[k].n[c] - b[k].n[c]) > 1e-4f) return false;
            // The test on `c` keeps the third pass away from `uv`, which has two elements where
            // positions and normals have three.
            if (c < 2 && std::fabs(a[k].uv[c] - b[k].uv[c]) > 1e-5f) return false;
        }
    return true;
}

// Faces of `got` that have no match in `want` (each matched once), material
// by material; empty when both draw the same.
std::string differences(const FacesByMaterial& want, const FacesByMaterial& got) {
    std::string out;
    for (const auto& [material, wanted] : want) {
        auto found = got.find(material);
        const size_t count = found == got.end() ? 0 : found->second.size();
        // With unequal counts the pairing below would only add noise, so the counts are reported
        // and the material is done. With equal counts, every wanted face left without a partner
        // also means a surplus face in `got`, so checking one direction is enough.
        if (count != wanted.size()) {
            out += "material_" + std::to_string(material) + ": " + std::to_string(count) + " faces, not " +
                   std::to_string(wanted.size()) + "\n";
            continue;
        }
        // Sorted by the x of the first corner, so that a wanted face is compared with the few
        // faces at about the same x instead of with all of them; the demo head makes the full
        // comparison costly.
        std::multimap<float, const DrawnFace*> byX;
        for (const DrawnFace& face : found->second) byX.emplace(face[0].p[0], &face);
        size_t unmatched = 0;
        for (const DrawnFace& face : wanted) {
            // The window of 3e-3 each way is wider than the 2e-3 that near() allows, so no face it
            // would accept falls outside the search. For an x of 10, the candidates run from 9.997
            // to 10.003.
            auto at = byX.lower_bound(face[0].p[0] - 3e-3f);
            for (; at != byX.end() && at->first <= face[0].p[0] + 3e-3f; ++at)
                if (near(face, *at->second)) break;
            // The loop stops either at a match, still inside the window, or at the first face past
            // it. Repeating the window test tells the two apart, and the end check must come first
            // because end() has no key to read.
            if (at != byX.end() && at->first <= face[0].p[0] + 3e-3f)
                byX.erase(at);
            else
                ++unmatched;
        }
        if (unmatched) out += "material_" + std::to_string(material) + ": " + std::to_string(unmatched) + " faces differ\n";
    }
    // The loop above walks the wanted materials only; one that exists solely in `got` is found
    // here.
    for (const auto& entry : got)
        if (!want.count(entry.first)) out += "material_" + std::to_string(entry.first) + " is new\n";
    return out;
}

// ---- Textures ----

struct Rgba {
    // A default value, 0 by 0 without texels, stands for "no image". Callers check that the width
    // is above 0 first, since two missing images would compare as equal.
    int width = 0, height = 0;
    std::vector<uint8_t> texels;  // row 0 is t = 0
    // The size is compared as well as the bytes: 4 by 2 and 2 by 4 texels hold the same number of
    // bytes.
    bool operator==(const Rgba& o) const { return width == o.width && height == o.height && texels == o.texels; }
};

// The image the viewer's loader uploads from a TGA file, read back from
// OpenGL; empty when it uploads none. Needs a current context.
Rgba uploaded(const std::string& tga) {
    Rgba image;
    TextureLoader loader;
    // Zero or a negative result counts as nothing uploaded, and the empty image is returned
    // without touching OpenGL further.
    const int name = loader.loadTexture(tga);
    if (name <= 0) return image;
    glBindTexture(GL_TEXTURE_2D, GLuint(name));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &image.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &image.height);
    const size_t count = size_t(image.width) * size_t(image.height);
    image.texels.resize(count * 4);
    // The default alignment of 4 pads each row that is read back. A grey image 5 texels wide would
    // then take 8 bytes a row and run past a buffer sized for 5.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLint luminance = 0;
    // The internal format decides how to read back: a luminance size of 0 means a colour format,
    // which can be fetched as RGBA directly.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_LUMINANCE_SIZE, &luminance);
    if (luminance == 0) {
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.texels.data());
        return image;
    }
    // Read back as RGBA, a grey texture gives its grey as red only; a face
    // samples it as grey in all three.
    std::vector<uint8_t> grey(count);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, grey.data());
    for (size_t i = 0; i < count; ++i) {
        // The grey is spread over red, green and blue with full alpha. That is also what fromPng()
        // yields for an opaque grey PNG, so the two can be compared byte for byte.
        std::fill_n(&image.texels[i * 4], 3, grey[i]);
        image.texels[i * 4 + 3] = 255;
    }
    return image;
}

// A PNG (top row first) decoded to the viewer's row order.
Rgba fromPng(const stbi_uc* png, size_t size) {
    Rgba image;
    int channels = 0;
    // The final 4 asks for RGBA whatever the file holds: a PNG without alpha gets 255 in that
    // channel, and a grey one gets its value in all three colours.
    unsigned char* data = stbi_load_from_memory(png, int(size), &image.width, &image.height, &channels, 4);
    if (!data) return {};
    image.texels.resize(size_t(image.width) * size_t(image.height) * 4);
    const size_t stride = size_t(image.width) * 4;
    // PNG rows run from the top and the viewer's from the bottom, so the order is reversed. In an
    // image of 2 rows, row 0 is copied from decoded row 1 and row 1 from decoded row 0.
    for (int row = 0; row < image.height; ++row)
        std::copy(data + size_t(image.height - 1 - row) * stride, data + size_t(image.height - row) * stride,
                  image.texels.begin() + long(size_t(row) * stride));
    stbi_image_free(data);
    return image;
}

// The image a material of a read-back scene shows: embedded, or a file
// beside `scenePath`.
Rgba materialImage(const aiScene& scene, const aiMaterial& material, const std::string& scenePath) {
    aiString path;
    // The importer files the image under diffuse or base colour depending on the format, so either
    // is accepted. A material with neither is plain and gives the empty image.
    if (material.GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS &&
        material.GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS)
        return {};
    if (const aiTexture* embedded = scene.GetEmbeddedTexture(path.C_Str())) {
        // In the importer's convention a height of 0 marks a compressed file held in memory, with
        // the width as its length in bytes. Any other height means raw texels, which are not PNG
        // data and so count as no image.
        if (embedded->mHeight != 0) return {};
        return fromPng(reinterpret_cast<const stbi_uc*>(embedded->pcData), embedded->mWidth);
    }
    // A texture that is not embedded is named relative to the scene file, so the path is joined to
    // that file's folder and not to the test's working directory.
    const std::vector<uint8_t> file = readWholeFile((std::filesystem::path(scenePath).parent_path() / path.C_Str()).string());
    return fromPng(file.data(), file.size());
}

// ---- Read back ----

struct ReadBack {
    // The importer owns the scene and frees it when it is destroyed. Keeping both in one object
    // means the scene pointer, and every node, mesh and material taken from it, lasts exactly as
    // long as the ReadBack.
    Assimp::Importer importer;
    const aiScene* scene = nullptr;
};

std::unique_ptr<ReadBack> readBack(const std::string& path, unsigned steps = 0) {
    auto back = std::make_unique<ReadBack>();
    // ReadFile() returns null on failure, with the reason in GetErrorString(); tests assert on
    // `scene` before using it. With `steps` at 0 the node tree stays as imported, which the
    // lookups by node name need.
    back->scene = back->importer.ReadFile(path, steps);
    return back;
}

// Searches depth first and returns the first node with exactly this name, or null; a null start is
// allowed.
const aiNode* findNode(const aiNode* node, const std::string& name) {
    if (!node) return nullptr;
    if (name == node->mName.C_Str()) return node;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        if (const aiNode* found = findNode(node->mChildren[i], name)) return found;
    return nullptr;
}

const aiMaterial* materialNamed(const aiScene& scene, const std::string& name) {
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
        aiString got;
        // Names are compared in full. "material 1" must not find a material called "material 10".
        if (scene.mMaterials[i]->Get(AI_MATKEY_NAME, got) == AI_SUCCESS && name == got.C_Str()) return scene.mMaterials[i];
    }
    return nullptr;
}

// Goes through the scene's mesh list and so counts a mesh once, however many nodes refer to it;
// facesUnder() counts by node instead.
int64_t faceCount(const aiScene& scene) {
    int64_t count = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) count += scene.mMeshes[m]->mNumFaces;
    return count;
}

// Adds the faces of the node's own meshes to those of all its descendants, since a format may hang
// the mesh on the named node or on a child of it.
int64_t facesUnder(const aiScene& scene, const aiNode& node) {
    int64_t count = 0;
    for (unsigned m = 0; m < node.mNumMeshes; ++m) count += scene.mMeshes[node.mMeshes[m]]->mNumFaces;
    for (unsigned c = 0; c < node.mNumChildren; ++c) count += facesUnder(scene, *node.mChildren[c]);
    return count;
}

// The result is a number of faces, one for each DrawnFace, in spite of the name. It is what
// faceCount() and the tool's "N faces" message are compared with.
int64_t corners(const FacesByMaterial& faces) {
    int64_t count = 0;
    for (const auto& entry : faces) count += int64_t(entry.second.size());
    return count;
}

// ---- Tests ----

enum class EyeParts { none, objects, pivots };
struct MainFormatRow : TableRow {  // the output file
    // Decides which of three checks the eyes get: that no such node exists, that an object is
    // followed by its group, or that the node has the right position and rotation.
    EyeParts eyes;  // the eyes as parts of their own (named), and nodes at their pivots
    bool textures;  // carries materials with textures
    int up;         // the axis the head stands along, as read back: 1 for y, 2 for z
};
// The inherited `what` serves both as the output file's name, whose extension picks the format,
// and as the name of the test case.
const MainFormatRow kMainFormats[] = {
    {"head.glb", EyeParts::pivots, true, 1},  {"head.gltf", EyeParts::pivots, true, 1},
    {"head.dae", EyeParts::pivots, true, 1},  {"head.obj", EyeParts::objects, true, 1},
    {"head.ply", EyeParts::none, false, 2},   {"head.stl", EyeParts::none, false, 2}};

// The least and greatest coordinate along each axis of a read-back scene's
// meshes, as they stand in it (node transforms applied).
std::array<std::array<float, 2>, 3> extents(const aiScene& scene) {
    std::array<std::array<float, 2>, 3> range;
    // Each range starts inverted, so the first vertex sets both ends; a scene without vertices
    // keeps the inverted range and fails a comparison with real limits.
    for (auto& axis : range) axis = {1e30f, -1e30f};
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        for (unsigned v = 0; v < scene.mMeshes[m]->mNumVertices; ++v)
            for (unsigned c = 0; c < 3; ++c) {
                // Vertex positions are read as they are stored in the meshes. Node transforms
                // count only because the caller reads the scene with
                // aiProcess_PreTransformVertices; without that step the eyes would be measured in
                // their own frames.
                range[c][0] = std::min(range[c][0], scene.mMeshes[m]->mVertices[v][c]);
                range[c][1] = std::max(range[c][1], scene.mMeshes[m]->mVertices[v][c]);
            }
    return range;
}

class MainFormats : public testing::TestWithParam<MainFormatRow> {};

TEST_P(MainFormats, ReadBackWithTheFacesAndTheEyeNodes) {
    const std::string& demo = demoFolder();
    const FacesByMaterial drawn = drawnFaces(demo);
    // An empty map would let the counts below agree at zero, so the test stops if the demo head
    // itself did not load.
    ASSERT_FALSE(drawn.empty());
    const MainFormatRow& format = GetParam();
    TempDir out;
    const std::string path = out.file(format.what);
    const ToolRun run = exportFolder(demo, path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, std::to_string(corners(drawn)) + " faces")) << run.out;
    EXPECT_TRUE(contains(run.out, "not exported: 7 attribute sets")) << run.out;
    const auto back = readBack(path);
    ASSERT_NE(back->scene, nullptr) << back->importer.GetErrorString();
    EXPECT_EQ(faceCount(*back->scene), corners(drawn));
    for (const EyeCase& eye : kEyes) {
        SCOPED_TRACE(eye.node);
        const aiNode* node = findNode(back->scene->mRootNode, eye.node);
        if (format.eyes == EyeParts::none) {
            // PLY and STL hold no named parts, so finding an eye node would mean that the table is
            // out of date.
            EXPECT_EQ(node, nullptr);
            continue;
        }
        ASSERT_NE(node, nullptr);
        if (format.eyes == EyeParts::objects) {
            // An object of its own; the importer makes each group an object
            // too, so the eye's group follows it (Blender's stage imports
            // the eye as one part with its faces).
            const aiNode& root = *back->scene->mRootNode;
            const aiNode* const* end = root.mChildren + root.mNumChildren;
            const aiNode* const* at = std::find(const_cast<const aiNode* const*>(root.mChildren), end, node);
            // find() returns `end` when the eye is not a direct child of the root, and the eye may
            // also be the last child. Both are caught here, before at[1] is read.
            ASSERT_LT(at + 1, end);
            // The distance from the start of kEyes is the eye's index, 0 or 1, and that is its
            // material as well.
            EXPECT_EQ(facesUnder(*back->scene, *at[1]), int64_t(drawn.at(int(&eye - kEyes)).size()));
            continue;
        }
        aiVector3D scaling, position;
        aiQuaternion rotation;
        // Splits the node's matrix into parts, so that pivot and tilt are checked separately and a
        // failure says which of them is off.
        node->mTransformation.Decompose(scaling, rotation, position);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(position[unsigned(c)], eye.pivot[c], 1e-4);
        // The tilt about (0, 1, 1): a quaternion of half its angle.
        const double half = eye.tilt / 2 * M_PI / 180;
        // For the left eye's -9 degrees, half is -4.5: w is cos(4.5) = 0.9969, and y and z are
        // each sin(-4.5) / sqrt(2) = -0.0555. The axis (0, 1, 1) has no x part and its length is
        // the square root of 2, hence the divisor.
        EXPECT_NEAR(rotation.w, std::cos(half), 1e-6);
        EXPECT_NEAR(rotation.x, 0, 1e-6);
        EXPECT_NEAR(rotation.y, std::sin(half) / std::sqrt(2.0), 1e-6);
        EXPECT_NEAR(rotation.z, std::sin(half) / std::sqrt(2.0), 1e-6);
    }
    // Upright in the format's axes: the head's height along its up, its
    // face (the greatest z the viewer draws) to the front, -y for z up.
    float low = 1e30f, high = -1e30f, nose = -1e30f;
    // Only materials above 1, the head's, set these limits, whereas extents() measures the whole
    // scene, eyes included. The comparison holds as long as the demo's eyes lie within the head's
    // own bounds.
    for (const auto& [material, faces] : drawn)
        for (const DrawnFace& face : faces)
            for (const Corner& corner : face)
                if (material > 1) {
                    low = std::min(low, corner.p[1]);
                    high = std::max(high, corner.p[1]);
                    nose = std::max(nose, corner.p[2]);
                }
    // A second read is needed because this step bakes node transforms into the vertices and
    // collapses the tree; the eye nodes checked above would not survive it.
    const auto placed = readBack(path, aiProcess_PreTransformVertices);
    ASSERT_NE(placed->scene, nullptr);
    const auto range = extents(*placed->scene);
    EXPECT_NEAR(range[size_t(format.up)][0], low, 0.01);
    EXPECT_NEAR(range[size_t(format.up)][1], high, 0.01);
    // In the Z-up formats a viewer's point (x, y, z) is expected at (x, -z, y). The greatest z,
    // the nose, therefore becomes the least y; in the Y-up formats it stays the greatest z.
    if (format.up == 2)
        EXPECT_NEAR(range[1][0], -nose, 0.01);
    else
        EXPECT_NEAR(range[2][1], nose, 0.01);
    if (format.textures) {
        const aiMaterial* skin = materialNamed(*back->scene, "material 2");
        ASSERT_NE(skin, nullptr);
        // A width above 0 shows that the image was found, embedded or beside the file, and
        // decoded. Its texels are compared in a test of their own.
        EXPECT_GT(materialImage(*back->scene, *skin, path).width, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(ArgExport, MainFormats, testing::ValuesIn(kMainFormats), RowNamedByWhat());

TEST(ArgExport, EyeMeshesSitAtTheirPivotUntilTheirNodeTurnsThem) {
    TempDir folder, out;
    writeRiggedFolder(folder, kWide);
    const FacesByMaterial drawn = drawnFaces(folder.path());
    const std::string path = out.file("rig.glb");
    ASSERT_EQ(exportFolder(folder.path(), path).status, 0);
    const auto back = readBack(path);
    ASSERT_NE(back->scene, nullptr);
    for (int eye = 0; eye < 2; ++eye) {
        SCOPED_TRACE(kEyes[eye].node);
        const aiNode* node = findNode(back->scene->mRootNode, kEyes[eye].node);
        ASSERT_NE(node, nullptr);
        // The expected shape is an eye node with a single child that holds a single mesh. Checking
        // this first makes the two index-0 lookups below valid.
        ASSERT_EQ(node->mNumChildren, 1u);
        const aiNode* child = node->mChildren[0];
        ASSERT_EQ(child->mNumMeshes, 1u);
        const aiMesh& mesh = *back->scene->mMeshes[child->mMeshes[0]];
        // The mesh in the node's frame is the file's eye less the pivot.
        const DrawnFace& first = drawn.at(eye).front();
        // Vertex order may change on export, so each corner is searched for. The left eye's first
        // corner, (28, 36, 40), should be stored as (-5.962811, -4.770615, 5), its distance from
        // the pivot with no tilt applied; the tilt belongs to the node.
        for (const Corner& corner : first) {
            bool found = false;
            for (unsigned v = 0; v < mesh.mNumVertices && !found; ++v)
                found = std::fabs(mesh.mVertices[v].x + kEyes[eye].pivot[0] - corner.p[0]) < 1e-4 &&
                        std::fabs(mesh.mVertices[v].y + kEyes[eye].pivot[1] - corner.p[1]) < 1e-4 &&
                        std::fabs(mesh.mVertices[v].z + kEyes[eye].pivot[2] - corner.p[2]) < 1e-4;
            EXPECT_TRUE(found) << corner.p[0] << ", " << corner.p[1] << ", " << corner.p[2];
        }
    }
}

TEST(ArgExport, TexturesAreThePixelsTheViewerUploadsWithItsAlphaCutOff) {
    TempDir folder, out;
    writeRiggedFolder(folder, kWide);
    // Opens the OpenGL context that uploaded() needs, so it has to exist before the first call and
    // stay alive through the loops.
    GlWindow window;
    for (const char* file : {"tex.glb", "tex.obj", "tex.gltf"}) {
        SCOPED_TRACE(file);
        const std::string path = out.file(file);
        ASSERT_EQ(exportFolder(folder.path(), path).status, 0);
        const auto back = readBack(path);
        ASSERT_NE(back->scene, nullptr) << back->importer.GetErrorString();
        for (int material = 0; material < 4; ++material) {
            SCOPED_TRACE(material);
            const aiMaterial* m = materialNamed(*back->scene, "material " + std::to_string(material));
            ASSERT_NE(m, nullptr);
            // The viewer numbers its files from 1 and materials from 0, so material 0 is compared
            // with 3ds_tez1.tga. The width check that follows keeps two missing images from
            // passing as equal.
            const Rgba viewer = uploaded(folder.file("3ds_tez" + std::to_string(material + 1) + ".tga"));
            ASSERT_GT(viewer.width, 0);
            EXPECT_TRUE(materialImage(*back->scene, *m, path) == viewer);
            // The alpha mode and cut-off are glTF properties, so the OBJ is checked for its texels
            // only.
            if (std::string(file) == "tex.obj") continue;
            // Only the 32-bit texture has alpha to test.
            aiString mode;
            float cutoff = 0;
            const bool masked = m->Get(AI_MATKEY_GLTF_ALPHAMODE, mode) == AI_SUCCESS && mode == aiString("MASK");
            EXPECT_EQ(masked, material == 0);
            if (masked) {
                ASSERT_EQ(m->Get(AI_MATKEY_GLTF_ALPHACUTOFF, cutoff), AI_SUCCESS);
                // The cut-off is read only when the mode is MASK, as it has no effect in the other
                // modes.
                EXPECT_FLOAT_EQ(cutoff, 0.1f);
            }
        }
    }
}

TEST(ArgExport, SlotsTheViewerLeavesWithoutAnImageGivePlainMaterials) {
    const struct {
        const char* name;
        int16_t material;
        // Number of entries written to the mesh file. Material 2 needs the third entry, so 3
        // covers it and 2 leaves its slot out.
        int textureEntries;
        // Selects what is written as 3ds_tez3.tga: null writes no file, the slot's own name a
        // run-length encoded image, "short" an image with too few bytes, and an empty string a
        // complete image, so that the texture entries or the material alone are at fault.
        const char* slotFile;  // written with a bad image, when given
        const char* warning;
    } kCases[] = {
        {"missing file", 2, 3, nullptr, "3ds_tez3.tga: cannot be opened"},
        {"run-length encoded", 2, 3, "3ds_tez3.tga", "run-length encoded"},
        {"pixels cut short", 2, 3, "short", "pixel data is shorter"},
        {"slot past the texture entries", 2, 2, "", "so the viewer does not load 3ds_tez3.tga"},
        {"texture name 0", -1, 3, "", "bind texture name 0, which no texture slot fills"},
        {"texture name 10", 9, 3, "", "bind texture name 10, which no texture slot fills"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir folder, out;
        folder.write("head7.arg", squareFile(c.textureEntries, c.material).data());
        const std::string slot = "3ds_tez3.tga";
        // The packet byte 0x83 means a run of 3 + 1 = 4 pixels, all of the 2 by 2 image. The data
        // is complete, so the image can only be refused for its encoding. The "short" branch below
        // gives 3 of the 12 bytes needed.
        if (c.slotFile && std::string(c.slotFile) == slot)
            folder.write(slot, tgaHeader(kImageTypeRunLength, 2, 2, 24).raw({0x83, 1, 2, 3}).data());
        else if (c.slotFile && std::string(c.slotFile) == "short")
            folder.write(slot, tgaHeader(kImageTypeTrueColour, 2, 2, 24).raw({1, 2, 3}).data());
        else if (c.slotFile)
            folder.write(slot, solidTga(2, 2, 24, 255, 0, 0).data());
        const std::string path = out.file("plain.glb");
        const ToolRun run = exportFolder(folder.path(), path);
        // A texture that cannot be used is a warning and not a failure: the export must still
        // succeed and write the faces.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.err, "warning: ")) << run.err;
        EXPECT_TRUE(contains(run.err, c.warning)) << run.err;
        EXPECT_TRUE(contains(run.out, "plain material")) << run.out;
        const auto back = readBack(path);
        ASSERT_NE(back->scene, nullptr);
        // The material's name carries the index from the file, so -1 is expected as "material -1".
        const aiMaterial* m = materialNamed(*back->scene, "material " + std::to_string(c.material));
        ASSERT_NE(m, nullptr);
        // Both texture types are counted, for the same reason that materialImage() looks at both.
        EXPECT_EQ(m->GetTextureCount(aiTextureType_DIFFUSE) + m->GetTextureCount(aiTextureType_BASE_COLOR), 0u);
    }
}

TEST(ArgExport, EightBitAliasesOfTheEyesHangFromTheEyeNodes) {
    const struct {
        int16_t material;
        // Only the low 8 bits choose the eye: 256 is 0x100 and -256 is 0xFF00 in 16 bits, both
        // with a low byte of 0, while 257 has 1. 255 is neither 0 nor 1 and belongs to the head.
        const char* node;  // or null for the head
    } kCases[] = {{0, "left_eye"}, {256, "left_eye"}, {-256, "left_eye"}, {1, "right_eye"},
                  {257, "right_eye"}, {2, nullptr}, {255, nullptr}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.material);
        TempDir folder, out;
        folder.write("head7.arg", squareFile(3, c.material).data());
        const std::string path = out.file("alias.gltf");
        ASSERT_EQ(exportFolder(folder.path(), path).status, 0);
        const auto back = readBack(path);
        ASSERT_NE(back->scene, nullptr);
        // The node's name keeps the full index, so an alias remains distinct from the eye it hangs
        // with.
        const aiNode* mesh = findNode(back->scene->mRootNode, "material_index_" + std::to_string(c.material));
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->mParent, nullptr);
        EXPECT_EQ(std::string(mesh->mParent->mName.C_Str()), c.node ? c.node : "head");
    }
}

TEST(ArgExport, ExportsOnlyTheFacesTheViewerDraws) {
    TempDir folder, out;
    const fixture::FaceFields good = exportFace(2, {0, 1, 2});
    // Vertex 7 lies outside a table of three, so the viewer skips this face. It stands between two
    // good ones, to show that the export goes on after it.
    const fixture::FaceFields outside = exportFace(2, {0, 1, 7});
    // The same good face is written twice and both copies are expected back: duplicates are not
    // merged.
    folder.write("head7.arg", meshBytes({good, outside, good}, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, 3).data());
    const std::string path = out.file("some.glb");
    const ToolRun run = exportFolder(folder.path(), path, {"--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "1 face names vertices outside the vertex table")) << run.err;
    // With exceptions turned off, malformed text yields a discarded value, which the assertion
    // reports together with the output.
    const nlohmann::json summary = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << run.out;
    // The default of -1 can never be a count, so a missing key fails the check instead of passing
    // unnoticed.
    EXPECT_EQ(summary.value("faces", -1), 2);
    EXPECT_EQ(summary.value("skippedFaces", -1), 1);
    const auto back = readBack(path);
    ASSERT_NE(back->scene, nullptr);
    EXPECT_EQ(faceCount(*back->scene), 2);
}

TEST(ArgExport, APoseIsBakedIntoThePositions) {
    // A point 100 units out along x and one along y, turned as the viewer's
    // head matrix turns them (rotations by -yaw about y, -pitch about x).
    const double r30 = 100 * std::cos(M_PI / 6), h30 = 50;
    // A pitch of 15 turns (0, 100, 0) into (0, 96.6, -25.9), so a positive pitch moves the top of
    // the head backwards.
    const double r15 = 100 * std::cos(M_PI / 12), h15 = 100 * std::sin(M_PI / 12);
    // Besides yaw 45, which must end like yaw 30, pitch -40 must end like -10: M_PI / 18 is 10
    // degrees, which puts the point at (0, 98.5, 17.4).
    const struct {
        const char* yaw;
        const char* pitch;
        std::array<float, 3> from;
        std::array<double, 3> to;
    } kCases[] = {
        {"30", "0", {100, 0, 0}, {r30, 0, h30}},
        {"45", "0", {100, 0, 0}, {r30, 0, h30}},  // clamped to the arrows' limit
        {"0", "15", {0, 100, 0}, {0, r15, -h15}},
        {"0", "-40", {0, 100, 0}, {0, 100 * std::cos(M_PI / 18), 100 * std::sin(M_PI / 18)}},
        {"0", "0", {0, 100, 0}, {0, 100, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.yaw) + " " + c.pitch);
        TempDir folder, out;
        const fixture::FaceFields face = exportFace(2, {0, 1, 2});
        // The point under test is the first vertex; the origin and (0, 0, 1) only complete the
        // triangle. No case expects its point near either of these once turned.
        folder.write("head7.arg", meshBytes({face}, {c.from, {0, 0, 0}, {0, 0, 1}}, 3).data());
        const std::string path = out.file("posed.glb");
        const ToolRun run = exportFolder(folder.path(), path, {"--yaw=" + std::string(c.yaw), "--pitch=" + std::string(c.pitch)});
        ASSERT_EQ(run.status, 0) << run.err;
        // Node transforms are folded in on reading, so the positions compared are those in the
        // scene as a whole.
        const auto back = readBack(path, aiProcess_PreTransformVertices);
        ASSERT_NE(back->scene, nullptr);
        ASSERT_EQ(back->scene->mNumMeshes, 1u);
        const aiMesh& mesh = *back->scene->mMeshes[0];
        bool found = false;
        for (unsigned v = 0; v < mesh.mNumVertices && !found; ++v)
            found = std::fabs(mesh.mVertices[v].x - c.to[0]) < 1e-3 && std::fabs(mesh.mVertices[v].y - c.to[1]) < 1e-3 &&
                    std::fabs(mesh.mVertices[v].z - c.to[2]) < 1e-3;
        EXPECT_TRUE(found);
    }
}

// The JSON of a written .gltf, or of a .glb's first chunk.
nlohmann::json gltfJson(const std::string& path) {
    const std::vector<uint8_t> bytes = readWholeFile(path);
    if (path.size() > 4 && path.substr(path.size() - 4) == ".glb") {
        // A .glb starts with a 12-byte header, then the first chunk's 4-byte length and 4-byte
        // type, so its JSON begins at byte 20. A shorter file gives a null value, which the
        // callers' checks refuse.
        if (bytes.size() < 20) return nlohmann::json();
        uint32_t length = 0;
        // memcpy avoids a misaligned read and takes the bytes in the host's order. glTF stores
        // them little-endian, so this needs a little-endian machine.
        std::memcpy(&length, &bytes[12], 4);
        // A length that reaches past the end of the file is refused before it is used to form the
        // end iterator.
        if (20 + size_t(length) > bytes.size()) return nlohmann::json();
        return nlohmann::json::parse(bytes.begin() + 20, bytes.begin() + 20 + long(length), nullptr, false);
    }
    return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

// A value of the form <NAME ...>VALUE</NAME> in XML text, or NaN.
double xmlValue(const std::string& text, const std::string& name) {
    // Finds the first tag that begins with `name`, attributes or not, so a longer tag with the
    // same beginning would match too.
    const size_t open = text.find("<" + name);
    // When the tag is missing, npos is passed on unchanged, so that one test covers both a missing
    // tag and one that never closes.
    const size_t start = open == std::string::npos ? open : text.find('>', open);
    if (start == std::string::npos) return std::nan("");
    // strtod() stops at the "<" of the closing tag, so the value need not be cut out first.
    return std::strtod(text.c_str() + start + 1, nullptr);
}

TEST(ArgExport, TheCameraIsWrittenOnlyWhereTheFormatHoldsOne) {
    // The viewer's view: 70 degrees from top to bottom, in radians here, and a window of 1280 by
    // 1024, an aspect of 1.25.
    const double vertical = 70 * M_PI / 180, aspect = 1280.0 / 1024.0;
    const struct {
        const char* file;
        bool camera;
    } kCases[] = {{"cam.glb", true}, {"cam.gltf", true}, {"cam.dae", true},   {"cam.obj", false},
                  {"cam.ply", false}, {"cam.stl", false}, {"cam.html", false}};
    TempDir folder;
    writeRiggedFolder(folder, kWide);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        TempDir out;
        const std::string path = out.file(c.file);
        const ToolRun run = exportFolder(folder.path(), path, {"--camera"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(contains(run.out, "camera: node \"camera\", the viewer's fixed view"), c.camera) << run.out;
        // Drops "cam." and leaves the extension. The next line turns it into the format's id,
        // which the warning names: glb becomes glb2, gltf becomes gltf2 and dae becomes collada,
        // while the others are the same.
        const std::string format = std::string(c.file).substr(4);
        const std::string id = format == "glb" ? "glb2" : format == "gltf" ? "gltf2" : format == "dae" ? "collada" : format;
        // The warning has to appear exactly where no camera is written; a camera that goes missing
        // without a word would fail here.
        EXPECT_EQ(contains(run.err, "warning: --camera: the " + id + " format holds no camera, so none is written"),
                  !c.camera)
            << run.err;
        const ToolRun json = exportFolder(folder.path(), path, {"--camera", "--json"});
        ASSERT_EQ(json.status, 0) << json.err;
        const nlohmann::json summary = nlohmann::json::parse(json.out, nullptr, false);
        ASSERT_FALSE(summary.is_discarded()) << json.out;
        // The default is the opposite of what is expected, so a summary without the key fails in
        // both directions.
        EXPECT_EQ(summary.value("camera", !c.camera), c.camera);
        if (!c.camera) continue;
        if (format == "dae") {
            // Collada's xfov is the whole horizontal angle, in degrees.
            const std::vector<uint8_t> bytes = readWholeFile(path);
            const std::string text(bytes.begin(), bytes.end());
            const double xfov = xmlValue(text, "xfov") * M_PI / 180;
            EXPECT_NEAR(xmlValue(text, "aspect_ratio"), aspect, 1e-6);
            // The horizontal angle follows from the vertical through the tangent of the half
            // angle: tan(35) * 1.25 = 0.875, whose arctangent is 41.2 degrees, so about 82.4 in
            // all. Scaling the angle itself by 1.25 would give 87.5.
            EXPECT_NEAR(xfov, 2 * std::atan(std::tan(vertical / 2) * aspect), 1e-6);
            // xmlValue() gives NaN for a tag that is absent, so this asserts that no yfov was
            // written next to the xfov and the aspect ratio.
            EXPECT_TRUE(std::isnan(xmlValue(text, "yfov"))) << "a yfov beside the xfov";
            continue;
        }
        const nlohmann::json gltf = gltfJson(path);
        ASSERT_TRUE(gltf.contains("cameras")) << gltf.dump();
        ASSERT_EQ(gltf["cameras"].size(), 1u);
        // glTF stores the vertical angle in radians, so it is compared without conversion. The
        // default of 0 makes a missing key fail.
        EXPECT_NEAR(gltf["cameras"][0]["perspective"].value("yfov", 0.0), vertical, 1e-9);
        EXPECT_NEAR(gltf["cameras"][0]["perspective"].value("aspectRatio", 0.0), aspect, 1e-9);
    }
}

// The names of the extensions that objects in a glTF document carry.
void extensionsCarried(const nlohmann::json& value, std::vector<std::string>& names) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Only an object under the key "extensions" counts. The lists "extensionsUsed" and
            // "extensionsRequired" have other keys, so a name that appears only there is not taken
            // as carried.
            if (it.key() == "extensions" && it->is_object())
                for (auto e = it->begin(); e != it->end(); ++e) names.push_back(e.key());
            // Goes on into every value, the extensions themselves included, since extensions can
            // be nested. A name found twice is listed twice, which does no harm to a search.
            extensionsCarried(*it, names);
        }
    } else if (value.is_array()) {
        for (const nlohmann::json& item : value) extensionsCarried(item, names);
    }
}

TEST(ArgExport, GltfListsOnlyTheExtensionsItUses) {
    TempDir folder;
    writeRiggedFolder(folder, kWide);
    // Plain, with a camera and with a pose: the three ways of exporting that could bring different
    // extensions into the file.
    const std::vector<std::vector<std::string>> kOptions = {{}, {"--camera"}, {"--yaw", "10"}};
    for (const char* file : {"ext.glb", "ext.gltf"})
        for (const auto& options : kOptions) {
            SCOPED_TRACE(std::string(file) + (options.empty() ? "" : " " + options[0]));
            TempDir out;
            const std::string path = out.file(file);
            ASSERT_EQ(exportFolder(folder.path(), path, options).status, 0);
            const nlohmann::json gltf = gltfJson(path);
            ASSERT_TRUE(gltf.is_object());
            std::vector<std::string> carried;
            extensionsCarried(gltf, carried);
            for (const char* list : {"extensionsUsed", "extensionsRequired"}) {
                // A file that uses no extensions may leave the list out altogether; a list that is
                // present must have entries and name only what some object carries.
                if (!gltf.contains(list)) continue;
                ASSERT_TRUE(gltf[list].is_array());
                EXPECT_FALSE(gltf[list].empty()) << list << " is there but empty";
                for (const auto& name : gltf[list])
                    EXPECT_NE(std::find(carried.begin(), carried.end(), name.get<std::string>()), carried.end())
                        << list << " names " << name << ", which nothing in the file uses";
            }
        }
}

// The folders exported and converted back: the demo head, and the rigged
// folder in each file version.
enum class RoundTripFolder { demo, wide, narrow };
struct RoundTripRow : TableRow {
    RoundTripFolder folder;
    // False runs arg-convert with nothing but its two paths, which must give the same result as
    // spelling the options out.
    bool options;  // the round trip's options, or none: arg-convert knows its own exports
};
const RoundTripRow kRoundTrips[] = {
    {"demo head, the round trip's options", RoundTripFolder::demo, true},
    {"demo head, no options", RoundTripFolder::demo, false},
    {"version 65538, the round trip's options", RoundTripFolder::wide, true},
    {"version 65538, no options", RoundTripFolder::wide, false},
    {"version 65537, the round trip's options", RoundTripFolder::narrow, true},
    {"version 65537, no options", RoundTripFolder::narrow, false},
};

class RoundTripThroughArgConvert : public testing::TestWithParam<RoundTripRow> {};

TEST_P(RoundTripThroughArgConvert, GivesBackTheDrawnFolder) {
    const RoundTripRow& c = GetParam();
    // Left empty for the demo head, which has a shared folder. It is declared here, outside the
    // `if`, so that a rigged folder lasts until the end of the test.
    TempDir rigged;
    if (c.folder != RoundTripFolder::demo)
        writeRiggedFolder(rigged, c.folder == RoundTripFolder::wide ? kWide : kNarrow);
    const std::string folder = c.folder == RoundTripFolder::demo ? demoFolder() : rigged.path();
    GlWindow window;
    std::vector<std::string> options;
    // These options keep arg-convert from changing the model: scale 1 and no centring leave the
    // positions alone, the eyes are named by material and turned back from their tilt, and the
    // normals are kept as they come.
    if (c.options)
        options = {"--eyes", "material 0,material 1", "--scale", "1", "--no-centre", "--untilt-eyes", "--keep-normals"};
    TempDir out;
    const std::string glb = out.file("head.glb"), again = out.file("again");
    ASSERT_EQ(exportFolder(folder, glb).status, 0);
    std::vector<std::string> args = {glb, again};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun convert = runTool(kConvert, args);
    ASSERT_EQ(convert.status, 0) << convert.err;
    // The message that the file was recognised is expected only without options, so this checks
    // that the no-options rows really take the automatic route.
    EXPECT_EQ(contains(convert.out, "written by arg-export"), options.empty()) << convert.out;
    int loaded = -1;
    const FacesByMaterial before = drawnFaces(folder), after = drawnFaces(again, &loaded);
    // Checked before the comparison, because a folder that does not load and one that draws
    // nothing both give an empty map.
    ASSERT_EQ(loaded, 0);
    EXPECT_EQ(differences(before, after), "");
    // Compares the textures of those materials that some face draws with; index m goes with slot m
    // + 1.
    for (const auto& entry : before) {
        const std::string slot = "3ds_tez" + std::to_string(entry.first + 1) + ".tga";
        SCOPED_TRACE(slot);
        const Rgba original = uploaded(folder + "/" + slot);
        ASSERT_GT(original.width, 0);
        EXPECT_TRUE(uploaded(again + "/" + slot) == original);
        // Of the same image type and depth: a grey image stays grey.
        const std::vector<uint8_t> first = readWholeFile(folder + "/" + slot), back = readWholeFile(again + "/" + slot);
        // 18 bytes is the length of the fixed TGA header. Byte 2 holds the image type and byte 16
        // the bits per pixel, so both files must be at least that long before the two are read.
        ASSERT_GE(first.size(), 18u);
        ASSERT_GE(back.size(), 18u);
        EXPECT_EQ(back[2], first[2]);
        EXPECT_EQ(back[16], first[16]);
    }
}

INSTANTIATE_TEST_SUITE_P(ArgExport, RoundTripThroughArgConvert, testing::ValuesIn(kRoundTrips), RowNamedByWhat());

TEST(ArgExport, ReportsEachFailureWithItsStatus) {
    TempDir square, broken, none, out;
    writeSquareFolder(square);
    // A header whose tag is "xxxxx" with nothing behind it: the file can be read, but the model
    // does not load, which tells status 1 from the status 3 of a missing file.
    broken.write("head7.arg", fixture::modelHeader(kWide, "xxxxx").data());
    // This model loads, but its one face names vertices 5 to 7 in a table of one, so there is
    // nothing left to draw.
    none.write("head7.arg", meshBytes({exportFace(2, {5, 6, 7})}, {{0, 0, 0}}, 3).data());
    const struct {
        const char* name;
        std::vector<std::string> args;
        // 0 is success, 1 a model that cannot be exported, 2 wrong usage, 3 a model that cannot be
        // read and 4 an output that cannot be written.
        int status;
        const char* message;
    } kCases[] = {
        {"help", {"--help"}, 0, "Exit status"},
        {"version", {"--version"}, 0, "arg-export "},
        {"formats", {"--list-formats"}, 0, "glb2"},
        {"format by its id", {square.path(), out.file("a.model"), "--format", "obj"}, 0, "a.model: obj"},
        {"no output", {square.path()}, 2, "needs a model folder and an output file"},
        {"unknown option", {square.path(), out.file("a.glb"), "--shiny"}, 2, "--shiny"},
        {"unknown extension", {square.path(), out.file("a.nope")}, 2, "--format"},
        {"unknown format", {square.path(), out.file("a.glb"), "--format", "nope"}, 2, "no export format"},
        // Formats the exporter library offers that arg-export does not read back.
        {"pbrt by its extension", {square.path(), out.file("a.pbrt")}, 2, "no export format has the extension"},
        {"FBX by its extension", {square.path(), out.file("a.fbx")}, 2, "no export format has the extension"},
        {"X3D by its id", {square.path(), out.file("a.glb"), "--format", "x3d"}, 2, "no export format is named 'x3d'"},
        {"glTF 1 by its id", {square.path(), out.file("a.gltf"), "--format", "gltf"}, 2, "no export format is named"},
        {"binary STL by its id", {square.path(), out.file("a.stl"), "--format", "stlb"}, 2, "no export format is named"},
        {"no model", {out.file("nowhere"), out.file("a.glb")}, 3, "cannot read"},
        {"model does not load", {broken.path(), out.file("a.glb")}, 1, "does not load"},
        {"no face drawn", {none.path(), out.file("a.glb")}, 1, "draws no face"},
        {"cannot write", {square.path(), "/nonexistent/folder/a.glb"}, 4, "/nonexistent/folder/a.glb"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(kExport, c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // Both streams are searched, since help, version and results are ordinary output while
        // failures are messages.
        EXPECT_TRUE(contains(run.out + run.err, c.message)) << run.out << run.err;
    }
}

// The formats arg-export lists, each read back by arg-convert. A format that
// arg-convert does not read joins with a row that says so and a read-back
// test of its own.
struct ListedFormat {
    const char* id;
    const char* file;
    // Also decides whether the conversion back is given --eyes, which needs materials to name.
    bool flat;  // no materials: arg-convert finds no eyes by name
};
// The order matters: the test compares these ids, with "html" put in front, to the tool's list
// line by line. A new format needs its row at the matching place.
const ListedFormat kListedFormats[] = {{"glb2", "rig.glb", false}, {"gltf2", "rig.gltf", false},
                                       {"obj", "rig.obj", false},  {"collada", "rig.dae", false},
                                       {"ply", "rig.ply", true},   {"stl", "rig.stl", true}};

TEST(ArgExport, EveryListedFormatIsReadBackByArgConvert) {
    const ToolRun list = runTool(kExport, {"--list-formats"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::vector<std::string> listed;
    // Takes the first word of each line as the format's id. A last line without a newline still
    // counts: `end` is then npos, substr() takes the rest, and `at` moves to the end to stop the
    // loop.
    for (size_t at = 0; at < list.out.size();) {
        const size_t end = list.out.find('\n', at);
        const std::string line = list.out.substr(at, end - at);
        listed.push_back(line.substr(0, line.find(' ')));
        at = end == std::string::npos ? list.out.size() : end + 1;
    }
    // The web page is read back by a browser (web_page_test.cpp).
    std::vector<std::string> tested = {"html"};
    for (const ListedFormat& format : kListedFormats) tested.push_back(format.id);
    // Compared whole, so a format that is added, dropped or moved in the tool's list fails until
    // the table follows.
    EXPECT_EQ(listed, tested) << list.out;

    TempDir folder;
    writeRiggedFolder(folder, kWide);
    // The comparison uses the number of faces only, because without the round trip's options the
    // conversion may move or scale the model.
    const int64_t drawn = corners(drawnFaces(folder.path()));
    for (const ListedFormat& format : kListedFormats) {
        SCOPED_TRACE(format.id);
        TempDir out;
        const std::string file = out.file(format.file), again = out.file("again");
        const ToolRun run = exportFolder(folder.path(), file, {"--format", format.id});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> args = {file, again};
        if (!format.flat) args.insert(args.end(), {"--eyes", "material 0,material 1"});
        const ToolRun convert = runTool(kConvert, args);
        ASSERT_EQ(convert.status, 0) << convert.err;
        int loaded = -1;
        EXPECT_EQ(corners(drawnFaces(again, &loaded)), drawn);
        EXPECT_EQ(loaded, 0);
    }
}

// The extent of the head's faces (all but the eyes') along each axis, and
// how high up that extent its frontmost corner (the nose) sits.
struct HeadShape {
    // Inverted limits, so that the first corner sets them.
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    float noseHeight = 0;
};
HeadShape headShape(const FacesByMaterial& drawn) {
    HeadShape shape;
    float noseY = 0;
    for (const auto& [material, faces] : drawn)
        for (const DrawnFace& face : faces)
            for (const Corner& corner : face) {
                if (material <= 1) continue;
                // This test must come before the limits are updated below, since it compares with
                // the greatest z so far. It is strict, so among corners equally far forward the
                // first one gives the nose's height.
                if (corner.p[2] > shape.high[2]) noseY = corner.p[1];
                for (int c = 0; c < 3; ++c) {
                    shape.low[c] = std::min(shape.low[c], corner.p[c]);
                    shape.high[c] = std::max(shape.high[c], corner.p[c]);
                }
            }
    // A share of the head's height: 0 at the lowest corner, 1 at the highest. It needs a head of
    // some height, as the division has no guard of its own.
    shape.noseHeight = (noseY - shape.low[1]) / (shape.high[1] - shape.low[1]);
    return shape;
}

// STL and PLY hold no axes of their own: written Z-up as the common tools
// read them, they come back through arg-convert upright and facing the
// camera with no options.
TEST(ArgExport, FlatFormatsComeBackUprightWithNoOptions) {
    const std::string& demo = demoFolder();
    const HeadShape before = headShape(drawnFaces(demo));
    for (const char* name : {"head.ply", "head.stl"}) {
        SCOPED_TRACE(name);
        TempDir out;
        const std::string file = out.file(name), again = out.file("again");
        ASSERT_EQ(exportFolder(demo, file).status, 0);
        const ToolRun convert = runTool(kConvert, {file, again});
        ASSERT_EQ(convert.status, 0) << convert.err;
        const HeadShape after = headShape(drawnFaces(again));
        // Every extent is divided by the head's height, so a change of scale or position in the
        // conversion cancels out. A head that came back lying down or sideways would change these
        // ratios.
        const float tallBefore = before.high[1] - before.low[1], tallAfter = after.high[1] - after.low[1];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR((after.high[c] - after.low[c]) / tallAfter, (before.high[c] - before.low[c]) / tallBefore,
                        0.01)
                << "axis " << c;
        // The extents cannot tell a head from its mirror image or from one upside down; the height
        // of its frontmost corner catches a head turned over or facing away.
        EXPECT_NEAR(after.noseHeight, before.noseHeight, 0.02);
    }
}

// The names in a folder; with `hiddenOnly` those an export may leave beside
// its output: staging folders, temporaries.
std::vector<std::string> entriesOf(const std::string& folder, bool hiddenOnly = false) {
    std::vector<std::string> names;
    std::error_code error;
    // Through the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!hiddenOnly || name[0] == '.') names.push_back(name);
    }
    // The directory is read in no fixed order, so the names are sorted to make comparisons with a
    // list repeatable.
    std::sort(names.begin(), names.end());
    return names;
}
std::vector<std::string> hiddenEntries(const std::string& folder) { return entriesOf(folder, true); }

TEST(ArgExport, AnExporterThatCrashesIsAFailureWithNothingWritten) {
    TempDir square, out;
    writeSquareFolder(square);
    for (const char* file : {"a.glb", "a.obj"}) {
        SCOPED_TRACE(file);
        // A separate build of the tool whose exporter crashes. The child's crash must come back as
        // status 1 and a message from the parent, not as the end of the whole tool.
        const ToolRun run = runTool(ARG_EXPORT_CRASHING_BINARY, {square.path(), out.file(file)});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, "arg-export: " + square.path() + ": the exporter crashed while writing " +
                                          out.file(file) + " (Segmentation fault); nothing was written"))
            << run.err;
        // Lists every entry, hidden ones included, so neither a partial output nor a staging
        // folder may remain.
        EXPECT_EQ(entriesOf(out.path()), std::vector<std::string>{});
    }
}

// OUT's name goes into the names of the files beside it: one that those
// names cannot carry is refused before anything is written, and one that a
// reader could misread (an option's dash, leading spaces) still finds its
// textures.
TEST(ArgExport, OutNamesThatTheFormatCannotCarryAreRefusedAndTheRestKeepTheirTextures) {
    TempDir folder;
    writeRiggedFolder(folder, kWide);
    // The byte 0xff never occurs in UTF-8, and 0xc3 opens a two-byte sequence that the "." after
    // it cannot complete. Both are refused with the status for wrong usage.
    const struct {
        const char* name;
        const char* holds;
    } kRefused[] = {{"a\nb.obj", "a control character"},   {"a\rb.dae", "a control character"},
                    {"a\\b.gltf", "a backslash"},            {"a\\b.obj", "a backslash"},
                    {"a\xff.gltf", "bytes that are not UTF-8"}, {"a\xc3.dae", "bytes that are not UTF-8"}};
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const ToolRun run = exportFolder(folder.path(), out.file(c.name));
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(contains(run.err, std::string("its name holds ") + c.holds)) << run.err;
        EXPECT_EQ(entriesOf(out.path()), std::vector<std::string>{});
    }
    // The leading "./" keeps the argument itself from being read as an option, while the names
    // made from it still start with a dash or a space. A backslash is accepted for .glb although
    // it is refused for .gltf, as a .glb embeds its buffer and images.
    for (const char* name : {"./-.obj", "./ lead.obj", "./-x y.obj", "./-.gltf", "./-.dae", "a\\b.glb"}) {
        SCOPED_TRACE(name);
        TempDir out;
        // The last argument is the folder the tool runs in, which lets the output be given as a
        // relative name; the conversion runs there too and finds the same files.
        const ToolRun run = runTool(kExport, {folder.path(), name}, out.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const ToolRun convert = runTool(kConvert, {name, "again", "--eyes", "material 0,material 1"}, out.path());
        ASSERT_EQ(convert.status, 0) << convert.err;
        for (int material = 0; material < 4; ++material) {
            const std::string named = "material \"material " + std::to_string(material) + "\", ";
            // Formats with images beside the file report "texture", a .glb reports "embedded
            // texture"; either shows that the material found its image.
            EXPECT_TRUE(contains(convert.out, named + "texture ") || contains(convert.out, named + "embedded texture "))
                << convert.out;
        }
    }
}

// A .gltf names its buffer and images by URI: a name with characters a URI
// reserves ('#' ends the path, a space is no URI's) is percent-encoded
// there, and arg-convert finds the files again by the decoded names.
TEST(ArgExport, GltfUrisArePercentEncodedAndReadBack) {
    TempDir folder, out;
    writeRiggedFolder(folder, kWide);
    const ToolRun run = runTool(kExport, {folder.path(), "h#x y.gltf"}, out.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> bytes = readWholeFile(out.file("h#x y.gltf"));
    const nlohmann::json gltf = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    ASSERT_FALSE(gltf.is_discarded());
    ASSERT_EQ(gltf["buffers"].size(), 1u);
    // "#" becomes %23 and the space %20 in the URI, while the file on disk, looked for below,
    // keeps the plain name.
    EXPECT_EQ(gltf["buffers"][0]["uri"], "h%23x%20y.bin");
    ASSERT_GE(gltf["images"].size(), 1u);
    const std::vector<std::string> files = entriesOf(out.path());
    EXPECT_NE(std::find(files.begin(), files.end(), "h#x y.bin"), files.end());
    for (const nlohmann::json& image : gltf["images"]) {
        const std::string uri = image["uri"].get<std::string>();
        SCOPED_TRACE(uri);
        // rfind() with position 0 matches only at the start, so this is a test for the prefix.
        ASSERT_EQ(uri.rfind("h%23x%20y_3ds_tez", 0), 0u);
        // The encoded prefix is cut off and the plain one put in its place, which gives the name
        // the image must have on disk. The rest of the name needs no decoding.
        EXPECT_NE(std::find(files.begin(), files.end(), "h#x y_" + uri.substr(std::string("h%23x%20y_").size())),
                  files.end());
    }
    const ToolRun convert = runTool(kConvert, {"h#x y.gltf", "again", "--eyes", "material 0,material 1"}, out.path());
    ASSERT_EQ(convert.status, 0) << convert.err;
    for (int material = 0; material < 4; ++material)
        EXPECT_TRUE(contains(convert.out, "material \"material " + std::to_string(material) + "\", texture "))
            << convert.out;

    // A name that needs no encoding is left as the exporter wrote it.
    const ToolRun plain = runTool(kExport, {folder.path(), "plain.gltf"}, out.path());
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::vector<uint8_t> plainBytes = readWholeFile(out.file("plain.gltf"));
    // A name without reserved characters must come through unchanged.
    EXPECT_EQ(nlohmann::json::parse(plainBytes.begin(), plainBytes.end(), nullptr, false)["buffers"][0]["uri"],
              "plain.bin");
}

// The exporter's child waits in the staging folder; its parent is ended
// there by a signal. The staging folder goes with it: at once for the
// signals a program can handle, by the next export after SIGKILL.
TEST(ArgExport, StagingFoldersGoWhateverSignalEndsTheExport) {
    TempDir square;
    writeSquareFolder(square);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir out;
        ChildSetup setup;
        // Asks the test build's exporter to wait instead of crashing, so that the signal arrives
        // while the staging folder exists.
        setup.env = {{"HANG_EXPORTER", "1"}};
        ChildProcess exporter(ARG_EXPORT_CRASHING_BINARY, {square.path(), out.file("a.gltf")}, setup);
        // The staging folder is .arg-export-PID-XXXXXX, PID arg-export's own.
        std::string stage;
        int child = 0;
        // Looks every 10 ms for up to 20 seconds. The folder appears before the process number is
        // written into it, so an empty or missing exporter.pid reads as 0 and the wait goes on.
        for (int waited = 0; child == 0 && waited < 20000; waited += 10) {
            const std::vector<std::string> hidden = hiddenEntries(out.path());
            if (hidden.size() == 1) {
                stage = hidden[0];
                const std::vector<uint8_t> named = readWholeFile(out.file(stage + "/exporter.pid"));
                child = std::atoi(std::string(named.begin(), named.end()).c_str());
            }
            if (child == 0) usleep(10000);
        }
        // A child of 0 must not go further: kill(0, 0) asks about the test's own process group, so
        // the wait for the child's end would never see it gone.
        ASSERT_GT(child, 0) << "the exporter did not start: " << exporter.err();
        ASSERT_EQ(stage.rfind(".arg-export-", 0), 0u) << stage;
        // atoi() stops at the next dash, so ".arg-export-1234-ab" gives 1234. The prefix is
        // checked first, as the offset assumes it.
        const pid_t parent = pid_t(std::atoi(stage.c_str() + std::strlen(".arg-export-")));
        ASSERT_EQ(kill(parent, signal), 0);
        const int status = exporter.wait(20000);
        // The tool must end by the signal itself and not by an ordinary exit, even where it
        // handles the signal to clean up; whoever started it can then see why it stopped.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        // Its child is ended with it, and gone once the system has reaped it,
        // a moment after arg-export's own end.
        for (int waited = 0; kill(child, 0) == 0 && waited < 20000; waited += 10) usleep(10000);
        // SIGKILL cannot be handled, so here the staging folder must still be present after the
        // tool is gone, and the next export into the same folder must remove it.
        if (signal == SIGKILL) {
            // The next export clears what it left.
            EXPECT_EQ(hiddenEntries(out.path()), std::vector<std::string>{stage});
            ASSERT_EQ(exportFolder(square.path(), out.file("b.ply")).status, 0);
        }
        EXPECT_NE(kill(child, 0), 0) << "the exporter's process outlived arg-export";
        // Holds for all four signals: by now either the tool itself or the export that followed
        // has cleared the staging folder.
        EXPECT_EQ(hiddenEntries(out.path()), std::vector<std::string>{});
    }
}

// ---- Another renderer ----

struct Mask {
    int width = 0, height = 0;
    std::vector<bool> head;  // not the viewer's blue background
    // Does no bounds check; callers keep x and y inside the picture.
    bool at(int x, int y) const { return head[size_t(y) * size_t(width) + size_t(x)]; }
};

Mask silhouette(const std::string& png) {
    Mask mask;
    int channels = 0;
    unsigned char* data = stbi_load(png.c_str(), &mask.width, &mask.height, &channels, 3);
    // A picture that cannot be read leaves the size at 0 by 0, which the size assertions in the
    // test catch before any pixel is looked at.
    if (!data) return mask;
    for (int i = 0; i < mask.width * mask.height; ++i) {
        const unsigned char* p = data + size_t(i) * 3;
        // Pure blue is background, with a margin of 15 in each channel for rounding: (3, 0, 250)
        // is background and (20, 0, 255) is head.
        mask.head.push_back(!(p[0] < 16 && p[1] < 16 && p[2] > 239));
    }
    stbi_image_free(data);
    return mask;
}

// True when the pixel of one mask lies within `reach` pixels of a pixel of
// the same value in the other: an edge placed differently, not a shape.
bool nearSameValue(const Mask& a, const Mask& b, int x, int y, int reach) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const int u = x + dx, v = y + dy;
            // Neighbours outside the other picture are skipped, so a pixel at the border has fewer
            // chances to match. With a reach of 1 the search covers the 3 by 3 pixels around the
            // point.
            if (u >= 0 && v >= 0 && u < b.width && v < b.height && b.at(u, v) == a.at(x, y)) return true;
        }
    return false;
}

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    // The test is `<=` so that the last entry is followed by a final step past the end. For
    // "/bin:/usr/bin" the entries start at 0 and 5, and then start becomes 14, beyond the length
    // of 13.
    while (start <= dirs.size()) {
        // find() gives npos after the last colon; the minimum turns that into the end of the
        // string.
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

TEST(ArgExport, AnotherRendererShowsTheExportedHeadAsTheViewerDoes) {
    const std::string f3d = findOnPath("f3d");
    // The other renderer is optional on a test machine, so its absence skips the test and does not
    // fail it.
    if (f3d.empty()) GTEST_SKIP() << "f3d is not installed; the comparison with another renderer is skipped";
    const struct {
        const char* name;
        std::vector<std::string> pose;
    } kCases[] = {{"at rest", {}}, {"turned", {"--yaw", "25", "--pitch", "10"}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const std::string glb = out.file("head.glb");
        // The exported camera is what makes the pictures comparable; f3d is told below to look
        // through it by its index, 0.
        std::vector<std::string> options = {"--camera"};
        options.insert(options.end(), c.pose.begin(), c.pose.end());
        ASSERT_EQ(exportFolder(demoFolder(), glb, options).status, 0);
        // The viewer's window shape, at a quarter of its size.
        std::vector<std::string> shotArgs = {demoFolder(), out.file("viewer.png"), "--size", "320x256"};
        // headview-shot gets the same pose options as the export, so both pictures should show the
        // head turned alike.
        shotArgs.insert(shotArgs.end(), c.pose.begin(), c.pose.end());
        ASSERT_EQ(runTool(kShot, shotArgs).status, 0);
        // The background is set to the viewer's pure blue, since silhouette() tells head from
        // background by that colour alone. The resolution has to match the viewer's picture for a
        // comparison pixel by pixel.
        const ToolRun other = runTool(f3d, {glb, "--output", out.file("other.png"), "--resolution", "320,256",
                                            "--bg-color", "0,0,1", "--camera-index", "0"});
        ASSERT_EQ(other.status, 0) << other.err;
        const Mask viewer = silhouette(out.file("viewer.png")), shown = silhouette(out.file("other.png"));
        ASSERT_EQ(viewer.width, 320);
        ASSERT_EQ(shown.width, viewer.width);
        ASSERT_EQ(shown.height, viewer.height);
        // The same triangles through the same camera: the two renderers may
        // rasterise a pixel whose centre lies on an edge either way, and
        // nothing more. Measured here: 2 pixels at rest, 3 turned, of about
        // 15,700; the outline is some 900 pixels long, so half a percent of
        // the head still holds only edge pixels, while a wrong pose, camera
        // or eye tilt moves whole bands of it.
        int headPixels = 0, differing = 0, beyondAnEdge = 0;
        for (int y = 0; y < viewer.height; ++y)
            for (int x = 0; x < viewer.width; ++x) {
                headPixels += viewer.at(x, y);
                if (viewer.at(x, y) == shown.at(x, y)) continue;
                ++differing;
                // A differing pixel with no pixel of its own value next to it in the other picture
                // cannot be explained by an edge falling one pixel to the side.
                if (!nearSameValue(viewer, shown, x, y, 1)) ++beyondAnEdge;
            }
        // The head must fill more than a tenth of the picture, 8192 of 81920 pixels; otherwise two
        // blank pictures would agree perfectly and pass.
        EXPECT_GT(headPixels, viewer.width * viewer.height / 10);
        EXPECT_EQ(beyondAnEdge, 0);
        // With about 15,700 head pixels the limit is 78 differing ones.
        EXPECT_LT(differing, headPixels / 200) << differing << " of " << headPixels;
    }
}

}  // namespace
