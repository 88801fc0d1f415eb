// Debian's Chromium, headless, driven over the DevTools protocol on a pipe
// (NUL-terminated JSON on the browser's descriptors 3 and 4): a page opened,
// keys and drags sent, expressions evaluated and its pixels read back, as a
// user's browser shows them.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

struct BrowserSetup {
    int width = 1280;  // the viewport, in CSS pixels at a scale of 1
    int height = 1024;
    bool webgl = true;  // false starts it with --disable-webgl
    std::vector<std::string> flags;  // more of the browser's own options
};

struct BrowserFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top row first
};

class Browser {
public:
    // The browser's program: $HEADVIEW_CHROMIUM, else "chromium" from PATH.
    static std::string program();

    explicit Browser(const BrowserSetup& setup = {});
    // Closes the browser, and kills it if it does not go.
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // Empty while all went well, else what went wrong (with the end of the
    // browser's own error output).
    const std::string& problem() const { return problem_; }
    bool ok() const { return problem_.empty(); }

    // A protocol command to the page (or to the browser itself); its result,
    // or null after a failure, which problem() then tells.
    nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                        bool toPage = true);
    // Opens the address and waits for its load event.
    bool open(const std::string& url);
    // The value of a JavaScript expression in the page, or null.
    nlohmann::json evaluate(const std::string& expression);
    // Polls the expression until it is true; false after timeoutMs.
    bool waitUntil(const std::string& expression, int timeoutMs = 30000);
    // One press and release of a key by its DOM name ("ArrowLeft", "r", "Home").
    void press(const std::string& key);
    // A drag with a mouse button ("left", "right", "middle") from one point
    // of the viewport to another, in steps.
    void drag(double x0, double y0, double x1, double y1, int steps = 8, const std::string& button = "left");
    // Files (or a folder, for an input that takes folders) given to the
    // page's file input that `selector` finds, as a user chooses them.
    void chooseFiles(const std::string& selector, const std::vector<std::string>& paths);
    // Files or a folder dragged from the desktop and dropped at a point of
    // the viewport.
    void dropFiles(double x, double y, const std::vector<std::string>& paths);
    // The viewport's size, in CSS pixels, at a scale of 1.
    void resize(int width, int height);
    // What the viewport shows in the rectangle, as the screen would; at a
    // scale other than 1, resampled to that many pixels to the CSS pixel.
    BrowserFrame capture(int x, int y, int width, int height, double scale = 1);
    // Every address the page asked for since it was opened.
    const std::vector<std::string>& requests() const { return requests_; }

private:
    bool send(const nlohmann::json& message);
    // The next message from the browser, or null after timeoutMs.
    nlohmann::json receive(int timeoutMs);
    void fail(const std::string& what);

    TempDir profile_;
    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::string pending_;  // bytes read past the last whole message
    std::string session_;
    int nextId_ = 1;
    bool loaded_ = false;
    std::vector<std::string> requests_;
    std::string problem_;
};
