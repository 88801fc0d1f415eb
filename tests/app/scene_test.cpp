/*
 * Checks the OpenGL state that initScene leaves in a new context, by reading it back through glGet
 * calls. Each test enters an empty folder, opens a window and only then calls initScene, because
 * the model is looked for in the current folder and GL calls need a current context. The first
 * test compares with literal numbers. The second compares with the constants of
 * model/scene_light.h, so a changed constant must still agree with what the context holds.
 */
#include "app/scene.h"

#include <gtest/gtest.h>

#include "app/renderer.h"
#include "model/scene_light.h"
#include "tests/support/gl_context.h"
#include "tests/support/temp_dir.h"

namespace {

GLboolean enabled(GLenum capability) { return glIsEnabled(capability); }

// Four floats fit the vector parameters: ambient, diffuse, specular and position. Scalar ones such
// as the spot cutoff fill a single float and are queried directly in the test below.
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
    // The loop above would still pass with a fourth light on, so its absence is checked
    // separately.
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
    // Exact comparison works here because 0, 0.5 and 1 have exact float forms.
    EXPECT_EQ(light(GL_LIGHT0, GL_AMBIENT), (std::array<GLfloat, 4>{0.5f, 0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(light(GL_LIGHT2, GL_SPECULAR), (std::array<GLfloat, 4>{1, 1, 1, 1}));
    // Everything else keeps OpenGL's defaults.
    EXPECT_EQ(light(GL_LIGHT0, GL_DIFFUSE), (std::array<GLfloat, 4>{1, 1, 1, 1}));
    // OpenGL gives only light 0 a white diffuse default; the others start black, so lights 1 and 2
    // add no diffuse light.
    EXPECT_EQ(light(GL_LIGHT1, GL_DIFFUSE), (std::array<GLfloat, 4>{0, 0, 0, 1}));
    EXPECT_EQ(light(GL_LIGHT2, GL_DIFFUSE), (std::array<GLfloat, 4>{0, 0, 0, 1}));
    // A w of 0 makes the light directional, shining along the z axis from infinitely far away.
    EXPECT_EQ(light(GL_LIGHT0, GL_POSITION), (std::array<GLfloat, 4>{0, 0, 1, 0}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // No model in the folder: nothing to draw.
    EXPECT_EQ(faceCount, 0);
    EXPECT_EQ(headModel.mesh.geometry.numFaces, 0);
}

// C arrays don't compare by value, std::array does. The reference parameter accepts arrays of
// exactly four floats.
std::array<GLfloat, 4> four(const float (&v)[4]) { return {v[0], v[1], v[2], v[3]}; }

std::array<GLfloat, 4> material(GLenum parameter) {
    std::array<GLfloat, 4> v{};
    glGetMaterialfv(GL_FRONT, parameter, v.data());
    return v;
}

// The light and material state that other renderers of the head (the web
// page) read from model/scene_light.h is the state the viewer's context holds.
TEST(Scene, LightAndMaterialStateIsTheOneWrittenDown) {
    TempDir empty;
    ScopedChdir inside(empty.path());
    GlWindow window;
    initScene();

    std::array<GLfloat, 4> clear{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
    EXPECT_EQ(clear, four(kClearColour));
    for (int i = 0; i < kSceneLightCount; ++i) {
        SCOPED_TRACE(i);
        // OpenGL numbers its lights consecutively, so i = 2 gives GL_LIGHT2.
        const GLenum id = GLenum(GL_LIGHT0 + i);
        EXPECT_TRUE(enabled(id));
        EXPECT_EQ(light(id, GL_AMBIENT), four(kSceneLights[i].ambient));
        EXPECT_EQ(light(id, GL_DIFFUSE), four(kSceneLights[i].diffuse));
        EXPECT_EQ(light(id, GL_SPECULAR), four(kSceneLights[i].specular));
        EXPECT_EQ(light(id, GL_POSITION), four(kSceneLights[i].position));
        GLfloat cutoff = 0;
        glGetLightfv(id, GL_SPOT_CUTOFF, &cutoff);
        EXPECT_EQ(cutoff, 180.0f);  // no spot
        GLfloat attenuation[3] = {};
        glGetLightfv(id, GL_CONSTANT_ATTENUATION, &attenuation[0]);
        glGetLightfv(id, GL_LINEAR_ATTENUATION, &attenuation[1]);
        glGetLightfv(id, GL_QUADRATIC_ATTENUATION, &attenuation[2]);
        // Factors 1, 0, 0 give 1 / (1 + 0d + 0d²) = 1: distance doesn't dim the light.
        EXPECT_EQ(attenuation[0], 1.0f);
        EXPECT_EQ(attenuation[1], 0.0f);
        EXPECT_EQ(attenuation[2], 0.0f);
    }
    EXPECT_FALSE(enabled(GLenum(GL_LIGHT0 + kSceneLightCount)));
    EXPECT_EQ(material(GL_AMBIENT), four(kSceneMaterial.ambient));
    EXPECT_EQ(material(GL_DIFFUSE), four(kSceneMaterial.diffuse));
    EXPECT_EQ(material(GL_SPECULAR), four(kSceneMaterial.specular));
    EXPECT_EQ(material(GL_EMISSION), four(kSceneMaterial.emission));
    // Shininess can't be negative, so a query that writes nothing can't pass for a real value.
    GLfloat shininess = -1;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, kSceneMaterial.shininess);
    std::array<GLfloat, 4> modelAmbient{};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, modelAmbient.data());
    EXPECT_EQ(modelAmbient, four(kLightModelAmbient));
    GLint flag = -1;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &flag);
    EXPECT_EQ(flag, GL_FALSE);
    glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &flag);
    EXPECT_EQ(flag, GL_FALSE);
    // With colour material on, glColor calls would overwrite the material values checked above.
    EXPECT_FALSE(enabled(GL_COLOR_MATERIAL));
    EXPECT_FALSE(enabled(GL_CULL_FACE));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
