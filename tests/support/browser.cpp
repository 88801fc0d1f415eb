#include "tests/support/browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> fromBase64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t word = 0;
    int bits = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '+') value = 62;
        else if (c == '/') value = 63;
        else continue;
        word = word << 6 | uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(word >> bits & 0xff));
        }
    }
    return out;
}

std::string tailOf(const std::string& path, size_t count) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > count ? all.substr(all.size() - count) : all;
}

}  // namespace

std::string Browser::program() {
    const char* given = std::getenv("HEADVIEW_CHROMIUM");
    return given && *given ? given : "chromium";
}

Browser::Browser(const BrowserSetup& setup) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        fail("no pipes");
        return;
    }
    std::vector<std::string> args = {program(),
                                      "--headless=new",
                                      "--remote-debugging-pipe",
                                      "--enable-unsafe-swiftshader",
                                      "--disable-gpu",
                                      "--window-size=" + std::to_string(setup.width) + "," + std::to_string(setup.height),
                                      "--force-device-scale-factor=1",
                                      "--force-color-profile=srgb",
                                      "--no-first-run",
                                      "--no-default-browser-check",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--disable-extensions",
                                      "--user-data-dir=" + profile_.file("profile")};
    if (geteuid() == 0) args.push_back("--no-sandbox");  // the sandbox refuses to run as root
    if (!setup.webgl) args.push_back("--disable-webgl");
    args.insert(args.end(), setup.flags.begin(), setup.flags.end());
    args.push_back("about:blank");
    const std::string log = profile_.file("browser.log");
    pid_ = fork();
    if (pid_ == 0) {
        // The browser reads commands on 3 and writes answers on 4.
        const int commands = fcntl(in[0], F_DUPFD, 10), answers = fcntl(out[1], F_DUPFD, 10);
        dup2(commands, 3);
        dup2(answers, 4);
        const int sink = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(sink, STDOUT_FILENO);
        dup2(sink, STDERR_FILENO);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
    if (pid_ < 0) {
        fail("cannot start " + program());
        return;
    }
    const json targets = call("Target.getTargets", json::object(), false);
    if (!ok()) return;
    std::string page;
    for (const json& target : targets["targetInfos"])
        if (target["type"] == "page") page = target["targetId"];
    if (page.empty()) {
        fail("the browser has no page");
        return;
    }
    const json attached = call("Target.attachToTarget", {{"targetId", page}, {"flatten", true}}, false);
    if (!ok()) return;
    session_ = attached["sessionId"];
    call("Page.enable");
    call("Network.enable");
    call("Runtime.enable");
    resize(setup.width, setup.height);
}

Browser::~Browser() {
    if (pid_ > 0) {
        if (ok()) {
            send({{"id", nextId_++}, {"method", "Browser.close"}, {"params", json::object()}});
        }
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (toBrowser_ >= 0) close(toBrowser_);
    if (fromBrowser_ >= 0) close(fromBrowser_);
}

void Browser::fail(const std::string& what) {
    if (problem_.empty()) problem_ = what + "\n--- browser's output:\n" + tailOf(profile_.file("browser.log"), 2000);
}

bool Browser::send(const json& message) {
    const std::string text = message.dump() + std::string(1, '\0');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(toBrowser_, text.data() + done, text.size() - done);
        if (wrote <= 0) {
            fail("the browser's pipe is closed");
            return false;
        }
        done += size_t(wrote);
    }
    return true;
}

json Browser::receive(int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = pending_.find('\0');
        if (end != std::string::npos) {
            json message = json::parse(pending_.substr(0, end), nullptr, false);
            pending_.erase(0, end + 1);
            if (message.contains("method")) {
                const std::string method = message["method"];
                if (method == "Network.requestWillBeSent") requests_.push_back(message["params"]["request"]["url"]);
                if (method == "Page.loadEventFired") loaded_ = true;
            }
            return message;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return nullptr;
        pollfd ready = {fromBrowser_, POLLIN, 0};
        if (poll(&ready, 1, int(left)) <= 0) continue;
        char buffer[1 << 16];
        const ssize_t got = read(fromBrowser_, buffer, sizeof buffer);
        if (got <= 0) {
            fail("the browser ended");
            return nullptr;
        }
        pending_.append(buffer, size_t(got));
    }
}

json Browser::call(const std::string& method, const json& params, bool toPage) {
    if (!ok()) return nullptr;
    const int id = nextId_++;
    json message = {{"id", id}, {"method", method}, {"params", params}};
    if (toPage) message["sessionId"] = session_;
    if (!send(message)) return nullptr;
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
        const json answer = receive(1000);
        if (!ok()) return nullptr;
        if (answer.is_null() || !answer.contains("id") || answer["id"] != id) continue;
        if (answer.contains("error")) {
            fail(method + ": " + answer["error"].dump());
            return nullptr;
        }
        return answer["result"];
    }
    fail(method + ": no answer in a minute");
    return nullptr;
}

bool Browser::open(const std::string& url) {
    loaded_ = false;
    requests_.clear();
    const json navigated = call("Page.navigate", {{"url", url}});
    if (!ok()) return false;
    if (navigated.contains("errorText")) {
        fail("cannot open " + url + ": " + navigated["errorText"].get<std::string>());
        return false;
    }
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!loaded_ && ok() && Clock::now() < until) receive(200);
    if (!loaded_) fail("no load event for " + url);
    return loaded_;
}

json Browser::evaluate(const std::string& expression) {
    const json result = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (result.is_null()) return nullptr;
    if (result.contains("exceptionDetails")) {
        fail("exception in " + expression + ": " + result["exceptionDetails"].dump());
        return nullptr;
    }
    return result["result"].value("value", json());
}

bool Browser::waitUntil(const std::string& expression, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ok()) {
        if (evaluate("Boolean(" + expression + ")") == true) return true;
        if (Clock::now() >= until) break;
        receive(20);
    }
    return false;
}

void Browser::press(const std::string& key) {
    static const std::vector<std::pair<std::string, int>> kCodes = {
        {"ArrowLeft", 37}, {"ArrowUp", 38}, {"ArrowRight", 39}, {"ArrowDown", 40}, {"Home", 36}};
    json event = {{"key", key}};
    for (const auto& [name, code] : kCodes)
        if (name == key) {
            event["code"] = key;
            event["windowsVirtualKeyCode"] = code;
        }
    if (key.size() == 1) {
        event["code"] = "Key" + std::string(1, char(std::toupper(key[0])));
        event["windowsVirtualKeyCode"] = std::toupper(key[0]);
        event["text"] = key;
    }
    event["type"] = key.size() == 1 ? "keyDown" : "rawKeyDown";
    call("Input.dispatchKeyEvent", event);
    event.erase("text");
    event["type"] = "keyUp";
    call("Input.dispatchKeyEvent", event);
}

void Browser::drag(double x0, double y0, double x1, double y1, int steps, const std::string& button) {
    const int held = button == "right" ? 2 : button == "middle" ? 4 : 1;
    call("Input.dispatchMouseEvent",
         {{"type", "mousePressed"}, {"x", x0}, {"y", y0}, {"button", button}, {"buttons", held}, {"clickCount", 1}});
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        call("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x0 + (x1 - x0) * t}, {"y", y0 + (y1 - y0) * t},
                                          {"button", button}, {"buttons", held}});
    }
    call("Input.dispatchMouseEvent",
         {{"type", "mouseReleased"}, {"x", x1}, {"y", y1}, {"button", button}, {"buttons", 0}, {"clickCount", 1}});
}

void Browser::chooseFiles(const std::string& selector, const std::vector<std::string>& paths) {
    const json document = call("DOM.getDocument");
    if (document.is_null()) return;
    const json node = call("DOM.querySelector", {{"nodeId", document["root"]["nodeId"]}, {"selector", selector}});
    if (node.is_null()) return;
    if (node["nodeId"].get<int>() == 0) return fail("no element " + selector + " in the page");
    call("DOM.setFileInputFiles", {{"files", paths}, {"nodeId", node["nodeId"]}});
}

void Browser::dropFiles(double x, double y, const std::vector<std::string>& paths) {
    const json data = {{"items", json::array()}, {"files", paths}, {"dragOperationsMask", 1}};
    for (const char* type : {"dragEnter", "dragOver", "drop"})
        call("Input.dispatchDragEvent", {{"type", type}, {"x", x}, {"y", y}, {"data", data}});
}

void Browser::resize(int width, int height) {
    call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

BrowserFrame Browser::capture(int x, int y, int width, int height, double scale) {
    BrowserFrame frame;
    const json shot = call("Page.captureScreenshot",
                           {{"format", "png"},
                            {"clip", {{"x", x}, {"y", y}, {"width", width}, {"height", height}, {"scale", scale}}}});
    if (shot.is_null()) return frame;
    const std::vector<uint8_t> png = fromBase64(shot["data"]);
    int channels = 0;
    unsigned char* pixels = stbi_load_from_memory(png.data(), int(png.size()), &frame.width, &frame.height, &channels, 3);
    if (!pixels) {
        fail("the browser's screenshot is not a PNG");
        return frame;
    }
    frame.rgb.assign(pixels, pixels + size_t(frame.width) * size_t(frame.height) * 3);
    stbi_image_free(pixels);
    return frame;
}
