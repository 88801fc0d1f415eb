// make-demo-head as a user runs it, and the folder it writes as the viewer
// reads it: the model through the viewer's reader, the textures through its
// texture table on a real OpenGL context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "app/renderer.h"
#include "app/scene.h"
#include "io/file_stream.h"
#include "model/model.h"
#include "tests/support/gl_context.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/demo_folder.h"

namespace {

// Centre points the eye test measures from, one row per eye. The row number is also the material
// index of that eye's faces, so the order must match the model's.
constexpr double kPivots[2][3] = {{33.962811, 40.770615, 35.0}, {-36.21793, 39.562206, 35.0}};
// Degrees about the axis halfway between y and z, with opposite signs for the two eyes. The eye
// test applies them before the camera's 20 degrees about x.
constexpr double kEyeTilts[2] = {-9.0, 9.0};
constexpr double kEyeRadius = 14.0;

// Every field starts at zero, so a file too short for a header comes back with only its size set
// and then fails the power-of-two checks.
struct Tga {
    int imageType = 0, colourMapType = 0, width = 0, height = 0, depth = 0;
    size_t fileSize = 0;
    std::vector<uint8_t> pixels;
};

// Parses the header on its own, without the loader, so the tests compare two separate readings of
// a file. Pixels are taken from byte 18 on, which fits files with no image ID and no colour map.
Tga readTga(const std::string& path) {
    std::vector<uint8_t> b = readWholeFile(path);
    Tga t;
    t.fileSize = b.size();
    if (b.size() < 18) return t;
    t.colourMapType = b[1];
    t.imageType = b[2];
    // Sides are stored low byte first: bytes 0x00, 0x01 give 0 | 1 << 8 = 256.
    t.width = b[12] | b[13] << 8;
    t.height = b[14] | b[15] << 8;
    t.depth = b[16];
    t.pixels.assign(b.begin() + 18, b.end());
    return t;
}

// Clearing the lowest set bit leaves nothing only for a power of two: 64 & 63 is 0, while 96 & 95
// is 64. The first test keeps 0 out, which would otherwise pass.
bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Hands back the reader's status, 0 for success. The open check is an EXPECT because gtest's
// ASSERT macros return without a value, which a function returning int cannot do.
int loadDemoModel(Model& model) {
    InputFileStream in(demoFolder().file("head7.arg").c_str());
    EXPECT_TRUE(in.isOpen());
    return model.load(in);
}

TEST(DemoHead, AnswersAsACommandLineTool) {
    TempDir scratch;
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        const char* out;  // text the standard output holds
        const char* err;  // and the standard error
    };
    // Expected texts are looked for as substrings, so the wording around them may change without
    // breaking a case. The paths into the scratch folder are only names here; what blocks the
    // model file is made below, before the first run.
    const Case cases[] = {
        {"help", {"--help"}, 0, "Usage: make-demo-head OUTDIR", ""},
        {"exit statuses in the help", {"-h"}, 0, "Exit status:", ""},
        {"version", {"--version"}, 0, "make-demo-head " HEADVIEW_VERSION "\n", ""},
        {"no folder", {}, 2, "", "make-demo-head: needs an output folder\nTry 'make-demo-head --help'."},
        {"two folders", {"a", "b"}, 2, "", "takes one folder"},
        {"unknown option", {"--fast"}, 2, "", "unknown option '--fast'"},
        {"folder that cannot be made", {"/proc/no-such-folder/demo"}, 4, "", "/proc/no-such-folder/demo"},
        {"file in the way of the model", {scratch.file("blocked")}, 4, "", "head7.arg"},
    };
    // A folder named head7.arg cannot be opened as the model file.
    std::string blocked = scratch.file("blocked");
    ASSERT_TRUE(std::filesystem::create_directories(blocked + "/head7.arg"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = runDemoHeadBinary(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        if (c.status != 0) {
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(DemoHead, WritesTheSameFolderOnEveryRun) {
    ASSERT_EQ(demoFolder().status, 0);
    TempDir again;
    // Neither level of this path is made by the test, so the second run also shows that the tool
    // creates missing parent folders.
    std::string nested = again.file("made/inside");
    ASSERT_EQ(runDemoHeadBinary({nested}).status, 0);
    std::vector<std::string> files(kDemoTextureFiles, kDemoTextureFiles + kDemoTextures);
    files.push_back("head7.arg");
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> first = readWholeFile(demoFolder().file(name));
        // Two empty results would compare equal, so the first must hold bytes for the comparison
        // to mean anything.
        EXPECT_FALSE(first.empty());
        // Comparing inside EXPECT_TRUE keeps the bytes out of a failure message; the trace names
        // the file.
        EXPECT_TRUE(first == readWholeFile(nested + "/" + name));
    }
}

TEST(DemoHead, ModelLoadsWithEverySectionFilled) {
    ASSERT_EQ(demoFolder().status, 0);
    Model model;
    ASSERT_EQ(loadDemoModel(model), 0);
    EXPECT_EQ(model.version, 65538u);

    ASSERT_GT(model.numAttributeSets, 0);
    for (int32_t i = 0; i < model.numAttributeSets; ++i) EXPECT_GT(model.attributeSets[i].numAttributes, 0) << i;

    // A small tree: a root whose children are the parts, with named blocks
    // and key sets whose three key tables all hold keys.
    ASSERT_EQ(model.nodeList.numNodes, 1);
    const Node& root = model.nodeList.nodes[0];
    EXPECT_GT(root.numNamedBlocks, 0);
    ASSERT_GT(root.numChildren, 1);
    // Holds the root and its direct children, not anything deeper. The pointers reach into the
    // model, which must outlive them.
    std::vector<const Node*> nodes = {&root};
    for (int32_t i = 0; i < root.numChildren; ++i) nodes.push_back(&root.children[i]);
    for (const Node* node : nodes) {
        EXPECT_NE(node->name[0], 0);
        EXPECT_GT(node->numNamedBlocks, 0);
        ASSERT_GT(node->numKeySets, 0);
        for (int32_t k = 0; k < node->numKeySets; ++k) {
            EXPECT_GT(node->keySets[k].numKeysA, 0);
            EXPECT_GT(node->keySets[k].numKeysB, 0);
            EXPECT_GT(node->keySets[k].numKeysC, 0);
        }
    }

    const Mesh& mesh = model.mesh;
    EXPECT_EQ(mesh.numTextureEntries, kDemoTextures);
    EXPECT_GT(mesh.numValueEntries, 0);
    EXPECT_GT(mesh.numLabelEntries, 0);
    ASSERT_GT(mesh.numListEntries, 0);
    for (int32_t i = 0; i < mesh.numListEntries; ++i) EXPECT_GT(mesh.listEntries[i].numItems, 0) << i;
    // 16-bit corner indices reach no further.
    EXPECT_GT(mesh.geometry.numVertices, 1000);
    // With 65536 vertices the highest index is 65535, the largest 16-bit value.
    EXPECT_LE(mesh.geometry.numVertices, 65536);
    EXPECT_GT(mesh.geometry.numFaces, 1000);
}

TEST(DemoHead, FacesAreDrawableWithUnitNormals) {
    Model model;
    ASSERT_EQ(loadDemoModel(model), 0);
    const MeshGeometry& g = model.mesh.geometry;
    std::set<int> materials;
    // Faults are counted over all faces and checked once at the end, so a bad model gives three
    // totals instead of thousands of failures. The texture test is written negated so that a NaN
    // coordinate counts as outside too.
    int outOfRange = 0, notUnit = 0, offTexture = 0;
    for (int32_t i = 0; i < g.numFaces; ++i) {
        const Face& f = g.faces[i];
        materials.insert(f.materialIndex);
        for (int k = 0; k < 3; ++k) {
            if (f.vertexIndices[k] >= g.numVertices) ++outOfRange;
            const float* n = f.cornerNormals[k];
            if (std::fabs(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) - 1.0) > 1e-4) ++notUnit;
            // The loader clamps with the border colour, so a face must keep
            // inside its texture.
            for (float st : f.cornerTexCoords[k])
                if (!(st >= 0.0f && st <= 1.0f)) ++offTexture;
        }
    }
    EXPECT_EQ(outOfRange, 0);
    EXPECT_EQ(notUnit, 0);
    EXPECT_EQ(offTexture, 0);
    // Every texture is used, and nothing binds past the table.
    EXPECT_EQ(materials, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
}

// The vector v turned by `degrees` about the unit axis a.
std::array<double, 3> turned(std::array<double, 3> v, std::array<double, 3> a, double degrees) {
    // Rodrigues' rotation: the part of v along the axis stays, the rest turns towards the cross
    // product of a and v. The axis must have length 1. For example, (0, 0, 1) turned 90 degrees
    // about x becomes (0, -1, 0).
    double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    double d = a[0] * v[0] + a[1] * v[1] + a[2] * v[2];
    std::array<double, 3> x = {a[1] * v[2] - a[2] * v[1], a[2] * v[0] - a[0] * v[2], a[0] * v[1] - a[1] * v[0]};
    std::array<double, 3> r;
    for (int i = 0; i < 3; ++i) r[i] = v[i] * c + x[i] * s + a[i] * d * (1 - c);
    return r;
}

// Each eye is a ball about its pivot, so turning it shows nothing new of
// it; at rest, after the viewer's fixed tilt and the camera's look down,
// the middle of its texture (the pupil) faces the camera.
TEST(DemoHead, EyeballsSitOnTheirPivotsAndLookAtTheCameraAtRest) {
    Model model;
    ASSERT_EQ(loadDemoModel(model), 0);
    const MeshGeometry& g = model.mesh.geometry;
    const std::array<double, 3> tiltAxis = {0, M_SQRT1_2, M_SQRT1_2}, xAxis = {1, 0, 0};
    for (int eye = 0; eye < 2; ++eye) {
        SCOPED_TRACE(eye);
        const double* p = kPivots[eye];
        int corners = 0, offBall = 0;
        // Larger than any squared distance inside the texture, which is at most 0.5, so the first
        // corner always replaces it.
        double best = 1e9;
        std::array<double, 3> pupil{};
        for (int32_t i = 0; i < g.numFaces; ++i) {
            const Face& f = g.faces[i];
            if (f.materialIndex != eye) continue;
            for (int k = 0; k < 3; ++k) {
                const Vertex& v = g.vertices[f.vertexIndices[k]];
                std::array<double, 3> offset = {v.x - p[0], v.y - p[1], v.z - p[2]};
                double r = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
                ++corners;
                if (std::fabs(r - kEyeRadius) > 0.01) ++offBall;
                // Squared distance of the corner from the texture's middle; the nearest corner of
                // all gives the direction of the pupil.
                double ds = f.cornerTexCoords[k][0] - 0.5, dt = f.cornerTexCoords[k][1] - 0.5;
                if (ds * ds + dt * dt < best) {
                    best = ds * ds + dt * dt;
                    pupil = offset;
                }
            }
        }
        // Without this, an eye with no faces would pass the ball check with a count of zero.
        ASSERT_GT(corners, 100);
        EXPECT_EQ(offBall, 0);
        // The limit is on a squared distance, so some corner must lie within 0.001 of the
        // texture's middle. It also ensures that the pupil offset was really set.
        ASSERT_LT(best, 1e-6);
        // Where the pupil's pole looks in the camera's frame.
        std::array<double, 3> gaze = turned(turned(pupil, tiltAxis, kEyeTilts[eye]), xAxis, 20);
        // The pivot takes only the camera's turn: the tilt spins the ball about this point and
        // leaves it where it is.
        std::array<double, 3> centre = turned({p[0], p[1], p[2]}, xAxis, 20);
        // From the eye's centre to the camera, which sits at (0, 0, 500) in this frame.
        std::array<double, 3> toCamera = {-centre[0], -centre[1], 500 - centre[2]};
        double dotProduct = 0, lengths[2] = {0, 0};
        for (int i = 0; i < 3; ++i) {
            dotProduct += gaze[i] * toCamera[i];
            lengths[0] += gaze[i] * gaze[i];
            lengths[1] += toCamera[i] * toCamera[i];
        }
        // Both lengths are still squared, so one root covers their product: 196 and 250000 give
        // 7000, which is 14 times 500.
        double angle = std::acos(dotProduct / std::sqrt(lengths[0] * lengths[1])) * 180 / M_PI;
        EXPECT_LT(angle, 1.0);
    }
}

TEST(DemoHead, TexturesAreUncompressedPowerOfTwoImagesOfEachDepth) {
    ASSERT_EQ(demoFolder().status, 0);
    std::set<int> depths;
    bool cutOut = false;
    for (const char* name : kDemoTextureFiles) {
        SCOPED_TRACE(name);
        Tga t = readTga(demoFolder().file(name));
        EXPECT_EQ(t.colourMapType, 0);
        EXPECT_EQ(t.imageType, t.depth == 8 ? 3 : 2);
        EXPECT_TRUE(powerOfTwo(t.width)) << t.width;
        EXPECT_TRUE(powerOfTwo(t.height)) << t.height;
        // An exact size leaves no room for an image ID or a footer: 64 x 64 at 24 bits must be 18
        // + 12288 = 12306 bytes.
        EXPECT_EQ(t.fileSize, 18 + size_t(t.width) * size_t(t.height) * size_t(t.depth / 8));
        depths.insert(t.depth);
        if (t.depth == 32) {
            // Strand tips and lashes stand out against texels the alpha test drops.
            size_t clear = 0, solid = 0;
            // Alpha is the fourth byte of each texel, hence the start at 3. The conditional picks
            // the counter itself, so the increment lands on one of the two.
            for (size_t i = 3; i < t.pixels.size(); i += 4) (t.pixels[i] <= 25 ? clear : solid)++;
            EXPECT_GT(clear, 0u);
            EXPECT_GT(solid, 0u);
            cutOut = cutOut || (clear > 0 && solid > 0);
        }
    }
    EXPECT_EQ(depths, (std::set<int>{8, 24, 32}));
    EXPECT_TRUE(cutOut);
}

TEST(DemoHead, ViewerLoadsTheModelAndEveryTexture) {
    ASSERT_EQ(demoFolder().status, 0);
    // The scene and the readTga calls below open files by bare name, so the demo folder must be
    // the working directory first. The window must also exist before initScene, since texture
    // calls need a current context.
    ScopedChdir inside(demoFolder().path());
    GlWindow window;
    testing::internal::CaptureStdout();
    initScene();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "");  // no "bad tga"
    EXPECT_EQ(faceCount, headModel.mesh.geometry.numFaces);
    EXPECT_GT(faceCount, 0);
    for (int slot = 0; slot < kDemoTextures; ++slot) {
        SCOPED_TRACE(kDemoTextureFiles[slot]);
        Tga t = readTga(kDemoTextureFiles[slot]);
        // A fresh context hands out names from 1 and each load uses up one, so slot 0 has name 1
        // and slot 6 has name 7. This holds only while textures load in slot order and nothing
        // else generates names before them.
        GLuint name = GLuint(slot + 1);
        ASSERT_TRUE(glIsTexture(name));
        glBindTexture(GL_TEXTURE_2D, name);
        GLint width = 0, height = 0, format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(width, t.width);
        EXPECT_EQ(height, t.height);
        EXPECT_EQ(format, t.depth == 32 ? GL_RGBA : t.depth == 24 ? GL_RGB : GL_LUMINANCE);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
