// Linked, with -Wl,--wrap=glutSwapBuffers,--wrap=glutCreateWindow, into the
// start-up benchmark's builds of the viewer, of the minimal program and of
// the first-frame floor; never into the viewer itself. With HEADVIEW_PROBE_OUT set, the process writes the
// moments of its start-up and its peak resident memory to that file after
// HEADVIEW_PROBE_FRAMES frames (1 unless set), and ends; with
// HEADVIEW_PROBE_PICTURE set, it first writes its first frame's RGBA pixels
// to that file. The viewer's build (headview_probe.cpp) and the first-frame
// floor note the moments in between.
#include <GL/glut.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/first_frame_probe.h"

extern "C" void __real_glutSwapBuffers();
extern "C" int __real_glutCreateWindow(const char* title);

ProbeMoments probeMoments;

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

double probeClock() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

extern "C" int __wrap_glutCreateWindow(const char* title) {
    int window = __real_glutCreateWindow(title);
    probeMoments.windowCreated = probeClock();
    return window;
}

extern "C" void __wrap_glutSwapBuffers() {
    __real_glutSwapBuffers();
    const char* out = std::getenv("HEADVIEW_PROBE_OUT");
    if (!out) return;
    // The frame counts as shown once the server has it.
    glFinish();
    static int swaps = 0;
    if (++swaps == 1) {
        probeMoments.firstSwap = probeClock();
        // The first picture, for comparing the programs' frames; Mesa's
        // software swap leaves the back buffer as it was.
        if (const char* picture = std::getenv("HEADVIEW_PROBE_PICTURE")) {
            const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
            std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            if (FILE* file = std::fopen(picture, "wb")) {
                std::fwrite(pixels.data(), 1, pixels.size(), file);
                std::fclose(file);
            }
        }
    }
    const char* frames = std::getenv("HEADVIEW_PROBE_FRAMES");
    if (swaps < (frames ? std::atoi(frames) : 1)) return;
    if (FILE* report = std::fopen(out, "w")) {
        const ProbeMoments& m = probeMoments;
        std::fprintf(report, "%.9f %ld %ld %.9f %.9f %.9f %.9f\n", m.firstSwap, peakResidentKiB(), m.setUpPeakKiB,
                     m.windowCreated, m.modelLoaded, m.texturesLoaded, m.firstDraw);
        std::fclose(report);
    }
    std::fflush(stdout);
    _exit(0);
}
