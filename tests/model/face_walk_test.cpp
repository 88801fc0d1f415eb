// The walk over the faces the viewer draws, on small model files built byte
// by byte: which faces it visits and in what order, the texture name, slot
// and eye each binds, which it skips, and the corners it hands over.
#include "model/face_walk.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/model/load_bytes.h"
#include "tests/support/model_bytes.h"

namespace {

using namespace fixture;

// What one visit says, as the test expects it.
struct Visit {
    int32_t index;
    int16_t materialIndex;
    int textureName;
    int slot;
    int eye;  // -1 for the head
    bool drawn;
};

bool operator==(const Visit& a, const Visit& b) {
    return a.index == b.index && a.materialIndex == b.materialIndex && a.textureName == b.textureName &&
           a.slot == b.slot && a.eye == b.eye && a.drawn == b.drawn;
}

// GoogleTest finds this operator through the type's namespace and prints a mismatch as readable
// fields instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Visit& v) {
    return out << "{face " << v.index << ", material " << v.materialIndex << ", name " << v.textureName << ", slot "
               << v.slot << ", eye " << v.eye << (v.drawn ? ", drawn}" : ", skipped}");
}

// Keeps plain values only, so the result can be compared after the walk has ended.
Visit seen(const FaceVisit& face) {
    return {face.index, face.materialIndex, face.textureName, face.slot, face.eye, face.drawn};
}

// A face over the given corners; its material index is what the case varies.
FaceFields faceOf(int16_t materialIndex, std::array<uint16_t, 3> corners = {0, 1, 2}) {
    FaceFields f;
    f.materialIndex = materialIndex;
    f.corners = corners;
    return f;
}

const std::vector<std::array<float, 3>> kThreeVertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};

struct WalkCase {
    const char* what;
    std::vector<FaceFields> faces;
    std::vector<std::array<float, 3>> vertices;
    int textureEntries;
    // May be negative or larger than the table; the walk has to clamp it, not its caller.
    int32_t faceCount;  // what the walk is asked for
    std::vector<Visit> visits;
};

// The name is the low byte of material index + 1, the slot is the name - 1, and the eye is the
// slot when that is 0 or 1, otherwise -1. Index -2 gives -1, whose low byte is 255, so slot 254
// and no eye; 257 gives 258, low byte 2, so slot 1 and eye 1; -32768 gives -32767, low byte 1, so
// slot 0 and eye 0. A name of 0 leaves slot -1.
const WalkCase kCases[] = {
    {"head and eyes in table order",
     {faceOf(2), faceOf(0), faceOf(1), faceOf(3)},
     kThreeVertices,
     4,
     4,
     {{0, 2, 3, 2, -1, true}, {1, 0, 1, 0, 0, true}, {2, 1, 2, 1, 1, true}, {3, 3, 4, 3, -1, true}}},
    {"names are the material index plus one in 8 bits",
     {faceOf(-1), faceOf(255), faceOf(256), faceOf(257), faceOf(254), faceOf(-2), faceOf(-32768), faceOf(32767)},
     kThreeVertices,
     8,
     8,
     {{0, -1, 0, -1, -1, true},
      {1, 255, 0, -1, -1, true},
      {2, 256, 1, 0, 0, true},
      {3, 257, 2, 1, 1, true},
      {4, 254, 255, 254, -1, true},
      {5, -2, 255, 254, -1, true},
      {6, -32768, 1, 0, 0, true},
      {7, 32767, 0, -1, -1, true}}},
    {"slots past the eighth and past the texture entries are walked alike",
     {faceOf(7), faceOf(8), faceOf(5)},
     kThreeVertices,
     1,
     3,
     {{0, 7, 8, 7, -1, true}, {1, 8, 9, 8, -1, true}, {2, 5, 6, 5, -1, true}}},
    {"a corner naming a vertex past the table is skipped, the faces around it not",
     {faceOf(2), faceOf(0, {0, 3, 1}), faceOf(1, {2, 1, 65535}), faceOf(3, {2, 2, 2})},
     kThreeVertices,
     4,
     4,
     {{0, 2, 3, 2, -1, true}, {1, 0, 1, 0, 0, false}, {2, 1, 2, 1, 1, false}, {3, 3, 4, 3, -1, true}}},
    {"without vertices no face is drawn",
     {faceOf(2), faceOf(0)},
     {},
     0,
     2,
     {{0, 2, 3, 2, -1, false}, {1, 0, 1, 0, 0, false}}},
    {"the first faceCount faces only",
     {faceOf(2), faceOf(0), faceOf(1)},
     kThreeVertices,
     3,
     2,
     {{0, 2, 3, 2, -1, true}, {1, 0, 1, 0, 0, true}}},
    {"a faceCount past the table stops at its end",
     {faceOf(2), faceOf(0)},
     kThreeVertices,
     3,
     1000,
     {{0, 2, 3, 2, -1, true}, {1, 0, 1, 0, 0, true}}},
    {"faceCount 0", {faceOf(2), faceOf(0)}, kThreeVertices, 3, 0, {}},
    {"a negative faceCount", {faceOf(2)}, kThreeVertices, 3, -1, {}},
    {"no face table", {}, kThreeVertices, 3, 5, {}},
};

// The parameter is the version written into the model file; the expectations are the same for both
// versions.
class FaceWalk : public testing::TestWithParam<uint32_t> {};

TEST_P(FaceWalk, VisitsTheTableInOrderWithNamesEyesAndSkips) {
    for (const WalkCase& c : kCases) {
        SCOPED_TRACE(c.what);
        MeshFile file;
        file.version = GetParam();
        file.faces = c.faces;
        file.vertices = c.vertices;
        file.textureEntries = c.textureEntries;
        Model model;
        ASSERT_EQ(loadBytes(model, meshFile(file)).result, 0);

        std::vector<Visit> all, drawn;
        walkFaces(model.mesh.geometry, c.faceCount, [&all](const FaceVisit& face) { all.push_back(seen(face)); });
        walkDrawnFaces(model.mesh.geometry, c.faceCount,
                       [&drawn](const FaceVisit& face) { drawn.push_back(seen(face)); });
        EXPECT_EQ(all, c.visits);
        // Filtering keeps the original face index: in the case with corners past the table, visits
        // 0 to 3 leave faces 0 and 3, so walkDrawnFaces must not renumber what it passes on.
        std::vector<Visit> expectedDrawn;
        for (const Visit& v : c.visits)
            if (v.drawn) expectedDrawn.push_back(v);
        EXPECT_EQ(drawn, expectedDrawn);
        // Skipped faces count as walked: a faceCount of 1000 over two faces gives 2, and -1 gives
        // 0.
        EXPECT_EQ(facesWalked(model.mesh.geometry, c.faceCount), int32_t(c.visits.size()));
    }
}

TEST_P(FaceWalk, EyeFacesTurnAboutTheirOwnPivots) {
    MeshFile file;
    file.version = GetParam();
    file.faces = {faceOf(0), faceOf(1), faceOf(2), faceOf(256)};
    file.vertices = kThreeVertices;
    Model model;
    ASSERT_EQ(loadBytes(model, meshFile(file)).result, 0);
    // These pointers are used after the walk, so they must refer to objects that outlive a visit;
    // comparing them also shows that two faces share one pivot.
    std::vector<const EyePivot*> pivots;
    walkDrawnFaces(model.mesh.geometry, 4, [&pivots](const FaceVisit& face) { pivots.push_back(face.pivot); });
    ASSERT_EQ(pivots.size(), 4u);
    // Texture name 1: the subject's left eye, at +x, tilted -9 degrees;
    // texture name 2: the right eye, tilted +9.
    ASSERT_NE(pivots[0], nullptr);
    EXPECT_DOUBLE_EQ(pivots[0]->x, 33.962811);
    EXPECT_DOUBLE_EQ(pivots[0]->y, 40.770615);
    EXPECT_DOUBLE_EQ(pivots[0]->z, 35.0);
    EXPECT_DOUBLE_EQ(pivots[0]->tilt, -9.0);
    ASSERT_NE(pivots[1], nullptr);
    EXPECT_DOUBLE_EQ(pivots[1]->x, -36.21793);
    EXPECT_DOUBLE_EQ(pivots[1]->y, 39.562206);
    EXPECT_DOUBLE_EQ(pivots[1]->z, 35.0);
    EXPECT_DOUBLE_EQ(pivots[1]->tilt, 9.0);
    EXPECT_EQ(pivots[2], nullptr);
    EXPECT_EQ(pivots[3], pivots[0]);  // 256 binds name 1 again
}

TEST_P(FaceWalk, CornersAreTheFacesOwnInCornerOrder) {
    // No corner number equals its vertex index here, so confusing the two would give wrong
    // positions.
    FaceFields f = faceOf(3, {2, 0, 1});
    // Three normal components and two texture coordinates per corner, in corner order. The values
    // are exact in binary, which lets the comparisons below be exact too.
    f.normals = {0.5f, -1, 2, 3, 4.25f, -5, 6, 7, -8.5f};
    f.texCoords = {0.125f, 0.25f, -1, 2, 0.75f, 1.5f};
    FaceFields outside = f;
    // With four vertices, 4 is the first bad index. Only the middle corner is bad, which shows
    // that one is enough to skip the face.
    outside.corners = {1, 4, 0};
    MeshFile file;
    file.version = GetParam();
    file.faces = {f, outside};
    file.vertices = {{1, 2, 3}, {-4, 5, -6}, {7.5f, -8, 9}, {10, 11, 12}};
    Model model;
    ASSERT_EQ(loadBytes(model, meshFile(file)).result, 0);

    std::vector<FaceVisit> visits;
    // The copied visits are read after the walk, and their face pointers lead into the model's
    // face table, so the model has to stay alive and unchanged meanwhile.
    walkFaces(model.mesh.geometry, 2, [&visits](const FaceVisit& face) { visits.push_back(face); });
    ASSERT_EQ(visits.size(), 2u);
    const FaceVisit& drawn = visits[0];
    ASSERT_TRUE(drawn.drawn);
    EXPECT_EQ(drawn.face, &model.mesh.geometry.faces[0]);
    const uint16_t indices[3] = {2, 0, 1};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const FaceCorner corner = drawn.corner(k);
        EXPECT_EQ(corner.vertexIndex, indices[k]);
        ASSERT_NE(corner.vertex, nullptr);
        EXPECT_EQ(corner.vertex->x, file.vertices[indices[k]][0]);
        EXPECT_EQ(corner.vertex->y, file.vertices[indices[k]][1]);
        EXPECT_EQ(corner.vertex->z, file.vertices[indices[k]][2]);
        // For k = 1 this reads normals[3] to normals[5], which are 3, 4.25 and -5; the next line
        // reads texCoords[2] and texCoords[3], -1 and 2.
        for (int j = 0; j < 3; ++j) EXPECT_EQ(corner.normal[j], f.normals[size_t(3 * k + j)]);
        for (int j = 0; j < 2; ++j) EXPECT_EQ(corner.texCoord[j], f.texCoords[size_t(2 * k + j)]);
    }
    // A skipped face keeps its indices, for telling which vertex it names,
    // and hands over no vertex.
    const FaceVisit& skipped = visits[1];
    ASSERT_FALSE(skipped.drawn);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(skipped.corner(k).vertexIndex, outside.corners[size_t(k)]);
        // Null even for corners 0 and 2, whose indices 1 and 0 are in the table: a caller must
        // test `drawn` before it dereferences a vertex.
        EXPECT_EQ(skipped.corner(k).vertex, nullptr);
    }
}

TEST_P(FaceWalk, FacesReadBeforeAFailedVertexTableAreNotDrawn) {
    MeshFile file;
    file.version = GetParam();
    file.faces = {faceOf(0), faceOf(2)};
    // The face table comes before the vertex table in the file, so numFaces and the faces are
    // already in the model when the load gives up.
    file.badVertexCount = true;
    Model model;
    ASSERT_EQ(loadBytes(model, meshFile(file)).result, 1);
    std::vector<Visit> all;
    walkFaces(model.mesh.geometry, model.mesh.geometry.numFaces,
              [&all](const FaceVisit& face) { all.push_back(seen(face)); });
    // Name, slot and eye come from the material index alone and are still filled in; with no
    // vertices, corners 0, 1 and 2 are out of range.
    const std::vector<Visit> expected = {{0, 0, 1, 0, 0, false}, {1, 2, 3, 2, -1, false}};
    EXPECT_EQ(all, expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, FaceWalk, testing::Values(kNarrow, kWide),
                         [](const testing::TestParamInfo<uint32_t>& version) {
                             return "version" + std::to_string(version.param);
                         });

}  // namespace
