// The start-up benchmark's build of the viewer: the viewer's own start-up
// functions, in the order runViewer and initScene call them, with the moment
// after each step noted: the model loaded, the textures loaded, and (in its
// display callback) the first frame begun with the peak memory of the
// finished set-up. Linked with first_frame_probe.cpp, which ends it after its
// frames; the viewer itself has none of this.
#include <GL/glut.h>

#include "app/renderer.h"
#include "app/scene.h"
#include "app/texture_table.h"
#include "bench/first_frame_probe.h"

namespace {

void drawNotedFrame() {
    if (probeMoments.firstDraw == 0) {
        probeMoments.firstDraw = probeClock();
        probeMoments.setUpPeakKiB = peakResidentKiB();
    }
    drawFrame();
}

}  // namespace

int main(int argc, char** argv) {
    openViewerWindow(argc, argv);
    setFixedState();
    loadHeadModel();
    probeMoments.modelLoaded = probeClock();
    loadTextures();
    probeMoments.texturesLoaded = probeClock();
    setViewerCallbacks();
    glutDisplayFunc(drawNotedFrame);
    glutMainLoop();
    return 0;
}
