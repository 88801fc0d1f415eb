/*
 * Runs a program as a child process on a given X server, drives it through xdotool and reads its
 * window back through Xlib as RGB bytes. waitForWindow() has to succeed first: it stores the
 * window id that window(), key() and screenshot() work from. Until then window() returns its
 * defaults and screenshot() an empty picture. The two share functions at the end reduce
 * screenshots to a fraction from 0 to 1 that a test can compare with a limit.
 */
#include "tests/support/viewer_process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// A path that cannot be opened leaves the stream failed, so the writes do nothing and the result
// is false.
bool Screenshot::writePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    return bool(out);
}

namespace {

ChildSetup onDisplay(const std::string& display, const std::string& cwd = "", bool shareStderr = false) {
    ChildSetup setup;
    setup.cwd = cwd;
    setup.env.push_back({"DISPLAY", display});
    setup.shareStderr = shareStderr;
    return setup;
}

}  // namespace

// display_ must stay declared before process_: members are initialised in declaration order, and
// onDisplay() reads it while process_ is being built.
ViewerProcess::ViewerProcess(const XServer& server, const std::string& folder, const std::string& binary,
                             const std::vector<std::string>& args, bool keepErrors)
    : display_(server.display()),
      process_(binary.empty() ? std::string(HEADVIEW_BINARY) : binary, args,
               onDisplay(display_, folder, !keepErrors)) {}

bool ViewerProcess::waitForWindow(int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        // A program that exits early ends the wait here instead of using up the whole time-out.
        if (!running()) return false;
        // The pattern is a regular expression, so the dot matches any title of at least one
        // character.
        std::string ids = xdotool("search --onlyvisible --name .");
        if (!ids.empty()) {
            windowId_ = ids.substr(0, ids.find('\n'));
            // Let the first frames be drawn and swapped.
            sleepMs(300);
            // Called only for its waiting; the picture is dropped. It reads windowId_, so the id
            // must be stored before it.
            steadyScreenshot();
            return true;
        }
        sleepMs(100);
    }
    return false;
}

WindowInfo ViewerProcess::window() const {
    WindowInfo info;
    info.id = windowId_;
    if (windowId_.empty()) return info;
    std::istringstream geometry(xdotool("getwindowgeometry --shell " + windowId_));
    std::string line;
    while (std::getline(geometry, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        // For "WIDTH=640", eq is 5 and atoi starts at the 6. Lines with other keys are parsed too,
        // but match none of the tests below.
        int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") info.x = value;
        if (key == "Y") info.y = value;
        if (key == "WIDTH") info.width = value;
        if (key == "HEIGHT") info.height = value;
    }
    info.title = xdotool("getwindowname " + windowId_);
    return info;
}

void ViewerProcess::key(const std::string& keyName, int repeat) {
    // The pointer goes to the window's centre because, under X's default focus, keys reach the
    // window below the pointer. Moves and keys form one xdotool command, run once.
    WindowInfo w = window();
    std::string command = "mousemove " + std::to_string(w.x + w.width / 2) + " " +
                          std::to_string(w.y + w.height / 2);
    for (int i = 0; i < repeat; ++i) command += " key --delay 20 " + keyName;
    xdotool(command);
}

// Words are split at whitespace and quotes are not interpreted, so no single argument can contain
// a space.
std::string ViewerProcess::xdotool(const std::string& arguments) const {
    std::vector<std::string> args;
    std::istringstream words(arguments);
    for (std::string word; words >> word;) args.push_back(word);
    return withoutTrailingNewlines(runToEnd("xdotool", args, onDisplay(display_)).out);
}

Screenshot ViewerProcess::screenshot() const {
    Screenshot shot;
    Display* display = XOpenDisplay(display_.c_str());
    if (!display) return shot;
    // An empty id converts to 0, which the test below rejects, leaving the picture empty.
    Window id = Window(std::strtoul(windowId_.c_str(), nullptr, 10));
    XWindowAttributes attributes;
    if (id && XGetWindowAttributes(display, id, &attributes)) {
        XImage* image = XGetImage(display, id, 0, 0, unsigned(attributes.width),
                                  unsigned(attributes.height), AllPlanes, ZPixmap);
        if (image) {
            shot.width = attributes.width;
            shot.height = attributes.height;
            shot.rgb.resize(size_t(shot.width) * size_t(shot.height) * 3);
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x) {
                    unsigned long p = XGetPixel(image, x, y);
                    uint8_t* out = &shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3];
                    // The mask's trailing zero bits give the shift: with red_mask 0xff0000 it is
                    // 16, so pixel 0x123456 yields 0x12. Values are not rescaled, so full range
                    // needs 8-bit channels.
                    out[0] = uint8_t((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
                    out[1] = uint8_t((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
                    out[2] = uint8_t((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
                }
            // Frees the pixel data along with the structure, so it must follow the copying loop.
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return shot;
}

Screenshot ViewerProcess::steadyScreenshot(int timeoutMs) const {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Screenshot previous = screenshot();
    while (Clock::now() < end) {
        sleepMs(150);
        Screenshot next = screenshot();
        // Two empty pictures also agree, so an unreadable window returns after one pause, not at
        // the time-out.
        if (next.rgb == previous.rgb) return next;
        previous = std::move(next);
    }
    // On time-out the latest picture is returned though it was still changing; the caller gets no
    // sign of this.
    return previous;
}

// x1 and y1 are exclusive and clipped to the picture, while x0 and y0 must not be negative. With
// tolerance 8 and r 100, a red of 108 still matches and 109 differs.
double shareNotColour(const Screenshot& shot, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g,
                      uint8_t b, int tolerance) {
    long total = 0, differing = 0;
    for (int y = y0; y < y1 && y < shot.height; ++y)
        for (int x = x0; x < x1 && x < shot.width; ++x) {
            const uint8_t* p = shot.at(x, y);
            ++total;
            if (std::abs(p[0] - r) > tolerance || std::abs(p[1] - g) > tolerance ||
                std::abs(p[2] - b) > tolerance)
                ++differing;
        }
    // A rectangle that covers no pixels, as with an empty screenshot, gives 0.0, the same as a
    // perfect match.
    return total ? double(differing) / double(total) : 0.0;
}

double shareDifferent(const Screenshot& a, const Screenshot& b, int tolerance) {
    // Different sizes or an empty picture count as wholly different, which also keeps the division
    // below from dividing by zero.
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1.0;
    long differing = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
        if (std::abs(a.rgb[i] - b.rgb[i]) > tolerance || std::abs(a.rgb[i + 1] - b.rgb[i + 1]) > tolerance ||
            std::abs(a.rgb[i + 2] - b.rgb[i + 2]) > tolerance)
            ++differing;
    return double(differing) / double(a.rgb.size() / 3);
}
