// Drawing the head every frame, and the projection that follows the window.
#pragma once

#include <cstdint>

#include "model/face_walk.h"
#include "model/model.h"
#include "model/view_pose.h"

// Faces drawn from the start of the face table; set after a successful load.
extern int32_t faceCount;

void drawFrame();
// The camera and the head's turn from headYaw and headPitch, on the current matrix.
void loadHeadMatrix();
// An eye's turn through its pivot with the head's and its fixed tilt,
// multiplied onto the current (head) matrix.
void multiplyEyeMatrix(const EyePivot& eye);
void reshapeView(int width, int height);
void idleRedraw();

// Sends one face as a triangle with the current matrix and binding; only a
// face the walk draws (face.drawn).
void drawFace(const FaceVisit& face);
