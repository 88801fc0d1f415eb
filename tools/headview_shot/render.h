// Drawing the viewer's frame of the model folder in the working directory,
// off screen, and reading it back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "tools/common/exit_status.h"
#include "tools/display/x_server.h"
#include "tools/headview_shot/options.h"

struct _XDisplay;

// The X display the frame is drawn on: DISPLAY's, or else an Xvfb server of
// the program's own. GLUT ends the process when it cannot open the display or
// find GLX, so this asks first, for a sentence and an exit status of our own.
// The connection stays open until this object ends (at the end of main): an
// X server that resets when its last client leaves would otherwise refuse
// GLUT's connection while it resets.
class ShotDisplay {
public:
    ShotDisplay() = default;
    ~ShotDisplay();
    ShotDisplay(const ShotDisplay&) = delete;
    ShotDisplay& operator=(const ShotDisplay&) = delete;

    // kExitOk, or the exit status with the reason on standard error when
    // there is no usable display or it does not answer.
    int open(const Options& options);

private:
    std::optional<XServer> ownServer_;
    _XDisplay* connection_ = nullptr;
};

struct RenderedFrame {
    int status = kExitOk;         // kExitNoDisplay when nothing could be drawn
    std::vector<uint8_t> pixels;  // RGB, rows from the bottom
    bool modelLoaded = false;     // the one load of the model, the viewer's own
    // Texture names that drawn faces bind but that hold no image, each with
    // the number of faces that use it.
    std::map<int, int> namesWithoutImage;
};

// Opens the window, sets up the scene as the viewer does and draws the
// frame at the options' size and angles as the window shows it once it has
// settled: the viewer's second frame, drawn over its first. The window and its context stay
// until the process ends, as the viewer's do: taking them down first
// unloads the driver's memory.
RenderedFrame renderFrame(const Options& options);
