// Linked, with -Wl,--wrap=_Z12loadTexturesv,--wrap=_Z9drawFramev (the
// mangled loadTextures and drawFrame), into the start-up benchmark's build of
// the viewer: notes when the model and the textures are loaded and when the
// first frame begins, with the peak memory of the finished set-up.
#include "bench/first_frame_probe.h"

extern "C" void __real__Z12loadTexturesv();
extern "C" void __real__Z9drawFramev();

extern "C" void __wrap__Z12loadTexturesv() {
    probeMoments.modelLoaded = probeClock();
    __real__Z12loadTexturesv();
    probeMoments.texturesLoaded = probeClock();
}

extern "C" void __wrap__Z9drawFramev() {
    if (probeMoments.firstDraw == 0) {
        probeMoments.firstDraw = probeClock();
        probeMoments.setUpPeakKiB = peakResidentKiB();
    }
    __real__Z9drawFramev();
}
