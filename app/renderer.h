// Drawing the head every frame, and the projection that follows the window.
#pragma once

#include <cstdint>

#include "model/model.h"

// Faces drawn from the start of the face table; set after a successful load.
extern int32_t faceCount;

struct EyePivot {
    double x, y, z;
    double tilt;  // degrees about the axis (0, 1, 1)
};

constexpr double kEyeYawRatio = 1.2;
constexpr double kEyePitchRatio = 1.4;
constexpr double kFieldOfView = 70.0;
constexpr double kNearPlane = 3.0;
constexpr double kFarPlane = 700.0;
constexpr double kCameraDistance = 500.0;
constexpr double kHeadTilt = 20.0;

// Texture name a face binds: its material index plus one, as an 8-bit value.
inline uint8_t textureNameFor(int16_t materialIndex) { return uint8_t(materialIndex + 1); }

// The pivot of the eye drawn with this texture name, or null for the head.
const EyePivot* eyePivotFor(uint8_t textureName);

void drawFrame();
// The camera and the head's turn from headYaw and headPitch, on the current matrix.
void loadHeadMatrix();
void reshapeView(int width, int height);
void idleRedraw();

// Sends one face as a triangle with the current matrix and binding. Every
// corner must name a vertex of the table (geometry.hasVertices(face)).
void drawFace(const Face& face, const MeshGeometry& geometry);
