#include "tools/headview_shot/render.h"

#include <GL/freeglut.h>
#include <X11/Xlib.h>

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

int ShotDisplay::open(const Options& options) {
    const FaultReporter report(kProgram);
    const char* given = std::getenv("DISPLAY");
    if (!given || !*given) {
        // The screen holds the window and the picture.
        ownServer_.emplace(std::max(options.width, kWindowWidth), std::max(options.height, kWindowHeight),
                           XServer::Lifetime::UntilLastClientLeaves);
        if (!ownServer_->ok()) return report.fail(Fault::noDisplay, "DISPLAY is not set and Xvfb could not be started");
        setenv("DISPLAY", ownServer_->display().c_str(), 1);
    }
    const std::string name = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    // A server of the program's own is known to answer.
    const DisplayConnection made = connectDisplay(!ownServer_);
    if (made.timedOut)
        return report.fail(Fault::displayTimeout, "the X display " + name + " did not answer within " +
                                                      std::to_string(kXConnectSeconds) + " s");
    connection_ = made.display;
    if (!connection_) return report.fail(Fault::noDisplay, "cannot open the X display " + name);
    if (!made.hasGlx) return report.fail(Fault::noDisplay, "the X display " + name + " has no OpenGL (GLX)");
    // Connected: a server of our own now ends with our connections.
    if (ownServer_) ownServer_->release();
    return kExitOk;
}

RenderedFrame renderFrame(const Options& options) {
    int glutArgc = 1;
    char name[] = "headview-shot";
    char* glutArgv[] = {name, nullptr};
    glutInit(&glutArgc, glutArgv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(std::min(options.width, kWindowWidth), std::min(options.height, kWindowHeight));
    glutCreateWindow(kProgram);

    RenderedFrame frame;
    frame.modelLoaded = initScene();
    {
        OffscreenFramebuffer target(options.width, options.height);
        if (!target.ok()) {
            frame.status = FaultReporter(kProgram).fail(Fault::noDisplay, target.problem());
        } else {
            reshapeView(options.width, options.height);
            // The options hold angles within the viewer's limits already.
            headYaw = float(options.yaw);
            headPitch = float(options.pitch);
            // The window shows the first frame only until the next: that one,
            // and every later one, starts from the state the first leaves
            // behind (the head's alpha cut-off also cuts eyes drawn before
            // the first head face). The picture is the second frame.
            for (int frameDrawn = 0; frameDrawn < 2; ++frameDrawn) drawFrame();
            glFinish();
            frame.pixels = target.read(3);
        }
    }
    frame.namesWithoutImage = namesWithoutImage();
    return frame;
}
