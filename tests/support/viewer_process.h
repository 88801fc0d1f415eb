// Runs the built viewer as a user does: a child process in a folder of its
// own on the X server named by DISPLAY, driven with xdotool, its window read
// back as a screenshot.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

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

// An X server of the test's own (Xvfb on a free display), so that windows of
// tests running side by side never cover each other or share the pointer.
class XServer {
public:
    explicit XServer(int width = 1600, int height = 1200);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return !display_.empty(); }
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

class ViewerProcess {
public:
    // Starts `binary` (the viewer by default) on the server with its working
    // directory in `folder`; standard output goes to a file read by output().
    ViewerProcess(const XServer& server, const std::string& folder, const std::string& binary = "",
                  const std::vector<std::string>& args = {});
    ~ViewerProcess();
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
    int waitExit(int timeoutMs = 10000);
    bool running();
    std::string output() const;

private:
    std::string xdotool(const std::string& arguments) const;

    std::string display_;
    pid_t pid_ = -1;
    std::string outputPath_;
    std::string windowId_;
    int status_ = -1;
};

// Runs a shell command; its standard output, trailing newline removed.
std::string runCommand(const std::string& command);
// Share of pixels in the rectangle that differ from (r, g, b) by more than tolerance.
double shareNotColour(const Screenshot& shot, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g,
                      uint8_t b, int tolerance = 8);
// Share of pixels that differ between two screenshots of the same size.
double shareDifferent(const Screenshot& a, const Screenshot& b, int tolerance = 8);
