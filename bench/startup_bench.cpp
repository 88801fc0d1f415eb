// Time to the first frame and peak memory of the whole viewer process,
// against the minimal GLUT program and the first-frame floor (the same state,
// textures and first frame from tables already in memory). All three are the
// probe builds (see first_frame_probe.cpp): the time runs from just before
// the fork to the first swapped frame, the memory is the peak resident set
// after three frames.
//   startup-bench --viewer BIN --minimal BIN --floor BIN --demo DIR --work DIR
//                 [--item NAME] [--runs 20] [--memory-runs 3] [--faces 1000000]
//                 [--scale-sizes 10000,1000000] [--scale-runs 3]
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/generated_model.h"
#include "bench/harness.h"
#include "model/head_folder.h"
#include "model/model_writer.h"

namespace {

constexpr int kSteps = 5;

struct Probe {
    double seconds = -1;  // from the fork to the first swapped frame
    double peakMiB = -1;
    double setUpPeakMiB = -1;  // the viewer's, before its first frame
    // Seconds of each step from the fork: window created, model loaded,
    // textures loaded, first frame begun, first frame swapped (0: no such step).
    double steps[kSteps] = {};
};

// Runs the program in the folder and waits for it, at most two minutes;
// its exit status, or -1.
int runChild(const std::vector<std::string>& command, const std::string& folder) {
    std::fflush(stdout);  // or the child would write our pending lines again
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        freopen("/dev/null", "w", stdout);  // the viewer's "bad tga" lines
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
        if (waited > 120 * 1000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            std::fprintf(stderr, "startup-bench: %s did not end\n", command[0].c_str());
            return -1;
        }
        usleep(1000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Probe runProbe(const std::vector<std::string>& command, const std::string& folder, const std::string& report,
               int frames) {
    std::remove(report.c_str());
    setenv("HEADVIEW_PROBE_OUT", report.c_str(), 1);
    setenv("HEADVIEW_PROBE_FRAMES", std::to_string(frames).c_str(), 1);
    double start = bench::now();
    runChild(command, folder);
    Probe probe;
    if (FILE* in = std::fopen(report.c_str(), "r")) {
        double first = 0, window = 0, model = 0, textures = 0, draw = 0;
        long kib = 0, setUpKib = 0;
        if (std::fscanf(in, "%lf %ld %ld %lf %lf %lf %lf", &first, &kib, &setUpKib, &window, &model, &textures,
                        &draw) == 7) {
            probe.seconds = first - start;
            probe.peakMiB = double(kib) / 1024;
            probe.setUpPeakMiB = double(setUpKib) / 1024;
            const double moments[kSteps] = {window, model, textures, draw, first};
            for (int i = 0; i < kSteps; ++i) probe.steps[i] = moments[i] > 0 ? moments[i] - start : 0;
        }
        std::fclose(in);
    }
    if (probe.seconds < 0) std::fprintf(stderr, "startup-bench: no report from %s\n", command[0].c_str());
    return probe;
}

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pixels (RGBA) of the two first frames that differ, or -1 when either is missing.
long differingPixels(const std::vector<std::string>& a, const std::vector<std::string>& b, const std::string& folder,
                     const std::string& work) {
    const std::string report = work + "/picture-report.txt", pictureA = work + "/picture-a.rgba",
                      pictureB = work + "/picture-b.rgba";
    setenv("HEADVIEW_PROBE_PICTURE", pictureA.c_str(), 1);
    runProbe(a, folder, report, 1);
    setenv("HEADVIEW_PROBE_PICTURE", pictureB.c_str(), 1);
    runProbe(b, folder, report, 1);
    unsetenv("HEADVIEW_PROBE_PICTURE");
    std::vector<unsigned char> first = fileBytes(pictureA), second = fileBytes(pictureB);
    std::remove(pictureA.c_str());
    std::remove(pictureB.c_str());
    if (first.empty() || first.size() != second.size()) return -1;
    long count = 0;
    for (size_t i = 0; i + 3 < first.size(); i += 4)
        if (first[i] != second[i] || first[i + 1] != second[i + 1] || first[i + 2] != second[i + 2]) ++count;
    return count;
}

std::string pictureNote(long differing) {
    if (differing < 0) return "pictures not compared (one is missing)";
    if (differing == 0) return "same first picture to the pixel";
    return bench::withCommas(differing) + " pixels of the first picture differ";
}

// A folder with a generated model of `faces` faces and the demo's textures.
bool makeScaleFolder(const std::string& folder, const std::string& demo, int32_t faces) {
    mkdir(folder.c_str(), 0755);
    for (const char* name : textureFileNames) {
        std::string from = demo + "/" + name, to = folder + "/" + name;
        std::remove(to.c_str());
        if (access(from.c_str(), R_OK) == 0 && symlink(from.c_str(), to.c_str()) != 0) return false;
    }
    Model model;
    fillGeneratedModel(model, faces);
    return writeModelFile(model, folder + "/" + kModelFileName);
}

// What every part of the run shares: the programs, the folders and the
// count of failures.
struct Run {
    std::string floorProgram, demo, work, item, report;
    std::vector<std::string> viewer, minimal, floor;
    int failures = 0;

    // The floor's tables, written from the viewer's own set-up in the folder.
    std::vector<std::string> floorFor(const std::string& folder, const std::string& tables) {
        if (runChild({floorProgram, "--tables", tables}, folder) != 0) {
            std::fprintf(stderr, "startup-bench: cannot write the floor's tables for %s\n", folder.c_str());
            ++failures;
        }
        return {floorProgram, tables};
    }
};

// Time to the first frame, in turns, after one warm-up each (disk and shader
// caches), and where the time goes. Returns the minimal program's median.
double timeFirstFrames(Run& run, int runs, long differing) {
    const std::vector<std::string>* programs[3] = {&run.viewer, &run.minimal, &run.floor};
    for (const auto* program : programs) runProbe(*program, run.demo, run.report, 1);
    std::vector<double> times[3], steps[3][kSteps];
    for (int i = 0; i < runs; ++i) {
        for (int which = 0; which < 3; ++which) {
            Probe probe = runProbe(*programs[which], run.demo, run.report, 1);
            if (probe.seconds < 0) ++run.failures;
            times[which].push_back(probe.seconds * 1e3);
            for (int step = 0; step < kSteps; ++step) steps[which][step].push_back(probe.steps[step] * 1e3);
        }
    }
    const double ours = bench::median(times[0]), minimalMs = bench::median(times[1]);
    const std::string starts = "median of " + std::to_string(runs) + " starts each";
    bench::printRow({"first frame", run.item, ours, "minimal GLUT program", minimalMs, 0, "ms", starts});
    bench::printRow({"first frame", run.item, ours, "first-frame floor: same state, textures, frame from memory",
                     bench::median(times[2]), 1.25, "ms", starts + "; " + pictureNote(differing)});
    // The median moment of each step, from the fork.
    const char* const stepNames[kSteps] = {"window created", "model loaded (floor: tables mapped)",
                                           "textures loaded (floor: uploaded from memory)", "first frame begun",
                                           "first frame swapped"};
    for (int step = 0; step < kSteps; ++step) {
        std::printf("info\tstep\t%s", stepNames[step]);
        for (int which : {0, 2, 1}) {
            double ms = bench::median(steps[which][step]);
            if (ms > 0)
                std::printf("\t%.1f", ms);
            else
                std::printf("\t-");
        }
        std::printf("\n");
    }
    std::fflush(stdout);
    return minimalMs;
}

// The first frame of generated models of growing size, with the demo's
// textures, against the floor for the same folder.
void timeScaledModels(Run& run, const std::vector<int32_t>& sizes, int runs, double minimalMs) {
    for (int32_t size : sizes) {
        std::string folder = run.work + "/scale-" + std::to_string(size);
        if (!makeScaleFolder(folder, run.demo, size)) {
            std::fprintf(stderr, "startup-bench: cannot make %s\n", folder.c_str());
            ++run.failures;
            continue;
        }
        const std::vector<std::string> sizeFloor = run.floorFor(folder, folder + "/tables.bin");
        std::vector<double> viewerMs, floorMs;
        runProbe(run.viewer, folder, run.report, 1);
        for (int i = 0; i < runs; ++i) {
            viewerMs.push_back(runProbe(run.viewer, folder, run.report, 1).seconds * 1e3);
            floorMs.push_back(runProbe(sizeFloor, folder, run.report, 1).seconds * 1e3);
        }
        double v = bench::median(viewerMs), f = bench::median(floorMs);
        std::printf("info\tscale\tfirst\t%d\t%.3f\t%.4f\t%.3f\n", size, v, (v - minimalMs) * 1e3 / size, f);
        std::fflush(stdout);
        std::remove((folder + "/tables.bin").c_str());
        std::remove((folder + "/" + kModelFileName).c_str());
    }
}

// Peak memory with a large model, in a folder of its own without textures.
bool measureMemory(Run& run, int32_t faces, int runs) {
    std::string big = run.work + "/memory-" + std::to_string(faces);
    mkdir(big.c_str(), 0755);
    double tablesMiB = 0;
    {
        Model model;
        fillGeneratedModel(model, faces);
        tablesMiB = double(tableBytes(model)) / (1 << 20);
        const std::string path = big + "/" + kModelFileName;
        if (!writeModelFile(model, path)) {
            std::fprintf(stderr, "startup-bench: cannot write %s\n", path.c_str());
            return false;
        }
    }
    std::vector<double> viewerPeak, setUpPeak, minimalPeak;
    for (int i = 0; i < runs; ++i) {
        Probe a = runProbe(run.viewer, big, run.report, 3), b = runProbe(run.minimal, big, run.report, 3);
        if (a.peakMiB < 0 || b.peakMiB < 0) ++run.failures;
        viewerPeak.push_back(a.peakMiB);
        setUpPeak.push_back(a.setUpPeakMiB);
        minimalPeak.push_back(b.peakMiB);
    }
    double minimalMiB = bench::median(minimalPeak);
    char note[160];
    std::snprintf(note, sizeof note, "tables %.1f MiB + minimal program %.1f MiB; median of %d", tablesMiB,
                  minimalMiB, runs);
    std::string model = bench::withCommas(faces) + " faces";
    bench::printRow({"memory", model + ", peak after 3 frames", bench::median(viewerPeak),
                     "tables + minimal GLUT program", tablesMiB + minimalMiB, 1.10, "MiB", note});
    bench::printRow({"memory", model + ", peak before the first frame", bench::median(setUpPeak),
                     "tables + minimal GLUT program", tablesMiB + minimalMiB, 0, "MiB", note});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options(argc, argv);
    Run run;
    const std::string viewer = options.text("viewer", ""), minimal = options.text("minimal", "");
    run.floorProgram = options.text("floor", "");
    run.demo = options.text("demo", "");
    run.work = options.text("work", "");
    run.item = options.text("item", "demo head");
    int runs = options.number("runs", 20);
    int memoryRuns = options.number("memory-runs", 3);
    int32_t faces = options.counts("faces", "1000000").at(0);
    std::vector<int32_t> scaleSizes = options.counts("scale-sizes", "");
    int scaleRuns = options.number("scale-runs", 3);
    if (viewer.empty() || minimal.empty() || run.floorProgram.empty() || run.demo.empty() || run.work.empty()) {
        std::fprintf(stderr, "usage: startup-bench --viewer BIN --minimal BIN --floor BIN --demo DIR --work DIR\n");
        return 2;
    }
    run.report = run.work + "/probe-report.txt";
    run.viewer = {viewer};
    run.minimal = {minimal};
    run.floor = run.floorFor(run.demo, run.work + "/demo-tables.bin");
    const long differing = differingPixels(run.viewer, run.floor, run.demo, run.work);
    if (differing != 0) ++run.failures;

    const double minimalMs = timeFirstFrames(run, runs, differing);
    timeScaledModels(run, scaleSizes, scaleRuns, minimalMs);
    if (!measureMemory(run, faces, memoryRuns)) return 1;
    return run.failures ? 1 : 0;
}
