// A real browser that shows a page to the tests: Debian's Chromium, headless,
// driven over the DevTools protocol on a pipe (NUL-terminated JSON on the
// browser's descriptors 3 and 4), or Firefox ESR on the X display, driven
// over WebDriver BiDi (JSON in WebSocket frames on a local port). A page
// opened, keys and drags sent, expressions evaluated and its pixels read
// back, as a user's browser shows them.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

enum class Engine { chromium, firefox };

// "chromium" or "firefox", for test names.
const char* engineName(Engine engine);

struct BrowserSetup {
    Engine engine = Engine::chromium;
    int width = 1280;  // the viewport, in CSS pixels at a scale of 1
    int height = 1024;
    bool webgl = true;  // false starts it with WebGL turned off
    std::vector<std::string> flags;  // more of the browser's own options
    // Where the page's downloads go, without asking; empty leaves them to
    // the browser's own way.
    std::string downloads;
};

struct BrowserFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top row first
};

class Browser {
public:
    // The browser's program: $HEADVIEW_CHROMIUM or $HEADVIEW_FIREFOX, else
    // "chromium" or "firefox-esr" from PATH.
    static std::string program(Engine engine = Engine::chromium);

    explicit Browser(const BrowserSetup& setup = {});
    // Closes the browser, and kills it if it does not go.
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    Engine engine() const { return engine_; }
    // Empty while all went well, else what went wrong (with the end of the
    // browser's own error output).
    const std::string& problem() const { return problem_; }
    bool ok() const { return problem_.empty(); }

    // A command in the engine's own protocol, to the page (or, in Chromium,
    // to the browser itself); its result, or null after a failure, which
    // problem() then tells.
    nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                        bool toPage = true);
    // A script run in every page opened from now on, before the page's own.
    void beforeEachPage(const std::string& script);
    // Opens the address and waits for its load event.
    bool open(const std::string& url);
    // The value of a JavaScript expression in the page, or null.
    nlohmann::json evaluate(const std::string& expression);
    // Polls the expression until it is true; false after timeoutMs.
    bool waitUntil(const std::string& expression, int timeoutMs = 30000);
    // One press and release of a key by its DOM name ("ArrowLeft", "r",
    // "Home", "Tab").
    void press(const std::string& key);
    // A drag with a mouse button ("left", "right", "middle") from one point
    // of the viewport to another, in steps.
    void drag(double x0, double y0, double x1, double y1, int steps = 8, const std::string& button = "left");
    // Files (or a folder, for an input that takes folders) given to the
    // page's file input that `selector` finds, as a user chooses them.
    void chooseFiles(const std::string& selector, const std::vector<std::string>& paths);
    // Files or a folder dragged from the desktop and dropped at a point of
    // the viewport (Chromium: WebDriver BiDi has no drop of files, which
    // problem() then says).
    void dropFiles(double x, double y, const std::vector<std::string>& paths);
    // The page's window takes the keyboard's focus, as a window brought to
    // the front does (headless Chromium's, or Firefox's on a display with no
    // window manager, is never in front by itself), so that the page sees
    // focus events.
    void takeFocus();
    // The mouse moved to a point of the viewport, no button held.
    void point(double x, double y);
    // The viewport's size, in CSS pixels, and how many device pixels make
    // one CSS pixel.
    void resize(int width, int height, double pixelRatio = 1);
    // What the viewport shows in the rectangle (in CSS pixels), as the
    // screen would, in device pixels; at a scale other than 1 (Chromium),
    // resampled by that much.
    BrowserFrame capture(int x, int y, int width, int height, double scale = 1);
    // The page printed to PDF, as the print dialog's "Save as PDF" would;
    // empty after a failure.
    std::vector<uint8_t> printToPdf();
    // Every address the page asked for since it was opened.
    const std::vector<std::string>& requests() const { return requests_; }

private:
    void startChromium(const BrowserSetup& setup);
    void startFirefox(const BrowserSetup& setup);
    // Forks the program with its output into the log; `pipes` gives it the
    // DevTools descriptors.
    bool spawn(std::vector<std::string> args, bool pipes);
    bool connectWebSocket(const std::string& address);
    bool send(const nlohmann::json& message);
    bool writeAll(const std::string& bytes);
    // The next whole message in pending_, or null while there is none.
    nlohmann::json takeMessage();
    // The next message from the browser, or null after timeoutMs.
    nlohmann::json receive(int timeoutMs);
    void fail(const std::string& what);

    Engine engine_ = Engine::chromium;
    TempDir profile_;
    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;  // the same descriptor as toBrowser_ for a WebSocket
    std::string pending_;  // bytes read past the last whole message
    std::string fragments_;  // a WebSocket message's text so far
    std::string session_;  // Chromium's page session, or Firefox's browsing context
    int nextId_ = 1;
    bool loaded_ = false;
    double pixelRatio_ = 1;  // Chromium's, as last emulated
    std::vector<std::string> requests_;
    std::string problem_;
};
