/*
 * Draws one frame of the viewer's scene into an offscreen framebuffer and hands back its pixels,
 * after making sure there is an X display to draw on. ShotDisplay::open goes first: when DISPLAY
 * is unset or empty it starts a server and puts that server's name into the environment, where the
 * later glutInit finds it. renderFrame then creates the window and its GL context, loads the scene
 * and draws, in that order.
 */
#include "tools/headview_shot/render.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/renderer.h"
#include "app/scene.h"
#include "tools/common/fault.h"
#include "tools/display/offscreen_framebuffer.h"
#include "tools/headview_shot/connect_timeout.h"
#include "tools/headview_shot/diagnosis.h"

ShotDisplay::~ShotDisplay() {
    if (connection_) XCloseDisplay(connection_);
}

bool ShotDisplay::open(const Options& options) {
    const FaultReporter report(kProgram);
    const char* given = std::getenv("DISPLAY");
    if (!given || !*given) {
        // The screen holds the window and the picture.
        ownServer_.emplace(std::max(options.width, kWindowWidth), std::max(options.height, kWindowHeight),
                           XServer::Lifetime::UntilLastClientLeaves);
        if (!ownServer_->ok()) {
            report.fail(Fault::noDisplay, "DISPLAY is not set and Xvfb could not be started");
            return false;
        }
        setenv("DISPLAY", ownServer_->display().c_str(), 1);
    }
    const std::string name = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const ConnectTimeout timeout(ownServer_ ? nullptr : name.c_str());
    // Up to 20 tries with 100 ms of sleep after a failed one, so about two seconds of sleep in
    // total. The null argument makes Xlib read DISPLAY, which is why the setenv above has to come
    // first.
    for (int attempt = 0; attempt < 20 && !connection_; ++attempt) {
        connection_ = XOpenDisplay(nullptr);
        if (!connection_) usleep(100 * 1000);
    }
    if (!connection_) {
        report.fail(Fault::noDisplay, "cannot open the X display " + name);
        return false;
    }
    int errorBase = 0, eventBase = 0;
    if (!glXQueryExtension(connection_, &errorBase, &eventBase)) {
        report.fail(Fault::noDisplay, "the X display " + name + " has no OpenGL (GLX)");
        return false;
    }
    // Connected: a server of our own now ends with our connections.
    if (ownServer_) ownServer_->release();
    return true;
}

RenderedFrame renderFrame(const Options& options) {
    int glutArgc = 1;
    char name[] = "headview-shot";
    char* glutArgv[] = {name, nullptr};
    glutInit(&glutArgc, glutArgv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    // The window stays within the viewer's own size; a larger picture gets its full size from the
    // offscreen target below.
    glutInitWindowSize(std::min(options.width, kWindowWidth), std::min(options.height, kWindowHeight));
    glutCreateWindow(kProgram);

    RenderedFrame frame;
    frame.modelLoaded = initScene();
    {
        // The inner scope ends the target while the GL context still exists.
        OffscreenFramebuffer target(options.width, options.height);
        if (!target.ok()) {
            frame.status = FaultReporter(kProgram).fail(Fault::noDisplay, target.problem());
        } else {
            reshapeView(options.width, options.height);
            // The options hold angles within the viewer's limits already.
            headYaw = float(options.yaw);
            headPitch = float(options.pitch);
            drawFrame();
            glFinish();
            frame.pixels = target.read(3);
        }
    }
    frame.namesWithoutImage = namesWithoutImage();
    return frame;
}
