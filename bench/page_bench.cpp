// arg-export's web page in headless Chromium beside headview-shot on the
// same folder:
//   size: the page's bytes against the folder's (head7.arg and its textures);
//   start: from starting a fresh browser to the page's first frame of the
//     head, against headview-shot from its fork to its PNG written;
//   open: from the page's navigation to its first frame (the page's own
//     clock), in a browser already running;
//   frame: a frame while the head turns every frame, with the browser's frame
//     rate unthrottled, against a 60 Hz display's frame.
// With --browser-page FILE (build/web/headview.html) also the browser page:
//   browser page size: its bytes against arg-export's page of the demo head;
//   browser page open: from choosing the demo folder in its folder picker to
//     its first frame, against the exported page's own open.
// With --convert MESH --converter BIN (arg-convert) beside --browser-page:
//   browser page convert: MESH chosen in the page's file picker to the
//     converted head's first frame, against arg-convert of the same file.
// With --poses DIR it also writes the page's frame at the five poses there
// (rest, yaw 30 and -30, pitch 15 and -10) as PPM files.
//   page-bench --page FILE --folder DIR --shot BIN [--runs 5] [--frame-seconds 3] [--poses DIR]
//              [--browser-page FILE [--convert MESH --converter BIN]]
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "tests/support/browser.h"

namespace {

constexpr int kWidth = 1280, kHeight = 1024;

double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

double folderBytes(const std::string& folder) {
    double total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) {
            const std::string name = entry.path().filename().string();
            if (name == "head7.arg" || entry.path().extension() == ".tga") total += double(entry.file_size());
        }
    return total;
}

// Milliseconds from the fork to the end of a program run with ARGS (its
// path first), or -1 when it failed; what it prints goes nowhere.
double runMs(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const double start = bench::now();
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? (bench::now() - start) * 1000 : -1;
}

// Milliseconds from the fork to the end of headview-shot writing its PNG.
double shotMs(const std::string& shot, const std::string& folder, const std::string& out) {
    return runMs({shot, folder, out});
}

const char* const kDrawn = "document.documentElement.dataset.state === 'drawn'";

bool writePpm(const BrowserFrame& frame, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fprintf(out, "P6 %d %d 255\n", frame.width, frame.height);
    std::fwrite(frame.rgb.data(), 1, frame.rgb.size(), out);
    return std::fclose(out) == 0;
}

// A fresh browser to the head on screen, and the page's own first frame,
// against headview-shot of the same folder, in turns after a warm-up.
bool timeStarts(const std::string& url, const std::string& shot, const std::string& folder, const std::string& out,
                int runs, double& openMedian) {
    std::vector<double> startMs, openMs, shots;
    for (int i = 0; i <= runs; ++i) {  // the first of each is a warm-up
        const double begin = bench::now();
        Browser browser;
        if (!browser.open(url) || !browser.waitUntil(kDrawn, 60000)) {
            std::fprintf(stderr, "page-bench: %s\n", browser.problem().c_str());
            return false;
        }
        const double started = (bench::now() - begin) * 1000;
        const double opened = std::stod(browser.evaluate("document.documentElement.dataset.firstFrameMs").get<std::string>());
        const double shotTime = shotMs(shot, folder, out);
        if (shotTime < 0) return false;
        if (i == 0) continue;
        startMs.push_back(started);
        openMs.push_back(opened);
        shots.push_back(shotTime);
    }
    const std::string note = "median of " + std::to_string(runs) + " runs each";
    bench::printRow({"page start", "demo head, a fresh browser to the head on screen", bench::median(startMs),
                     "headview-shot", bench::median(shots), 0, "ms", note + "; headview-shot from its fork to its PNG"});
    openMedian = bench::median(openMs);
    bench::printRow({"page open", "demo head, opening the page to its first frame", bench::median(openMs),
                     "headview-shot", bench::median(shots), 0, "ms", note + "; the page's own clock"});
    return true;
}

// The browser page: the demo folder chosen in its folder picker, to the
// head's first frame, in a browser already running, after a warm-up.
bool timeBrowserPage(const std::string& browserPage, const std::string& page, const std::string& folder, int runs,
                     double exportedOpenMs) {
    bench::printRow({"browser page size", "the one-file browser page against the demo head's exported page",
                     mib(double(std::filesystem::file_size(browserPage))), "exported page",
                     mib(double(std::filesystem::file_size(page))), 0, "MiB",
                     "the reader and the converter in WebAssembly, inlined as base64"});
    std::vector<double> chosenMs;
    Browser browser;
    const std::string url = "file://" + std::filesystem::absolute(browserPage).string();
    for (int i = 0; i <= runs; ++i) {
        if (!browser.open(url) || !browser.waitUntil("document.documentElement.dataset.state === 'waiting'", 60000)) {
            std::fprintf(stderr, "page-bench: %s\n", browser.problem().c_str());
            return false;
        }
        browser.chooseFiles("#pick-folder", {std::filesystem::absolute(folder).string()});
        if (!browser.waitUntil(kDrawn, 60000)) {
            std::fprintf(stderr, "page-bench: the browser page drew nothing: %s\n", browser.problem().c_str());
            return false;
        }
        const double first = std::stod(browser.evaluate("document.documentElement.dataset.firstFrameMs").get<std::string>());
        const double chosen = std::stod(browser.evaluate("document.documentElement.dataset.openedAt").get<std::string>());
        if (i > 0) chosenMs.push_back(first - chosen);
    }
    bench::printRow({"browser page open", "demo folder chosen to its first frame", bench::median(chosenMs),
                     "exported page's open", exportedOpenMs, 1.5, "ms",
                     "median of " + std::to_string(runs) + " runs; the page's own clock"});
    return true;
}

// A mesh converted in the browser page, from choosing it in the file picker
// to the converted head's first frame, against the native arg-convert of
// the same file into a folder, in a browser already running, the page's
// converter started, after a warm-up of each.
bool timeConversion(const std::string& browserPage, const std::string& mesh, const std::string& converter,
                    const std::string& work, int runs) {
    std::vector<double> pageMs, convertMs, nativeMs;
    Browser browser;
    const std::string url = "file://" + std::filesystem::absolute(browserPage).string();
    for (int i = 0; i <= runs; ++i) {
        // As a user chooses: the page open, its converter started.
        if (!browser.open(url) || !browser.waitUntil("document.documentElement.dataset.state === 'waiting' && "
                                                     "document.documentElement.dataset.converter === 'ready'",
                                                     60000)) {
            std::fprintf(stderr, "page-bench: %s\n", browser.problem().c_str());
            return false;
        }
        browser.chooseFiles("#pick-files", {std::filesystem::absolute(mesh).string()});
        if (!browser.waitUntil(kDrawn, 120000)) {
            std::fprintf(stderr, "page-bench: the browser page converted nothing: %s\n", browser.problem().c_str());
            return false;
        }
        const double first = std::stod(browser.evaluate("document.documentElement.dataset.firstFrameMs").get<std::string>());
        const double chosen = std::stod(browser.evaluate("document.documentElement.dataset.openedAt").get<std::string>());
        const double converted = std::stod(browser.evaluate("document.documentElement.dataset.convertedAt").get<std::string>());
        const double native = runMs({converter, mesh, work + "/converted"});
        if (native < 0) {
            std::fprintf(stderr, "page-bench: %s could not convert %s\n", converter.c_str(), mesh.c_str());
            return false;
        }
        if (i == 0) continue;
        pageMs.push_back(first - chosen);
        convertMs.push_back(converted - chosen);
        nativeMs.push_back(native);
    }
    const std::string name = std::filesystem::path(mesh).filename().string();
    bench::printRow({"browser page convert", name + " chosen to the converted head's first frame",
                     bench::median(pageMs), "arg-convert", bench::median(nativeMs), 3, "ms",
                     "median of " + std::to_string(runs) + " runs each, " + std::to_string(int(bench::median(convertMs))) +
                         " ms of it the conversion in the worker; arg-convert from its fork to its folder written"});
    return true;
}

// Steady frames: the pose changes every animation frame, so every frame is drawn afresh.
bool timeFrames(const std::string& url, int frameSeconds) {
    BrowserSetup unthrottled;
    unthrottled.flags = {"--disable-gpu-vsync", "--disable-frame-rate-limit"};
    Browser browser(unthrottled);
    if (!browser.open(url + "#yaw=0&pitch=0") || !browser.waitUntil(kDrawn, 60000)) {
        std::fprintf(stderr, "page-bench: %s\n", browser.problem().c_str());
        return false;
    }
    const nlohmann::json frames = browser.evaluate(
        "new Promise((done) => { let count = 0; const start = performance.now();"
        " const step = () => { const t = performance.now() - start;"
        "   if (t > " + std::to_string(frameSeconds * 1000) + ") { done([count, t]); return; }"
        "   ++count; location.hash = 'yaw=' + (count % 61 - 30) + '&pitch=' + (count % 26 - 10);"
        "   requestAnimationFrame(step); };"
        " requestAnimationFrame(step); })");
    if (!frames.is_array() || frames[0].get<double>() <= 0) {
        std::fprintf(stderr, "page-bench: no frames: %s\n", browser.problem().c_str());
        return false;
    }
    const double frameMs = frames[1].get<double>() / frames[0].get<double>();
    bench::printRow({"page frame", "demo head, a frame while it turns", frameMs, "60 Hz display", 1000.0 / 60, 0, "ms",
                     "mean of " + std::to_string(frames[0].get<int>()) + " frames, frame rate unthrottled"});

    return true;
}

// The page's five poses as pictures, for the README.
bool writePoses(const std::string& url, const std::string& poses) {
    const struct { const char* name; int yaw, pitch; } kPoses[] = {
        {"front", 0, 0}, {"left", -30, 0}, {"right", 30, 0}, {"up", 0, 15}, {"down", 0, -10}};
    Browser still;
    // The pose is read from the drawn state, which the page sets at its
    // first frame, some time after the load event.
    if (!still.open(url) || !still.waitUntil(kDrawn, 60000)) {
        std::fprintf(stderr, "page-bench: the page for the poses did not draw: %s\n", still.problem().c_str());
        return false;
    }
    const nlohmann::json box = still.evaluate(
        "(() => { const r = document.getElementById('head').getBoundingClientRect(); return [r.y, r.height]; })()");
    for (const auto& pose : kPoses) {
        const std::string fields = "yaw=" + std::to_string(pose.yaw) + "&pitch=" + std::to_string(pose.pitch);
        still.evaluate("location.hash = '" + fields + "'");
        const std::string drawn = "(document.documentElement.dataset.drawn || '').startsWith('" +
                                  std::to_string(pose.yaw) + "," + std::to_string(pose.pitch) + ",')";
        if (!still.waitUntil(drawn, 60000)) {
            std::fprintf(stderr, "page-bench: the page did not draw the pose %s: %s\n", fields.c_str(),
                         still.problem().c_str());
            return false;
        }
        const BrowserFrame frame = still.capture(0, 0, kWidth, int(box[0].get<double>() + box[1].get<double>()));
        if (!writePpm(frame, poses + "/page-" + pose.name + ".ppm")) return false;
    }
    if (!still.ok()) {
        std::fprintf(stderr, "page-bench: %s\n", still.problem().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    const std::string page = options.text("page", ""), folder = options.text("folder", "");
    const std::string shot = options.text("shot", ""), poses = options.text("poses", "");
    const std::string browserPage = options.text("browser-page", "");
    const std::string mesh = options.text("convert", ""), converter = options.text("converter", "");
    const int runs = options.number("runs", 5), frameSeconds = options.number("frame-seconds", 3);
    if (page.empty() || folder.empty() || shot.empty()) {
        std::fprintf(stderr, "usage: page-bench --page FILE --folder DIR --shot BIN [--runs N] [--frame-seconds S]\n");
        return 2;
    }
    const std::string url = "file://" + std::filesystem::absolute(page).string();
    const std::string out = std::filesystem::path(page).parent_path().string() + "/page-bench-shot.png";

    bench::printRow({"page size", "demo head, the page against its folder", mib(double(std::filesystem::file_size(page))),
                     "folder", mib(folderBytes(folder)), 1.5, "MiB", "one HTML file, textures as base64 PNG"});

    double openMs = 0;
    if (!timeStarts(url, shot, folder, out, runs, openMs) || !timeFrames(url, frameSeconds)) return 1;
    if (!browserPage.empty() && !timeBrowserPage(browserPage, page, folder, runs, openMs)) return 1;
    if (!browserPage.empty() && !mesh.empty() &&
        !timeConversion(browserPage, mesh, converter, std::filesystem::path(page).parent_path().string(), runs))
        return 1;
    if (!poses.empty() && !writePoses(url, poses)) return 1;
    return 0;
}
