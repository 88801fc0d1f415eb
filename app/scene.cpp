/*
 * Starts the program: runViewer opens the window, enters the model folder if one was given, loads
 * the scene and hands control to GLUT's main loop. The window comes first because the OpenGL calls
 * of initScene need its context, and the folder is entered before loading because the model is
 * opened by a bare file name. headModel, headYaw and headPitch are the state that loading, keys
 * and drawing share.
 */
#include "app/scene.h"

#include <GL/glut.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/keyboard.h"
#include "app/renderer.h"
#include "app/texture_table.h"
#include "io/file_stream.h"
#include "io/platform.h"
#include "model/scene_light.h"

Model headModel;
float headYaw = 0.0f;
float headPitch = 0.0f;

int runViewer(int argc, char** argv) {
    openViewerWindow(argc, argv);
    // What GLUT leaves: a model folder to work in (one dropped on the
    // program, say), or nothing for the working folder.
    if (argc > 2) {
        std::fprintf(stderr, "headview: takes one model folder, not %d arguments\n", argc - 1);
        return 1;
    }
    if (argc == 2 && !platform::enterFolder(argv[1])) {
        // Saved at once, since the calls that follow may change errno.
        const int error = errno;
        std::fprintf(stderr, "headview: cannot work in the model folder it was given: %s\n", std::strerror(error));
        return 1;
    }
    // Cleared so that an ENOENT left by an earlier call cannot bring up the message below.
    errno = 0;
    if (!platform::isRegularFile(kModelFileName) && errno == ENOENT)
        std::fprintf(stderr,
                     "headview: no %s in this folder, so there is no head to show; `make-demo-head demo` writes "
                     "a demo head into the folder demo and `arg-convert MESH FOLDER` a mesh into a folder of its "
                     "own: run headview in that folder, or give it the folder\n",
                     kModelFileName);
    // The result is not used: without a model the window still opens and the callbacks still run.
    initScene();
    setViewerCallbacks();
    glutMainLoop();
    return 0;
}

void openViewerWindow(int& argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(kWindowWidth, kWindowHeight);
    glutCreateWindow(kWindowTitle);
}

void setViewerCallbacks() {
    glutReshapeFunc(reshapeView);
    glutKeyboardFunc(onKey);
    glutSpecialFunc(onSpecialKey);
    glutIdleFunc(idleRedraw);
    glutDisplayFunc(drawFrame);
}

bool initScene() {
    setFixedState();
    const bool loaded = loadHeadModel();
    // Has to follow the model, whose numTextureEntries bounds the loop over the textures.
    loadTextures();
    return loaded;
}

void setFixedState() {
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    // Light 0's ambient and light 2's specular colour; the rest keep OpenGL's defaults.
    glLightfv(GL_LIGHT0, GL_AMBIENT, kSceneLights[0].ambient);
    glLightfv(GL_LIGHT2, GL_SPECULAR, kSceneLights[2].specular);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHT2);
    // With GL_LESS, of two fragments at equal depth the one drawn first stays.
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_AUTO_NORMAL);
    // Rescales normals to unit length after the matrix, so lighting does not depend on their
    // stored length.
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    glDrawBuffer(GL_BACK);
}

bool loadHeadModel() {
    InputFileStream in(kModelFileName);
    if (!in.isOpen() || headModel.load(in) != 0) return false;
    // Set after load has returned 0, so a model whose reading failed leaves the count alone and
    // drawFrame does not walk it.
    faceCount = headModel.mesh.geometry.numFaces;
    return true;
}
