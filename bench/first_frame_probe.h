// What the probes of the start-up benchmark share.
#pragma once

// Peak resident memory of this process in KiB, from /proc/self/status.
long peakResidentKiB();
// Seconds on the system-wide monotonic clock.
double probeClock();

// Moments of the start-up on that clock, 0 where a program has no such step
// (the minimal program has none but the window and the swap; the
// first-frame floor's model is its tables mapped, its textures uploaded).
struct ProbeMoments {
    double windowCreated = 0;
    double modelLoaded = 0;
    double texturesLoaded = 0;
    double firstDraw = 0;       // the display callback entered
    double firstSwap = 0;
    long setUpPeakKiB = -1;     // the viewer only: peak memory before drawing
};
extern ProbeMoments probeMoments;
