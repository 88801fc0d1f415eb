// The viewer's view, without any OpenGL: its window, the fixed camera, the
// head's turn within the arrow keys' limits and each eye's turn about its
// pivot. The renderer makes its GL calls from these numbers; the tools that
// place, export or picture a head turn points by the functions below, which
// compose the same turns in the same order.
#pragma once

#include <cstdint>

#include "model/head_folder.h"
#include "model/rotation.h"
#include "model/vec3.h"

// The viewer's window, whose shape the picture takes.
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 1024;

// The fixed camera: the head stands kCameraDistance in front of the eye,
// tilted by kHeadTilt degrees about x, seen through a vertical field of view.
constexpr double kFieldOfView = 70.0;
constexpr double kNearPlane = 3.0;
constexpr double kFarPlane = 700.0;
constexpr double kCameraDistance = 500.0;
constexpr double kHeadTilt = 20.0;
// Half the height the camera sees at `distance` ahead of it: the tangent of
// half the field of view, times the distance.
double viewHalfHeightAt(double distance);

// The head's turn, in degrees, that the arrow keys keep within, and the
// degrees one press of an arrow key turns it by.
constexpr float kYawLimit = 30.0f;
constexpr float kPitchUpLimit = 15.0f;
constexpr float kPitchDownLimit = -10.0f;
constexpr float kKeyStep = 1.0f;

// Texels whose alpha is at most this are not drawn (a face's alpha test).
constexpr float kAlphaCutoff = 0.1f;

// The axes the viewer turns about: yaw about y, pitch about x, and each eye's
// fixed tilt about (0, 1, 1), which OpenGL normalises.
constexpr Vec3 kYawAxis = {0, 1, 0};
constexpr Vec3 kPitchAxis = {1, 0, 0};
constexpr Vec3 kEyeTiltAxis = {0, 1, 1};

// Faces whose texture name is 1 or 2 are the eyes; each turns about its pivot.
struct EyePivot {
    double x, y, z;
    double tilt;  // fixed, in degrees about kEyeTiltAxis
};
inline constexpr EyePivot kEyePivots[kEyeCount] = {
    {33.962811, 40.770615, 35.0, -9.0},  // texture name 1, material index 0
    {-36.21793, 39.562206, 35.0, 9.0},   // texture name 2, material index 1
};
// The eyes follow the head's turn by more than it, about their own pivots.
constexpr double kEyeYawRatio = 1.2;
constexpr double kEyePitchRatio = 1.4;

// The pivot of the eye drawn with this texture name, or null for the head.
constexpr const EyePivot* eyePivotFor(uint8_t textureName) {
    return textureName == 1 || textureName == 2 ? &kEyePivots[textureName - 1] : nullptr;
}
constexpr Vec3 pivotOf(const EyePivot& eye) { return {eye.x, eye.y, eye.z}; }

// An eye's own turn within the head for the head's view angles, in degrees.
constexpr double eyeYawFor(double headYaw) { return headYaw * kEyeYawRatio; }
constexpr double eyePitchFor(double headPitch) { return headPitch * kEyePitchRatio; }

// A point's place under the viewer's matrices: turned, then moved.
struct Placement {
    Rotation rotation;
    Vec3 offset;  // added after the turn

    Vec3 place(Vec3 p) const { return rotation.apply(p) + offset; }
    Vec3 turn(Vec3 direction) const { return rotation.apply(direction); }
    Placement inverse() const;
};

// The camera's fixed look down on the head, kHeadTilt about x.
Rotation cameraTilt();
// The head's turn for the view angles: against their sign, yaw then pitch.
Rotation headTurn(double yaw, double pitch);
// An eye's fixed tilt about kEyeTiltAxis.
Rotation eyeTilt(const EyePivot& eye);
// An eye's turn about its pivot: its share of yaw, of pitch, then its tilt.
Rotation eyeTurn(const EyePivot& eye, double yaw, double pitch);

// An eye's point into the head's space: turned about the pivot.
Placement eyeInHead(const EyePivot& eye, double yaw, double pitch);
