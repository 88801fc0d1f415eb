// Time to the first frame and peak memory of the whole viewer process,
// against the minimal GLUT program. Both are the probe builds (see
// first_frame_probe.cpp): the time runs from just before the fork to the
// first swapped frame, the memory is the peak resident set after three frames.
//   startup-bench --viewer BIN --minimal BIN --demo DIR --work DIR
//                 [--item NAME] [--runs 20] [--memory-runs 3] [--faces 1000000]
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/generated_model.h"
#include "bench/harness.h"
#include "model/head_folder.h"
#include "model/model_writer.h"

namespace {

struct Probe {
    double seconds = -1;  // from the fork to the first swapped frame
    double peakMiB = -1;
    double setUpPeakMiB = -1;  // the viewer's, before its first frame
    // Seconds of each step from the fork: window created, model loaded,
    // textures loaded, first frame begun, first frame swapped (0: no such step).
    double steps[5] = {};
};

Probe runProbe(const std::string& binary, const std::string& folder, const std::string& report, int frames) {
    std::remove(report.c_str());
    setenv("HEADVIEW_PROBE_OUT", report.c_str(), 1);
    setenv("HEADVIEW_PROBE_FRAMES", std::to_string(frames).c_str(), 1);
    std::fflush(stdout);  // or the child would write our pending lines again
    double start = bench::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        freopen("/dev/null", "w", stdout);  // the viewer's "bad tga" lines
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Probe probe;
    if (pid < 0) return probe;
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
        if (waited > 120 * 100) {  // two minutes
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            std::fprintf(stderr, "startup-bench: %s did not show a frame\n", binary.c_str());
            return probe;
        }
        usleep(10000);
    }
    if (FILE* in = std::fopen(report.c_str(), "r")) {
        double first = 0, window = 0, model = 0, textures = 0, draw = 0;
        long kib = 0, setUpKib = 0;
        if (std::fscanf(in, "%lf %ld %ld %lf %lf %lf %lf", &first, &kib, &setUpKib, &window, &model, &textures,
                        &draw) == 7) {
            probe.seconds = first - start;
            probe.peakMiB = double(kib) / 1024;
            probe.setUpPeakMiB = double(setUpKib) / 1024;
            const double moments[5] = {window, model, textures, draw, first};
            for (int i = 0; i < 5; ++i) probe.steps[i] = moments[i] > 0 ? moments[i] - start : 0;
        }
        std::fclose(in);
    }
    if (probe.seconds < 0) std::fprintf(stderr, "startup-bench: no report from %s\n", binary.c_str());
    return probe;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options(argc, argv);
    std::string viewer = options.text("viewer", "");
    std::string minimal = options.text("minimal", "");
    std::string demo = options.text("demo", "");
    std::string work = options.text("work", "");
    std::string item = options.text("item", "demo head");
    int runs = options.number("runs", 20);
    int memoryRuns = options.number("memory-runs", 3);
    int32_t faces = options.counts("faces", "1000000").at(0);
    if (viewer.empty() || minimal.empty() || demo.empty() || work.empty()) {
        std::fprintf(stderr, "usage: startup-bench --viewer BIN --minimal BIN --demo DIR --work DIR\n");
        return 2;
    }
    std::string report = work + "/probe-report.txt";
    int failures = 0;

    // Time to the first frame, in turns, after one warm-up each (disk and
    // shader caches).
    runProbe(minimal, demo, report, 1);
    runProbe(viewer, demo, report, 1);
    std::vector<double> ours, floor;
    std::vector<double> viewerSteps[5], minimalSteps[5];
    for (int i = 0; i < runs; ++i) {
        Probe a = runProbe(viewer, demo, report, 1), b = runProbe(minimal, demo, report, 1);
        if (a.seconds < 0 || b.seconds < 0) ++failures;
        ours.push_back(a.seconds * 1e3);
        floor.push_back(b.seconds * 1e3);
        for (int step = 0; step < 5; ++step) {
            viewerSteps[step].push_back(a.steps[step] * 1e3);
            minimalSteps[step].push_back(b.steps[step] * 1e3);
        }
    }
    bench::printRow({"first frame", item, bench::median(ours), "minimal GLUT program", bench::median(floor),
                     1.15, "ms", "median of " + std::to_string(runs) + " starts each"});
    // Where the time goes: the median moment of each step, from the fork.
    const char* const stepNames[5] = {"window created", "model loaded", "textures loaded", "first frame begun",
                                      "first frame swapped"};
    for (int step = 0; step < 5; ++step) {
        double minimalMs = bench::median(minimalSteps[step]);
        char minimalText[32] = "-";
        if (minimalMs > 0) std::snprintf(minimalText, sizeof minimalText, "%.1f", minimalMs);
        std::printf("info\tstep\t%s\t%.1f\t%s\n", stepNames[step], bench::median(viewerSteps[step]), minimalText);
    }
    std::fflush(stdout);

    // Peak memory with a large model, in a folder of its own without textures.
    std::string big = work + "/memory-" + std::to_string(faces);
    mkdir(big.c_str(), 0755);
    double tablesMiB = 0;
    {
        Model model;
        fillGeneratedModel(model, faces);
        tablesMiB = double(tableBytes(model)) / (1 << 20);
        const std::string path = big + "/" + kModelFileName;
        if (!writeModelFile(model, path)) {
            std::fprintf(stderr, "startup-bench: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::vector<double> viewerPeak, setUpPeak, minimalPeak;
    for (int i = 0; i < memoryRuns; ++i) {
        Probe a = runProbe(viewer, big, report, 3), b = runProbe(minimal, big, report, 3);
        if (a.peakMiB < 0 || b.peakMiB < 0) ++failures;
        viewerPeak.push_back(a.peakMiB);
        setUpPeak.push_back(a.setUpPeakMiB);
        minimalPeak.push_back(b.peakMiB);
    }
    double minimalMiB = bench::median(minimalPeak);
    char note[160];
    std::snprintf(note, sizeof note, "tables %.1f MiB + minimal program %.1f MiB; median of %d", tablesMiB,
                  minimalMiB, memoryRuns);
    std::string model = bench::withCommas(faces) + " faces";
    bench::printRow({"memory", model + ", peak after 3 frames", bench::median(viewerPeak),
                     "tables + minimal GLUT program", tablesMiB + minimalMiB, 1.10, "MiB", note});
    bench::printRow({"memory", model + ", peak before the first frame", bench::median(setUpPeak),
                     "tables + minimal GLUT program", tablesMiB + minimalMiB, 0, "MiB", note});
    return failures ? 1 : 0;
}
