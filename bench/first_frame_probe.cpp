// Linked, with -Wl,--wrap=glutSwapBuffers, into the start-up benchmark's
// builds of the viewer and of the minimal program; never into the viewer
// itself. With HEADVIEW_PROBE_OUT set, the process writes the monotonic time
// of its first swapped frame and its peak resident memory to that file after
// HEADVIEW_PROBE_FRAMES frames (1 unless set), and ends. The viewer's build
// adds set_up_probe.cpp, which fills in the peak before the first frame.
#include <GL/glut.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bench/first_frame_probe.h"

extern "C" void __real_glutSwapBuffers();

// Peak resident memory when set-up was done, before anything was drawn; -1
// where nobody measures it.
long setUpPeakKiB = -1;

long peakResidentKiB() {
    long kib = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
        std::fclose(status);
    }
    return kib;
}

extern "C" void __wrap_glutSwapBuffers() {
    __real_glutSwapBuffers();
    const char* out = std::getenv("HEADVIEW_PROBE_OUT");
    if (!out) return;
    // The frame counts as shown once the server has it.
    glFinish();
    static int swaps = 0;
    static timespec first{};
    if (++swaps == 1) clock_gettime(CLOCK_MONOTONIC, &first);
    const char* frames = std::getenv("HEADVIEW_PROBE_FRAMES");
    if (swaps < (frames ? std::atoi(frames) : 1)) return;
    if (FILE* report = std::fopen(out, "w")) {
        std::fprintf(report, "%lld.%09ld %ld %ld\n", static_cast<long long>(first.tv_sec), first.tv_nsec,
                     peakResidentKiB(), setUpPeakKiB);
        std::fclose(report);
    }
    std::fflush(stdout);
    _exit(0);
}
