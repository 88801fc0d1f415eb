// Start-up: the window, the fixed OpenGL state, the model and the view state.
#pragma once

#include "model/view_pose.h"
#include "model/model.h"

constexpr const char* kWindowTitle =
    "instructions: To end program hit the esc key.To rotate the head use the arrows";

// The one model of the process, destroyed by the runtime's exit handling.
extern Model headModel;
// Turn of the head in degrees, changed only by the arrow keys.
extern float headYaw;
extern float headPitch;

// GLUT set-up, the scene, the callbacks and the main loop; does not return.
int runViewer(int argc, char** argv);
// GLUT and the viewer's window, at the top left, with its context current.
void openViewerWindow(int& argc, char** argv);
// Reshape, keys, idle redraw and drawFrame.
void setViewerCallbacks();
// Fixed OpenGL state, then the model, then the textures. Needs a current
// context. Whether the model loaded, as loadHeadModel says.
bool initScene();
// The fixed OpenGL state: background, lights, texturing, depth test, shading.
void setFixedState();
// Reads kModelFileName from the working directory into headModel; false when
// it cannot be opened or the reader gives up (the viewer then shows blue).
bool loadHeadModel();
