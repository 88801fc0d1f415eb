// Runs the built viewer as a user does: a child process in a folder of its
// own on the X server named by DISPLAY, driven with xdotool, its window read
// back as a screenshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tools/display/x_server.h"

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows from the top, 3 bytes a pixel

    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    bool writePpm(const std::string& path) const;
};

struct WindowInfo {
    std::string id;
    int x = -1, y = -1, width = 0, height = 0;
    std::string title;
};

class ViewerProcess {
public:
    // Starts `binary` (the viewer by default) on the server with its working
    // directory in `folder`; standard output goes to a file read by output(),
    // standard error to the test's own or, if `keepErrors`, to one read by errors().
    ViewerProcess(const XServer& server, const std::string& folder, const std::string& binary = "",
                  const std::vector<std::string>& args = {}, bool keepErrors = false);
    ViewerProcess(const ViewerProcess&) = delete;
    ViewerProcess& operator=(const ViewerProcess&) = delete;

    // Waits for a window on the server (the test's own) to be mapped and drawn;
    // false on time-out or exit.
    bool waitForWindow(int timeoutMs = 20000);
    WindowInfo window() const;
    // Key names as xdotool spells them ("Left", "Escape", "a"); sent through
    // the X test extension with the pointer in the window.
    void key(const std::string& keyName, int repeat = 1);
    Screenshot screenshot() const;
    // Takes screenshots until two in a row agree, so a pending redraw is done.
    Screenshot steadyScreenshot(int timeoutMs = 5000) const;
    // Waits for the process to end; its wait status, or -1 on time-out.
    int waitExit(int timeoutMs = 10000) { return process_.wait(timeoutMs); }
    bool running() { return process_.running(); }
    std::string output() const { return process_.out(); }
    std::string errors() const { return process_.err(); }
    long peakResidentKb() const { return process_.peakResidentKb(); }

private:
    // Its standard output, trailing newline removed; `arguments` split at spaces.
    std::string xdotool(const std::string& arguments) const;

    std::string display_;
    ChildProcess process_;
    std::string windowId_;
};

// Share of pixels in the rectangle that differ from (r, g, b) by more than tolerance.
double shareNotColour(const Screenshot& shot, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g,
                      uint8_t b, int tolerance = 8);
// Share of pixels that differ between two screenshots of the same size.
double shareDifferent(const Screenshot& a, const Screenshot& b, int tolerance = 8);
