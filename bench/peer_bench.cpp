// The viewer beside the programs a user would pick instead, each showing the
// demo head (the viewer from its folder, the others from the same head
// exported to glTF with the viewer's camera), in turns and measured from
// outside alike:
//   start: from just before the fork to the first window content that shows
//     the head as it then stays, read from the X server's screen (XGetImage)
//     and compared with a reference picture of the same program taken once
//     it has settled; peak resident memory (VmHWM) at that moment;
//   PNG: from the fork to the end of each program's own screenshot command;
//   frame: Mesa's GALLIUM_HUD frame time, dumped to a file, while a mouse
//     drag on the window keeps every program redrawing, in rounds in turns,
//     on the same number of rasterizer threads however many cores the
//     machine has; the median of each round's median, with their spread.
// Prints result rows like the other benchmarks, the reference pictures as
// PPM files in --work, and where each picture's head lies.
//   peer-bench --work DIR --demo DIR --glb FILE --headview BIN --shot BIN
//              [--f3d BIN] [--view3dscene BIN] [--runs 7] [--png-runs 5]
//              [--frame-seconds 4] [--frame-rounds 3]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/harness.h"

namespace {

constexpr int kWidth = 1280, kHeight = 1024;

struct Program {
    std::string name;
    std::vector<std::string> show;  // opens a window showing the head
    std::vector<std::string> png;   // writes the PNG and ends
    std::string folder;             // working folder
};

// A picture of the screen: 0xRRGGBB a pixel, rows top down.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool empty() const { return pixels.empty(); }
};

Display* display = nullptr;

// The window that holds the program's drawing: of all viewable windows on
// the screen the one whose size is closest to the one asked for (GTK puts the
// drawing in a child below its menu bar). False when there is none yet.
bool findContent(int& x, int& y, int& width, int& height) {
    Window root = DefaultRootWindow(display);
    std::vector<Window> pending{root};
    int best = -1;
    while (!pending.empty()) {
        Window window = pending.back();
        pending.pop_back();
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) continue;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            pending.push_back(children[i]);
            if (attributes.width < 640 || attributes.height < 480) continue;
            int distance = std::abs(attributes.width - kWidth) + std::abs(attributes.height - kHeight);
            if (best >= 0 && distance >= best) continue;
            Window child = 0;
            if (!XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child)) continue;
            best = distance;
            width = attributes.width;
            height = attributes.height;
        }
        if (children) XFree(children);
    }
    return best >= 0;
}

// What the screen shows of the program's window, or an empty picture.
Picture capture() {
    Picture picture;
    int x = 0, y = 0, width = 0, height = 0;
    if (!findContent(x, y, width, height)) return picture;
    Window root = DefaultRootWindow(display);
    int screenWidth = DisplayWidth(display, DefaultScreen(display));
    int screenHeight = DisplayHeight(display, DefaultScreen(display));
    x = std::max(0, x), y = std::max(0, y);
    width = std::min(width, screenWidth - x), height = std::min(height, screenHeight - y);
    XImage* image = XGetImage(display, root, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            uint32_t pixel = 0;
            if (image->bits_per_pixel == 32)
                std::memcpy(&pixel, image->data + size_t(row) * image->bytes_per_line + size_t(column) * 4, 4);
            else
                pixel = uint32_t(XGetPixel(image, column, row));
            picture.pixels[size_t(row) * width + column] = pixel & 0xFFFFFF;
        }
    XDestroyImage(image);
    return picture;
}

int channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

int colourDistance(uint32_t a, uint32_t b) {
    return std::abs(channel(a, 16) - channel(b, 16)) + std::abs(channel(a, 8) - channel(b, 8)) +
           std::abs(channel(a, 0) - channel(b, 0));
}

// The share of pixels within a few levels of the reference's.
double matching(const Picture& picture, const Picture& reference) {
    if (picture.width != reference.width || picture.height != reference.height || picture.empty()) return 0;
    size_t same = 0;
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        if (colourDistance(picture.pixels[i], reference.pixels[i]) <= 24) ++same;
    return double(same) / double(picture.pixels.size());
}

// Pixels unlike the top-left corner (the background), in share of the picture.
double foreground(const Picture& picture) {
    if (picture.empty()) return 0;
    size_t count = 0;
    for (uint32_t pixel : picture.pixels)
        if (colourDistance(pixel, picture.pixels[0]) > 60) ++count;
    return double(count) / double(picture.pixels.size());
}

// The box round everything unlike the background: x0, y0, x1, y1. Finer
// than `foreground`, as dark hair on a dark grey background is close to it.
std::vector<int> headBox(const Picture& picture) {
    int x0 = picture.width, y0 = picture.height, x1 = -1, y1 = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (colourDistance(picture.pixels[size_t(y) * picture.width + x], picture.pixels[0]) > 24) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    return {x0, y0, x1, y1};
}

double overlap(const std::vector<int>& a, const std::vector<int>& b) {
    auto area = [](int x0, int y0, int x1, int y1) { return x1 < x0 || y1 < y0 ? 0.0 : double(x1 - x0 + 1) * (y1 - y0 + 1); };
    double both = area(std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3]));
    double either = area(a[0], a[1], a[2], a[3]) + area(b[0], b[1], b[2], b[3]) - both;
    return either > 0 ? both / either : 0;
}

bool writePpm(const Picture& picture, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", picture.width, picture.height);
    for (uint32_t pixel : picture.pixels) {
        unsigned char rgb[3] = {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)};
        std::fwrite(rgb, 1, 3, file);
    }
    return std::fclose(file) == 0;
}

pid_t start(const Program& program, const std::vector<std::string>& command, const std::string& log) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(program.folder.c_str()) != 0) _exit(126);
        freopen("/dev/null", "w", stdout);
        freopen(log.c_str(), "a", stderr);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid > 0) setpgid(pid, pid);
    return pid;
}

// Ends the program and whatever it started, and waits until its windows are gone.
void stop(pid_t pid) {
    kill(-pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    kill(-pid, SIGKILL);  // any child left behind
    int x, y, width, height;
    for (int i = 0; i < 300 && findContent(x, y, width, height); ++i) usleep(10000);
}

double peakMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return -1;
}

bool exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// The picture the program settles on: the same for half a second, with a
// head on it, at least a second after its window appeared.
Picture settle(const Program& program, const std::string& log) {
    pid_t pid = start(program, program.show, log);
    Picture last, settled;
    double shownAt = 0, sameSince = 0;
    for (double began = bench::now(); bench::now() - began < 60; usleep(100000)) {
        if (exited(pid)) break;
        Picture now = capture();
        if (now.empty() || foreground(now) < 0.01) continue;
        if (shownAt == 0) shownAt = bench::now();
        if (matching(now, last) < 0.999) {
            sameSince = bench::now();
            last = now;
            continue;
        }
        if (bench::now() - sameSince >= 0.5 && bench::now() - shownAt >= 1.0) {
            settled = now;
            break;
        }
    }
    stop(pid);
    if (settled.empty()) std::fprintf(stderr, "peer-bench: %s never settled on a picture\n", program.name.c_str());
    return settled;
}

struct Shown {
    double ms = -1;
    double peakMiB = -1;
};

Shown timeToHead(const Program& program, const Picture& reference, const std::string& log) {
    Shown shown;
    double began = bench::now();
    pid_t pid = start(program, program.show, log);
    while (bench::now() - began < 60 && !exited(pid)) {
        Picture now = capture();
        if (!now.empty() && matching(now, reference) >= 0.99) {
            shown.ms = (bench::now() - began) * 1e3;
            shown.peakMiB = peakMiB(pid);
            break;
        }
        usleep(1000);
    }
    stop(pid);
    if (shown.ms < 0) std::fprintf(stderr, "peer-bench: %s did not show the head\n", program.name.c_str());
    return shown;
}

double timeToPng(const Program& program, const std::string& out, const std::string& log) {
    std::remove(out.c_str());
    double began = bench::now();
    pid_t pid = start(program, program.png, log);
    int status = 0;
    waitpid(pid, &status, 0);
    double ms = (bench::now() - began) * 1e3;
    struct stat info {};
    if (stat(out.c_str(), &info) != 0 || info.st_size == 0) {
        std::fprintf(stderr, "peer-bench: %s wrote no PNG\n", program.name.c_str());
        return -1;
    }
    return ms;
}

std::vector<double> dumpedValues(const std::string& path) {
    std::vector<double> values;
    std::ifstream in(path);
    for (double value; in >> value;) values.push_back(value);
    return values;
}

// The rasterizer threads every program draws its steady frames with.
const char* const kFrameThreads = "4";

// The frame times while a drag keeps the program redrawing.
std::vector<double> steadyFrames(const Program& program, double seconds, const std::string& work,
                                 const std::string& log) {
    const std::string hud = work + "/hud-" + program.name;
    mkdir(hud.c_str(), 0755);
    const std::string dump = hud + "/frametime_(ms)";
    std::remove(dump.c_str());
    setenv("GALLIUM_HUD", "frametime", 1);
    setenv("GALLIUM_HUD_PERIOD", "0", 1);
    setenv("GALLIUM_HUD_DUMP_DIR", hud.c_str(), 1);
    // llvmpipe takes a thread a core by default: on a shared machine the
    // peers' rasterizing (vertex buffers) then waits for cores that the
    // viewer's single call stream does not, and the figures follow the load.
    setenv("LP_NUM_THREADS", kFrameThreads, 1);
    pid_t pid = start(program, program.show, log);
    unsetenv("GALLIUM_HUD");
    unsetenv("GALLIUM_HUD_PERIOD");
    unsetenv("GALLIUM_HUD_DUMP_DIR");
    unsetenv("LP_NUM_THREADS");
    int x = 0, y = 0, width = 0, height = 0;
    for (double began = bench::now(); bench::now() - began < 60 && !exited(pid); usleep(10000))
        if (findContent(x, y, width, height) && foreground(capture()) >= 0.01) break;
    usleep(1500000);  // past the first frames
    size_t before = dumpedValues(dump).size();
    // Small drags to and fro about the middle of the window.
    std::vector<std::string> drag{"/usr/bin/xdotool", "mousemove", std::to_string(x + width / 2),
                                  std::to_string(y + height / 2), "mousedown", "1"};
    for (int i = 0; i < int(seconds / 0.02); ++i)
        for (const char* step : {"4", "-4"}) drag.insert(drag.end(), {"mousemove_relative", "--", step, "0", "sleep", "0.01"});
    drag.insert(drag.end(), {"mouseup", "1"});
    pid_t xdotool = start(program, drag, log);
    int status = 0;
    waitpid(xdotool, &status, 0);
    std::vector<double> values = dumpedValues(dump);
    stop(pid);
    values.erase(values.begin(), values.begin() + long(std::min(before, values.size())));
    if (values.empty()) std::fprintf(stderr, "peer-bench: no frame times from %s\n", program.name.c_str());
    return values;
}

// What was measured of each program, in the order of the programs.
struct Measured {
    std::vector<std::vector<double>> startMs, memory, pngMs;
    std::vector<std::vector<double>> roundFrames;  // a median frame time a round
    std::vector<size_t> frames;                    // frame times in all rounds
};

// Start to the head on screen and memory then, the PNG written, and steady
// frames, each in turns after a warm-up; false when a run fails.
bool measure(const std::vector<Program>& programs, const std::vector<Picture>& references, const std::string& out,
             const std::string& work, const std::string& log, int runs, int pngRuns, double frameSeconds,
             int frameRounds, Measured& measured) {
    const size_t count = programs.size();
    measured.startMs.resize(count);
    measured.memory.resize(count);
    measured.pngMs.resize(count);
    measured.roundFrames.resize(count);
    measured.frames.resize(count);
    for (size_t p = 0; p < count; ++p) timeToHead(programs[p], references[p], log);
    for (int i = 0; i < runs; ++i)
        for (size_t p = 0; p < count; ++p) {
            Shown shown = timeToHead(programs[p], references[p], log);
            if (shown.ms < 0) return false;
            measured.startMs[p].push_back(shown.ms);
            measured.memory[p].push_back(shown.peakMiB);
        }
    for (size_t p = 0; p < count; ++p) timeToPng(programs[p], out, log);
    for (int i = 0; i < pngRuns; ++i)
        for (size_t p = 0; p < count; ++p) {
            double ms = timeToPng(programs[p], out, log);
            if (ms < 0) return false;
            measured.pngMs[p].push_back(ms);
        }
    // Frames in rounds, in turns, so that a change in the machine's load
    // falls on every program alike.
    for (int round = 0; round < frameRounds; ++round)
        for (size_t p = 0; p < count; ++p) {
            const std::vector<double> times = steadyFrames(programs[p], frameSeconds, work, log);
            if (times.empty()) return false;
            measured.roundFrames[p].push_back(bench::median(times));
            measured.frames[p] += times.size();
        }
    return true;
}

// "from 40.1 to 44.0" for the lowest and highest of `values`.
std::string spread(const std::vector<double>& values) {
    char text[64];
    std::snprintf(text, sizeof text, "from %.1f to %.1f", *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()));
    return text;
}

// The frame row's note: how the medians were taken, each round's median's
// spread for the viewer and the peer, and the spread of the rounds' ratios.
std::string frameNote(const Measured& m, size_t peer, int frameRounds) {
    std::vector<double> ratios;
    for (size_t r = 0; r < m.roundFrames[0].size(); ++r) ratios.push_back(m.roundFrames[0][r] / m.roundFrames[peer][r]);
    char ratioSpread[64];
    std::snprintf(ratioSpread, sizeof ratioSpread, "from %.2f to %.2f", *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()));
    return "median of " + std::to_string(frameRounds) + " rounds' medians (" + std::to_string(m.frames[0]) + " and " +
           std::to_string(m.frames[peer]) + " frames, GALLIUM_HUD, " + kFrameThreads +
           " rasterizer threads); rounds " + spread(m.roundFrames[0]) + " and " + spread(m.roundFrames[peer]) +
           " ms, their ratio " + ratioSpread;
}

void printRows(const std::vector<Program>& programs, const Measured& m, int runs, int pngRuns, int frameRounds) {
    // The smaller peer's memory is the one the target is set against.
    size_t smaller = 1;
    for (size_t p = 1; p < programs.size(); ++p)
        if (bench::median(m.memory[p]) < bench::median(m.memory[smaller])) smaller = p;
    const std::string starts = "median of " + std::to_string(runs) + " starts each";
    for (size_t p = 1; p < programs.size(); ++p) {
        const std::string& peer = programs[p].name;
        bench::printRow({"peer start", "demo head, to the head on screen", bench::median(m.startMs[0]), peer,
                         bench::median(m.startMs[p]), 1.0 / 3, "ms", starts});
        bench::printRow({"peer memory", "demo head, peak when the head shows", bench::median(m.memory[0]), peer,
                         bench::median(m.memory[p]), p == smaller ? 0.65 : 0, "MiB",
                         starts + (p == smaller ? "; the smaller peer" : "")});
        bench::printRow({"peer PNG", "demo head, 1280 by 1024 PNG written", bench::median(m.pngMs[0]), peer,
                         bench::median(m.pngMs[p]), 0, "ms", "median of " + std::to_string(pngRuns) + " runs each"});
        bench::printRow({"peer frame", "demo head, steady frame", bench::median(m.roundFrames[0]), peer,
                         bench::median(m.roundFrames[p]), 0, "ms", frameNote(m, p, frameRounds)});
    }
}

// The viewer and each peer given, in windows of the viewer's size: the
// viewer reads its folder from the working directory, the peers the exported
// file through its camera; all write the same PNG file.
std::vector<Program> programsFor(const std::string& headview, const std::string& shot, const std::string& demo,
                                 const std::string& f3d, const std::string& view3dscene, const std::string& glb,
                                 const std::string& work, const std::string& out) {
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string commaSize = std::to_string(kWidth) + "," + std::to_string(kHeight);
    std::vector<Program> programs{{"headview", {headview}, {shot, demo, out}, demo}};
    if (!f3d.empty())
        programs.push_back({"f3d",
                            {f3d, "--resolution", commaSize, "--camera-index", "0", glb},
                            {f3d, "--resolution", commaSize, "--camera-index", "0", "--output", out, glb},
                            work});
    if (!view3dscene.empty())
        programs.push_back({"view3dscene",
                            {view3dscene, glb, "--geometry", size + "+0+0", "-H", "--no-sound", "--no-limit-fps"},
                            {view3dscene, glb, "--geometry", size, "--no-sound", "--screenshot", "0", out},
                            work});
    return programs;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options(argc, argv);
    std::string work = options.text("work", ""), demo = options.text("demo", ""), glb = options.text("glb", "");
    std::string headview = options.text("headview", ""), shot = options.text("shot", "");
    std::string f3d = options.text("f3d", ""), view3dscene = options.text("view3dscene", "");
    int runs = options.number("runs", 7), pngRuns = options.number("png-runs", 5);
    double frameSeconds = std::atof(options.text("frame-seconds", "4").c_str());
    int frameRounds = options.number("frame-rounds", 3);
    if (work.empty() || demo.empty() || glb.empty() || headview.empty() || shot.empty()) {
        std::fprintf(stderr, "usage: peer-bench --work DIR --demo DIR --glb FILE --headview BIN --shot BIN\n");
        return 2;
    }
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "peer-bench: no X display\n");
        return 2;
    }
    const std::string out = work + "/out.png";
    const std::vector<Program> programs = programsFor(headview, shot, demo, f3d, view3dscene, glb, work, out);
    const std::string log = work + "/peers.log";

    // Reference pictures, and where the head lies in each.
    std::vector<Picture> references;
    std::vector<int> ourBox;
    for (const Program& program : programs) {
        references.push_back(settle(program, log));
        if (references.back().empty()) return 1;
        writePpm(references.back(), work + "/peer-" + program.name + ".ppm");
        std::vector<int> box = headBox(references.back());
        if (ourBox.empty()) ourBox = box;
        std::printf("info\tpicture\t%s\t%d,%d\t%d,%d\t%.3f\n", program.name.c_str(), box[0], box[1], box[2], box[3],
                    overlap(box, ourBox));
    }
    Measured measured;
    if (!measure(programs, references, out, work, log, runs, pngRuns, frameSeconds, frameRounds, measured)) return 1;
    printRows(programs, measured, runs, pngRuns, frameRounds);
    XCloseDisplay(display);
    return 0;
}
