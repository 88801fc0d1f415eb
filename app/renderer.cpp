/*
 * Draws the head in OpenGL's immediate mode: drawFrame clears, builds the head matrix from headYaw
 * and headPitch, then sends the walked faces one by one, giving eye faces a further turn of their
 * own. The matrix functions work on whichever matrix is current, so reshapeView has to leave the
 * modelview matrix selected. While faceCount is 0, a frame is just the background.
 */
#include "app/renderer.h"

#include <GL/glut.h>

#include "app/scene.h"

int32_t faceCount = 0;

void drawFace(const FaceVisit& face) {
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < 3; ++k) {
        const FaceCorner corner = face.corner(k);
        // Texture coordinate and normal come first because glVertex3f emits the corner with the
        // values current at that moment.
        glTexCoord2d(corner.texCoord[0], corner.texCoord[1]);
        glNormal3f(corner.normal[0], corner.normal[1], corner.normal[2]);
        glVertex3f(corner.vertex->x, corner.vertex->y, corner.vertex->z);
    }
    glEnd();
}

void loadHeadMatrix() {
    glLoadIdentity();
    glTranslated(0, 0, -kCameraDistance);
    // The call made last acts on a vertex first: pitch, then yaw, then the fixed tilt, then the
    // move away from the camera.
    glRotatef(float(kHeadTilt), float(kPitchAxis.x), float(kPitchAxis.y), float(kPitchAxis.z));
    glRotatef(-headYaw, float(kYawAxis.x), float(kYawAxis.y), float(kYawAxis.z));
    glRotatef(-headPitch, float(kPitchAxis.x), float(kPitchAxis.y), float(kPitchAxis.z));
}

void multiplyEyeMatrix(const EyePivot& eye) {
    // Together with the opposite move at the end this keeps the pivot still: a vertex at the pivot
    // goes to 0, is unchanged by the turns, and comes back.
    glTranslated(eye.x, eye.y, eye.z);
    glRotated(eyeYawFor(headYaw), kYawAxis.x, kYawAxis.y, kYawAxis.z);
    glRotated(eyePitchFor(headPitch), kPitchAxis.x, kPitchAxis.y, kPitchAxis.z);
    glRotated(eye.tilt, kEyeTiltAxis.x, kEyeTiltAxis.y, kEyeTiltAxis.z);
    glTranslated(-eye.x, -eye.y, -eye.z);
}

void drawFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadHeadMatrix();

    walkDrawnFaces(headModel.mesh.geometry, faceCount, [](const FaceVisit& face) {
        glBindTexture(GL_TEXTURE_2D, face.textureName);
        glEnable(GL_ALPHA_TEST);
        if (face.pivot) {
            // The alpha function the head's faces set stays in force for the
            // eyes; before the first head face, OpenGL's default passes all.
            glPushMatrix();
            multiplyEyeMatrix(*face.pivot);
            drawFace(face);
            glPopMatrix();
        } else {
            glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, kAlphaCutoff);
            drawFace(face);
        }
    });
    glFlush();
    glutSwapBuffers();
}

void reshapeView(int width, int height) {
    glViewport(0, 0, width, height);
    // A zero-height (minimised) window has no aspect ratio: keep the last
    // projection until the window has a size again.
    if (height > 0) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(kFieldOfView, double(width) / double(height), kNearPlane, kFarPlane);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void idleRedraw() { glutPostRedisplay(); }
