// The head renderer on real OpenGL: the pixels drawFrame leaves and the
// viewport and projection reshapeView sets. Expected screen positions and
// lit colours come from tests/support/gl_math.h, worked out from the camera,
// head and eye transforms independently of the renderer's code.
//
// Frames are drawn into a framebuffer object of the window's size: the
// windows of tests running side by side on one X server overlap, so the
// window's own front buffer may show another test's pixels. drawFrame binds
// no framebuffer, so it draws into this one, and its swap leaves it alone.
#include "app/renderer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "app/scene.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_math.h"
#include "tests/support/model_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/display/offscreen_framebuffer.h"

namespace {

using namespace glmath;
// The test states its own arithmetic, apart from the viewer's.
using glmath::Vec3;
using glmath::kPi;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

Vec2 project(const Mat4& modelView, Vec3 p) { return windowPosition(modelView, p, kWidth, kHeight); }

const Rgba kBlue{0, 0, 255, 255};

// A frame read back, rows from the bottom.
struct Frame {
    std::vector<uint8_t> rgba;

    Rgba at(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    Rgba at(Vec2 p) const { return at(int(std::floor(p.x)), int(std::floor(p.y))); }
    // Mean position of the pixel centres that are not background.
    Vec2 centroidNotBlue(int* count) const {
        double sx = 0, sy = 0;
        *count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (at(x, y) != kBlue) {
                    sx += x + 0.5;
                    sy += y + 0.5;
                    ++*count;
                }
        return *count ? Vec2{sx / *count, sy / *count} : Vec2{-1, -1};
    }
    int countNear(const Rgba& colour, int tolerance = kColourTolerance) const {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) n += near(at(x, y), colour, tolerance);
        return n;
    }
};

// A 1 x 1 texture under a given name, sampled without filtering.
void makeTexture(GLuint name, const Rgba& texel) {
    const uint8_t bytes[4] = {uint8_t(texel[0]), uint8_t(texel[1]), uint8_t(texel[2]),
                              uint8_t(texel[3])};
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
    glBindTexture(GL_TEXTURE_2D, 0);
}

const Vec3 kFacingUp{0, 0, 1};

Face face(int16_t materialIndex, uint16_t a, uint16_t b, uint16_t c, Vec3 normal = kFacingUp) {
    Face f;
    f.materialIndex = materialIndex;
    f.vertexIndices[0] = a;
    f.vertexIndices[1] = b;
    f.vertexIndices[2] = c;
    for (int k = 0; k < 3; ++k) {
        f.cornerNormals[k][0] = float(normal.x);
        f.cornerNormals[k][1] = float(normal.y);
        f.cornerNormals[k][2] = float(normal.z);
        f.cornerTexCoords[k][0] = 0.5f;
        f.cornerTexCoords[k][1] = 0.5f;
    }
    return f;
}

// A fresh window and context (texture names free from 1) with the scene set
// up as start-up does, in a folder without model or textures, and the
// projection of a kWidth x kHeight window. headModel's mesh and the view
// state are put back to the empty start after each test.
class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<GlWindow>(kWidth, kHeight);
        {
            ScopedChdir inside(folder_.path());
            initScene();
        }
        ASSERT_EQ(faceCount, 0);
        // Bound after initScene, whose draw buffer is the window's back buffer.
        framebuffer_ = std::make_unique<OffscreenFramebuffer>(kWidth, kHeight);
        ASSERT_TRUE(framebuffer_->ok()) << framebuffer_->problem();
        reshapeView(kWidth, kHeight);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    void TearDown() override {
        clearMesh();
        framebuffer_.reset();
        window_.reset();
    }

    // Back to the empty model and the view state of start-up.
    static void clearMesh() {
        MeshGeometry& geometry = headModel.mesh.geometry;
        delete[] geometry.faces;
        geometry.faces = nullptr;
        geometry.numFaces = 0;
        delete[] geometry.vertices;
        geometry.vertices = nullptr;
        geometry.numVertices = 0;
        faceCount = 0;
        headYaw = 0;
        headPitch = 0;
    }

    // Puts the faces and vertex positions into tables of exactly their size
    // and hands the face count over as a successful load does.
    static void setMesh(const std::vector<Face>& faces, const std::vector<Vec3>& positions) {
        MeshGeometry& geometry = headModel.mesh.geometry;
        geometry.numFaces = int32_t(faces.size());
        geometry.faces = new Face[faces.size()];
        for (size_t i = 0; i < faces.size(); ++i) geometry.faces[i] = faces[i];
        geometry.numVertices = int32_t(positions.size());
        geometry.vertices = new Vertex[positions.size()];
        for (size_t i = 0; i < positions.size(); ++i) {
            geometry.vertices[i].x = float(positions[i].x);
            geometry.vertices[i].y = float(positions[i].y);
            geometry.vertices[i].z = float(positions[i].z);
        }
        faceCount = geometry.numFaces;
    }

    Frame drawAndRead() const {
        drawFrame();
        return Frame{framebuffer_->read(4)};
    }

    TempDir folder_;
    std::unique_ptr<GlWindow> window_;
    std::unique_ptr<OffscreenFramebuffer> framebuffer_;
};

// Two faces side by side, left and right of the centre.
const std::vector<Vec3> kTwoFaces = {
    {-300, -120, 0}, {-40, -120, 0}, {-170, 150, 0},
    {40, -120, 0},   {300, -120, 0}, {170, 150, 0},
};

TEST_F(Renderer, DrawsTheFirstFaceCountFacesOnTheBlueBackground) {
    setMesh({face(2, 0, 1, 2), face(2, 3, 4, 5)}, kTwoFaces);
    const Mat4 head = headMatrix(0, 0);
    const Vec2 left = project(head, centroid(kTwoFaces, 0));
    const Vec2 right = project(head, centroid(kTwoFaces, 3));

    faceCount = 0;
    Frame empty = drawAndRead();
    EXPECT_EQ(empty.countNear(kBlue, 0), kWidth * kHeight) << "no face is drawn with faceCount 0";

    faceCount = 1;
    Frame first = drawAndRead();
    EXPECT_NE(first.at(left), kBlue);
    EXPECT_EQ(first.at(right), kBlue) << "the second face is past faceCount";

    // A count beyond the table draws the table and reads nothing past it.
    faceCount = 5;
    Frame both = drawAndRead();
    EXPECT_NE(both.at(left), kBlue);
    EXPECT_NE(both.at(right), kBlue);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Renderer, TheFaceCountIsHandedOverOnlyAfterASuccessfulLoad) {
    fixture::MeshFile complete;
    complete.vertices = {{-150, -100, 0}, {150, -100, 0}, {0, 150, 0}};
    complete.faces = {fixture::meshFace(2, {0, 1, 2}), fixture::meshFace(-1, {2, 1, 0})};
    fixture::MeshFile failsAfterTheFaces = complete;
    failsAfterTheFaces.badVertexCount = true;
    fixture::MeshFile wrongMagic = complete;
    wrongMagic.magic = "arg01";

    struct LoadCase {
        const char* what;
        const fixture::MeshFile* file;
        int32_t facesRead;
        int32_t faceCount;
    };
    const LoadCase cases[] = {
        {"a complete file", &complete, 2, 2},
        {"a load failing after the face table", &failsAfterTheFaces, 2, 0},
        {"a wrong magic", &wrongMagic, 0, 0},
        {"no file", nullptr, 0, 0},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        clearMesh();
        TempDir folder;
        if (c.file) folder.write("head7.arg", fixture::meshFile(*c.file).data());
        {
            ScopedChdir inside(folder.path());
            loadHeadModel();
        }
        EXPECT_EQ(headModel.mesh.geometry.numFaces, c.facesRead);
        EXPECT_EQ(faceCount, c.faceCount);
        const bool blue = drawAndRead().countNear(kBlue, 0) == kWidth * kHeight;
        EXPECT_EQ(blue, c.faceCount == 0);
    }
}

TEST_F(Renderer, AFaceLandsWhereTheProjectionPutsItInItsLitTextureColour) {
    const std::vector<Vec3> corners = {{-150, -100, 0}, {150, -100, 0}, {0, 150, 0}};
    const Rgba texel{200, 120, 40, 255};
    makeTexture(3, texel);  // material index 2
    setMesh({face(2, 0, 1, 2)}, corners);

    struct ViewCase {
        float yaw, pitch;
    };
    for (ViewCase view : {ViewCase{0, 0}, ViewCase{30, 15}, ViewCase{-30, -10}, ViewCase{12, -7}}) {
        SCOPED_TRACE("yaw " + std::to_string(view.yaw) + ", pitch " + std::to_string(view.pitch));
        headYaw = view.yaw;
        headPitch = view.pitch;
        const Mat4 head = headMatrix(view.yaw, view.pitch);
        const Rgba expected = litTexel(head, kFacingUp, texel);
        Frame frame = drawAndRead();

        const Vec2 middle = project(head, centroid(corners));
        EXPECT_TRUE(near(frame.at(middle), expected))
            << show(frame.at(middle)) << " expected " << show(expected);
        // 6 pixels inside each corner, along the line to the middle, is the
        // face; 6 pixels outside is background.
        for (const Vec3& corner : corners) {
            const Vec2 c = project(head, corner);
            const double length = distance(c, middle);
            const Vec2 step{(middle.x - c.x) / length * 6, (middle.y - c.y) / length * 6};
            const Vec2 inside{c.x + step.x, c.y + step.y};
            const Vec2 outside{c.x - step.x, c.y - step.y};
            EXPECT_TRUE(near(frame.at(inside), expected))
                << "inside the corner at " << c.x << ", " << c.y << ": " << show(frame.at(inside));
            EXPECT_EQ(frame.at(outside), kBlue) << "outside the corner at " << c.x << ", " << c.y;
        }
    }
}

// A small triangle away from an eye's pivot, found in the pixels and
// compared with where the eye's (or the head's) transform puts it.
TEST_F(Renderer, EyeFacesTurnAboutTheirPivotsWithTheirTilt) {
    enum class Path { Eye1, Eye2, Head };
    struct EyeCase {
        const char* what;
        int16_t materialIndex;
        const Eye& beside;  // the triangle sits beside this eye's pivot
        float yaw, pitch;
        Path path;
    };
    const EyeCase cases[] = {
        {"eye 1 at rest, tilted -9", 0, kEye1, 0, 0, Path::Eye1},
        {"eye 2 at rest, tilted +9", 1, kEye2, 0, 0, Path::Eye2},
        {"head face beside eye 1", 2, kEye1, 0, 0, Path::Head},
        {"head face beside eye 2", 7, kEye2, 0, 0, Path::Head},
        {"eye 1 at the upper limits", 0, kEye1, 30, 15, Path::Eye1},
        {"eye 2 at the upper limits", 1, kEye2, 30, 15, Path::Eye2},
        {"eye 1 at the lower limits", 0, kEye1, -30, -10, Path::Eye1},
        {"eye 2 at the lower limits", 1, kEye2, -30, -10, Path::Eye2},
        {"head face at the upper limits", 2, kEye1, 30, 15, Path::Head},
        {"material 256 is eye 1", 256, kEye1, 30, 15, Path::Eye1},
        {"material 257 is eye 2", 257, kEye2, 30, 15, Path::Eye2},
        {"material 255 is the head", 255, kEye1, 30, 15, Path::Head},
        {"material -1 is the head", -1, kEye2, 30, 15, Path::Head},
    };
    const Vec3 offset{-100, 100, -100};
    for (const EyeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec3 at = c.beside.pivot + offset;
        const std::vector<Vec3> corners = {at + Vec3{-7, -6, 0}, at + Vec3{7, -6, 0},
                                           at + Vec3{0, 7, 0}};
        clearMesh();
        setMesh({face(c.materialIndex, 0, 1, 2)}, corners);
        headYaw = c.yaw;
        headPitch = c.pitch;

        const Mat4 head = headMatrix(c.yaw, c.pitch);
        const Mat4 expectedMatrix = c.path == Path::Eye1   ? eyeMatrix(kEye1, c.yaw, c.pitch)
                                    : c.path == Path::Eye2 ? eyeMatrix(kEye2, c.yaw, c.pitch)
                                                           : head;
        const Vec2 expected = project(expectedMatrix, centroid(corners));
        if (c.path != Path::Head) {
            // The eye's own turn moves the triangle well beyond the tolerance.
            ASSERT_GT(distance(expected, project(head, centroid(corners))), 10.0);
        }

        int pixels = 0;
        const Vec2 found = drawAndRead().centroidNotBlue(&pixels);
        ASSERT_GT(pixels, 20);
        EXPECT_LT(distance(found, expected), 1.0)
            << "found at " << found.x << ", " << found.y << ", expected " << expected.x << ", "
            << expected.y;
    }
}

TEST_F(Renderer, TexelsWithAlphaUpToOneTenthAreDiscardedOnceTheAlphaFunctionIsSet) {
    // OpenGL compares in the 8-bit precision of the colour buffer, where the
    // reference 0.1 becomes 26/255: alpha 25 is discarded, 27 passes.
    makeTexture(1, {255, 255, 255, 25});  // eye 1
    makeTexture(3, {255, 255, 255, 25});
    makeTexture(4, {255, 255, 255, 27});
    const std::vector<Vec3> corners = {
        {-260, -80, 0}, {-140, -80, 0}, {-200, 40, 0},  // eye 1, drawn first
        {-60, -80, 0},  {60, -80, 0},   {0, 40, 0},     // material 2, alpha 25
        {140, -80, 0},  {260, -80, 0},  {200, 40, 0},   // material 3, alpha 27
    };
    setMesh({face(0, 0, 1, 2), face(2, 3, 4, 5), face(3, 6, 7, 8)}, corners);
    const Mat4 head = headMatrix(0, 0);
    const Vec2 eye = project(eyeMatrix(kEye1, 0, 0), centroid(corners, 0));
    const Vec2 faint = project(head, centroid(corners, 3));
    const Vec2 visible = project(head, centroid(corners, 6));
    const Rgba white = litTexel(head, kFacingUp, {255, 255, 255, 255});

    // The eye face comes before any face that sets the alpha function, so the
    // first frame draws it with OpenGL's default, which passes everything.
    Frame first = drawAndRead();
    EXPECT_TRUE(near(first.at(eye), litTexel(eyeMatrix(kEye1, 0, 0), kFacingUp, {255, 255, 255, 255})))
        << show(first.at(eye));
    EXPECT_EQ(first.at(faint), kBlue);
    EXPECT_TRUE(near(first.at(visible), white)) << show(first.at(visible));

    // From then on the function stays set, and the eye face is discarded too.
    Frame second = drawAndRead();
    EXPECT_EQ(second.at(eye), kBlue);
    EXPECT_EQ(second.at(faint), kBlue);
    EXPECT_TRUE(near(second.at(visible), white)) << show(second.at(visible));
}

TEST_F(Renderer, AFaceBindsItsMaterialIndexPlusOneAsAnEightBitName) {
    const std::vector<Vec3> corners = {{-400, -300, 0}, {400, -300, 0}, {0, 300, 0}};
    const Rgba white{255, 255, 255, 255};
    const std::pair<GLuint, Rgba> textures[] = {
        {1, {250, 40, 40, 255}}, {2, {40, 250, 40, 255}}, {3, {40, 40, 250, 255}},
        {4, {250, 250, 40, 255}}, {255, {40, 250, 250, 255}},
    };
    for (const auto& texture : textures) makeTexture(texture.first, texture.second);

    struct BindCase {
        int16_t materialIndex;
        GLint name;
        const Eye* eye;
    };
    const BindCase cases[] = {
        {-1, 0, nullptr},  {0, 1, &kEye1},   {1, 2, &kEye2},   {2, 3, nullptr},
        {3, 4, nullptr},   {254, 255, nullptr}, {255, 0, nullptr}, {256, 1, &kEye1},
        {257, 2, &kEye2},  {-2, 255, nullptr},
    };
    for (const BindCase& c : cases) {
        SCOPED_TRACE("material index " + std::to_string(c.materialIndex));
        clearMesh();
        setMesh({face(c.materialIndex, 0, 1, 2)}, corners);
        Frame frame = drawAndRead();

        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, c.name);
        // Name 0 holds no image, so that face is lit white, untextured.
        Rgba texel = white;
        for (const auto& texture : textures)
            if (GLint(texture.first) == c.name) texel = texture.second;
        const Mat4 matrix = c.eye ? eyeMatrix(*c.eye, 0, 0) : headMatrix(0, 0);
        const Rgba expected = litTexel(matrix, kFacingUp, texel);
        const Rgba centre = frame.at(kWidth / 2, kHeight / 2);
        EXPECT_TRUE(near(centre, expected)) << show(centre) << " expected " << show(expected);
    }
}

TEST_F(Renderer, AFaceNamingAVertexPastTheTableIsSkipped) {
    makeTexture(3, {250, 40, 40, 255});  // the skipped faces' colour
    // Exactly three vertices: the address sanitizer reports any read past them.
    const std::vector<Vec3> corners = {{-150, -100, 0}, {150, -100, 0}, {0, 150, 0}};
    setMesh({face(2, 0, 1, 3), face(2, 65535, 1, 2), face(-1, 0, 1, 2), face(2, 2, 3, 1)},
            corners);
    ASSERT_EQ(headModel.mesh.geometry.numVertices, 3);

    Frame frame = drawAndRead();
    const Mat4 head = headMatrix(0, 0);
    const Rgba white = litTexel(head, kFacingUp, {255, 255, 255, 255});
    EXPECT_TRUE(near(frame.at(project(head, centroid(corners))), white))
        << "the valid face after a skipped one is drawn";
    EXPECT_EQ(frame.countNear(litTexel(head, kFacingUp, {250, 40, 40, 255})), 0)
        << "no skipped face leaves a pixel";
}

TEST_F(Renderer, TheProjectionFollowsTheWindowWithAVerticalFieldOfSeventyDegrees) {
    const double focal = 1 / std::tan(35 * kPi / 180);
    struct Size {
        int width, height;
    };
    std::array<GLfloat, 16> last{};
    for (Size size : {Size{640, 480}, Size{300, 900}, Size{1, 1}, Size{1280, 1024}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        reshapeView(size.width, size.height);

        std::array<GLint, 4> viewport{};
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, size.width, size.height}));
        glGetFloatv(GL_PROJECTION_MATRIX, last.data());
        EXPECT_NEAR(last[5], focal, 1e-5);
        EXPECT_NEAR(last[0], focal * size.height / size.width, 1e-5);
        EXPECT_NEAR(last[10], -703.0 / 697.0, 1e-5);  // near 3, far 700
        EXPECT_NEAR(last[14], -4200.0 / 697.0, 1e-5);
        EXPECT_EQ(last[11], -1);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW) << "drawFrame sets the model-view matrix";
    }

    // A window without height keeps the last projection.
    reshapeView(500, 0);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 500, 0}));
    std::array<GLfloat, 16> kept{};
    glGetFloatv(GL_PROJECTION_MATRIX, kept.data());
    EXPECT_EQ(kept, last);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
