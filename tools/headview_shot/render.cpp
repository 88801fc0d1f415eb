#include "tools/headview_shot/render.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/renderer.h"
#include "app/scene.h"
#include "tools/common/offscreen_framebuffer.h"
#include "tools/headview_shot/connect_timeout.h"
#include "tools/headview_shot/diagnosis.h"

ShotDisplay::~ShotDisplay() {
    if (connection_) XCloseDisplay(connection_);
}

bool ShotDisplay::open(const Options& options) {
    const char* given = std::getenv("DISPLAY");
    if (!given || !*given) {
        // The screen holds the window and the picture.
        ownServer_.emplace(std::max(options.width, kWindowWidth), std::max(options.height, kWindowHeight),
                           XServer::Lifetime::UntilLastClientLeaves);
        if (!ownServer_->ok()) {
            std::fprintf(stderr, "%s: DISPLAY is not set and Xvfb could not be started\n", kProgram);
            return false;
        }
        setenv("DISPLAY", ownServer_->display().c_str(), 1);
    }
    const char* name = std::getenv("DISPLAY");
    const ConnectTimeout timeout(ownServer_ ? nullptr : name);
    for (int attempt = 0; attempt < 20 && !connection_; ++attempt) {
        connection_ = XOpenDisplay(nullptr);
        if (!connection_) usleep(100 * 1000);
    }
    if (!connection_) {
        std::fprintf(stderr, "%s: cannot open the X display %s\n", kProgram, name ? name : "");
        return false;
    }
    int errorBase = 0, eventBase = 0;
    if (!glXQueryExtension(connection_, &errorBase, &eventBase)) {
        std::fprintf(stderr, "%s: the X display %s has no OpenGL (GLX)\n", kProgram, name ? name : "");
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
    glutInitWindowSize(std::min(options.width, kWindowWidth), std::min(options.height, kWindowHeight));
    glutCreateWindow(kProgram);

    RenderedFrame frame;
    frame.modelLoaded = initScene();
    {
        OffscreenFramebuffer target(options.width, options.height);
        if (!target.ok()) {
            std::fprintf(stderr, "%s: %s\n", kProgram, target.problem().c_str());
            frame.status = kExitNoDisplay;
        } else {
            reshapeView(options.width, options.height);
            headYaw = std::clamp(options.yaw, -kYawLimit, kYawLimit);
            headPitch = std::clamp(options.pitch, kPitchDownLimit, kPitchUpLimit);
            drawFrame();
            glFinish();
            frame.pixels = target.read(3);
        }
    }
    frame.namesWithoutImage = namesWithoutImage();
    return frame;
}
