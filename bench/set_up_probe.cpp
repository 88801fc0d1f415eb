// Linked, with -Wl,--wrap=_Z9drawFramev (drawFrame), into the start-up
// benchmark's build of the viewer: notes the peak memory of the finished
// set-up (model and textures loaded) before the first frame is drawn.
#include "bench/first_frame_probe.h"

extern "C" void __real__Z9drawFramev();

extern "C" void __wrap__Z9drawFramev() {
    if (setUpPeakKiB < 0) setUpPeakKiB = peakResidentKiB();
    __real__Z9drawFramev();
}
