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
#include "tools/model_writer/model_writer.h"

namespace {

struct Probe {
    double seconds = -1;  // from the fork to the first swapped frame
    double peakMiB = -1;
    double setUpPeakMiB = -1;  // the viewer's, before its first frame
};

Probe runProbe(const std::string& binary, const std::string& folder, const std::string& report, int frames) {
    std::remove(report.c_str());
    setenv("HEADVIEW_PROBE_OUT", report.c_str(), 1);
    setenv("HEADVIEW_PROBE_FRAMES", std::to_string(frames).c_str(), 1);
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
        double first = 0;
        long kib = 0, setUpKib = 0;
        if (std::fscanf(in, "%lf %ld %ld", &first, &kib, &setUpKib) == 3) {
            probe.seconds = first - start;
            probe.peakMiB = double(kib) / 1024;
            probe.setUpPeakMiB = double(setUpKib) / 1024;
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
    for (int i = 0; i < runs; ++i) {
        Probe a = runProbe(viewer, demo, report, 1), b = runProbe(minimal, demo, report, 1);
        if (a.seconds < 0 || b.seconds < 0) ++failures;
        ours.push_back(a.seconds * 1e3);
        floor.push_back(b.seconds * 1e3);
    }
    bench::printRow({"first frame", item, bench::median(ours), "minimal GLUT program", bench::median(floor),
                     1.15, "ms", "median of " + std::to_string(runs) + " starts each"});

    // Peak memory with a large model, in a folder of its own without textures.
    std::string big = work + "/memory-" + std::to_string(faces);
    mkdir(big.c_str(), 0755);
    double tablesMiB = 0;
    {
        Model model;
        fillGeneratedModel(model, faces);
        tablesMiB = double(tableBytes(model)) / (1 << 20);
        if (!writeModelFile(model, big + "/head7.arg")) {
            std::fprintf(stderr, "startup-bench: cannot write %s/head7.arg\n", big.c_str());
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
