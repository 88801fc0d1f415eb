/*
 * Draws the head in OpenGL's immediate mode from headModel's tables. drawFrame sets the head
 * matrix once from headYaw and headPitch, then sends the faces in table order, each with its own
 * texture binding, and multiplies a further turn onto that matrix for eye faces only. reshapeView
 * sets the projection and must leave the modelview matrix selected, since loadHeadMatrix loads
 * whichever matrix is current.
 */
#include "app/renderer.h"

#include <GL/glut.h>

#include <algorithm>

#include "app/scene.h"

int32_t faceCount = 0;

void drawFace(const Face& face, const MeshGeometry& geometry) {
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < 3; ++k) {
        const Vertex& v = geometry.vertices[face.vertexIndices[k]];
        glTexCoord2d(face.cornerTexCoords[k][0], face.cornerTexCoords[k][1]);
        glNormal3f(face.cornerNormals[k][0], face.cornerNormals[k][1], face.cornerNormals[k][2]);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
}

void loadHeadMatrix() {
    glLoadIdentity();
    // OpenGL applies the last call to a vertex first: pitch, yaw, the fixed tilt, then the move
    // away from the camera.
    glTranslated(0, 0, -kCameraDistance);
    glRotatef(float(kHeadTilt), float(kPitchAxis.x), float(kPitchAxis.y), float(kPitchAxis.z));
    glRotatef(-headYaw, float(kYawAxis.x), float(kYawAxis.y), float(kYawAxis.z));
    glRotatef(-headPitch, float(kPitchAxis.x), float(kPitchAxis.y), float(kPitchAxis.z));
}

void multiplyEyeMatrix(const EyePivot& eye) {
    // Read from the bottom up: the pivot goes to the origin, the turns happen there, and it goes
    // back, so the pivot itself stays put.
    glTranslated(eye.x, eye.y, eye.z);
    glRotated(eyeYawFor(headYaw), kYawAxis.x, kYawAxis.y, kYawAxis.z);
    glRotated(eyePitchFor(headPitch), kPitchAxis.x, kPitchAxis.y, kPitchAxis.z);
    glRotated(eye.tilt, kEyeTiltAxis.x, kEyeTiltAxis.y, kEyeTiltAxis.z);
    glTranslated(-eye.x, -eye.y, -eye.z);
}

void drawFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadHeadMatrix();

    const MeshGeometry& geometry = headModel.mesh.geometry;
    // The count is a copy taken at load; never walk past the table it came from.
    const int32_t count = geometry.faces ? std::min(faceCount, geometry.numFaces) : 0;
    for (int32_t i = 0; i < count; ++i) {
        const Face& face = geometry.faces[i];
        // A face naming a vertex outside the table would read past it.
        if (!geometry.hasVertices(face)) continue;
        uint8_t name = textureNameFor(face.materialIndex);
        glBindTexture(GL_TEXTURE_2D, name);
        glEnable(GL_ALPHA_TEST);
        if (const EyePivot* eye = eyePivotFor(name)) {
            glPushMatrix();
            multiplyEyeMatrix(*eye);
            drawFace(face, geometry);
            // Restores the head matrix, or this eye's turn would carry over to the faces after it.
            glPopMatrix();
        } else {
            glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, kAlphaCutoff);
            drawFace(face, geometry);
        }
    }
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
        // The casts keep the fraction: 800 by 600 gives 1.333, where integer division would give
        // 1.
        gluPerspective(kFieldOfView, double(width) / double(height), kNearPlane, kFarPlane);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void idleRedraw() { glutPostRedisplay(); }
