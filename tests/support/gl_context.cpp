/*
 * Opens GLUT windows without entering GLUT's main loop: events are handled only when
 * processEvents() is called.
 */
#include "tests/support/gl_context.h"

#include <GL/freeglut.h>

namespace {

// glutInit may run only once in a process, however many windows follow.
void initGlutOnce() {
    static bool done = false;
    if (done) return;
    int argc = 1;
    char name[] = "headview-test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    // Otherwise closing a window could end the test program.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    done = true;
}

}  // namespace

GlWindow::GlWindow(int width, int height) : width_(width), height_(height) {
    initGlutOnce();
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(width, height);
    id_ = glutCreateWindow("headview-test");
    // freeglut insists on a display callback before it handles a window's events.
    glutDisplayFunc([] {});
    processEvents();
    glutSetWindow(id_);
}

GlWindow::~GlWindow() {
    glutDestroyWindow(id_);
    // freeglut puts off the actual destruction until events are processed.
    processEvents();
}

void GlWindow::processEvents() { glutMainLoopEvent(); }

std::array<uint8_t, 4> readPixel(int x, int y) {
    std::array<uint8_t, 4> rgba{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}
