#include "app/scene.h"

#include <GL/glut.h>

#include "app/keyboard.h"
#include "app/renderer.h"
#include "app/texture_table.h"
#include "io/file_stream.h"

Model headModel;
float headYaw = 0.0f;
float headPitch = 0.0f;

int runViewer(int argc, char** argv) {
    openViewerWindow(argc, argv);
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
    loadTextures();
    return loaded;
}

void setFixedState() {
    const GLfloat ambient0[] = {0.5f, 0.5f, 0.5f, 0.0f};
    const GLfloat specular2[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glClearColor(0, 0, 1, 1);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient0);
    glLightfv(GL_LIGHT2, GL_SPECULAR, specular2);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHT2);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    glDrawBuffer(GL_BACK);
}

bool loadHeadModel() {
    InputFileStream in(kModelFileName);
    if (!in.isOpen() || headModel.load(in) != 0) return false;
    faceCount = headModel.mesh.geometry.numFaces;
    return true;
}
