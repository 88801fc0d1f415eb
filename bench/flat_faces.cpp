/*
 * Prepares a frame once so that it can be replayed. flattenFaces resolves each drawable face's
 * texture name, eye and corners into one record; drawFlatFrame sends the records in that order,
 * still taking the head and eye turns from the current headYaw and headPitch. A change to
 * drawFrame's calls has to be repeated here, or the two stop matching.
 */
#include "bench/flat_faces.h"

#include <GL/glut.h>

#include "app/renderer.h"

std::vector<FlatFace> flattenFaces(const MeshGeometry& geometry, int32_t count) {
    std::vector<FlatFace> flat;
    flat.reserve(size_t(count));
    // A count of 0 never touches the table, so its pointer may then be null; otherwise count must
    // not exceed the table's length.
    for (int32_t i = 0; i < count; ++i) {
        const Face& face = geometry.faces[i];
        if (!geometry.hasVertices(face)) continue;  // drawFrame skips these too
        FlatFace out{};
        out.name = textureNameFor(face.materialIndex);
        const EyePivot* eye = eyePivotFor(uint8_t(out.name));
        // Stored as an index, not an address, so the record still holds when another process maps
        // it; kEyePivots + 1 gives 1.
        out.eye = eye ? int32_t(eye - kEyePivots) : -1;
        for (int k = 0; k < 3; ++k) {
            const Vertex& v = geometry.vertices[face.vertexIndices[k]];
            out.texCoords[k][0] = face.cornerTexCoords[k][0];
            out.texCoords[k][1] = face.cornerTexCoords[k][1];
            for (int j = 0; j < 3; ++j) out.normals[k][j] = face.cornerNormals[k][j];
            out.positions[k][0] = v.x;
            out.positions[k][1] = v.y;
            out.positions[k][2] = v.z;
        }
        flat.push_back(out);
    }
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
            multiplyEyeMatrix(kEyePivots[face.eye]);
        } else {
            glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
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
        // Popped after glEnd, as OpenGL allows no matrix calls between glBegin and glEnd.
        if (face.eye >= 0) glPopMatrix();
    }
    glFlush();
    glutSwapBuffers();
}
