#include "app/scene.h"

#include <gtest/gtest.h>

#include "app/renderer.h"
#include "tests/support/gl_context.h"
#include "tests/support/temp_dir.h"

namespace {

GLboolean enabled(GLenum capability) { return glIsEnabled(capability); }

std::array<GLfloat, 4> light(GLenum light, GLenum parameter) {
    std::array<GLfloat, 4> v{};
    glGetLightfv(light, parameter, v.data());
    return v;
}

TEST(Scene, InitSceneSetsTheFixedState) {
    TempDir empty;
    ScopedChdir inside(empty.path());
    GlWindow window;
    initScene();

    for (GLenum capability : {GL_LIGHTING, GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_TEXTURE_2D,
                              GL_DEPTH_TEST, GL_AUTO_NORMAL, GL_NORMALIZE}) {
        SCOPED_TRACE(capability);
        EXPECT_TRUE(enabled(capability));
    }
    EXPECT_FALSE(enabled(GL_LIGHT3));
    EXPECT_FALSE(enabled(GL_ALPHA_TEST));

    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_SMOOTH);
    glGetIntegerv(GL_DRAW_BUFFER, &value);
    EXPECT_EQ(value, GL_BACK);

    std::array<GLfloat, 4> clear{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
    EXPECT_EQ(clear, (std::array<GLfloat, 4>{0, 0, 1, 1}));
    EXPECT_EQ(light(GL_LIGHT0, GL_AMBIENT), (std::array<GLfloat, 4>{0.5f, 0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(light(GL_LIGHT2, GL_SPECULAR), (std::array<GLfloat, 4>{1, 1, 1, 1}));
    // Everything else keeps OpenGL's defaults.
    EXPECT_EQ(light(GL_LIGHT0, GL_DIFFUSE), (std::array<GLfloat, 4>{1, 1, 1, 1}));
    EXPECT_EQ(light(GL_LIGHT1, GL_DIFFUSE), (std::array<GLfloat, 4>{0, 0, 0, 1}));
    EXPECT_EQ(light(GL_LIGHT2, GL_DIFFUSE), (std::array<GLfloat, 4>{0, 0, 0, 1}));
    EXPECT_EQ(light(GL_LIGHT0, GL_POSITION), (std::array<GLfloat, 4>{0, 0, 1, 0}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // No model in the folder: nothing to draw.
    EXPECT_EQ(faceCount, 0);
    EXPECT_EQ(headModel.mesh.geometry.numFaces, 0);
}

}  // namespace
