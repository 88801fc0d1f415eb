/*
 * Splits drawing into two steps: flattenFaces walks the mesh once and copies what each drawn face
 * needs, and drawFlatFrame replays the copies without touching the mesh. The copies hold
 * untransformed positions, so the head angles still take effect at drawing time. A mesh changed
 * after flattening has to be flattened again.
 */
#include "bench/flat_faces.h"

#include <GL/glut.h>

#include "app/renderer.h"
#include "model/face_walk.h"

std::vector<FlatFace> flattenFaces(const MeshGeometry& geometry, int32_t count) {
    std::vector<FlatFace> flat;
    flat.reserve(size_t(facesWalked(geometry, count)));
    // Faces the walk passes over leave no entry, so the result can be shorter than count.
    walkDrawnFaces(geometry, count, [&flat](const FaceVisit& face) {
        FlatFace out{};
        out.name = face.textureName;
        out.eye = face.eye;
        for (int k = 0; k < 3; ++k) {
            const FaceCorner corner = face.corner(k);
            out.texCoords[k][0] = corner.texCoord[0];
            out.texCoords[k][1] = corner.texCoord[1];
            for (int j = 0; j < 3; ++j) out.normals[k][j] = corner.normal[j];
            out.positions[k][0] = corner.vertex->x;
            out.positions[k][1] = corner.vertex->y;
            out.positions[k][2] = corner.vertex->z;
        }
        flat.push_back(out);
    });
    return flat;
}

void drawFlatFrame(const FlatFace* faces, size_t count) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadHeadMatrix();
    for (size_t i = 0; i < count; ++i) {
        const FlatFace& face = faces[i];
        glBindTexture(GL_TEXTURE_2D, face.name);
        glEnable(GL_ALPHA_TEST);
        if (face.eye >= 0) {
            glPushMatrix();
            // Worked out anew for each eye face, as drawFrame does, so the cost of the matrix
            // calls stays in the comparison.
            multiplyEyeMatrix(kEyePivots[face.eye]);
        } else {
            glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            // Redundant for the state, but drawFrame sends it twice for head faces too, and the
            // two call sequences must match.
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, kAlphaCutoff);
        }
        glBegin(GL_TRIANGLES);
        for (int k = 0; k < 3; ++k) {
            glTexCoord2d(face.texCoords[k][0], face.texCoords[k][1]);
            glNormal3f(face.normals[k][0], face.normals[k][1], face.normals[k][2]);
            glVertex3f(face.positions[k][0], face.positions[k][1], face.positions[k][2]);
        }
        glEnd();
        if (face.eye >= 0) glPopMatrix();
    }
    glFlush();
    glutSwapBuffers();
}
