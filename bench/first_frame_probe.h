// What the probes of the start-up benchmark share.
#pragma once

// Peak resident memory of this process in KiB, from /proc/self/status.
long peakResidentKiB();
// Set by the viewer's probe just before its first frame; -1 otherwise.
extern long setUpPeakKiB;
