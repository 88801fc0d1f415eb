// The glTF import in the test's process: each encoding of the synthetic
// head read into the source model, its eyes' texture coordinates at the
// iris, its faces wound outwards, colours, samplers, node names and eye
// bones as the file holds them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "tests/support/gltf_bytes.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"
#include "tools/arg_convert/import.h"
#include "tools/arg_convert/texture_paths.h"

namespace {

using gltf_bytes::Encoding;

// The inner braces of a row fill the TableRow base, which holds its name; the encoding and the
// direction follow.
struct ImportRow : TableRow {
    Encoding encoding;
    int front;  // the sign of z the face looks along
};

// The same checks run on all the rows, so an encoding may change how the head is stored but not
// what is read. The VRM 0 row alone looks along minus z.
const ImportRow kImports[] = {
    {{"float attributes in a glb"}, Encoding::floats, 1},
    {{"quantized attributes beside a gltf"}, Encoding::quantized, 1},
    {{"a texture transform in data URIs"}, Encoding::textureTransform, 1},
    {{"meshopt compressed views"}, Encoding::meshopt, 1},
    {{"Draco compressed primitives"}, Encoding::draco, 1},
    {{"vertex colours and samplers"}, Encoding::colors, 1},
    {{"node transforms with a mirrored eye"}, Encoding::transforms, 1},
    {{"sparse texture coordinates"}, Encoding::sparse, 1},
    {{"triangle strips and fans"}, Encoding::stripsAndFans, 1},
    {{"a VRM 0 avatar facing minus z"}, Encoding::vrm0, -1},
    {{"a VRM 1 avatar"}, Encoding::vrm1, 1},
};

// Writes the files of one encoding into `dir` and imports the main one. The caller owns `dir` and
// gets `path` back, so both can still be used once the model is read.
SourceModel imported(Encoding encoding, TempDir& dir, std::string& path) {
    const gltf_bytes::Files files = gltf_bytes::headFile(encoding);
    for (const auto& [name, bytes] : files.files) dir.write(name, bytes);
    path = dir.file(files.name);
    SourceModel model;
    std::string error;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function that returns a model. After a failure the callers get whatever was read.
    EXPECT_TRUE(importModel(path, model, error)) << error;
    return model;
}

// Tells the eyes by their texture, not their name: in this head the skin has none.
bool isEyeMesh(const SourceModel& model, const SourceMesh& mesh) {
    return !model.materials[size_t(mesh.material)].texture.empty();
}

// Adds nothing to the base; it exists to hand the row to TEST_P.
class GltfImport : public testing::TestWithParam<ImportRow> {};

TEST_P(GltfImport, ReadsTheHeadAsTheFileHoldsIt) {
    const ImportRow& row = GetParam();
    TempDir dir;
    std::string path;
    const SourceModel model = imported(row.encoding, dir, path);
    int eyes = 0;
    for (const SourceMesh& mesh : model.meshes) {
        ASSERT_FALSE(mesh.indices.empty());
        Vec3 centre;
        // The mean of the vertices, a point inside the part, from which the faces below are judged
        // to look outwards.
        for (const SourceVertex& v : mesh.vertices)
            centre = centre + Vec3{v.position[0], v.position[1], v.position[2]} * (1.0 / double(mesh.vertices.size()));
        // Every face wound counter-clockwise seen from outside the part.
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const float* a = mesh.vertices[mesh.indices[t]].position;
            const float* b = mesh.vertices[mesh.indices[t + 1]].position;
            const float* c = mesh.vertices[mesh.indices[t + 2]].position;
            const Vec3 pa{a[0], a[1], a[2]}, pb{b[0], b[1], b[2]}, pc{c[0], c[1], c[2]};
            // By the right-hand rule this points towards a viewer who sees the corners run
            // counter-clockwise. It must agree with the direction from the part's centre to the
            // middle of the face.
            const Vec3 n = cross(pb - pa, pc - pa);
            // The length of n is twice the area, measured against the squared edge so that the
            // size of the part does not matter. The added 1e-12 catches corners that coincide,
            // where both sides would be 0 and the face would wrongly fail.
            if (length(n) < 1e-9 * length(pb - pa) * length(pb - pa) + 1e-12) continue;  // a pole's sliver
            EXPECT_GT(dot(n, (pa + pb + pc) * (1.0 / 3) - centre), 0) << mesh.name << " face " << t / 3;
        }
        if (!isEyeMesh(model, mesh)) continue;
        ++eyes;
        ASSERT_TRUE(mesh.hasUvs) << mesh.name;
        // The vertex that looks furthest ahead lies at the iris, the texture's
        // middle (v counted up from the image's bottom row).
        size_t ahead = 0;
        // Multiplying by the sign turns the search for the largest z into one for the smallest
        // when the face looks along minus z.
        for (size_t v = 0; v < mesh.vertices.size(); ++v)
            if (row.front * mesh.vertices[v].position[2] > row.front * mesh.vertices[ahead].position[2]) ahead = v;
        EXPECT_NEAR(mesh.vertices[ahead].uv[0], 0.5, 0.01) << mesh.name;
        EXPECT_NEAR(mesh.vertices[ahead].uv[1], 0.5, 0.01) << mesh.name;
        EXPECT_TRUE(mesh.storedNormals);
    }
    // Without this count the eye checks would pass unnoticed if no mesh came out textured.
    EXPECT_EQ(eyes, 2);
}

// One test for each row, named from the row's text.
INSTANTIATE_TEST_SUITE_P(Encodings, GltfImport, testing::ValuesIn(kImports), RowNamedByWhat());

TEST(GltfImport, KeepsVertexColoursAndTheSamplersWrapModes) {
    TempDir dir;
    std::string path;
    const SourceModel model = imported(Encoding::colors, dir, path);
    ASSERT_FALSE(model.meshes.empty());
    const SourceMesh& skull = model.meshes[0];
    // Makes sure the first mesh is the skin before its colours are judged.
    ASSERT_EQ(model.materials[size_t(skull.material)].name, "skin");
    ASSERT_EQ(skull.colors.size(), skull.vertices.size());
    for (size_t v = 0; v < skull.vertices.size(); ++v) {
        const float* n = skull.vertices[v].normal;
        // Red follows the x of the vertex's own normal: -1 gives 0, 0 gives 128 / 255 and 1 gives
        // 255 / 255. Colours handed to the wrong vertices would therefore show. The tolerance of
        // 0.01 is about two and a half steps of a byte.
        EXPECT_NEAR(skull.colors[v][0], std::lround(127.5f + 127.5f * n[0]) / 255.0, 0.01) << v;
        EXPECT_FLOAT_EQ(skull.colors[v][1], 200 / 255.0f) << v;
        EXPECT_FLOAT_EQ(skull.colors[v][3], 1.0f) << v;
    }
    for (const SourceMesh& mesh : model.meshes)
        if (mesh.name != "skull") {
            // A mesh without colours in the file keeps an empty list; it is not filled with white.
            EXPECT_TRUE(mesh.colors.empty()) << mesh.name;
        }
    for (const SourceMaterial& material : model.materials) {
        if (material.texture.empty()) continue;
        // The two directions differ, so swapping them would fail.
        EXPECT_EQ(material.wrap[0], TextureWrap::clamp);
        EXPECT_EQ(material.wrap[1], TextureWrap::mirror);
        EXPECT_TRUE(material.embedded);
    }
}

TEST(GltfImport, NamesEachMeshsNodesNearestFirstAndTheFilesItRead) {
    TempDir dir;
    std::string path;
    const SourceModel model = imported(Encoding::quantized, dir, path);
    std::vector<std::vector<std::string>> nodes;
    for (const SourceMesh& mesh : model.meshes) nodes.push_back(mesh.nodes);
    // The mesh's own node comes first, then its parent. The order of the meshes is compared as
    // well.
    const std::vector<std::vector<std::string>> expected = {
        {"skull", "head"}, {"nose", "head"}, {"left_eye", "head"}, {"right_eye", "head"}};
    EXPECT_EQ(nodes, expected);
    // The buffer by its decoded name; the image is left to the texture search.
    EXPECT_EQ(model.openedFiles, (std::vector<std::string>{canonicalPath(path), canonicalPath(dir.file("head data.bin"))}));
    for (const SourceMaterial& material : model.materials)
        if (!material.texture.empty()) {
            // Unlike the buffer's name, the image's is still as the file writes it, with %20 for
            // the space.
            EXPECT_EQ(material.texture, "iris%20map.png");
        }
}

// A humanoid's eye bones mark the meshes they hold, whatever the names say.
TEST(GltfImport, MarksTheMeshesOfAHumanoidsEyeBones) {
    for (Encoding encoding : {Encoding::vrm0, Encoding::vrm1}) {
        TempDir dir;
        std::string path;
        const SourceModel model = imported(encoding, dir, path);
        // The sign of z the avatar looks along, which also swaps the side of x its left eye is on.
        const float facing = encoding == Encoding::vrm0 ? -1.0f : 1.0f;
        int marked = 0;
        for (const SourceMesh& mesh : model.meshes) {
            // Zero means that no eye bone holds the mesh, so it must not be one of the textured
            // eyes.
            if (mesh.eyeBone == 0) {
                EXPECT_FALSE(isEyeMesh(model, mesh)) << mesh.name;
                continue;
            }
            // The sign of eyeBone tells the side, negative for the left eye. Facing +z the left
            // eye has x > 0, and facing -z it has x < 0, so facing * x is positive both times and
            // -eyeBone must be too.
            ++marked;
            EXPECT_TRUE(isEyeMesh(model, mesh)) << mesh.name;
            // The subject's left eye is on its left: +x facing +z.
            EXPECT_GT(float(-mesh.eyeBone) * facing * mesh.vertices[0].position[0], 0) << mesh.name;
        }
        EXPECT_EQ(marked, 2);
        // Axis 2 is z: the front read from the file's metadata must agree with the way the avatar
        // faces.
        EXPECT_EQ(model.metadataFront.axis, 2);
        EXPECT_EQ(model.metadataFront.sign, int(facing));
    }
}

}  // namespace
