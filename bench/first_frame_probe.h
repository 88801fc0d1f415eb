// What the probes of the start-up benchmark share.
#pragma once

// Peak resident memory of this process in KiB, from /proc/self/status.
long peakResidentKiB();
// Seconds on the system-wide monotonic clock.
double probeClock();

// Moments of the start-up on that clock, 0 where a program has no such step.
struct ProbeMoments {
    double windowCreated = 0;
    double modelLoaded = 0;     // the viewer only
    double texturesLoaded = 0;  // the viewer only
    double firstDraw = 0;       // the viewer only: drawFrame entered
    double firstSwap = 0;
    long setUpPeakKiB = -1;     // the viewer only: peak memory before drawing
};
extern ProbeMoments probeMoments;
