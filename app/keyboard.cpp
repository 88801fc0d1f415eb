/*
 * Turns key presses into new values of headYaw and headPitch, which the next frame reads, or into
 * the end of the process.
 */
#include "app/keyboard.h"

#include <GL/glut.h>

#include <cstdlib>

#include "app/scene.h"
#include "model/view_pose.h"

void onKey(unsigned char key, int, int) {
    if (key == kEscapeKey) std::exit(0);
}

bool turnHead(int key) {
    switch (key) {
    case GLUT_KEY_LEFT:
        if (headYaw < kYawLimit) headYaw += kKeyStep;
        return true;
    case GLUT_KEY_UP:
        if (headPitch < kPitchUpLimit) headPitch += kKeyStep;
        return true;
    case GLUT_KEY_RIGHT:
        if (headYaw > -kYawLimit) headYaw -= kKeyStep;
        return true;
    case GLUT_KEY_DOWN:
        if (headPitch > kPitchDownLimit) headPitch -= kKeyStep;
        return true;
    default:
        return false;
    }
}

void onSpecialKey(int key, int, int) {
    // This just marks the window; the main loop calls the display callback later.
    if (turnHead(key)) glutPostRedisplay();
}
