/*
 * Starts a real browser process for the tests and drives it by JSON commands, taking answers and
 * events back over the same connection. Chromium is spoken to in DevTools messages over two pipes,
 * each message ended by a zero byte; Firefox in WebDriver BiDi messages inside WebSocket frames
 * over one TCP socket. Page operations go through call(), which sends a numbered command and reads
 * with receive() and takeMessage() until the answer of that number turns up, while bytes not yet
 * used wait in pending_. The start must have filled session_ before a command can address the
 * page. The first failure is kept in problem_, and from then on call() returns null at once.
 */
#include "tests/support/browser.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stb_image.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

// Gathers 6 bits per character and puts out a byte whenever 8 or more are there. "TWFu" starts
// with 19 and 22, so word is 1238 with 12 bits; 1238 >> 4 is 77, the letter M, and 4 bits stay for
// the next byte. Characters outside the alphabet, such as the '=' padding and line breaks, are
// skipped.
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
        // Bytes already put out stay in the upper bits and fall off the top of the 32; the 0xff
        // below picks out the eight that count.
        word = word << 6 | uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(word >> bits & 0xff));
        }
    }
    // Up to 6 bits may be left over here; they are the filling of the last character and are
    // dropped.
    return out;
}

// Returns the last count bytes of the file, or all of it when it is shorter. A file that cannot be
// opened gives an empty string, so this can be called before the browser has written its log.
std::string tailOf(const std::string& path, size_t count) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > count ? all.substr(all.size() - count) : all;
}

}  // namespace

const char* engineName(Engine engine) { return engine == Engine::firefox ? "firefox" : "chromium"; }

// The environment variable wins over the default name; set but empty, it counts as not set. A name
// without a slash is looked up on PATH by execvp.
std::string Browser::program(Engine engine) {
    const char* given = std::getenv(engine == Engine::firefox ? "HEADVIEW_FIREFOX" : "HEADVIEW_CHROMIUM");
    if (given && *given) return given;
    return engine == Engine::firefox ? "firefox-esr" : "chromium";
}

// A start that goes wrong is recorded by fail(), not thrown from there, so the caller has to ask
// ok() before relying on the page.
Browser::Browser(const BrowserSetup& setup) : engine_(setup.engine) {
    if (engine_ == Engine::firefox) startFirefox(setup);
    else startChromium(setup);
}

// Starts the program with its output in browser.log and, if asked, a pipe in each direction. A
// true result means that the fork worked, not that the program ran: a failed exec shows later, as
// a closed pipe or an ended process.
bool Browser::spawn(std::vector<std::string> args, bool pipes) {
    // Named from the browser's side: we write to in[1] and read from out[0]. Close-on-exec keeps
    // the browser from inheriting our ends; holding the write end of its own command pipe, it
    // would not see that pipe end when we close it.
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipes && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) {
        fail("no pipes");
        return false;
    }
    const std::string log = profile_.file("browser.log");
    pid_ = fork();
    if (pid_ == 0) {
        if (pipes) {
            // The browser reads commands on 3 and writes answers on 4.
            const int commands = fcntl(in[0], F_DUPFD, 10), answers = fcntl(out[1], F_DUPFD, 10);
            // The copies at 10 and above are made first because a pipe end may itself be 3 or 4:
            // with out[1] at 3, this dup2 would overwrite it before it was used. dup2 also leaves
            // close-on-exec off on the new number, so 3 and 4 stay open through the exec.
            dup2(commands, 3);
            dup2(answers, 4);
        }
        // Both outputs share one log: fail() quotes its end, and startFirefox() searches it for
        // the listening address.
        const int sink = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(sink, STDOUT_FILENO);
        dup2(sink, STDERR_FILENO);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached if execvp fails. _exit skips the exit handlers and the stdio buffers inherited
        // from the test process, which exit would run and flush a second time.
        _exit(127);
    }
    if (pipes) {
        // The parent must give up the browser's ends. If it kept out[1], a read from fromBrowser_
        // would not report the end of the stream after the browser is gone.
        close(in[0]);
        close(out[1]);
        toBrowser_ = in[1];
        fromBrowser_ = out[0];
    }
    // Checked after the pipe ends are stored, so that the destructor closes them in this case too.
    if (pid_ < 0) {
        fail("cannot start " + args[0]);
        return false;
    }
    return true;
}

// Brings Chromium up in a fixed order: spawn, find the page, attach to it, switch on events, set
// the size. The debugging-pipe switch is what makes it use descriptors 3 and 4, which spawn() sets
// up.
void Browser::startChromium(const BrowserSetup& setup) {
    std::vector<std::string> args = {program(engine_),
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
    // Gives the browser one blank page to open with, which is the target looked for below.
    args.push_back("about:blank");
    if (!spawn(args, true)) return;
    // Sent to the browser itself (toPage false), as there is no session to address yet.
    const json targets = call("Target.getTargets", json::object(), false);
    if (!ok()) return;
    std::string page;
    for (const json& target : targets["targetInfos"])
        if (target["type"] == "page") page = target["targetId"];
    if (page.empty()) {
        fail("the browser has no page");
        return;
    }
    // With flatten, messages for the page travel on this same pipe and carry a sessionId beside
    // the method, which is what call() adds.
    const json attached = call("Target.attachToTarget", {{"targetId", page}, {"flatten", true}}, false);
    if (!ok()) return;
    session_ = attached["sessionId"];
    // Chromium sends the events of a domain after that domain is enabled. open() waits for
    // Page.loadEventFired and requests_ is filled from Network.requestWillBeSent, so both must be
    // on before the first page is opened.
    call("Page.enable");
    call("Network.enable");
    call("Runtime.enable");
    if (!setup.downloads.empty())
        call("Browser.setDownloadBehavior", {{"behavior", "allow"}, {"downloadPath", setup.downloads}}, false);
    resize(setup.width, setup.height);
}

void Browser::startFirefox(const BrowserSetup& setup) {
    // WebGL on the display's software renderer, which Firefox would refuse
    // as a driver it does not know; one device pixel to the CSS pixel; no
    // first-run pages in the way.
    const std::string profile = profile_.file("profile");
    // Must come before the stream below, which creates a file but not the folder for it.
    std::filesystem::create_directory(profile);
    std::ofstream prefs(profile + "/user.js");
    prefs << "user_pref(\"webgl.force-enabled\", true);\n"
             "user_pref(\"webgl.disabled\", "
          << (setup.webgl ? "false" : "true")
          << ");\n"
             "user_pref(\"layout.css.devPixelsPerPx\", \"1.0\");\n"
             "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
             "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
             "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
             "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
             "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n";
    // Downloads straight into the folder asked for, with no dialog and no
    // downloads panel.
    if (!setup.downloads.empty())
        prefs << "user_pref(\"browser.download.dir\", " << json(setup.downloads).dump()
              << ");\n"
                 "user_pref(\"browser.download.folderList\", 2);\n"
                 "user_pref(\"browser.download.useDownloadDir\", true);\n"
                 "user_pref(\"browser.download.always_ask_before_handling_new_types\", false);\n"
                 "user_pref(\"browser.download.alwaysOpenPanel\", false);\n"
                 "user_pref(\"browser.download.panel.shown\", true);\n";
    // Firefox reads user.js as it starts, so the text has to be out of the stream's buffer before
    // spawn().
    prefs.close();
    // Port 0 lets the system pick a free one, so that browsers running side by side do not
    // collide; the price is that the port has to be read from the log below.
    std::vector<std::string> args = {program(engine_), "--remote-debugging-port=0", "--profile", profile, "--no-remote"};
    // Headless Firefox has no WebGL on a software renderer: it takes the
    // X display when there is one.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) args.push_back("--headless");
    args.insert(args.end(), setup.flags.begin(), setup.flags.end());
    args.push_back("about:blank");
    if (!spawn(args, false)) return;
    // It says on its error output where it listens.
    const std::string marker = "WebDriver BiDi listening on ws://";
    std::string address;
    const auto until = Clock::now() + std::chrono::seconds(60);
    // Looks at the log every 50 ms for up to a minute, and stops early if the process has ended.
    while (address.empty() && Clock::now() < until) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // This waitpid has already reaped the process. The destructor must neither wait for
            // the number nor signal it, as the system may give it to another process.
            pid_ = -1;
            fail("the browser ended at its start");
            return;
        }
        const std::string said = tailOf(profile_.file("browser.log"), 1 << 20);
        const size_t at = said.find(marker);
        // The address counts once a space or line end follows it. The log may be read in the
        // middle of a write, and a line cut at ":92" would otherwise pass for a complete port. A
        // missing marker carries npos through to the test below.
        const size_t end = at == std::string::npos ? at : said.find_first_of(" \r\n", at + marker.size());
        if (end != std::string::npos) address = said.substr(at + marker.size(), end - at - marker.size());
        else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (address.empty()) {
        fail("the browser does not say where it listens");
        return;
    }
    if (!connectWebSocket(address)) return;
    // BiDi wants a session before the commands that follow. A failure here is caught by the ok()
    // after the next call, which returns null without sending anything.
    call("session.new", {{"capabilities", json::object()}});
    const json tree = call("browsingContext.getTree", {{"maxDepth", 0}});
    if (!ok()) return;
    if (!tree.contains("contexts") || tree["contexts"].empty()) {
        fail("the browser has no page");
        return;
    }
    // For Firefox session_ holds the id of the browsing context, which goes into the parameters of
    // each page command; for Chromium it holds the id of the DevTools session, which goes beside
    // them.
    session_ = tree["contexts"][0]["context"];
    // Without the subscription Firefox sends no request events and requests_ would stay empty.
    call("session.subscribe", {{"events", {"network.beforeRequestSent"}}});
    resize(setup.width, setup.height);
}

// The upgrade of a plain TCP connection to a WebSocket on /session.
bool Browser::connectWebSocket(const std::string& address) {
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos) {
        fail("no port in " + address);
        return false;
    }
    const std::string host = address.substr(0, colon);
    const int port = std::atoi(address.c_str() + colon + 1);
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    // inet_pton takes a numeric IPv4 address and resolves no names, so "localhost" would fail
    // here. The tests run left to right, so connect is tried with a valid socket and a filled
    // address.
    if (socket < 0 || inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1 ||
        connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (socket >= 0) close(socket);
        fail("cannot connect to " + address);
        return false;
    }
    // One socket serves both directions; the destructor compares the two fields so as to close it
    // once.
    toBrowser_ = fromBrowser_ = socket;
    // The key only names this handshake; the browser's answer to it is not
    // checked, as nothing but the browser listens there.
    if (!writeAll("GET /session HTTP/1.1\r\nHost: " + address +
                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: aGVhZHZpZXcgdGVzdHMgMQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"))
        return false;
    const auto until = Clock::now() + std::chrono::seconds(30);
    size_t end;
    // Reads until the blank line that ends the HTTP header. Each poll waits a second at most, so
    // that the 30-second limit is looked at even if nothing arrives.
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
        pollfd ready = {fromBrowser_, POLLIN, 0};
        if (Clock::now() >= until || poll(&ready, 1, 1000) < 0) {
            fail("no answer to the WebSocket handshake");
            return false;
        }
        char buffer[4096];
        const ssize_t got = (ready.revents & (POLLIN | POLLHUP)) ? read(fromBrowser_, buffer, sizeof buffer) : 0;
        // A got of 0 has two meanings: with nothing ready it is the default from above and the
        // loop goes on, but from a read on a ready socket it is the end of the stream.
        if (got < 0 || (got == 0 && (ready.revents & (POLLIN | POLLHUP)))) {
            fail("the browser closed the WebSocket handshake");
            return false;
        }
        pending_.append(buffer, size_t(got));
    }
    const std::string answer = pending_.substr(0, end);
    // Removes the header and its blank line, 4 bytes past end. Whatever came after them is already
    // the start of a frame and must stay for takeMessage().
    pending_.erase(0, end + 4);
    // The first 12 characters hold the protocol and the status; 101 is HTTP's code for switching
    // protocols. The wording after it does not matter.
    if (answer.compare(0, 12, "HTTP/1.1 101") != 0) {
        fail("the browser refused the WebSocket: " + answer);
        return false;
    }
    return true;
}

// Asks the browser to close, gives it 200 rounds of 50 ms, about 10 seconds, and then kills it.
// The request goes through send() and not call(), since a closing browser may be gone before it
// answers.
Browser::~Browser() {
    if (pid_ > 0) {
        if (ok()) {
            send({{"id", nextId_++}, {"method", engine_ == Engine::firefox ? "browser.close" : "Browser.close"},
                  {"params", json::object()}});
        }
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            // Waits without WNOHANG, since a killed process ends soon; it has to be reaped or it
            // would stay as a zombie for as long as the tests run.
            waitpid(pid_, &status, 0);
        }
    }
    if (toBrowser_ >= 0) close(toBrowser_);
    // For Firefox both fields are the same socket. A second close could hit an unrelated
    // descriptor that had been given the number in between.
    if (fromBrowser_ >= 0 && fromBrowser_ != toBrowser_) close(fromBrowser_);
}

// Keeps the first problem, since later ones tend to follow from it, and adds the last 2000 bytes
// of the log as they stand at that moment.
void Browser::fail(const std::string& what) {
    if (problem_.empty()) problem_ = what + "\n--- browser's output:\n" + tailOf(profile_.file("browser.log"), 2000);
}

// write may take fewer bytes than offered, for instance when a long message meets a nearly full
// pipe, so the rest is offered again from where it stopped.
bool Browser::writeAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(toBrowser_, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            fail("the connection to the browser is closed");
            return false;
        }
        done += size_t(wrote);
    }
    return true;
}

namespace {

// A WebSocket frame from the client: final, masked as the protocol asks of
// clients.
std::string webSocketFrame(int opcode, const std::string& payload, uint32_t seed) {
    // The top bit marks the last frame of a message, so a text frame (opcode 1) starts with 0x81.
    std::string frame(1, char(0x80 | opcode));
    const uint64_t size = payload.size();
    // The length takes one of three forms: up to 125 in the second byte itself, up to 65535 as the
    // mark 126 and 2 bytes, beyond that as 127 and 8 bytes, high byte first. A payload of 300
    // bytes gives 0xFE 0x01 0x2C. The 0x80 in the second byte says that a mask follows.
    if (size < 126) {
        frame += char(0x80 | size);
    } else if (size <= 0xffff) {
        frame += char(0x80 | 126);
        for (int shift = 8; shift >= 0; shift -= 8) frame += char(size >> shift & 0xff);
    } else {
        frame += char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) frame += char(size >> shift & 0xff);
    }
    // The seed's four bytes, lowest first. The 1 set in the last one keeps the mask from being all
    // zero, even for a seed of 0.
    const uint8_t mask[4] = {uint8_t(seed), uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24 | 1)};
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (size_t i = 0; i < payload.size(); ++i) frame += char(uint8_t(payload[i]) ^ mask[i % 4]);
    return frame;
}

}  // namespace

bool Browser::send(const json& message) {
    // Multiplying the running number by a large odd constant spreads it over all four mask bytes,
    // so that neighbouring messages get quite different masks.
    if (engine_ == Engine::firefox) return writeAll(webSocketFrame(1, message.dump(), uint32_t(nextId_) * 2654435761u));
    // The zero byte ends the message for Chromium. It cannot occur inside one, because dump()
    // writes a zero character in a string as an escape.
    return writeAll(message.dump() + std::string(1, '\0'));
}

// Takes one complete message off the front of pending_, or returns null and leaves an unfinished
// one there for the next try. It does not read from the connection; receive() does that.
json Browser::takeMessage() {
    if (engine_ == Engine::chromium) {
        const size_t end = pending_.find('\0');
        if (end == std::string::npos) return nullptr;
        // With exceptions off, text that does not parse gives a discarded value. That is not null
        // and contains no "id", so call() passes over it and goes on waiting.
        json message = json::parse(pending_.substr(0, end), nullptr, false);
        pending_.erase(0, end + 1);
        return message;
    }
    // WebSocket frames from the server: unmasked, perhaps in fragments,
    // pings among them.
    for (;;) {
        // Nothing is erased until the whole frame is there. Each early return therefore lets the
        // next call begin again at the same frame header.
        if (pending_.size() < 2) return nullptr;
        const uint8_t first = uint8_t(pending_[0]), second = uint8_t(pending_[1]);
        size_t head = 2;
        uint64_t size = second & 0x7f;
        // A length of 126 or 127 is a mark for 2 or 8 further bytes, high byte first: 0x7E 0x01
        // 0x2C means 300.
        const size_t extra = size == 126 ? 2 : size == 127 ? 8 : 0;
        if (pending_.size() < head + extra) return nullptr;
        if (extra) {
            size = 0;
            for (size_t i = 0; i < extra; ++i) size = size << 8 | uint8_t(pending_[head + i]);
            head += extra;
        }
        const bool masked = second & 0x80;
        if (masked) head += 4;
        // Subtracting the header from what is there avoids adding it to size, a 64-bit number from
        // the stream whose sum could wrap around. The first test keeps the subtraction from going
        // below zero.
        if (pending_.size() < head || pending_.size() - head < size) return nullptr;
        std::string payload = pending_.substr(head, size_t(size));
        if (masked)
            for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ pending_[head - 4 + i % 4]);
        // Must come after the unmasking, which still reads the mask from the last 4 bytes of the
        // header in pending_.
        pending_.erase(0, head + size_t(size));
        const int opcode = first & 0x0f;
        if (opcode == 8) {
            fail("the browser closed the WebSocket");
            return nullptr;
        }
        if (opcode == 9) {
            // A pong has to carry the payload of its ping. Pings may arrive between the fragments
            // of a message, so fragments_ is left alone here.
            writeAll(webSocketFrame(10, payload, uint32_t(nextId_)));
            continue;
        }
        // Leaves continuation, text and binary frames; others, such as pongs, carry no part of a
        // message.
        if (opcode != 0 && opcode != 1 && opcode != 2) continue;
        fragments_ += payload;
        // Without the final bit more pieces are to come. fragments_ is a member, so the pieces so
        // far survive a return to receive() for more bytes.
        if (!(first & 0x80)) continue;
        json message = json::parse(fragments_, nullptr, false);
        fragments_.clear();
        return message;
    }
}

// Returns the next message, be it an answer or an event, and null on a timeout or a failure; ok()
// tells these two apart. Request and load events are noted on the way, so any loop that calls this
// also keeps requests_ and loaded_ up to date.
json Browser::receive(int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        json message = takeMessage();
        // takeMessage() also returns null when the server closes the WebSocket, which must not be
        // taken for a message still on its way.
        if (!ok()) return nullptr;
        if (!message.is_null()) {
            if (message.contains("method") && message["method"].is_string()) {
                const std::string method = message["method"];
                if (method == "Network.requestWillBeSent" || method == "network.beforeRequestSent")
                    requests_.push_back(message["params"]["request"]["url"]);
                if (method == "Page.loadEventFired") loaded_ = true;
            }
            return message;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        // Tested after pending_ has been tried, so a message already there is returned even with a
        // timeout of 0.
        if (left <= 0) return nullptr;
        pollfd ready = {fromBrowser_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again; the time left, worked out afresh,
        // ends the loop.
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

// Sends a command and returns its result, or null once anything has failed. Messages that arrive
// before the answer have been noted by receive() and are dropped here, so a caller cannot pick up
// an event afterwards. toPage matters for Chromium alone and is false for commands to the browser
// as a whole.
json Browser::call(const std::string& method, const json& params, bool toPage) {
    if (!ok()) return nullptr;
    const int id = nextId_++;
    json message = {{"id", id}, {"method", method}, {"params", params}};
    if (toPage && engine_ == Engine::chromium) message["sessionId"] = session_;
    if (!send(message)) return nullptr;
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
        const json answer = receive(1000);
        if (!ok()) return nullptr;
        if (answer.is_null() || !answer.contains("id") || answer["id"] != id) continue;
        if (answer.contains("error")) {
            // Chromium's error is an object with the message inside; Firefox's is a short code
            // with a separate message beside it. Joining the two covers both forms.
            fail(method + ": " + answer["error"].dump() + " " + answer.value("message", ""));
            return nullptr;
        }
        return answer["result"];
    }
    fail(method + ": no answer in a minute");
    return nullptr;
}

void Browser::beforeEachPage(const std::string& script) {
    // BiDi takes a function, so the script is wrapped in one, and a top-level var becomes local to
    // it where Chromium makes it global. The line break before the closing brace keeps a script
    // that ends in a // comment from swallowing the brace.
    if (engine_ == Engine::firefox)
        call("script.addPreloadScript", {{"functionDeclaration", "() => {\n" + script + "\n}"}});
    else
        call("Page.addScriptToEvaluateOnNewDocument", {{"source", script}});
}

bool Browser::open(const std::string& url) {
    // From here on the list holds the requests that arrive during and after this navigation.
    requests_.clear();
    if (engine_ == Engine::firefox) {
        // With wait set to complete, the answer comes after the page has loaded, so no load event
        // has to be awaited as it is for Chromium.
        call("browsingContext.navigate", {{"context", session_}, {"url", url}, {"wait", "complete"}});
        return ok();
    }
    // Cleared before the command goes out: the load event may arrive while call() is still waiting
    // for the answer, and clearing the flag afterwards would lose it.
    loaded_ = false;
    const json navigated = call("Page.navigate", {{"url", url}});
    if (!ok()) return false;
    // Chromium reports an address it cannot load inside an otherwise successful answer, so call()
    // does not see it as an error.
    if (navigated.contains("errorText")) {
        fail("cannot open " + url + ": " + navigated["errorText"].get<std::string>());
        return false;
    }
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!loaded_ && ok() && Clock::now() < until) receive(200);
    if (!loaded_) fail("no load event for " + url);
    return loaded_;
}

namespace {

// A value as WebDriver BiDi serialises it, as plain JSON: arrays and
// objects by their items, what JSON cannot hold as null.
json plainValue(const json& remote) {
    const std::string type = remote.value("type", "");
    // BiDi sends null and undefined as a type with no value, so both come out as null.
    if (!remote.contains("value")) return nullptr;
    const json& value = remote["value"];
    if (type == "string" || type == "boolean") return value;
    if (type == "number") {
        // NaN, the infinities and minus zero come as strings, as JSON has no numbers for the first
        // two; minus zero is restored and the others become null.
        if (value.is_number()) return value;
        if (value == "-0") return -0.0;
        return nullptr;
    }
    if (type == "array") {
        json out = json::array();
        for (const json& item : value) out.push_back(plainValue(item));
        return out;
    }
    if (type == "object") {
        json out = json::object();
        // An object arrives as a list of pairs: {a: 1} is [["a", {"type": "number", "value": 1}]]
        // and comes out as {"a": 1}. Pairs whose key is not a string are left out.
        for (const json& pair : value)
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string()) out[pair[0].get<std::string>()] = plainValue(pair[1]);
        return out;
    }
    return nullptr;
}

}  // namespace

// Runs the expression in the page, waits for it if it is a promise, and returns its value as plain
// JSON. Null stands for a null or undefined value as well as for a failure, so ok() has to be
// asked to tell them apart. An exception in the page counts as a failure and stops all later
// calls.
json Browser::evaluate(const std::string& expression) {
    if (engine_ == Engine::firefox) {
        const json result = call("script.evaluate", {{"expression", expression},
                                                     {"target", {{"context", session_}}},
                                                     {"awaitPromise", true},
                                                     {"resultOwnership", "none"}});
        if (result.is_null()) return nullptr;
        // The command itself succeeded although the script threw, so this case has to be looked
        // for in the result.
        if (result.value("type", "") == "exception") {
            fail("exception in " + expression + ": " + result["exceptionDetails"].dump());
            return nullptr;
        }
        return plainValue(result["result"]);
    }
    const json result = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (result.is_null()) return nullptr;
    if (result.contains("exceptionDetails")) {
        fail("exception in " + expression + ": " + result["exceptionDetails"].dump());
        return nullptr;
    }
    return result["result"].value("value", json());
}

// Tries the expression at least once, even with a timeout of 0. Running out of time returns false
// without recording a problem, so the caller may carry on; an expression that throws does record
// one.
bool Browser::waitUntil(const std::string& expression, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ok()) {
        if (evaluate("Boolean(" + expression + ")") == true) return true;
        if (Clock::now() >= until) break;
        // Serves as the pause between tries, and takes in events meanwhile.
        receive(20);
    }
    return false;
}

namespace {

struct KeyName {
    const char* name;
    int windowsCode;  // Chromium's key code
    const char* webDriver;  // WebDriver's character for it, in UTF-8
};

// Keys with no character of their own. Firefox gets the private-use character of the third column
// as the key's value, Chromium the number: ArrowLeft is U+E012 for one and 37 for the other.
const KeyName kKeys[] = {{"ArrowLeft", 37, "\uE012"}, {"ArrowUp", 38, "\uE013"}, {"ArrowRight", 39, "\uE014"},
                         {"ArrowDown", 40, "\uE015"}, {"Home", 36, "\uE011"},    {"Tab", 9, "\uE004"}};

}  // namespace

// Presses and releases one key, given by a name from kKeys or as a single character.
void Browser::press(const std::string& key) {
    if (engine_ == Engine::firefox) {
        std::string value = key;
        for (const KeyName& named : kKeys)
            if (key == named.name) value = named.webDriver;
        call("input.performActions",
             {{"context", session_},
              {"actions", {{{"type", "key"}, {"id", "keyboard"},
                            {"actions", {{{"type", "keyDown"}, {"value", value}}, {{"type", "keyUp"}, {"value", value}}}}}}}});
        return;
    }
    json event = {{"key", key}};
    for (const KeyName& named : kKeys)
        if (key == named.name) {
            event["code"] = key;
            event["windowsVirtualKeyCode"] = named.windowsCode;
        }
    // The letter "a" becomes the code "KeyA" and the key code 65, the capital's number, as key
    // codes do not depend on case. The text is what makes Chromium enter a character.
    if (key.size() == 1) {
        event["code"] = "Key" + std::string(1, char(std::toupper(key[0])));
        event["windowsVirtualKeyCode"] = std::toupper(key[0]);
        event["text"] = key;
    }
    // rawKeyDown is the form for a press that produces no text, as with the arrows.
    event["type"] = key.size() == 1 ? "keyDown" : "rawKeyDown";
    call("Input.dispatchKeyEvent", event);
    // The release reuses the event, but must not carry the text, which belongs to the press.
    event.erase("text");
    event["type"] = "keyUp";
    call("Input.dispatchKeyEvent", event);
}

namespace {

// WebDriver's pointer moves take whole CSS pixels.
json pointerMove(double x, double y) {
    // lround takes halves away from zero, so 10.5 becomes 11. Firefox's pointer may thus be up to
    // half a pixel from where Chromium's would be.
    return {{"type", "pointerMove"}, {"x", std::lround(x)}, {"y", std::lround(y)}, {"origin", "viewport"}};
}

}  // namespace

// Presses at the first point, moves in equal steps and releases at the second. From x 100 to 200
// in 4 steps the moves go to 125, 150, 175 and 200. With 0 steps no move is sent between press and
// release.
void Browser::drag(double x0, double y0, double x1, double y1, int steps, const std::string& button) {
    if (engine_ == Engine::firefox) {
        // WebDriver numbers the buttons 0 left, 1 middle, 2 right. Any other name counts as left.
        const int number = button == "right" ? 2 : button == "middle" ? 1 : 0;
        json actions = json::array({pointerMove(x0, y0), {{"type", "pointerDown"}, {"button", number}}});
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps;
            actions.push_back(pointerMove(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t));
        }
        actions.push_back({{"type", "pointerUp"}, {"button", number}});
        call("input.performActions", {{"context", session_},
                                      {"actions", {{{"type", "pointer"}, {"id", "mouse"},
                                                    {"parameters", {{"pointerType", "mouse"}}},
                                                    {"actions", actions}}}}});
        return;
    }
    // Chromium wants the held buttons as a set of bits, 1 left, 2 right, 4 middle, so these
    // numbers differ from WebDriver's above. The release sends 0, since nothing is held after it.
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

// Puts files into the file input that the CSS selector finds, without opening a dialog. The paths
// are opened by the browser process, not by the page.
void Browser::chooseFiles(const std::string& selector, const std::vector<std::string>& paths) {
    if (engine_ == Engine::firefox) {
        const json found = call("browsingContext.locateNodes",
                                {{"context", session_}, {"locator", {{"type", "css"}, {"value", selector}}}, {"maxNodeCount", 1}});
        if (found.is_null()) return;
        if (!found.contains("nodes") || found["nodes"].empty() || !found["nodes"][0].contains("sharedId"))
            return fail("no element " + selector + " in the page");
        call("input.setFiles",
             {{"context", session_}, {"element", {{"sharedId", found["nodes"][0]["sharedId"]}}}, {"files", paths}});
        return;
    }
    // Asked for at each call, because node ids belong to the document they were given for and do
    // not outlive a navigation.
    const json document = call("DOM.getDocument");
    if (document.is_null()) return;
    const json node = call("DOM.querySelector", {{"nodeId", document["root"]["nodeId"]}, {"selector", selector}});
    if (node.is_null()) return;
    // Chromium answers a selector that matches nothing with node id 0 and no error.
    if (node["nodeId"].get<int>() == 0) return fail("no element " + selector + " in the page");
    call("DOM.setFileInputFiles", {{"files", paths}, {"nodeId", node["nodeId"]}});
}

void Browser::dropFiles(double x, double y, const std::vector<std::string>& paths) {
    // This records a problem like any other failure, so a test for both browsers must ask for the
    // engine before calling, or its later calls return null.
    if (engine_ == Engine::firefox) return fail("WebDriver BiDi cannot drop files on a page");
    // A mask of 1 allows copying.
    const json data = {{"items", json::array()}, {"files", paths}, {"dragOperationsMask", 1}};
    // The order is that of a real drag: a page accepts a drop by handling the events before it, so
    // a lone drop would not reach its handler.
    for (const char* type : {"dragEnter", "dragOver", "drop"})
        call("Input.dispatchDragEvent", {{"type", type}, {"x", x}, {"y", y}, {"data", data}});
}

// Makes the page behave as the focused one. Chromium emulates this, without regard to the window;
// Firefox brings the page's context to the front.
void Browser::takeFocus() {
    if (engine_ == Engine::chromium) {
        call("Emulation.setFocusEmulationEnabled", {{"enabled", true}});
        return;
    }
    call("browsingContext.activate", {{"context", session_}});
}

// Moves the pointer with no button held, as for hovering.
void Browser::point(double x, double y) {
    if (engine_ == Engine::firefox) {
        call("input.performActions", {{"context", session_},
                                      {"actions", {{{"type", "pointer"}, {"id", "mouse"},
                                                    {"parameters", {{"pointerType", "mouse"}}},
                                                    {"actions", {pointerMove(x, y)}}}}}});
        return;
    }
    call("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}, {"buttons", 0}});
}

// Sets the page's size in CSS pixels and the number of device pixels to each. Both start functions
// end with it, so it needs session_ to be set.
void Browser::resize(int width, int height, double pixelRatio) {
    if (engine_ == Engine::firefox) {
        call("browsingContext.setViewport", {{"context", session_},
                                             {"viewport", {{"width", width}, {"height", height}}},
                                             {"devicePixelRatio", pixelRatio}});
        return;
    }
    call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", pixelRatio}, {"mobile", false}});
    // Chromium's media queries see an emulated ratio only when the emulated
    // media changes too: set and reset it, as a screen of that ratio would.
    if (pixelRatio != pixelRatio_) {
        call("Emulation.setEmulatedMedia", {{"media", "screen"}});
        call("Emulation.setEmulatedMedia", {{"media", ""}});
    }
    // Remembered so that a later change of size alone skips the switch of media above.
    pixelRatio_ = pixelRatio;
}

// Returns the given part of the page as RGB bytes. The frame's size is taken from the PNG, so with
// a scale or pixel ratio of 2 it is twice the width and height asked for; scale is passed on to
// Chromium alone. If the command or the decoding fails on the first attempt, the frame holds no
// pixels.
BrowserFrame Browser::capture(int x, int y, int width, int height, double scale) {
    BrowserFrame frame;
    // Firefox's screenshot is of the frames already shown: a canvas drawn
    // in this animation frame is on screen after the next one. On a busy
    // machine its compositor may show nothing yet, all black, which no frame
    // of a page is (the view clears to blue): that is asked again, a few
    // seconds at most.
    for (int attempt = 0; attempt < (engine_ == Engine::firefox ? 40 : 1); ++attempt) {
        if (engine_ == Engine::firefox)
            evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
        const json shot =
            engine_ == Engine::firefox
                ? call("browsingContext.captureScreenshot",
                       {{"context", session_},
                        {"origin", "viewport"},
                        {"format", {{"type", "image/png"}}},
                        {"clip", {{"type", "box"}, {"x", x}, {"y", y}, {"width", width}, {"height", height}}}})
                : call("Page.captureScreenshot",
                       {{"format", "png"},
                        {"clip", {{"x", x}, {"y", y}, {"width", width}, {"height", height}, {"scale", scale}}}});
        if (shot.is_null()) return frame;
        const std::vector<uint8_t> png = fromBase64(shot["data"]);
        int channels = 0;
        unsigned char* pixels =
            stbi_load_from_memory(png.data(), int(png.size()), &frame.width, &frame.height, &channels, 3);
        if (!pixels) {
            fail("the browser's screenshot is not a PNG");
            return frame;
        }
        // The 3 passed to the decoder drops any alpha, so there are exactly 3 bytes a pixel: 800
        // by 600 gives 1,440,000.
        frame.rgb.assign(pixels, pixels + size_t(frame.width) * size_t(frame.height) * 3);
        stbi_image_free(pixels);
        // One byte other than zero is enough to accept the picture. If the last attempt is black
        // too, the black frame is returned with no problem recorded.
        if (std::any_of(frame.rgb.begin(), frame.rgb.end(), [](uint8_t byte) { return byte != 0; })) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return frame;
}

// Both protocols return the document as base64 under "data". An empty result means that the call
// failed or the answer had no data.
std::vector<uint8_t> Browser::printToPdf() {
    const json printed = engine_ == Engine::firefox ? call("browsingContext.print", {{"context", session_}})
                                                    : call("Page.printToPDF");
    if (printed.is_null() || !printed.contains("data")) return {};
    return fromBase64(printed["data"]);
}
